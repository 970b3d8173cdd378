/*
 * Derives the horizontal timing of an acquisition: sample rate, decimation, record length and the
 * split of a record around the reference. The requested rate that coerceTimePerRecord writes is
 * the quantity that the decimation and record length rules take as input, and the posttrigger
 * share of the split is what the residual delay is added to. Values that would break a later
 * division or conversion are mostly refused early, with an error naming the attribute and its
 * limits. Small 1e-12 margins keep floating-point noise from tipping a result to the next integer.
 */
#include "qvsdo/builders/HorizontalBuilders.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include "qvsdo/builders/NumericConversions.h"
#include "qvsdo/builders/RuleErrors.h"
#include "qvsdo/builders/utilities.h"
#include "qvsdo/compareWithTolerance.h"

namespace qvsdo {

namespace {

constexpr const char* kFile = "qvsdo/builders/HorizontalBuilders";
// Attribute number for the error in computeInternalDecimation, whose requested rate comes through
// an accessor without an attribute.
constexpr std::int64_t kMinSampleRateId = 1150009;
// 2^63 is exact as a double while the largest signed 64-bit value is not, so range guards compare
// strictly below this. They are written as a negated condition so that NaN, which fails every
// comparison, is refused too.
constexpr double kTwo63 = 9223372036854775808.0;

// NaN already fails the comparison with zero; the finite test is there for positive infinity.
bool positiveAndFinite(double x) {
    return x > 0 && std::isfinite(x);
}

} // namespace

// Rate, time and point count are all checked before the branch, so a bad value is refused even
// when the chosen branch would not use it.
void coerceTimePerRecord(midt::AttributeDesiredReaderAccessor<double>& minSampleRate,
                         midt::AttributeDesiredReaderAccessor<long>& minNumberOfPoints,
                         midt::AttributeCoercedWriterAccessor<double>& timePerRecord,
                         midt::CoercedWriterAccessor<double>& requestedSampleRate) {
    const double a = minSampleRate.readDesired();
    if (!positiveAndFinite(a)) {
        raiseRuleError(kRuleInvalidValue, QVSDO_RULE_SITE(kFile, 153, kRuleInvalidValue),
                       [&](const qverr::ErrorPayload& p) {
                           return p.addUsageAttribute(minSampleRate)
                               .addUsageFloat(qverr::kUsageTypeInvalidValue, a)
                               .addUsageFloat(qverr::kUsageTypeValMustBeGreaterThan, 0.0);
                       });
    }
    const double t = timePerRecord.readDesired();
    if (!positiveAndFinite(t)) {
        raiseRuleError(kRuleInvalidValue, QVSDO_RULE_SITE(kFile, 160, kRuleInvalidValue),
                       [&](const qverr::ErrorPayload& p) {
                           return p.addUsageAttribute(timePerRecord)
                               .addUsageFloat(qverr::kUsageTypeInvalidValue, t)
                               .addUsageFloat(qverr::kUsageTypeValMustBeGreaterThan, 0.0);
                       });
    }
    const long n = minNumberOfPoints.readDesired();
    if (n <= 0) {
        raiseRuleError(kRuleInvalidValue, QVSDO_RULE_SITE(kFile, 167, kRuleInvalidValue),
                       [&](const qverr::ErrorPayload& p) {
                           return p.addUsageAttribute(minNumberOfPoints)
                               .addUsageInt64(qverr::kUsageTypeInvalidValue, n)
                               .addUsageInt32(qverr::kUsageTypeValMustBeGreaterThan, 0);
                       });
    }
    // Here the rate wins and the time follows: 1000 points at 1 MHz give 1 ms. In the other branch
    // the time wins: 1000 points in 1 ms request a rate just under 1 MHz, and the desired minimum
    // rate has no further effect.
    if (minSampleRate.getAttribute().isAuthorApi()) {
        timePerRecord.writeCoerced(static_cast<double>(n) / a);
        requestedSampleRate.write(a);
    } else {
        // The 1e-12 keeps the rate just below n / t.
        requestedSampleRate.write(static_cast<double>(n) / (t + 1e-12));
        timePerRecord.writeCoerced(t);
    }
}

// Picks the largest decimation, up to the maximum, whose resulting rate still reaches the
// requested one within tolerance.
void computeInternalDecimation(midt::CoercedReaderAccessor<double>& requestedSampleRate,
                               midt::CoercedReaderAccessor<int>& maximumDecimation,
                               midt::CoercedReaderAccessor<bool>& externalSampleClock,
                               midt::CoercedReaderAccessor<double>& adcSampleRate,
                               midt::CoercedWriterAccessor<int>& decimation) {
    const double a = requestedSampleRate.read();
    const int n = maximumDecimation.read();
    const bool external = externalSampleClock.read();
    const double m = adcSampleRate.read();
    if (external) {
        return; // the decimation then comes from the sample clock timebase divisor
    }
    // The margin lets a request that exceeds the ADC rate by mere rounding pass. Zero, negative,
    // infinite and NaN rates are refused, which also protects the division below.
    if ((a > m && a - m > 1e-12) || !positiveAndFinite(a)) {
        raiseRuleError(
            kRuleInvalidValue, QVSDO_RULE_SITE(kFile, 225, kRuleInvalidValue),
            [&](const qverr::ErrorPayload& p) {
                return p.addUsageInt64(qverr::kUsageTypeAttributeIdentifier, kMinSampleRateId)
                    .addUsageFloat(qverr::kUsageTypeInvalidValue, a)
                    .addUsageFloat(qverr::kUsageTypeMaxValue, m);
            });
    }
    const double q = m / a;
    // A quotient that is no number (a NaN ADC rate) or beyond int takes the maximum.
    if (!(q <= 2147483647.0) || q + 1e-12 < INT_MIN) {
        decimation.write(n);
        return;
    }
    // The margin lifts a quotient that rounding left just under an integer, so 3.9999999999999996
    // counts as 4.
    const int k = static_cast<int>(std::floor(q + 1e-12));
    if (n <= k) {
        decimation.write(n);
        return;
    }
    // Tries one step further, in case the next decimation still meets the request within
    // tolerance. For an ADC rate of 100 MHz and a request of 30 MHz, k is 3; decimating by 4 gives
    // only 25 MHz, so 3 stays. Since n is greater than k here, k + 1 cannot pass the maximum.
    const double v = m / (static_cast<double>(k) + 1);
    if (std::isnan(v) || std::isnan(a)) {
        decimation.write(k);
    } else {
        decimation.write(compareWithTolerance(v, a) >= 0 ? k + 1 : k);
    }
}

void coerceActualRecordLength(midt::CoercedReaderAccessor<bool>& externalSampleClock,
                              midt::CoercedReaderAccessor<double>& requestedSampleRate,
                              midt::CoercedReaderAccessor<double>& actualSampleRate,
                              midt::AttributeCoercedReaderAccessor<long>& minNumberOfPoints,
                              midt::AttributeCoercedWriterAccessor<long>& actualRecordLength) {
    const bool external = externalSampleClock.read();
    const double u = requestedSampleRate.read();
    const double r = actualSampleRate.read();
    const long points = minNumberOfPoints.readCoerced();
    // With an external clock the requested number of points is the record length, and the rates
    // play no part.
    if (external) {
        actualRecordLength.writeCoerced(points);
        return;
    }
    // The requested points span points / u seconds, and the record must cover that time at the
    // actual rate. For 1000 points at a requested 30 MHz and an actual 33.33 MHz this is 1111.1,
    // so 1112 samples. The margins, one in seconds and one in samples, stop rounding noise from
    // adding a sample.
    const double e = std::ceil(r * (static_cast<double>(points) / u - 1e-12) - 1e-12);
    // A length that is no number or has no signed 64-bit value is refused like one that
    // is too long, rather than converted undefined.
    if (!(e < kTwo63 && e >= -kTwo63)) {
        raiseRuleError(kRuleInvalidValue, QVSDO_RULE_SITE(kFile, 309, kRuleInvalidValue),
                       [&](const qverr::ErrorPayload& p) {
                           return p.addUsageAttribute(minNumberOfPoints)
                               .addUsageFloat(qverr::kUsageTypeValue, e)
                               .addUsageInt64(qverr::kUsageTypeMaxValue, INT64_MAX);
                       });
    }
    actualRecordLength.writeCoerced(static_cast<long>(e));
}

void divideByCount(midt::CoercedReaderAccessor<double>& x, midt::CoercedReaderAccessor<int>& count,
                   midt::CoercedWriterAccessor<double>& quotient) {
    // Division is done in floating point, so a count of zero gives infinity or NaN instead of an
    // integer trap.
    quotient.write(x.read() / static_cast<double>(count.read()));
}

void computeReciprocal(midt::CoercedReaderAccessor<double>& x,
                       midt::CoercedWriterAccessor<double>& reciprocal) {
    reciprocal.write(1.0 / x.read());
}

void roundUpToPowerOfTwo(midt::CoercedReaderAccessor<unsigned int>& x,
                         midt::CoercedWriterAccessor<unsigned int>& power) {
    // Subtracting 1 first keeps exact powers unchanged. The shifts then copy the highest set bit
    // into all lower ones, and adding 1 carries to the next power: 5 becomes 4, then 7, then 8,
    // while 8 becomes 7 and then 8 again. Zero and values above 2^31 wrap to 0.
    std::uint32_t y = x.read() - 1u;
    y |= y >> 1;
    y |= y >> 2;
    y |= y >> 4;
    y |= y >> 8;
    y |= y >> 16;
    power.write(y + 1u);
}

void checkPercentage(midt::AttributeDesiredReaderAccessor<double>& referencePosition) {
    checkDesiredInRange(referencePosition, 0.0, 100.0);
}

void splitRecordAtReference(midt::AttributeCoercedReaderAccessor<double>& referencePosition,
                            midt::CoercedReaderAccessor<long>& recordLength,
                            midt::CoercedWriterAccessor<unsigned long>& pretriggerSamples,
                            midt::CoercedWriterAccessor<unsigned long>& posttriggerSamples) {
    const double position = referencePosition.readCoerced();
    const long length = recordLength.read();
    const double u = position / 100.0 * static_cast<double>(length);
    // The split may run before the percentage check: what no sample count holds is
    // refused here alike, rather than as a failed conversion that names nothing.
    if (!(u > -1.0 && u < 2 * kTwo63)) {
        raiseRuleError(kRuleInvalidValue, QVSDO_RULE_SITE(kFile, 333, kRuleInvalidValue),
                       [&](const qverr::ErrorPayload& p) {
                           return p.addUsageAttribute(referencePosition)
                               .addUsageFloat(qverr::kUsageTypeInvalidValue, position)
                               .addUsageFloat(qverr::kUsageTypeMinValue, 0.0)
                               .addUsageFloat(qverr::kUsageTypeMaxValue, 100.0);
                       });
    }
    const std::uint64_t pre = checkedToUnsigned<std::uint64_t>(u);
    pretriggerSamples.write(pre);
    // Taking the rest of the length, rather than converting a second share, makes both parts add
    // up to the record: 25 percent of 1000 gives 250 and 750.
    posttriggerSamples.write(static_cast<std::uint64_t>(length) - pre);
}

void addResidualDelaySamples(midt::CoercedReaderAccessor<unsigned long>& posttriggerSamples,
                             midt::CoercedReaderAccessor<double>& actualSampleRate,
                             midt::CoercedReaderAccessor<double>& residualDelay,
                             midt::CoercedWriterAccessor<unsigned long>& samples) {
    const std::uint64_t s = posttriggerSamples.read();
    const double r = actualSampleRate.read();
    const double d = residualDelay.read();
    // The 0.5 is there to round to the nearest sample: at 100 MHz a delay of 26 ns is 2.6 samples,
    // and 3.1 enters the conversion.
    std::uint64_t out = plainToUint64(r * d + 0.5) + s;
    // A reference position of 100 percent leaves no posttrigger samples, and a tiny delay may add
    // none; the count is still kept at one or more.
    if (out == 0) {
        out = 1;
    }
    samples.write(out);
}

} // namespace qvsdo
