/*
 * Turns a limit in seconds into a monotonic start time and a duration in nanoseconds, against
 * which the remaining time and expiry are computed on each call. The two special modes are flags
 * that bypass the clock; -1 sets both, so waitForever has to be tested before noWait.
 */
#include "qvsdo/fetch/FetchTimeout.h"

#include <cmath>

#include <boost/numeric/conversion/cast.hpp>

#include "qvsdo/builders/RuleErrors.h"
#include "support/qvapal_clock.h"

namespace qvsdo {

namespace {

// The name error payloads give this module.
constexpr const char* kFile = "qvsdo/fetch/FetchTimer";
constexpr double kMaxSeconds = 2147483.647;

int64_t now() {
    return qvK47API::nQVAPAL000::getMonotonicTimeNs();
}

} // namespace

FetchTimeout::FetchTimeout(double seconds)
    : waitForever(seconds == -1.0), noWait(seconds <= 0.0), startNs(now()) {
    if (seconds > kMaxSeconds)
        raiseRuleError(kRuleInvalidValue, QVSDO_RULE_SITE(kFile, __LINE__, kRuleInvalidValue),
                       [&](qverr::ErrorPayload p) {
                           return p.addUsageFloat(qverr::kUsageTypeSpecifiedTimeout, seconds)
                               .addUsageFloat(qverr::kUsageTypeMaxValue, kMaxSeconds);
                       });
    // NaN fails every comparison above, so it needs its own test before the cast to an integer.
    if (std::isnan(seconds))
        raiseRuleError(kRuleInvalidValue, QVSDO_RULE_SITE(kFile, __LINE__, kRuleInvalidValue),
                       [&](qverr::ErrorPayload p) {
                           return p.addUsageFloat(qverr::kUsageTypeSpecifiedTimeout, seconds);
                       });
    if (waitForever || noWait)
        return;
    durationNs = boost::numeric_cast<int64_t>(seconds * 1e9);
    startNs = now();
}

int64_t FetchTimeout::elapsedNs() const {
    return now() - startNs;
}

int32_t FetchTimeout::remainingMilliseconds() const {
    if (waitForever)
        return -1;
    if (noWait)
        return 0;
    // Division drops fractions: 2.5 ms left gives 2, and 0.4 ms gives 0, which is raised to 1
    // because 0 is the answer for no wait.
    const int64_t remaining = (durationNs - elapsedNs()) / 1000000;
    if (remaining <= 0)
        return 1;
    return boost::numeric_cast<int32_t>(remaining);
}

bool FetchTimeout::isExpired() const {
    if (waitForever)
        return false;
    if (noWait)
        return true;
    return elapsedNs() >= durationNs;
}

} // namespace qvsdo
