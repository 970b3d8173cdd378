// A holdoff time as a whole number of sample clocks that the trigger hardware can count.
#pragma once

#include <cmath>

#include "midt/Accessors.h"
#include "midt/Dependency.h"
#include "midt/builders/BuilderBase.h"
#include "qvsdo/builders/RuleErrors.h"
#include "qvsdo/builders/utilities.h"

namespace qvsdo {

/// Counts in Counter, a counter of Bits bits: the longest holdoff is 2^Bits sample clocks.
template <class Counter, unsigned Bits> class HoldoffBuilder : public midt::BuilderBase {
public:
    HoldoffBuilder(midt::Dependency& root,
                   midt::CoercedReaderRecruiterInterface<double>& minimumHoldoff,
                   midt::CoercedReaderRecruiterInterface<double>& adcSampleRate,
                   midt::CoercedReaderRecruiterInterface<int>& clockRatio,
                   midt::CoercedWriterAttributeRecruiterInterface<double>& holdoff,
                   midt::CoercedWriterRecruiterInterface<Counter>& clocks)
        : BuilderBase(&root, "HoldoffBuilder"),
          adcSampleRate(getDependencyEnabled(), adcSampleRate),
          minimumHoldoff(getDependencyEnabled(), minimumHoldoff),
          clockRatio(getDependencyEnabled(), clockRatio), holdoff(getDependencyEnabled(), holdoff),
          clocks(getDependencyEnabled(), clocks) {}

    /// Checks the desired holdoff against [0, 2^Bits / rate], raises it to the minimum,
    /// rounds the clock count up to a multiple of the clock ratio and writes the time
    /// actually used and the count.
    void resolve() override {
        const double rate = adcSampleRate.read();
        const int ratio = clockRatio.read();
        const double limit = std::ldexp(1.0, Bits); // 2^Bits counts
        const double maximum = limit / rate;
        checkDesiredInRange(holdoff, 0.0, maximum);
        double t = holdoff.readDesired();
        const double minimum = minimumHoldoff.read();
        if (minimum > t) {
            t = minimum;
        }
        // The range check lets values a tolerance above the maximum pass, and the
        // minimum can lie above it: counts that reach 2^Bits, or whose rounding up
        // would, are out of range rather than wrapped.
        const double exact = t * rate;
        const Counter step = ratio > 1 ? static_cast<Counter>(ratio) : Counter{1};
        Counter c = 0;
        bool representable = exact < limit;
        if (representable) {
            c = exact > 0 ? static_cast<Counter>(exact) : Counter{0};
            const Counter remainder = c % step;
            if (remainder != 0) {
                const Counter up = step - remainder;
                representable =
                    c <= static_cast<Counter>(~Counter{0} >> (sizeof(Counter) * 8 - Bits)) - up;
                c += up;
            }
        }
        if (!representable) {
            const double desired = holdoff.readDesired();
            raiseRuleError(kRuleInvalidValue,
                           QVSDO_RULE_SITE("qvsdo/builders/HoldoffBuilder", 64, kRuleInvalidValue),
                           [&](const qverr::ErrorPayload& p) {
                               return p.addUsageAttribute(holdoff)
                                   .addUsageFloat(qverr::kUsageTypeInvalidValue, desired)
                                   .addUsageFloat(qverr::kUsageTypeMinValue, 0.0)
                                   .addUsageFloat(qverr::kUsageTypeMaxValue, maximum);
                           });
        }
        holdoff.writeCoerced(static_cast<double>(c) / rate);
        clocks.write(c);
    }

private:
    midt::CoercedReaderAccessor<double> adcSampleRate;
    midt::CoercedReaderAccessor<double> minimumHoldoff;
    midt::CoercedReaderAccessor<int> clockRatio;
    midt::AttributeCoercedWriterAccessor<double> holdoff;
    midt::CoercedWriterAccessor<Counter> clocks;
};

extern template class HoldoffBuilder<unsigned long, 64u>;

} // namespace qvsdo
