/*
 * Refuses a desired double that lies outside a pair of bounds: the overloads read the value and
 * pass it to one template, which asks a predicate and raises the rule error, while the interval
 * form only unpacks its two bounds first.
 */
#include "qvsdo/builders/utilities.h"

#include <cfloat>
#include <cmath>

#include "qvsdo/builders/RuleErrors.h"
#include "qvsdo/compareWithTolerance.h"

namespace qvsdo {

namespace {

// The comparison yields 1 whenever either side is NaN. So a NaN minimum sets no lower limit, a NaN
// v gets past the first test and needs its own, and a NaN maximum must be skipped or it would
// refuse every value. With maximum 10, 10 + 1e-12 passes (relative difference 1e-13) and 10 +
// 1e-10 is refused (1e-11).
bool outOfRange(double v, double minimum, double maximum) {
    if (compareWithTolerance(v, minimum) == -1)
        return true;
    if (std::isnan(v))
        return true;
    if (!std::isnan(maximum) && compareWithTolerance(v, maximum) == 1)
        return true;
    // Catches an infinite v that equals an infinite bound, which compares as 0, or that meets a
    // NaN maximum.
    return std::fabs(v) > DBL_MAX;
}

template <class Accessor>
void check(const Accessor& accessor, double v, double minimum, double maximum) {
    if (!outOfRange(v, minimum, maximum))
        return;
    raiseRuleError(kRuleInvalidValue,
                   QVSDO_RULE_SITE("qvsdo/builders/utilities", 28, kRuleInvalidValue),
                   [&](const qverr::ErrorPayload& p) {
                       return p.addUsageAttribute(accessor)
                           .addUsageFloat(qverr::kUsageTypeInvalidValue, v)
                           .addUsageFloat(qverr::kUsageTypeMinValue, minimum)
                           .addUsageFloat(qverr::kUsageTypeMaxValue, maximum);
                   });
}

} // namespace

void checkDesiredInRange(const midt::AttributeDesiredReaderAccessor<double>& accessor,
                         double minimum, double maximum) {
    check(accessor, accessor.readDesired(), minimum, maximum);
}

void checkDesiredInRange(const midt::AttributeCoercedWriterAccessor<double>& accessor,
                         double minimum, double maximum) {
    check(accessor, accessor.readDesired(), minimum, maximum);
}

void checkDesiredInInterval(const midt::CoercedReaderAccessor<Interval>& interval,
                            const midt::AttributeDesiredReaderAccessor<double>& desired) {
    const Interval bounds = interval.read();
    checkDesiredInRange(desired, bounds.lower, bounds.upper);
}

} // namespace qvsdo
