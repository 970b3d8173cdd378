#include "TarvexCommon/driverErrors.h"

#include "support/exception.h"

namespace tarvexcommon {

ViStatus recordError(ViSession vi, ViStatus status) noexcept {
    Ivi_SetErrorInfo(vi, VI_FALSE, status, 0, VI_NULL);
    return status;
}

ViStatus currentExceptionStatus() noexcept {
    qverr_Status status;
    qverr_Status_init(&status);
    atat::translateException(&status, atat::deviceApiExceptionCodes());
    const ViStatus code = status.code;
    qverr_Status_release(&status);
    return code;
}

} // namespace tarvexcommon
