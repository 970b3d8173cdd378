#include "qvmrecacq/EngineErrors.h"

namespace qvmrecacq {

void raiseEngineError(const EngineError& error, const qverr_ErrorSite* site, const char* debugText,
                      const char* key) {
    qverr::Exception exception;
    if (qverr_Status_setCodeWithConstant(&exception.status, error.code, site, nullptr) &&
        debugText != nullptr) {
        // Out of memory the payload keeps its site; the code stays.
        char* at = qverr_Status_reserveJson(&exception.status, 0);
        qverr_Status_addStringMember(&exception.status, at, key, debugText);
    }
    throw exception;
}

} // namespace qvmrecacq
