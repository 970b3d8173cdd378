/*
 * Validates the clocking attributes a user asked for against settings that are already resolved. A
 * rule reads its inputs through accessors, then either writes its result, returns quietly or
 * raises a rule error. The sample clock timebase checks first ask whether an external clock is in
 * use and leave the attribute alone when it is not. There is no shared state, so the rules depend
 * on each other only through the values their accessors carry.
 */
#include "qvsdo/builders/ClockingRules.h"

#include <cstdint>

#include "qvsdo/ClockTerminal.h"
#include "qvsdo/builders/RuleErrors.h"
#include "qvsdo/builders/utilities.h"
#include "qvsdo/compareWithTolerance.h"

namespace qvsdo {

namespace {

// Site name carried by the rule errors raised directly in these functions, each with its own
// number beside it.
constexpr const char* kSiteFile = "qvsdo/builders/ClockingBuilders";
constexpr double kReferenceClockRate = 1e7;
constexpr double kNoReferenceClockRate = 1e8;

} // namespace

// The source alone decides how the desired rate is treated: the PXI clock overrides it without
// reading it, a clock input demands a match, and no source leaves the attribute without a coerced
// value from here.
void coerceReferenceClockRate(midt::CoercedReaderAccessor<ClockingTerminal>& source,
                              midt::AttributeCoercedWriterAccessor<double>& rate,
                              midt::CoercedWriterAccessor<double>& rateHz) {
    switch (source.read()) {
    case ClockingTerminal::PxiClk:
        rate.writeCoerced(kReferenceClockRate);
        rateHz.write(kReferenceClockRate);
        return;
    case ClockingTerminal::NoSource:
        rateHz.write(kNoReferenceClockRate);
        return;
    case ClockingTerminal::ClkIn:
    case ClockingTerminal::Aux0ClkIn: {
        const double desired = rate.readDesired();
        // A desired rate within tolerance of 10 MHz passes, but the exact constant is written, so
        // readers of rateHz never see the small deviation.
        if (compareWithTolerance(desired, kReferenceClockRate) == 0) {
            rateHz.write(kReferenceClockRate);
            return;
        }
        // Control must not come back from this call, because the case has no break and would run
        // on into default.
        raiseRuleError(kRuleInvalidValue, QVSDO_RULE_SITE(kSiteFile, 71, kRuleInvalidValue),
                       [&](const qverr::ErrorPayload& p) {
                           return p.addUsageAttribute(rate)
                               .addUsageFloat(qverr::kUsageTypeInvalidValue, desired)
                               .addUsageFloat(qverr::kUsageTypeValidValues, kReferenceClockRate);
                       });
    }
    default:
        // A terminal outside the four cases is refused with an empty payload, so the error names
        // no attribute.
        raiseRuleError(kRuleInvalidValue, QVSDO_RULE_SITE(kSiteFile, 76, kRuleInvalidValue),
                       [](const qverr::ErrorPayload&) {});
    }
}

void checkSampleClockTimebaseRate(midt::CoercedReaderAccessor<bool>& externalClockInUse,
                                  midt::CoercedReaderAccessor<ClockingTerminal>& sampleClockSource,
                                  midt::CoercedReaderAccessor<double>& onboardRate,
                                  midt::CoercedReaderAccessor<Interval>& externalRange,
                                  midt::AttributeCoercedWriterAccessor<double>& timebaseRate) {
    if (!externalClockInUse.read())
        return;
    if (sampleClockSource.read() == ClockingTerminal::InternalTimebase) {
        const double o = onboardRate.read();
        // Both bounds are the onboard rate, which leaves just the tolerance of the range check: at
        // 100 MHz onboard, a desired 50 MHz is refused.
        checkDesiredInRange(timebaseRate, o, o);
        return;
    }
    const Interval r = externalRange.read();
    checkDesiredInRange(timebaseRate, r.lower, r.upper);
}

void checkSampleClockTimebaseDivisor(midt::CoercedReaderAccessor<bool>& externalClockInUse,
                                     midt::CoercedReaderAccessor<int>& maximumDecimation,
                                     midt::AttributeDesiredReaderAccessor<int>& divisor) {
    if (!externalClockInUse.read())
        return;
    const int m = maximumDecimation.read();
    const int v = divisor.readDesired();
    // Both ends are inclusive: with a maximum decimation of 4, divisors 1 to 4 pass while 0 and 5
    // are refused.
    if (v >= 1 && v <= m)
        return;
    raiseRuleError(kRuleInvalidValue, QVSDO_RULE_SITE(kSiteFile, 145, kRuleInvalidValue),
                   [&](const qverr::ErrorPayload& p) {
                       return p.addUsageAttribute(divisor)
                           .addUsageInt32(qverr::kUsageTypeInvalidValue, v)
                           .addUsageInt32(qverr::kUsageTypeMinValue, 1)
                           .addUsageInt32(qverr::kUsageTypeMaxValue, m);
                   });
}

void checkSampleClockTimebaseMultiplier(midt::CoercedReaderAccessor<bool>& externalClockInUse,
                                        midt::AttributeDesiredReaderAccessor<int>& multiplier) {
    if (!externalClockInUse.read())
        return;
    const int v = multiplier.readDesired();
    if (v == 1)
        return;
    raiseRuleError(kRuleInvalidValue, QVSDO_RULE_SITE(kSiteFile, 122, kRuleInvalidValue),
                   [&](const qverr::ErrorPayload& p) {
                       return p.addUsageAttribute(multiplier)
                           .addUsageInt32(qverr::kUsageTypeInvalidValue, v)
                           .addUsageInt32(qverr::kUsageTypeValidValues, 1);
                   });
}

void checkClockSourcePair(midt::CoercedReaderAccessor<ClockingTerminal>& first,
                          midt::CoercedReaderAccessor<ClockingTerminal>& second) {
    // One terminal that is not routed is enough to accept the pair. The two are not compared with
    // each other, so the same routed terminal given twice is refused as well.
    if (!isRoutedClockTerminal(first.read()) || !isRoutedClockTerminal(second.read()))
        return;
    raiseRuleError(kRuleInvalidRefClkSrcGivenSampClkSrc,
                   QVSDO_RULE_SITE(kSiteFile, 158, kRuleInvalidRefClkSrcGivenSampClkSrc),
                   [](const qverr::ErrorPayload&) {});
}

void checkAbsoluteSampleClockOffset(midt::CoercedReaderAccessor<double>& onboardRate,
                                    midt::AttributeDesiredReaderAccessor<double>& offset,
                                    midt::CoercedWriterAccessor<double>& offsetSeconds) {
    // At an onboard rate of 100 MHz the period is 10 ns, which allows offsets from -5 ns to 5 ns.
    const double period = 1.0 / onboardRate.read();
    checkDesiredInRange(offset, -0.5 * period, period * 0.5);
    // Written only after the range check, and as desired: the value is neither clamped nor
    // rounded.
    offsetSeconds.write(offset.readDesired());
}

} // namespace qvsdo
