/*
 * Returns the component name fixed when this copy was compiled.
 */
#include "support/component.h"

namespace qvsupport {
const char* componentName() noexcept { return QV_COMPONENT_NAME; }
} // namespace qvsupport
