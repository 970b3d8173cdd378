/*
 * Builds the error for a change refused during an acquisition: the caller's busy code, a fixed
 * site and the attribute identifier as payload.
 */
#include "amiss/SmartStateStrategies.h"

#include "support/errorCodes.h"
#include "support/exception.h"

namespace amiss::detail {

namespace {
const qverr_ErrorSite kRunningSite{"amiss/attributes/SmartStateSetter", 86, QV_COMPONENT_NAME,
                                   "errorDeviceIsRunning"};
} // namespace

void throwDeviceIsRunning(int32_t busyCode, int32_t id) {
    // Identifier only, also for a per-channel attribute.
    qverr::raiseWith(busyCode, &kRunningSite, qverr::kTranslatorQvK47API,
                     [id](qverr::ErrorPayload p) {
                         // The signed identifier travels as its unsigned 32-bit pattern, so -1
                         // would be reported as 4294967295.
                         return p.addUsageUint32(qverr::kUsageTypeAttributeIdentifier,
                                                 static_cast<uint32_t>(id));
                     });
}

} // namespace amiss::detail
