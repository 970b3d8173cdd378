/*
 * Turns the range, offset and bandwidth a user asks for into values the hardware offers, or
 * refuses them with a rule error. A resolve method reads its nodes, checks the desired value and
 * writes its results last, so a refused value leaves no output written by that call. Range and
 * bandwidth share the two list helpers: largestTolerant gives the upper limit, then
 * lowerBoundTolerant picks the entry to round up to, which needs an ascending list. Desired ranges
 * and offsets are at the user side of the probe, the values handed on are at the input, and the
 * probe attenuation converts between them.
 */
#include "dsi/builders/VerticalBuilders.h"

#include <cfloat>
#include <cmath>
#include <limits>

#include "qvsdo/builders/RuleErrors.h"
#include "qvsdo/compareWithTolerance.h"

namespace dsi {

namespace {

using qvsdo::compareWithTolerance;

// The checks of the desired vertical values quote their code's variable.
constexpr qvsdo::RuleError kInvalidVerticalValue{qvsdo::kRuleInvalidAttributeValue.code, "error"};

// Must not return, as marked: the resolve methods call it on an empty list and then go on to read
// list elements without a further test. The lambda holds comment by reference, so it has to run
// during the raiseRuleError call.
[[noreturn]] void raiseEmptyList(const qverr_ErrorSite* site, const char* comment) {
    qvsdo::raiseRuleError(qvsdo::kRuleSoftwareFault, site,
                          [&](const qverr::ErrorPayload& p) { return p.addComment(comment); });
}

} // namespace

// Binary search that keeps one invariant: what lies before first is tolerantly below x, and what
// lies from first + count on is not. With {0.2, 1, 5} and x = 3, the 1 is below, so first moves to
// index 2 with count 1; then 5 is not below, count becomes 0 and the 5 is returned. The result may
// be last, so test it before dereferencing.
const double* lowerBoundTolerant(const double* first, const double* last, double x) {
    auto count = last - first;
    while (count > 0) {
        const auto half = count / 2;
        // An element within the tolerance of x counts as not below, so a request a rounding error
        // above an entry still gets that entry and not the next larger one.
        if (compareWithTolerance(first[half], x) == -1) {
            first += half + 1;
            // The tested element is dropped too, so count shrinks even when half is 0 and the loop
            // ends.
            count -= half + 1;
        } else {
            count = half;
        }
    }
    return first;
}

// A single pass that needs no order in the list, unlike lowerBoundTolerant.
double largestTolerant(const std::vector<double>& values) {
    if (values.empty()) {
        return std::numeric_limits<double>::quiet_NaN();
    }
    double candidate = values.front();
    for (double v : values) {
        // Replaced only by a value above it beyond the tolerance: {5, 5.000000000000001} gives 5.
        if (compareWithTolerance(candidate, v) == -1) {
            candidate = v;
        }
    }
    return candidate;
}

// In the initializers the name in parentheses is the constructor parameter, the one before them
// the member of the same name.
VerticalRangeBuilder::VerticalRangeBuilder(
    midt::Dependency& root, midt::CoercedWriterAttributeRecruiterInterface<double>& verticalRange,
    midt::CoercedReaderRecruiterInterface<std::vector<double>>& allowedRanges,
    midt::CoercedReaderRecruiterInterface<double>& probeAttenuation,
    midt::CoercedWriterRecruiterInterface<double>& rangeSetting)
    : BuilderBase(&root, "VerticalRangeBuilder"),
      verticalRange(getDependencyEnabled(), verticalRange),
      allowedRanges(getDependencyEnabled(), allowedRanges),
      probeAttenuation(getDependencyEnabled(), probeAttenuation),
      rangeSetting(getDependencyEnabled(), rangeSetting) {}

// The search runs at the input side: a desired 3 with attenuation 10 asks for 0.3 there, and {0.2,
// 1, 5} gives 1, so rangeSetting gets 1 and the coerced range becomes 10. A request that is not
// taken falls through to the tests further down, which pick the error to report.
void VerticalRangeBuilder::resolve() {
    const std::vector<double> allowed = allowedRanges.read();
    const double p = probeAttenuation.read();
    const double d = verticalRange.readDesired();
    if (allowed.empty()) {
        raiseEmptyList(
            QVSDO_RULE_SITE("dsi/builders/VerticalRangeBuilder", 40, qvsdo::kRuleSoftwareFault),
            "No vertical range available");
    }
    const double x = d / p; // the range asked of the input, before the probe
    const double max = largestTolerant(allowed);
    // Any positive range up to the largest, however small, coerces up to a
    // range of the list: none is acquired on a range other than the one read back.
    if (!std::isnan(x) && x > 0.0 && compareWithTolerance(x, max) != 1) {
        // As x is not above max, an ascending list has an entry to return. With {5, 1} and x = 3
        // the search tests the 1, ends past the list, and the 5 from max is used.
        const double* nominal =
            lowerBoundTolerant(allowed.data(), allowed.data() + allowed.size(), x);
        // Only a list out of order can leave x above every element searched.
        const double setting = nominal != allowed.data() + allowed.size() ? *nominal : max;
        rangeSetting.write(setting);
        verticalRange.writeCoerced(p * setting);
        return;
    }
    if (!std::isnan(x) && !std::isnan(max) && compareWithTolerance(x, max) == 1) {
        qvsdo::raiseRuleError(qvsdo::kRuleVerticalRangeTooLarge,
                              QVSDO_RULE_SITE("dsi/builders/VerticalRangeBuilder", 60,
                                              qvsdo::kRuleVerticalRangeTooLarge),
                              [&](const qverr::ErrorPayload& e) {
                                  return e.addUsageAttribute(verticalRange)
                                      .addUsageFloat(qverr::kUsageTypeInvalidValue, d)
                                      .addUsageFloat(qverr::kUsageTypeMaxValue, max);
                              });
    }
    // fabs(d) > DBL_MAX holds just for the infinities. Zero is refused here, before the negative
    // test, so its report carries no minimum.
    if (std::isnan(d) || std::fabs(d) > DBL_MAX || d == 0.0) {
        qvsdo::raiseRuleError(
            kInvalidVerticalValue,
            QVSDO_RULE_SITE("dsi/builders/VerticalRangeBuilder", 72, kInvalidVerticalValue),
            [&](const qverr::ErrorPayload& e) {
                return e.addUsageAttribute(verticalRange)
                    .addUsageFloat(qverr::kUsageTypeInvalidValue, d);
            });
    }
    if (d < 0.0) {
        qvsdo::raiseRuleError(
            kInvalidVerticalValue,
            QVSDO_RULE_SITE("dsi/builders/VerticalRangeBuilder", 80, kInvalidVerticalValue),
            [&](const qverr::ErrorPayload& e) {
                return e.addUsageAttribute(verticalRange)
                    .addUsageFloat(qverr::kUsageTypeInvalidValue, d)
                    .addUsageInt32(qverr::kUsageTypeMinValue, 0);
            });
    }
}

VerticalOffsetBuilder::VerticalOffsetBuilder(
    midt::Dependency& root, midt::DesiredReaderAttributeRecruiterInterface<double>& verticalOffset,
    midt::CoercedReaderRecruiterInterface<double>& maximumOffset,
    midt::CoercedReaderRecruiterInterface<double>& probeAttenuation,
    midt::CoercedWriterRecruiterInterface<double>& offsetSetting)
    : BuilderBase(&root, "OffsetBuilder"), verticalOffset(getDependencyEnabled(), verticalOffset),
      maximumOffset(getDependencyEnabled(), maximumOffset),
      probeAttenuation(getDependencyEnabled(), probeAttenuation),
      offsetSetting(getDependencyEnabled(), offsetSetting) {}

// The limits are checked at the user side and the result is handed on at the input side: with a
// maximum of 5 and an attenuation of 10, m is 50, so a desired 50 is written as 5 while 60 and -60
// are refused. These comparisons are exact, without the tolerance used for ranges and bandwidths.
void VerticalOffsetBuilder::resolve() {
    const double p = probeAttenuation.read();
    const double m = maximumOffset.read() * p; // the largest offset at the user side
    const double d = verticalOffset.readDesired();
    if (d > m) {
        qvsdo::raiseRuleError(qvsdo::kRuleVerticalOffsetTooLarge,
                              QVSDO_RULE_SITE("dsi/builders/VerticalOffsetBuilder", 30,
                                              qvsdo::kRuleVerticalOffsetTooLarge),
                              [&](const qverr::ErrorPayload& e) {
                                  return e.addUsageAttribute(verticalOffset)
                                      .addUsageFloat(qverr::kUsageTypeInvalidValue, d)
                                      .addUsageFloat(qverr::kUsageTypeMaxValue, m);
                              });
    }
    if (-m > d) {
        qvsdo::raiseRuleError(qvsdo::kRuleVerticalOffsetTooLarge,
                              QVSDO_RULE_SITE("dsi/builders/VerticalOffsetBuilder", 38,
                                              qvsdo::kRuleVerticalOffsetTooLarge),
                              [&](const qverr::ErrorPayload& e) {
                                  return e.addUsageAttribute(verticalOffset)
                                      .addUsageFloat(qverr::kUsageTypeInvalidValue, d)
                                      .addUsageFloat(qverr::kUsageTypeMinValue, -m);
                              });
    }
    // NaN makes both comparisons above false and would reach offsetSetting without this test.
    if (!std::isfinite(d)) {
        qvsdo::raiseRuleError(
            kInvalidVerticalValue,
            QVSDO_RULE_SITE("dsi/builders/VerticalOffsetBuilder", 46, kInvalidVerticalValue),
            [&](const qverr::ErrorPayload& e) {
                return e.addUsageAttribute(verticalOffset)
                    .addUsageFloat(qverr::kUsageTypeInvalidValue, d);
            });
    }
    offsetSetting.write(d / p);
}

BandwidthBuilder::BandwidthBuilder(
    midt::Dependency& root,
    midt::CoercedWriterAttributeRecruiterInterface<double>& maxInputFrequency,
    midt::CoercedReaderRecruiterInterface<std::vector<double>>& allowedBandwidths,
    midt::CoercedReaderRecruiterInterface<double>& defaultBandwidth)
    : BuilderBase(&root, "BandwidthBuilder"),
      maxInputFrequency(getDependencyEnabled(), maxInputFrequency),
      allowedBandwidths(getDependencyEnabled(), allowedBandwidths),
      defaultBandwidth(getDependencyEnabled(), defaultBandwidth) {}

// With allowed {20e6, 200e6}, a desired 50e6 becomes 200e6, as does -1, and 300e6 is refused.
void BandwidthBuilder::resolve() {
    const double d = maxInputFrequency.readDesired();
    const std::vector<double> allowed = allowedBandwidths.read();
    if (allowed.empty()) {
        raiseEmptyList(
            QVSDO_RULE_SITE("dsi/builders/BandwidthBuilder", 24, qvsdo::kRuleSoftwareFault),
            "No bandwidth available");
    }
    const double max = largestTolerant(allowed);
    // The special values 0 and -1 must be handled before the range check, which would refuse them
    // as not above 0. The default is written as read, without a search of the list.
    if (compareWithTolerance(d, 0.0) == 0) {
        maxInputFrequency.writeCoerced(defaultBandwidth.read());
        return;
    }
    if (compareWithTolerance(d, -1.0) == 0) {
        maxInputFrequency.writeCoerced(max);
        return;
    }
    if (std::isnan(d) || compareWithTolerance(d, 0.0) != 1 || compareWithTolerance(d, max) == 1) {
        qvsdo::raiseRuleError(
            qvsdo::kRuleInvalidAttributeValue,
            QVSDO_RULE_SITE("dsi/builders/BandwidthBuilder", 42, qvsdo::kRuleInvalidAttributeValue),
            [&](const qverr::ErrorPayload& e) {
                return e.addUsageAttribute(maxInputFrequency)
                    .addUsageFloat(qverr::kUsageTypeInvalidValue, d)
                    .addUsageFloat(qverr::kUsageTypeMinValue, 0.0)
                    .addUsageFloat(qverr::kUsageTypeMaxValue, max);
            });
    }
    // Past the check d is above 0 and not above max, so an ascending list has an entry for it; max
    // stands in when a list out of order sends the search to its end.
    const double* nominal = lowerBoundTolerant(allowed.data(), allowed.data() + allowed.size(), d);
    maxInputFrequency.writeCoerced(nominal != allowed.data() + allowed.size() ? *nominal : max);
}

} // namespace dsi
