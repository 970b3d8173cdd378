// The session's fetch: the records of the fetch settings into the caller's
// buffers, and the points available in a record.
#include <algorithm>
#include <bit>
#include <string>
#include <vector>

#include <boost/numeric/conversion/cast.hpp>

#include "amiss/SessionState.h"
#include "qvsdo/fetch/FetchStalledException.h"
#include "qvsdo/fetch/FetchTimeout.h"
#include "qvsdo/fetch/PowerOfTwoFetchStrategy.h"
#include "qvsdo/session/ScopeSession.h"
#include "qvsdo/session/SessionErrors.h"

namespace qvsdo {

namespace {

using Lock = atat::SessionLock;

bool isTriggerRelative(FetchRelativeTo relativeTo) {
    return relativeTo == FetchRelativeTo::Pretrigger || relativeTo == FetchRelativeTo::Trigger;
}

/// A fetch that does not wait takes only what the device has: records not
/// started yet go, and so does the first incomplete one when it holds nothing
/// to take; that record is capped at the points it has.
void trimToAvailable(std::vector<FetchRequest>& requests, uint64_t done, uint64_t available,
                     bool hasData, FetchRelativeTo relativeTo) {
    const bool dropDone = !hasData || (available == 0 && isTriggerRelative(relativeTo));
    std::erase_if(requests, [&](const FetchRequest& r) {
        return r.getStartingRecord() > done || (dropDone && r.getStartingRecord() == done);
    });
    for (FetchRequest& r : requests) {
        if (r.getStartingRecord() == done) {
            r.setNumberOfSamples(std::min(available, r.getNumberOfSamples()));
        }
    }
}

} // namespace

uint64_t ScopeSession::getPointsAvailable(std::optional<uint64_t>& record, bool* hasData) {
    if (!stateDelegate.isInitiated()) {
        return 0;
    }
    const FetchSettings settings = stateDelegate.verifyFetch();
    if (!record) {
        record = settings.firstRecord;
    }
    FetchRelativeTo relativeTo = settings.relativeTo;
    int64_t offset = settings.offset;
    if (relativeTo == FetchRelativeTo::ReadPointer) {
        // The read pointer is the lowest fetched channel's position in the record.
        const uint32_t mask = static_cast<uint32_t>(settings.channels.to_ulong());
        const uint32_t channel = mask == 0 ? 0 : static_cast<uint32_t>(std::countr_zero(mask));
        offset = readPointerOffset(channelFetchInfo.getReadPosition(channel, *record, false),
                                   offset);
        relativeTo = FetchRelativeTo::Start;
    }
    return hardware->isRecordAvailable(*record, static_cast<uint32_t>(relativeTo),
                                       static_cast<uint64_t>(offset), hasData);
}

void ScopeSession::fetch(const uint64_t* sampleBuffers, void** waveformInfo,
                         double timeoutSeconds) {
    // Reads the acquired records; what it writes (fetch rules, read
    // positions, the record alignment) is marked where it is written. The
    // read positions it moves are kept as they were until it ends.
    Lock lock(*this, atat::kOnlyReads);
    const ChannelFetchInfoList::Fetch positions(channelFetchInfo);
    if (!stateDelegate.isInitiated()) {
        raiseRuleError(kSessionNotRunning,
                       QVSDO_RULE_SITE(kSessionFetchSource, __LINE__, kSessionNotRunning),
                       [](const qverr::ErrorPayload& p) { return p; });
    }
    const FetchSettings settings = stateDelegate.verifyFetch();

    // One entry per waveform in each array.
    const size_t waveforms = settings.numberOfRecords * settings.channels.count();
    std::vector<uint64_t> buffers(waveforms);
    std::vector<WaveformInfo*> infos(waveforms);
    for (size_t i = 0; i < waveforms; ++i) {
        buffers[i] = sampleBuffers[i];
        infos[i] = static_cast<WaveformInfo*>(waveformInfo[i]);
        // Every record is written, and every buffer that receives samples:
        // a null element is refused before the device is asked for anything.
        const char* missing = infos[i] == nullptr                                ? "waveformInfo"
                               : buffers[i] == 0 && settings.samplesPerRecord != 0 ? "sampleBuffers"
                                                                                   : nullptr;
        if (missing != nullptr)
            raiseRuleError(kRuleBadSelector, QVSDO_RULE_SITE(kSessionFetchSource, __LINE__,
                                                             kRuleBadSelector),
                           [&](const qverr::ErrorPayload& p) {
                               return p.addUsageString(qverr::kUsageTypeParameterName,
                                                       std::string(missing) + "[" +
                                                           std::to_string(i) + "]");
                           });
    }
    // The requests point into the strategy, which therefore lives longer.
    PowerOfTwoFetchStrategy strategy;
    std::vector<FetchRequest> requests = strategy.createConsumers(
        settings, &channelFetchInfo, settings.channelScaling, buffers.data(), infos.data());

    // Only a running acquisition has records still to come; after an abort the
    // device itself answers that nothing is acquired, whatever the time-out.
    if (timeoutSeconds == 0.0 && stateTransition.getState() == amiss::kSessionStateRunning) {
        const uint64_t done = hardware->recordsAcquired();
        if (done < settings.firstRecord + settings.numberOfRecords) {
            bool hasData = false;
            std::optional<uint64_t> record = done;
            const uint64_t available = getPointsAvailable(record, &hasData);
            trimToAvailable(requests, done, available, hasData, settings.relativeTo);
            if (requests.empty()) {
                raiseRuleError(
                    kSessionNoRecordsAvailable,
                    QVSDO_RULE_SITE(kSessionFetchSource, __LINE__, kSessionNoRecordsAvailable),
                    [](const qverr::ErrorPayload& p) { return p; });
            }
        }
    }

    {
        qverr::ScopedStatus local;
        checkDeviceStatus(local.get(), false);
        moveThreadWarning(local.record);
    }

    const FetchTimeout deadline(timeoutSeconds);
    for (FetchRequest& request : requests) {
        alignRecordToSynx(request, deadline.remainingMilliseconds());
        try {
            hardware->fetch(request, deadline.remainingMilliseconds());
        } catch (const FetchStalledException&) {
            // The acquisition is of no further use: the next commit programs
            // everything again.
            const Change change(*this);
            stateDelegate.invalidateCommitted();
            hardware->abort();
            stateTransition.uncommit();
            throw;
        }
    }
    strategy.finishFetch();
    // Marked only when it writes (a fetch's usual case writes nothing).
    if (fetchCacheInvalid->readDesired() || !fetchCacheInvalid->isAuthorApi()) {
        const Change change(*this);
        fetchCacheInvalid->setChecked(false);
    }
}

} // namespace qvsdo
