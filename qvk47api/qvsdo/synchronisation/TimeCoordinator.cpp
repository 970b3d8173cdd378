/*
 * Pairs a device time with a system time read right after it, and hands the pair out until the
 * next coordination replaces it.
 */
#include "qvsdo/synchronisation/TimeCoordinator.h"

#include "qvsdo/session/SessionErrors.h"

namespace qvsdo {

namespace {
constexpr int32_t kDeviceTimeScaleId = 1150512;
constexpr int32_t kDeviceTimestampId = 1150511;
} // namespace

TimeCoordinator::TimeCoordinator(atat::AttributeRegistry& registry) : registry(registry) {}

void TimeCoordinator::coordinate() {
    const double scale = registry.getPublicAPIAttribute<double>(kDeviceTimeScaleId, "").get();
    const long ticks = registry.getPublicAPIAttribute<long>(kDeviceTimestampId, "").get();
    // Members change only after both registry reads succeeded, so a throw keeps the previous pair.
    // A scale of 1e-9 with 2500000000 ticks gives 2.5 seconds.
    qvK47API::nQVAPAL000::tAbsoluteTime now{};
    qvK47API::nQVAPAL000::getAbsoluteTime(now);
    coordinated = true;
    systemTime = now;
    deviceTime = scale * static_cast<double>(ticks);
}

CoordinatedTimes TimeCoordinator::getCoordinatedTimes() const {
    if (!coordinated) {
        raiseRuleError(kSessionTimesNotCoordinated,
                       QVSDO_RULE_SITE(kTimeCoordinatorSource, __LINE__, kSessionTimesNotCoordinated),
                       [](const qverr::ErrorPayload& p) {
                           return p.addPlainText(kTextTimesNotCoordinated);
                       });
    }
    return {deviceTime, systemTime.fraction, systemTime.seconds};
}

// Does not check coordinated: before the first coordination it returns (0, 0) instead of raising.
std::pair<uint64_t, uint64_t> TimeCoordinator::unpackSystemTime() const {
    return {systemTime.fraction, systemTime.seconds};
}

} // namespace qvsdo
