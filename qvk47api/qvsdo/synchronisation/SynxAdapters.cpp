#include "qvsdo/synchronisation/SynxAdapters.h"

#include <cmath>

namespace qvsdo {

namespace {

constexpr const char* kSource = "qvsdo/synchronisation/SynxAdapters";

/// The value truncated toward zero, kept to its low 32 bits as the hardware
/// compares it. A value no 64-bit integer holds is refused rather than turned
/// into an arbitrary count.
int32_t truncatedCount(double value) {
    const double t = std::trunc(value);
    if (!std::isfinite(t) || t < -9.2e18 || t > 9.2e18)
        raiseRuleError(kSynxUnsupportedValue,
                       QVSDO_RULE_SITE(kSource, __LINE__, kSynxUnsupportedValue),
                       [](const qverr::ErrorPayload& p) { return p; });
    return static_cast<int32_t>(static_cast<int64_t>(t));
}

} // namespace

SynxAdjustmentImpl::SynxAdjustmentImpl(HardwareInterface* hardware_,
                                       atat::AttributeRegistry* registry_)
    : hardware(hardware_), registry(registry_) {}

SynxAdjustmentImpl::~SynxAdjustmentImpl() = default;

int32_t SynxAdjustmentImpl::makeCoarseAdjustment(uint32_t, uint32_t value, qverr_Status* status) {
    if (status != nullptr && status->code < 0)
        return status->code;
    // The hardware's adjustment has no result of its own: success is 0.
    runGuarded(status,
               [&] { hardware->makeSynxCoarseAdjustment(value, kSynxCoarseAdjustmentArgument); });
    return 0;
}

void SynxAdjustmentImpl::adjustPhase(qverr_Status* status, double x) {
    runGuarded(status, [&] {
        if (registry->get(kAbsoluteSampleClockOffsetId, "")->isAuthorApi())
            return;
        hardware->commitPhaseDacAdjustment(false, x);
    });
}

void SynxAdjustmentImpl::adjustSampleClock(qverr_Status* status, double x) {
    runGuarded(status, [&] {
        const double period =
            registry->getPublicAPIAttribute<double>(kSynxTimebasePeriodId, "").get();
        const double current =
            registry->getPublicAPIAttribute<double>(kSynxCurrentDivisorId, "").get();
        const int32_t n = truncatedCount(x / period + 0.5);
        if (n != truncatedCount(current) && n != 0)
            hardware->commitDigitalSclkAdjustment(static_cast<uint32_t>(n));
    });
}

} // namespace qvsdo
