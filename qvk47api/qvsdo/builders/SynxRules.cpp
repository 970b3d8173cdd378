/*
 * Computes the timing values used for Synx synchronisation and refuses settings that cannot work
 * with it. The rules keep no state: they read their inputs through accessors, calculate in plain
 * locals, and write the result or raise a rule error. Rates become integers through
 * roundToUnsigned(), which like plainToUint64() never throws, so an odd input yields a defined
 * number rather than an exception. The two rate rules at the end take the same derive flag and
 * each write a pair of rates whose ratio is what counts.
 */
#include "qvsdo/builders/SynxRules.h"

#include <algorithm>
#include <cmath>

#include "qvsdo/builders/NumericConversions.h"
#include "qvsdo/builders/RuleErrors.h"
#include "qvsdo/builders/utilities.h"
#include "qvsdo/compareWithTolerance.h"

namespace qvsdo {

namespace {

// The file name that error payloads report, which differs from this source's path. It is a
// namespace constant so that the captureless lambda in QVSDO_RULE_SITE can use it.
constexpr const char* kSiteFile = "qvsdo/builders/SynxBuilder";

} // namespace

void coerceSynxPipelineDepth(midt::CoercedReaderAccessor<double>& fpgaClockRate,
                             midt::CoercedReaderAccessor<double>& pipelineDelay,
                             midt::AttributeCoercedReaderAccessor<unsigned int>& step,
                             midt::AttributeCoercedReaderAccessor<unsigned int>& maximum,
                             midt::AttributeCoercedWriterAccessor<unsigned int>& depth) {
    const double f = fpgaClockRate.read();
    const double d = pipelineDelay.read();
    const unsigned int m = maximum.readCoerced();
    std::uint32_t v = 0;
    // Without a positive delay v stays 0, and the default depth is used.
    if (d > 0) {
        // At 100 MHz and 95 ns this is 9.5 clocks, times 1.5 is 14.25, rounded up to 15.
        v = static_cast<std::uint32_t>(plainToUint64(std::ceil(f * d * 1.5)));
        // The step is the attribute's default, not its coerced value. With a step of 4, 15 becomes
        // 16, and an exact 16 moves on to 20.
        const std::uint32_t s = step.getAttribute().readDefault();
        v = (v / s + 1) * s; // the next multiple of the step above v
    }
    const unsigned int fallback = depth.getAttribute().readDefault();
    // The larger of the default and the computed depth wins.
    depth.writeCoerced(fallback < v ? v : fallback);
    // Tests the value read back, so a default above the maximum is refused as well.
    if (depth.readCoerced() > m) {
        raiseRuleError(kRuleInvalidValue, QVSDO_RULE_SITE(kSiteFile, 131, kRuleInvalidValue),
                       [&](const qverr::ErrorPayload& p) {
                           return p.addUsageAttribute(depth)
                               .addUsageUint32(qverr::kUsageTypeInvalidValue, v)
                               .addUsageUint32(qverr::kUsageTypeMaxValue, m);
                       });
    }
}

void setSynxTimebasePeriod(midt::CoercedReaderAccessor<double>& onboardRate,
                           midt::AttributeCoercedWriterAccessor<double>& period) {
    const double x = onboardRate.read();
    // The comparison is tolerant, so a rate that merely counts as zero is also kept out of the
    // division below.
    if (compareWithTolerance(x, 0.0) == 0) {
        // The payload gets no usage entries here, only the site and the translator.
        raiseRuleError(kRuleInvalidValue, QVSDO_RULE_SITE(kSiteFile, 217, kRuleInvalidValue),
                       [](const qverr::ErrorPayload&) {});
    }
    period.writeCoerced(1.0 / x);
}

void checkSynxSampleClockSource(midt::CoercedReaderAccessor<bool>& referenceTriggerIsSynx,
                                midt::CoercedReaderAccessor<bool>& startTriggerIsSynx,
                                midt::CoercedReaderAccessor<bool>& externalClockInUse,
                                midt::AttributeDesiredReaderAccessor<std::string>& timebaseSource) {
    const bool r = referenceTriggerIsSynx.read();
    const bool s = startTriggerIsSynx.read();
    const bool e = externalClockInUse.read();
    // Either trigger conflicts with an external clock; the clock alone, or the triggers alone,
    // pass.
    if (!((r || s) && e))
        return;
    // Read only on refusal, to name the timebase source setting as the one to change.
    const std::string t = timebaseSource.readDesired();
    raiseRuleError(kRuleInvalidSynxSetting,
                   QVSDO_RULE_SITE(kSiteFile, 385, kRuleInvalidSynxSetting),
                   [&](const qverr::ErrorPayload& p) {
                       return p.addUsageAttribute(timebaseSource)
                           .addUsageString(qverr::kUsageTypeInvalidValue, t);
                   });
}

void computeSynxDutyCycle(midt::AttributeCoercedReaderAccessor<unsigned int>& ticks,
                          midt::AttributeDesiredReaderAccessor<double>& dutyCycle,
                          midt::CoercedWriterAccessor<unsigned int>& positive,
                          midt::CoercedWriterAccessor<unsigned int>& negative) {
    const unsigned int n = ticks.readCoerced();
    checkDesiredInRange(dutyCycle, 0.0, 0.99);
    // A duty cycle a hair below 0 passes the tolerant check; its floor must not wrap
    // around to 2^32 - 1 ticks in the divider values.
    const double p = std::clamp(std::floor(dutyCycle.readDesired() * n), 0.0, static_cast<double>(n));
    // The high time is rounded down and the low time takes the remainder: 10 ticks at 0.35 give 3
    // high and 7 low. The two always add up to n, and the upper clamp keeps the subtraction from
    // wrapping.
    const auto high = static_cast<unsigned int>(p);
    positive.write(high);
    negative.write(n - high);
}

void computeRecordPadding(midt::CoercedReaderAccessor<bool>& referenceTriggerIsSynx,
                          midt::CoercedReaderAccessor<unsigned int>& ticks,
                          midt::CoercedReaderAccessor<int>& decimation,
                          midt::CoercedReaderAccessor<int>& samplesPerClock,
                          midt::CoercedWriterAccessor<std::uint64_t>& padding) {
    // Padding is needed only for a Synx reference trigger; the other inputs are not read
    // otherwise.
    if (!referenceTriggerIsSynx.read()) {
        padding.write(0);
        return;
    }
    const std::uint32_t n = ticks.read();
    const auto q = static_cast<std::uint32_t>(decimation.read());
    const auto k = static_cast<std::uint32_t>(samplesPerClock.read());
    // A decimation of 0 is no setting the device takes (the divisor check refuses it);
    // it must not divide by zero on the way there.
    if (q == 0) {
        padding.write(0);
        return;
    }
    // The division truncates before the doubling, so the padding is always even: 2 samples per
    // clock, 100 ticks and decimation 4 give 200 / 4 = 50, hence 100. A product of 7 with
    // decimation 2 gives 6, not 7.
    padding.write(std::uint64_t{2} * ((k * n) / q));
}

void coerceSynxStartToRefHoldoff(midt::CoercedReaderAccessor<double>& actualSampleRate,
                                 midt::CoercedReaderAccessor<double>& fpgaClockRate,
                                 midt::CoercedReaderAccessor<double>& startToRefHoldoff,
                                 midt::CoercedReaderAccessor<std::uint64_t>& pretriggerSamples,
                                 midt::CoercedReaderAccessor<unsigned int>& readyCycles,
                                 midt::AttributeCoercedWriterAccessor<double>& holdoff) {
    const double a = actualSampleRate.read();
    const double f = fpgaClockRate.read();
    const double h = startToRefHoldoff.read();
    const double n = static_cast<double>(pretriggerSamples.read());
    const double m = static_cast<double>(readyCycles.read());
    // Both terms are seconds: 1000 pretrigger samples at 100 MHz take 10 us, and 50 cycles at 100
    // MHz add 0.5 us.
    const double w = n / a + m / f;
    // With that 10.5 us minimum, a requested 5 us is raised to 10.5 us and 20 us stays. If w is
    // not a number, the comparison fails and the request stands.
    holdoff.writeCoerced(h < w ? w : h);
}

void computeConnectorAlignmentDelay(midt::CoercedReaderAccessor<double>& connectorDelay,
                                    midt::CoercedReaderAccessor<unsigned int>& pipelineStages,
                                    midt::CoercedReaderAccessor<double>& fpgaClockRate,
                                    midt::CoercedReaderAccessor<double>& bandwidthDelay,
                                    midt::AttributeCoercedWriterAccessor<double>& alignmentDelay) {
    const double a = connectorDelay.read();
    const double n = pipelineStages.read();
    const double f = fpgaClockRate.read();
    const double b = bandwidthDelay.read();
    // Stages divided by the clock rate give seconds, matching the two delays: 20 stages at 200 MHz
    // are 100 ns, and delays of 3 ns and 2 ns make 105 ns.
    alignmentDelay.writeCoerced(n / f + (b + a));
}

// Halves go up: 2.5 gives 3 and 2.4 gives 2. Inputs from -0.5 up to 0.5 give 0, lower ones wrap to
// large values, and NaN gives 2^63.
std::uint64_t roundToUnsigned(double x) { return plainToUint64(std::floor(x + 0.5)); }

// Writes the timebase and sample rates as whole numbers. Derived from the Synx timebase, both are
// that rate, a ratio of 1. Otherwise the decimation multiplies the timebase rate instead of
// dividing the ADC rate, which keeps the ratio without a fractional rate: a 100 MHz timebase, 200
// MHz ADC and decimation 4 give 400 MHz and 200 MHz, the same 2 to 1 as 100 MHz to the decimated
// 50 MHz.
void computeSynxTimebaseRates(midt::CoercedReaderAccessor<double>& adcSampleRate,
                              midt::CoercedReaderAccessor<int>& decimation,
                              midt::CoercedReaderAccessor<double>& synxTimebaseRate,
                              midt::CoercedReaderAccessor<bool>& deriveFromSynxTimebase,
                              midt::AttributeCoercedWriterAccessor<std::uint64_t>& timebaseRate,
                              midt::AttributeCoercedWriterAccessor<std::uint64_t>& sampleRate) {
    const double r = adcSampleRate.read();
    const int q = decimation.read();
    const double t = synxTimebaseRate.read();
    if (deriveFromSynxTimebase.read()) {
        timebaseRate.writeCoerced(roundToUnsigned(t * 1));
        sampleRate.writeCoerced(roundToUnsigned(t));
    } else {
        timebaseRate.writeCoerced(roundToUnsigned(t * q));
        sampleRate.writeCoerced(roundToUnsigned(r));
    }
}

// The counterpart for the sample clock against the reference clock. Derived, the sample clock is
// the Synx timebase rate and the reference stays unscaled. Otherwise the decimation goes into the
// reference rate: 250 MHz, decimation 2 and a 10 MHz reference give 250 MHz and 20 MHz, the ratio
// 12.5 of 125 MHz to 10 MHz.
void computeSynxSampleClockRates(midt::CoercedReaderAccessor<double>& adcSampleRate,
                                 midt::CoercedReaderAccessor<int>& decimation,
                                 midt::CoercedReaderAccessor<double>& referenceClockRate,
                                 midt::CoercedReaderAccessor<bool>& deriveFromSynxTimebase,
                                 midt::CoercedReaderAccessor<double>& synxTimebaseRate,
                                 midt::AttributeCoercedWriterAccessor<std::uint64_t>& sampleClockRate,
                                 midt::AttributeCoercedWriterAccessor<std::uint64_t>& referenceRate) {
    const double r = adcSampleRate.read();
    const int q = decimation.read();
    const double c = referenceClockRate.read();
    const bool derive = deriveFromSynxTimebase.read();
    const double t = synxTimebaseRate.read();
    if (derive) {
        sampleClockRate.writeCoerced(roundToUnsigned(t));
        referenceRate.writeCoerced(roundToUnsigned(c * 1));
    } else {
        sampleClockRate.writeCoerced(roundToUnsigned(r));
        referenceRate.writeCoerced(roundToUnsigned(c * q));
    }
}

// Exact for every 32-bit int, since a double holds 53 significant bits.
double intToDouble(int x) { return x; }

} // namespace qvsdo
