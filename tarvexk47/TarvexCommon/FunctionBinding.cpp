/*
 * Resolves a list of names in a loaded library into a parallel table of function pointers,
 * gathering lookup failures in one status.
 */
#include "TarvexCommon/FunctionBinding.h"

#include <cstdio>

#include "support/dynlib.h"

namespace tarvexcommon {

void bindFunctionTable(void* library, const char* const names[], void** functions,
                       qverr_Status* status, const char* prefix, const char* suffix) noexcept {
    if (status->code < 0)
        return;
    for (std::size_t i = 0; names[i]; ++i) {
        char composed[256];
        std::snprintf(composed, sizeof composed, "%s%s%s", prefix, names[i], suffix);
        // A fresh status per name lets later lookups run after one has failed.
        qverr::ScopedStatus local;
        functions[i] = qvdynlib_getSymbol(library, composed, local.get());
        bool ok = true;
        qverr_Status_merge(status, local.get(), &ok);
    }
}

} // namespace tarvexcommon
