// Record timestamps of a session and the alignment of fetched records to the
// trigger-clock synchronisation reference.
//
// A record time is kept as the reduced fraction numerator / denominator in
// units of c / f seconds (c: attribute 8546, ticks per synchronisation period;
// f: attribute 10735, the synchronisation timebase rate), both read when used.
#include <cmath>
#include <exception>
#include <limits>
#include <numeric>
#include <vector>

#include <sched.h>

#include <boost/numeric/conversion/cast.hpp>

#include "atat/ReaderWrites.h"
#include "qvsdo/fetch/FetchTimeout.h"
#include "qvsdo/session/ScopeSession.h"
#include "qvsdo/session/SessionErrors.h"

namespace qvsdo {

namespace {

using Lock = atat::SessionLock;

constexpr int32_t kTicksPerPeriodId = 8546;
constexpr int32_t kTimebaseRateId = 10735;
constexpr int32_t kReferenceSessionId = 8634;
constexpr int32_t kAlignRecordsId = 8637;
constexpr double kFractionScale = 1e15;

/// The device's waits take unsigned milliseconds: -1 is for ever, any other
/// negative count does not wait.
uint32_t deviceTimeout(int32_t timeoutMs) {
    if (timeoutMs == -1) {
        return 0xFFFFFFFFu;
    }
    return timeoutMs < 0 ? 0u : static_cast<uint32_t>(timeoutMs);
}

/// One term of a timestamp fraction: a value the unsigned fraction cannot hold
/// (negative, 2^64 or more, not a number) is refused.
uint64_t fractionTerm(double value, const char* name) {
    if (!(value >= 0.0 && value < 18446744073709551616.0)) {
        raiseRuleError(kRuleInvalidValue,
                       QVSDO_RULE_SITE(kSessionTimestampsSource, __LINE__, kRuleInvalidValue),
                       [&](const qverr::ErrorPayload& p) {
                           return p.addUsageString(qverr::kUsageTypeParameterName, name)
                               .addUsageFloat(qverr::kUsageTypeInvalidValue, value);
                       });
    }
    return static_cast<uint64_t>(value);
}

bool isTriggerRelative(int32_t relativeTo) {
    return relativeTo == static_cast<int32_t>(FetchRelativeTo::Pretrigger) ||
           relativeTo == static_cast<int32_t>(FetchRelativeTo::Trigger);
}

} // namespace

bool ScopeSession::getRecordTimestamp(int32_t record, uint64_t* numerator, uint64_t* denominator,
                                      double timeoutSeconds) {
    // The cache's insert and the alignment are marked where they are written.
    Lock lock(*this, atat::kOnlyReads);
    const double ms = std::ceil(timeoutSeconds * 1000.0);
    if (ms <= -2147483649.0) {
        throw boost::numeric::negative_overflow();
    }
    if (ms >= 2147483648.0) {
        throw boost::numeric::positive_overflow();
    }
    return lookupRecordTimestamp(static_cast<uint32_t>(record), numerator, denominator,
                                 static_cast<int32_t>(ms));
}

bool ScopeSession::lookupRecordTimestamp(uint32_t record, uint64_t* numerator,
                                         uint64_t* denominator, int32_t timeoutMs) {
    const auto cached = recordTimestamps.find(record);
    if (cached != recordTimestamps.end()) {
        *numerator = cached->second.numerator;
        *denominator = cached->second.denominator;
        return true;
    }
    bool ok = false;
    const double t = hardware->getRecordTimestamp(record, deviceTimeout(timeoutMs), &ok);
    if (!ok) {
        return false;
    }
    const double c = registry.getPublicAPIAttribute<unsigned int>(kTicksPerPeriodId, "").get();
    const double f = registry.getPublicAPIAttribute<double>(kTimebaseRateId, "").get();
    uint64_t n = fractionTerm(t * kFractionScale, "record time");
    uint64_t d = fractionTerm((1.0 / f) * c * kFractionScale, "synchronisation period");
    const uint64_t divisor = std::gcd(n, d);
    if (divisor == 0) {
        // Both terms 0: no divisor exists; zero time.
        n = 0;
        d = 1;
    } else {
        n /= divisor;
        d /= divisor;
    }
    {
        const Change change(*this);
        atat::detail::insideReaderWrite("timestamp cache");
        recordTimestamps.emplace(record, RecordTimestamp{n, d, false});
    }
    *numerator = n;
    *denominator = d;
    return true;
}

double ScopeSession::recordTimeSeconds(uint64_t numerator, uint64_t denominator) {
    const double c = registry.getPublicAPIAttribute<unsigned int>(kTicksPerPeriodId, "").get();
    const double f = registry.getPublicAPIAttribute<double>(kTimebaseRateId, "").get();
    return -(static_cast<double>(numerator) * (1.0 / f) * c) / static_cast<double>(denominator);
}

double ScopeSession::getSynxRecordTime(uint32_t record, int32_t timeoutMs, bool* ok) {
    *ok = false;
    const auto cached = recordTimestamps.find(record);
    if (cached != recordTimestamps.end()) {
        *ok = true;
        return recordTimeSeconds(cached->second.numerator, cached->second.denominator);
    }
    const uint32_t key = registry.getPublicAPIAttribute<unsigned int>(kReferenceSessionId, "").get();
    uint64_t numerator = 0;
    uint64_t denominator = 1;
    if (key == synxKey) {
        // The reference reads its own times.
        *ok = lookupRecordTimestamp(record, &numerator, &denominator, timeoutMs);
        return recordTimeSeconds(numerator, denominator);
    }
    // Signed milliseconds: -1 must stay "for ever", not become 4294967.295 s.
    const FetchTimeout deadline(timeoutMs <= 0 ? static_cast<double>(timeoutMs)
                                               : static_cast<double>(timeoutMs) / 1000.0);
    try {
        for (;;) {
            *ok = synxClient->getRefTimestamp(key, record, &numerator, &denominator) != 0;
            sched_yield();
            if (*ok || deadline.isExpired()) {
                break;
            }
        }
    } catch (const std::exception&) {
        // The reference cannot be asked (no library, or it refused): not available.
        *ok = false;
    }
    if (*ok) {
        recordTimestamps.emplace(record, RecordTimestamp{numerator, denominator, false});
    }
    return recordTimeSeconds(numerator, denominator);
}

void ScopeSession::alignRecordToSynx(FetchRequest& request, int32_t timeoutMs) {
    // The simulated device has nothing to align.
    if (hardware->getRecordTimeAdjustment(request, 0).first) {
        return;
    }
    const auto record = static_cast<uint32_t>(request.getStartingRecord());
    const int32_t relativeTo = request.getRelativeTo();
    if (!registry.getPublicAPIAttribute<bool>(kAlignRecordsId, "").get() ||
        registry.getPublicAPIAttribute<unsigned int>(kReferenceSessionId, "").get() == 0) {
        return;
    }
    bool ok = false;
    double t = 0.0;
    if (isTriggerRelative(relativeTo)) {
        t = getSynxRecordTime(record, timeoutMs, &ok);
        if (!ok) {
            raiseRuleError(kSessionReferenceTimeNotAvailable,
                           QVSDO_RULE_SITE(kSessionTimestampsSource, __LINE__,
                                           kSessionReferenceTimeNotAvailable),
                           [](const qverr::ErrorPayload& p) { return p; });
        }
    } else {
        t = getSynxRecordTime(record, 0, &ok);
        if (!ok) {
            return;
        }
    }
    RecordTimestamp& entry = recordTimestamps.at(record);
    if (entry.offsetApplied) {
        request.setTimeAdjustment(t);
        return;
    }
    // t is the reference's record time negated: a correction of zero or fewer samples.
    const auto samples = boost::numeric_cast<int64_t>(std::ceil(t / request.getSampleInterval()));
    const Change change(*this);
    hardware->adjustReferenceTrigger(record, {static_cast<uint64_t>(samples)},
                                     isTriggerRelative(relativeTo) ? deviceTimeout(timeoutMs) : 0u);
    entry.offsetApplied = true;
    request.setTimeAdjustment(t);
}

} // namespace qvsdo
