#include "rocout/dynlib/RoCoLib.h"

#include "support/dynlib.h"
#include "support/trace.h"

namespace qvrocoapi::dynlib {

const char* const kEntryNames[kEntryCount] = {
#define QVROCOAPI_NAME(name, result, params, args) "qvrocoapi_" #name,
    QVROCOAPI_ENTRIES(QVROCOAPI_NAME)
#undef QVROCOAPI_NAME
};

void bindRoCoLib(void* library, void** table, qverr_Status* status, const char* prefix,
                 const char* suffix) {
    if (status->code < 0)
        return; // the library itself was not loaded
    qverr_Status lookup;
    qverr_Status_init(&lookup);
    for (std::size_t i = 0; i < kEntryCount; ++i) {
        char name[256];
        qvsdbg_snprintf(name, sizeof name, "%s%s%s", prefix, kEntryNames[i], suffix);
        qverr_Status_release(&lookup);
        qverr_Status_init(&lookup);
        table[i] = qvdynlib_getSymbol(library, name, &lookup);
        // The first failure stays in the caller's record; later ones are
        // still looked up.
        qverr_Status_merge(status, &lookup, nullptr);
    }
    qverr_Status_release(&lookup);
}

} // namespace qvrocoapi::dynlib
