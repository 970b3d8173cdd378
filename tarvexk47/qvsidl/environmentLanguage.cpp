/*
 * Passes on the host language that the translator client reports.
 */
#include "qvsidl/environmentLanguage.h"

#include "qvxlatorclient/languages.h"

int32_t tarvexk47_gxEnvironmentLanguage() { return qvmxlate_getHostLanguage(); }
