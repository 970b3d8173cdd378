/*
 * Computes the numbers behind a channel's vertical settings: it checks that a value is positive,
 * turns a range and offset into an interval, and derives scaling and normalization coefficients
 * from intervals. The functions share no state; intervals carry the results from one step to the
 * next.
 */
#include "qvsdo/builders/VerticalBuilders.h"

#include <cmath>

#include "qvsdo/builders/RuleErrors.h"
#include "qvsdo/compareWithTolerance.h"

namespace qvsdo {

void requireGreaterThanZero(midt::AttributeDesiredReaderAccessor<double>& desired,
                            midt::CoercedWriterAccessor<double>& output) {
    const double v = desired.readDesired();
    // A positive value within the tolerance of 0 is refused too, as are NaN and infinity. The
    // output is then left unwritten.
    if (!std::isnan(v) && compareWithTolerance(v, 0.0) == 1 && std::isfinite(v)) {
        output.write(v);
        return;
    }
    raiseRuleError(kRuleInvalidValue,
                   QVSDO_RULE_SITE("qvsdo/builders/GreaterThanZeroBuilder", 25, kRuleInvalidValue),
                   [&](const qverr::ErrorPayload& p) {
                       return p.addUsageAttribute(desired)
                           .addUsageFloat(qverr::kUsageTypeInvalidValue, v)
                           .addUsageInt32(qverr::kUsageTypeValMustBeGreaterThan, 0);
                   });
}

// A range of 10 with an offset of 1 gives -4 to 6.
Interval rangeToInterval(double range, double offset) {
    return Interval{offset - range * 0.5, offset + range * 0.5};
}

// For -5 to 5 at 8 bits the code size is 10 / 256 = 0.0390625 and the centre 0.
void computeScalingFromRange(midt::CoercedReaderAccessor<Interval>& range,
                             midt::CoercedReaderAccessor<int>& bits,
                             midt::CoercedWriterAccessor<double>& codeSize,
                             midt::CoercedWriterAccessor<double>& centre) {
    const Interval interval = range.read();
    const int n = bits.read();
    centre.write((interval.lower + interval.upper) * 0.5);
    codeSize.write((interval.upper - interval.lower) / std::pow(2.0, n));
}

// The nominal width is a divisor and must not be zero. An actual range of -5.1 to 5.3 against a
// nominal -5 to 5 at 8 bits gives a gain of 1.04 and an offset of 0.1 * 25.6 = 2.56 codes.
void computeRangeNormalization(midt::CoercedReaderAccessor<Interval>& actual,
                               midt::CoercedReaderAccessor<Interval>& nominal,
                               midt::CoercedReaderAccessor<int>& bits,
                               midt::CoercedWriterAccessor<double>& gain,
                               midt::CoercedWriterAccessor<double>& offset) {
    const Interval a = actual.read();
    const Interval b = nominal.read();
    const int n = bits.read();
    const double codesPerVolt = std::pow(2.0, n) / (b.upper - b.lower);
    gain.write((a.upper - a.lower) / (b.upper - b.lower));
    offset.write(((a.lower + a.upper) * 0.5 - (b.lower + b.upper) * 0.5) * codesPerVolt);
}

} // namespace qvsdo
