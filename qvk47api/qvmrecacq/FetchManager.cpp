/*
 * Carries a fetch from its argument checks to the delivery of its samples. A wait polls the status
 * processor until the wanted samples exist; a request then sends a bit-addressed command to the
 * module and is queued; a fetch makes the oldest queued request current, reads it from the data
 * FIFO in chunks and waits for the completion report after its last chunk. The current request and
 * two flags, one for a report still due and one for a lost stream, carry the state between these
 * calls. A failed fetch ends its request, and a stream that cannot be cleared blocks requests and
 * fetches until a reset. Settings and hardware traits must have been received first, since
 * positions and byte counts are computed from them.
 */
#include "qvmrecacq/FetchManager.h"

#include <algorithm>
#include <limits>
#include <utility>

#include "hardware/throwIfApalStatusFailed.h"
#include "qvmrecacq/EngineErrors.h"
#include "support/qvapal_clock.h"

namespace qvmrecacq {
namespace {

constexpr const char* kSource = "qvmrecacq/FetchManager";
// The largest signed 32-bit value: a fetch of 2147483647 records passes this limit, one more is
// refused.
constexpr std::uint64_t kMaxFetchRecords = 2147483647u;
// Used where no time limit applies, so the comparison now() >= deadline stays false in practice.
constexpr std::int64_t kNoDeadline = std::numeric_limits<std::int64_t>::max();
// Being 64 bits wide, it makes the product with a 32-bit millisecond timeout a 64-bit one, so long
// timeouts do not overflow.
constexpr std::int64_t kNanosecondsPerMillisecond = 1000000;
/// The data FIFO waits at least this long for a chunk.
constexpr std::int32_t kShortestFifoTimeoutMs = 10000;
// Equal to the shortest FIFO timeout, so fetchData passes it on unchanged.
constexpr std::int32_t kRequestFetchSizeTimeoutMs = 10000;

// Deadlines handed to waitForSamplesUntil are compared with this monotonic clock and must be taken
// from the same one; wall clock times do not fit.
std::int64_t now() {
    return qvK47API::nQVAPAL000::getMonotonicTimeNs();
}

// Marked noreturn so that the default branches of the switches below may end with it without a
// return value or break.
[[noreturn]] void raiseInvalidParameter(const qverr_ErrorSite* site, const char* text) {
    raiseEngineError(kErrorInvalidParameter, site, text);
}

} // namespace

// The pointers are dereferenced later without null checks, so they must be valid for as long as
// the manager is used. Settings and traits are not passed here; they arrive through
// receiveSettings and receiveTraits.
FetchManager::FetchManager(CommandControlInterface* commandControl,
                           AcquisitionStatusProcessorInterface* statusProcessor,
                           FetchFifo::DataFifo* dataFifo, std::vector<RecordEntry>* recordTable,
                           std::vector<std::vector<std::uint64_t>>* recordTimestamps,
                           std::deque<RecordRequest>* pendingRequests, std::int32_t waitKind)
    : commandControl(commandControl), statusProcessor(statusProcessor), fetchFifo(dataFifo),
      recordTable(recordTable), recordTimestamps(recordTimestamps),
      pendingRequests(pendingRequests), waitStrategy(waitKind) {}

// Validation and positions ------------------------------------------------------

void FetchManager::validateFetch(std::uint64_t firstRecord, std::uint64_t numberOfRecords,
                                 std::uint32_t relativeTo, std::uint64_t numSamples,
                                 std::int64_t offset) {
    // first + n compared without overflowing: n above the records left.
    const bool pastAcquisition =
        settings.finiteRecords && settings.finiteSamples &&
        (firstRecord > settings.numRecords || numberOfRecords > settings.numRecords - firstRecord);
    // With 10 records, first 9 and n 1 pass because 1 is not above 10 - 9; first 10 and n 1 fail
    // because 1 is above 0. When the records or the samples are endless, just the general record
    // limit applies.
    if (pastAcquisition || numberOfRecords > kMaxFetchRecords) {
        raiseEngineError(kErrorInvalidRecordsInFiniteAcquisition,
                         QVMRECACQ_SITE(kSource, kErrorInvalidRecordsInFiniteAcquisition),
                         kDebugTooManyRecords);
    }
    // requestRecord repeats this check, since it can be called without going through here.
    if (numSamples > kLargestFetchSamples) {
        raiseEngineError(kErrorFetchSizeTooLarge, QVMRECACQ_SITE(kSource, kErrorFetchSizeTooLarge),
                         kDebugFetchSizeTooLarge);
    }
    // The sign rules hold for finite records. In an endless one, a negative offset from the first
    // sample is caught later by startPosition, where the base is 0.
    if (settings.finiteSamples) {
        if (relativeTo == kRelativeToFirstSample && offset < 0) {
            raiseEngineError(kErrorInvalidOffsetRelativeToFirstSample,
                             QVMRECACQ_SITE(kSource, kErrorInvalidOffsetRelativeToFirstSample),
                             kDebugOffsetBeforeFirstSample);
        }
        if (relativeTo == kRelativeToMostRecentSample && offset > 0) {
            raiseEngineError(kErrorInvalidOffsetRelativeToMostRecentSample,
                             QVMRECACQ_SITE(kSource, kErrorInvalidOffsetRelativeToMostRecentSample),
                             kDebugOffsetAfterMostRecentSample);
        }
    } else if (relativeTo == kRelativeToReferenceTrigger ||
               relativeTo == kRelativeToFirstPretriggerSample) {
        // Positions tied to the reference trigger are accepted for finite records alone.
        raiseEngineError(kErrorRelativeToIncorrect,
                         QVMRECACQ_SITE(kSource, kErrorRelativeToIncorrect),
                         kDebugRelativeToIncorrect);
    }
}

// Turns a reference point and an offset into an absolute sample number and tells whether that
// sample is available, overwritten or still to come. The count stays 0 here; availableRange fills
// it in.
FetchManager::Range FetchManager::startPosition(const RecordInfo& info, std::uint32_t relativeTo,
                                                std::int64_t offset, bool allowPastEnd) const {
    Range range;
    switch (info.recordState) {
    case kRecordOverwritten:
        range.status = kSamplesOverwritten;
        return range;
    // The default Range already says not yet available, so a wait on a record that has not begun
    // keeps polling instead of failing.
    case kRecordNotAcquired:
        return range;
    case kRecordInProgress:
    case kRecordAcquired:
        break;
    default:
        raiseInvalidParameter(QVMRECACQ_SITE(kSource, kErrorInvalidParameter),
                              kDebugBadRecordStatus);
    }
    std::uint64_t base = 0;
    bool known = true;
    // Picks the sample the offset counts from. References that depend on the trigger are unknown
    // until it has been seen.
    switch (relativeTo) {
    case kRelativeToFirstSample:
        break;
    case kRelativeToReferenceTrigger:
        base = info.triggerSample;
        known = info.triggerSeen;
        break;
    case kRelativeToFirstPretriggerSample:
        base = info.firstPretriggerSample;
        known = info.triggerSeen;
        break;
    // The base is one past the newest sample. With 1000 samples acquired, offset -100 starts at
    // 900, and offset 0 names sample 1000, which is still to come.
    case kRelativeToMostRecentSample:
        base = info.samplesAcquired;
        break;
    case kRelativeToReadPosition:
        // In a finite record a read position of 0 is replaced by the first pretrigger sample, so
        // the position is unknown until the trigger was seen. An endless record uses the read
        // position as it stands and needs no trigger.
        base = info.readPosition == 0 && settings.finiteSamples ? info.firstPretriggerSample
                                                                : info.readPosition;
        known = !settings.finiteSamples || info.triggerSeen;
        break;
    default:
        raiseInvalidParameter(QVMRECACQ_SITE(kSource, kErrorInvalidParameter), kDebugBadRelativeTo);
    }
    // Reported as not yet available, so waitLoop polls again until the trigger appears or the wait
    // ends.
    if (!known) {
        return range;
    }
    // The negation is done in unsigned arithmetic because the lowest 64-bit offset has no positive
    // signed counterpart; here it correctly becomes 2^63.
    const auto magnitude =
        offset < 0 ? 0 - static_cast<std::uint64_t>(offset) : static_cast<std::uint64_t>(offset);
    // Keeps the sum below from wrapping. From base 3, offset -3 gives sample 0, while offset -5 is
    // refused.
    if ((offset < 0 && magnitude > base) ||
        (offset > 0 && magnitude > std::numeric_limits<std::uint64_t>::max() - base)) {
        raiseEngineError(kErrorInvalidOffset, QVMRECACQ_SITE(kSource, kErrorInvalidOffset),
                         kDebugNegativeStartingSample);
    }
    range.start = offset < 0 ? base - magnitude : base + magnitude;
    // A start directly behind the last sample is tolerated: with last sample 99, 100 passes and
    // 101 is refused. The first comparison must come before the subtraction, which would wrap for
    // a start inside the record.
    if (!allowPastEnd && range.start > info.lastSample && range.start - info.lastSample > 1) {
        raiseEngineError(kErrorInvalidRequest, QVMRECACQ_SITE(kSource, kErrorInvalidRequest),
                         kDebugRequestPastLastSample);
    }
    // The test for 0 also protects samplesAcquired - 1 from wrapping. With first available sample
    // 200 and 1000 acquired, start 150 is overwritten, 200 to 999 are available and 1000 keeps the
    // status not yet available.
    if (info.samplesAcquired != 0) {
        if (range.start < info.firstAvailableSample) {
            range.status = kSamplesOverwritten;
        } else if (range.start <= info.samplesAcquired - 1) {
            range.status = kSamplesAvailable;
        }
    }
    return range;
}

// Adds to the start position how many samples can be counted on from there. The answer depends on
// whether the caller can still wait, which is what lets waitLoop stop before the whole range has
// been acquired.
FetchManager::Range FetchManager::availableRange(const RecordInfo& info, std::uint32_t relativeTo,
                                                 std::int64_t offset, std::uint64_t numSamples,
                                                 bool stillWaiting, bool allowPastEnd) const {
    Range range;
    switch (info.recordState) {
    case kRecordOverwritten:
        range.status = kSamplesOverwritten;
        return range;
    case kRecordNotAcquired:
        return range;
    case kRecordInProgress:
    case kRecordAcquired:
        break;
    default:
        raiseInvalidParameter(QVMRECACQ_SITE(kSource, kErrorInvalidParameter),
                              kDebugInvalidRecordState);
    }
    // Replaces the whole range, so the early returns below carry the computed start together with
    // a count of 0.
    range = startPosition(info, relativeTo, offset, allowPastEnd);
    switch (range.status) {
    case kSamplesNotYetAvailable:
    case kSamplesOverwritten:
        return range;
    case kSamplesAvailable:
        break;
    default:
        raiseInvalidParameter(QVMRECACQ_SITE(kSource, kErrorInvalidParameter),
                              kDebugBadSampleStatus);
    }
    // A caller still waiting is measured against the record's last sample, others against what has
    // been acquired. With 100 samples acquired, last sample 999, start 50 and 500 wanted, a
    // waiting caller gets 500 and one that gives up gets 50.
    const std::uint64_t last = stillWaiting ? info.lastSample : info.samplesAcquired - 1;
    // Also guards last - range.start + 1 below, which would wrap for a start behind the last
    // sample.
    if (range.start > last) {
        raiseEngineError(kErrorInvalidRequest, QVMRECACQ_SITE(kSource, kErrorInvalidRequest),
                         kDebugRequestPastTheLastSample);
    }
    // An endless record will still deliver what is asked.
    range.count = !settings.finiteSamples && stillWaiting
                      ? numSamples
                      : std::min(numSamples, last - range.start + 1);
    return range;
}

// Counts the samples from the given position up to the newest one. Unlike the waits, it raises an
// error for a record that has not begun.
std::uint64_t FetchManager::getSamplesAvailable(std::uint64_t record, std::uint32_t relativeTo,
                                                std::int64_t offset) {
    RecordInfo info{};
    statusProcessor->getRecordInfo(record, true, info);
    switch (info.recordState) {
    case kRecordOverwritten:
        raiseEngineError(kErrorDataOverwritten, QVMRECACQ_SITE(kSource, kErrorDataOverwritten),
                         kDebugRecordOverwritten);
    case kRecordNotAcquired:
        raiseEngineError(kErrorInvalidRecordNumber,
                         QVMRECACQ_SITE(kSource, kErrorInvalidRecordNumber),
                         kDebugInvalidRecordNumber);
    case kRecordInProgress:
    case kRecordAcquired:
        break;
    default:
        raiseInvalidParameter(QVMRECACQ_SITE(kSource, kErrorInvalidParameter),
                              kDebugBadRecordStateValue);
    }
    // Asks for a single sample without waiting and permits a start past the end, so such a start
    // yields 0 below instead of an error.
    const Range range = availableRange(info, relativeTo, offset, 1, false, true);
    switch (range.status) {
    case kSamplesNotYetAvailable:
        return 0;
    case kSamplesAvailable:
    case kSamplesOverwritten:
        // An overwritten start is counted from just the same: with 1000 samples acquired and start
        // 100 overwritten, the result is 900. It is therefore not the number of samples that can
        // still be read.
        return info.samplesAcquired - range.start;
    default:
        raiseInvalidParameter(QVMRECACQ_SITE(kSource, kErrorInvalidParameter),
                              kDebugBadSampleStateValue);
    }
}

// Waiting ---------------------------------------------------------------------------

bool FetchManager::waitLoop(std::uint64_t record, std::uint32_t relativeTo,
                            std::uint64_t numSamples, std::int64_t offset, std::int64_t deadlineNs,
                            bool noWait, RecordInfo& info, std::uint64_t& start,
                            std::uint64_t& count) {
    // Polls the record until one of four things happens: the wanted range can be served, the
    // record is fully acquired, its start was overwritten, or the wait is given up. The range left
    // by the last pass then decides between returning and raising an error.
    Range range;
    bool result = true;
    bool wasArmed = true;
    for (;;) {
        statusProcessor->getRecordInfo(record, true, info);
        // A request for zero samples still fills in info, then leaves without consuming a pending
        // abort. Its range keeps the status not yet available, so the overflow check after the
        // loop applies to it too.
        if (numSamples == 0) {
            range = Range{};
            break;
        }
        // Reads the abort flag and arms it again in one step, so one abort ends one wait. An abort
        // that came before the wait began ends its first pass.
        wasArmed = notAborted.exchange(true);
        bool giveUp = true;
        bool stillWaiting = false;
        if (!noWait && wasArmed) {
            // The clock is read before the samples are examined, so a pass that finds the deadline
            // gone still takes data that arrived in time. On that pass stillWaiting is false and
            // the count covers acquired samples alone.
            giveUp = now() >= deadlineNs;
            stillWaiting = !giveUp;
        }
        range = availableRange(info, relativeTo, offset, numSamples, stillWaiting, false);
        const bool enough = range.status == kSamplesAvailable && range.count >= numSamples;
        // A fully acquired record gets no more samples, so the loop ends even when fewer than
        // wanted exist. The result stays true, and the caller must look at count to notice the
        // short range.
        if (info.recordState == kRecordAcquired || range.status == kSamplesOverwritten || enough) {
            break;
        }
        if (giveUp) {
            result = false;
            break;
        }
        // Reached when the wait may go on; the configured strategy decides how the time between
        // two polls is spent.
        waitStrategy.wait();
    }
    // Overwritten data raises an error even for a call that does not wait.
    switch (range.status) {
    case kSamplesOverwritten:
        raiseEngineError(kErrorDataOverwritten, QVMRECACQ_SITE(kSource, kErrorDataOverwritten),
                         kDebugRequestedDataOverwritten);
    case kSamplesNotYetAvailable:
        // Checked before the timeout and abort errors, so an overflow is reported as the cause
        // when the wanted samples never came.
        if (statusProcessor->readOverflow()) {
            raiseEngineError(kErrorDataOverflow, QVMRECACQ_SITE(kSource, kErrorDataOverflow),
                             kDebugDataOverflowShort);
        }
        break;
    case kSamplesAvailable:
        break;
    default:
        raiseInvalidParameter(QVMRECACQ_SITE(kSource, kErrorInvalidParameter),
                              kDebugBadSampleStatus);
    }
    // Without waiting, a shortage is no error: the call returns false and hands out the start and
    // count found so far.
    if (noWait || result) {
        start = range.start;
        count = range.count;
        return result;
    }
    // wasArmed holds the value from the last pass, which tells an abort from an expired deadline.
    if (!wasArmed) {
        raiseEngineError(kErrorFetchAborted, QVMRECACQ_SITE(kSource, kErrorFetchAborted),
                         kDebugOperationAborted);
    }
    raiseEngineError(kErrorTimeoutError, QVMRECACQ_SITE(kSource, kErrorTimeoutError),
                     kDebugTimeout);
}

// Takes a relative timeout: -1 waits without limit, 0 polls once, a positive value becomes a
// deadline on the monotonic clock.
bool FetchManager::waitForSamples(std::uint64_t record, std::uint32_t relativeTo,
                                  std::uint64_t numSamples, std::int64_t offset,
                                  std::int32_t timeoutMs, RecordInfo& info, std::uint64_t& start,
                                  std::uint64_t& count) {
    validateFetch(record, 1, relativeTo, numSamples, offset);
    bool noWait = true;
    std::int64_t deadline = kNoDeadline;
    // An engine that is not running is polled once whatever the timeout. The timeout's range is
    // therefore checked just when a wait would really take place.
    if (numSamples != 0 && timeoutMs != 0 && statusProcessor->isRunning()) {
        if (timeoutMs < -1) {
            raiseEngineError(kErrorInvalidTimeout, QVMRECACQ_SITE(kSource, kErrorInvalidTimeout),
                             kDebugInvalidTimeout);
        }
        if (timeoutMs != -1) {
            // A timeout of 2500 ms lies 2,500,000,000 ns after the current time.
            deadline = now() + timeoutMs * kNanosecondsPerMillisecond;
        }
        noWait = false;
    }
    return waitLoop(record, relativeTo, numSamples, offset, deadline, noWait, info, start, count);
}

// Takes an absolute deadline instead of a timeout, so a caller can spread one time limit over
// several waits.
bool FetchManager::waitForSamplesUntil(std::uint64_t record, std::uint32_t relativeTo,
                                       std::uint64_t numSamples, std::int64_t offset,
                                       std::int64_t deadlineNs, bool noWait, RecordInfo& info,
                                       std::uint64_t& start, std::uint64_t& count) {
    validateFetch(record, 1, relativeTo, numSamples, offset);
    // Falls back to a single poll when there is nothing to wait for or the engine is not running;
    // the deadline then plays no part.
    if (numSamples == 0 || !statusProcessor->isRunning()) {
        noWait = true;
    }
    return waitLoop(record, relativeTo, numSamples, offset, deadlineNs, noWait, info, start, count);
}

// The request stays set until a wait pass, a chunk fetch with a nonzero maximum or a reset takes
// it. Several aborts before that count as one.
void FetchManager::abortFetch() {
    // Sequentially consistent: a waiting fetch's next exchange sees it.
    notAborted.store(false);
}

// Requests and data -------------------------------------------------------------------

FetchManager::Padding FetchManager::paddingOf(const HardwareTraits& traits,
                                              std::uint64_t numSamples) {
    // q is the number of alignment units in one transfer granule. With 2-byte samples, one
    // alignment lane and an 8-byte granule, q is 4.
    const std::uint64_t unit = std::uint64_t{traits.sampleBytes} * traits.alignmentLanes;
    const std::uint64_t granule = traits.transferGranuleBytes;
    const std::uint64_t q = unit != 0 ? granule / unit : 0;
    Padding padding{0, 1};
    if (q != 0) {
        // The outer remainder turns a full q into 0. With q 4, 10 samples need 2 more and 12
        // samples need none.
        padding.samples = (q - numSamples % q) % q;
    }
    // Here q is 0, so no samples are padded and the factor alone changes: a unit of 32 bytes and a
    // granule of 8 give factor 4.
    if (granule != 0 && unit > granule) {
        padding.factor = unit / granule;
    }
    return padding;
}

// Builds the command from the record's table entry, submits it and then queues the request, whose
// data takeCurrent will later pick up in the same order.
void FetchManager::requestRecord(std::uint64_t record, std::uint64_t firstSample,
                                 std::uint64_t numSamples, const RecordRequestOptions& options) {
    checkStreamIntact();
    if (numSamples > kLargestFetchSamples) {
        raiseEngineError(kErrorFetchSizeTooLarge, QVMRECACQ_SITE(kSource, kErrorFetchSizeTooLarge),
                         kDebugFetchSizeTooLarge);
    }
    // Slot count 0 would divide by zero in the remainder below, and a count above either table's
    // size would index past its end.
    if (settings.recordSlots == 0 || settings.recordSlots > recordTable->size() ||
        settings.recordSlots > recordTimestamps->size()) {
        raiseInvalidParameter(QVMRECACQ_SITE(kSource, kErrorInvalidParameter),
                              kDebugRecordTableMismatch);
    }
    // Records share the slots in a ring: with 10 slots, record 13 uses slot 3.
    const std::uint64_t slot = record % settings.recordSlots;
    RecordEntry& entry = (*recordTable)[slot];
    entry.readPosition = firstSample + numSamples;
    const std::vector<std::uint64_t>& slotTimestamps = (*recordTimestamps)[slot];
    // Limited to what the slot's vector holds, so that the copy into the request below stays
    // inside it.
    const std::size_t stamps = std::min<std::size_t>(entry.timestampCount, slotTimestamps.size());

    RecordRequestCommand command{};
    command.memoryOffset = entry.memoryOffset;
    // Positions are counted in bits. Sample 100 at 16 bits with a start position of 32 gives bit
    // 1632.
    command.startBit = firstSample * traits.sampleBits + entry.startPosition;
    const std::uint64_t slotBits = std::uint64_t{traits.memoryWordBits} * settings.recordStride;
    // Wraps the position into the record's slot: 64-bit words with a stride of 20 make 1280 bits,
    // so bit 1632 becomes 352. A slot size of 0 leaves the position unwrapped.
    command.ringOffsetBits = slotBits != 0 ? command.startBit % slotBits : command.startBit;
    command.lengthBits = numSamples * traits.sampleBits;
    command.recordNumber = record;
    command.requestFlag = options.requestFlag;
    command.requestParameter = options.requestParameter;
    nQVAPALS100::tStatus status;
    commandControl->submitRecordRequest(command, status);
    // Throws before either queue is touched, so a refused command leaves no request whose data
    // would be awaited.
    qvK47API::throwIfApalStatusFailed(status);

    const std::uint64_t sampleSize = std::uint64_t{traits.sampleBytes} * traits.sampleLanes;
    RecordRequest request;
    request.numSamples = numSamples;
    request.numBytes = numSamples * sampleSize;
    request.recordNumber = record;
    request.firstSample = firstSample;
    const Padding padding = paddingOf(traits, numSamples);
    // The padding travels through the FIFO behind the samples. For 10 two-byte samples on one lane
    // and an 8-byte granule, 20 data bytes take 4 padding bytes and make 24.
    request.paddingBytes = sampleSize * padding.samples * padding.factor;
    request.timestamps.assign(slotTimestamps.begin(), slotTimestamps.begin() + stamps);
    // The shared queue gets a copy and the manager's own queue the original. The order matters,
    // since the move empties the request's timestamps.
    pendingRequests->push_back(request);
    outstandingRequests.push_back(std::move(request));
}

void FetchManager::checkTimestampBuffer(const FetchChunkInfo& chunk) const {
    // A chunk that wants no timestamps may come without a buffer.
    if (chunk.timestampsRequested != 0 &&
        (chunk.timestampBuffer == nullptr || chunk.timestampCapacity < chunk.timestampsRequested)) {
        raiseInvalidParameter(QVMRECACQ_SITE(kSource, kErrorInvalidParameter),
                              kDebugInvalidTimestampBuffer);
    }
}

void FetchManager::checkStreamIntact() const {
    if (streamLost) {
        raiseEngineError(kErrorFetchStreamLost, QVMRECACQ_SITE(kSource, kErrorFetchStreamLost),
                         kDebugFetchStreamLost);
    }
}

CurrentRequest FetchManager::takeCurrent(std::uint64_t maxSamples) {
    // Works on a copy, so the member changes when the caller stores the result. A request taken
    // from the queue exists in that copy alone until then, which is why the callers end it with
    // endFailedRequest when a later step throws.
    CurrentRequest work = currentRequest;
    if (!work.active) {
        work = CurrentRequest{};
        if (!outstandingRequests.empty()) {
            work.request = std::move(outstandingRequests.front());
            outstandingRequests.pop_front();
            work.active = true;
            // From here on only this manager can clear the request away.
            fetchFifo.beginRequest(work.request.numBytes + work.request.paddingBytes);
            // The report stays due until awaitRequestStatus takes it or the request is cleared
            // away.
            reportPending = true;
        }
    }
    if (!work.active) {
        raiseEngineError(kErrorRequestNotFound, QVMRECACQ_SITE(kSource, kErrorRequestNotFound),
                         kDebugRequestNotFound);
    }
    // An unfinished chunk keeps its plan, and maxSamples is then ignored. A new one takes at most
    // what is left: of 1000 samples with 600 done and a maximum of 500, it gets 400. A maximum of
    // 0 plans an empty chunk.
    if (work.chunkBytesRemaining == 0) {
        work.chunkSamples = std::min(maxSamples, work.request.numSamples - work.samplesDone);
        const std::uint64_t sampleSize = std::uint64_t{traits.sampleBytes} * traits.sampleLanes;
        work.chunkBytesRemaining =
            work.chunkSamples * sampleSize * paddingOf(traits, work.request.numSamples).factor;
    }
    return work;
}

void FetchManager::awaitRequestStatus(bool complete, bool checkOverflow) {
    // Between chunks the status is checked without taking the completion report, so reportPending
    // stays set.
    if (!complete) {
        statusProcessor->waitForRequestStatus(false, checkOverflow);
        return;
    }
    try {
        statusProcessor->waitForRequestStatus(true, checkOverflow);
    } catch (const qverr::ExceptionBase& e) {
        // An overwritten report was taken; an overflow is seen before the
        // report is looked for; anything else leaves the report's fate unknown.
        if (e.code() == kErrorDataOverwritten.code) {
            reportPending = false;
        } else if (e.code() != kErrorDataOverflow.code) {
            streamLost = true;
        }
        // Passed on to the fetch, whose handler calls endFailedRequest; the flags set above tell
        // it whether a report is still to be taken.
        throw;
    } catch (...) {
        streamLost = true;
        throw;
    }
    reportPending = false;
}

void FetchManager::endFailedRequest() noexcept {
    // Saved first because the flag is cleared two lines down, while the cleanup still has to know
    // whether a report is due.
    const bool awaitReport = reportPending;
    currentRequest = CurrentRequest{};
    reportPending = false;
    try {
        if (streamLost) {
            fetchFifo.discardRequest(0); // releases what is held; the rest is lost anyway
            return;
        }
        fetchFifo.discardRequest(kShortestFifoTimeoutMs);
        if (awaitReport) {
            try {
                // Asks for the report without the overflow check, so that an earlier overflow does
                // not keep the report from being taken.
                statusProcessor->waitForRequestStatus(true, false);
            } catch (const qverr::ExceptionBase& e) {
                // The overwritten error means the report was taken, so the cleanup has succeeded
                // in that case.
                if (e.code() != kErrorDataOverwritten.code) {
                    throw;
                }
            }
        }
    } catch (...) {
        // The function is noexcept, so a failed cleanup is recorded here, and checkStreamIntact
        // turns it into an error on the next request or fetch.
        streamLost = true;
    }
}

// Delivers the next piece of the current request. A chunk may need several calls; chunkFinished
// tells when its last bytes were handed out, and the completion report is awaited after the
// request's last chunk.
void FetchManager::fetchData(std::uint64_t maxSamples, bool checkOverflow, std::int32_t timeoutMs,
                             std::uint8_t*& data, std::uint64_t& elements, FetchChunkInfo& chunk,
                             bool& chunkFinished, std::uint32_t& sampleLanes) {
    checkStreamIntact();
    CurrentRequest work = takeCurrent(maxSamples);
    // Short timeouts are raised, -1 is kept: 500 becomes 10000, 30000 stays.
    const std::int32_t fifoTimeout =
        timeoutMs == -1 || timeoutMs >= kShortestFifoTimeoutMs ? timeoutMs : kShortestFifoTimeoutMs;
    data = nullptr;
    elements = 0;
    try {
        checkTimestampBuffer(chunk);
        // An abort between chunks ends the fetch as it ends a wait.
        if (maxSamples != 0 && !notAborted.exchange(true)) {
            raiseEngineError(kErrorFetchAborted, QVMRECACQ_SITE(kSource, kErrorFetchAborted),
                             kDebugOperationAborted);
        }
        fetchFifo.acquireRecordData(work, fifoTimeout, data, elements, chunk, sampleLanes);
        chunkFinished = work.chunkBytesRemaining == 0;
        bool complete = false;
        if (chunkFinished) {
            // Progress is counted in whole chunks. A request of 1000 samples read in chunks of 400
            // goes through 400 and 800 to 1000, and there it becomes inactive.
            work.samplesDone += work.chunkSamples;
            complete = work.samplesDone >= work.request.numSamples;
            work.active = !complete;
        }
        // Stored before the status check so that the next call continues from here, with the
        // remaining bytes of a partly read chunk.
        currentRequest = std::move(work);
        awaitRequestStatus(complete, checkOverflow);
    } catch (...) {
        // The pointer may already lead into FIFO data that endFailedRequest is about to release,
        // so it is withdrawn before the error goes on.
        data = nullptr;
        elements = 0;
        endFailedRequest();
        throw;
    }
}

// Retrieves a whole request in a single call. maxSamples must cover all its remaining samples, or
// the call fails and the request is ended.
void FetchManager::retrieveRecordDirect(std::uint64_t maxSamples, bool checkOverflow,
                                        std::int32_t timeoutMs, std::uint32_t& first,
                                        std::uint64_t& second, std::uint64_t& third,
                                        FetchChunkInfo& chunk, std::uint32_t& fourth) {
    checkStreamIntact();
    CurrentRequest work = takeCurrent(maxSamples);
    const std::int32_t fifoTimeout =
        timeoutMs == -1 || timeoutMs >= kShortestFifoTimeoutMs ? timeoutMs : kShortestFifoTimeoutMs;
    try {
        checkTimestampBuffer(chunk);
        fetchFifo.acquireRecordDataDirect(work, fifoTimeout, first, second, third, chunk, fourth);
        const bool finished = work.chunkBytesRemaining == 0;
        if (finished) {
            work.samplesDone += work.chunkSamples;
            work.active = work.samplesDone < work.request.numSamples;
        }
        const bool complete = finished && !work.active;
        currentRequest = std::move(work);
        // Raised inside the try block, so the handler clears the rest of the request out of the
        // stream.
        if (!complete) {
            raiseEngineError(kErrorSoftwareFault, QVMRECACQ_SITE(kSource, kErrorSoftwareFault),
                             kDebugDirectRetrievalUnfinished, kDebugKeyShort);
        }
        awaitRequestStatus(true, checkOverflow);
    } catch (...) {
        endFailedRequest();
        throw;
    }
}

void FetchManager::releaseData(std::uint64_t elements) {
    // The second argument is true once the last chunk has been fetched, since the request is
    // inactive from then on.
    fetchFifo.release(elements, !currentRequest.active);
}

// A partly read request still counts: two queued and one current give 3.
std::uint64_t FetchManager::getOutstandingRequestCount() {
    return outstandingRequests.size() + (currentRequest.active ? 1 : 0);
}

// Sizes -------------------------------------------------------------------------------

std::uint64_t FetchManager::toElements(std::uint32_t sampleDataType, std::uint64_t rawWidth,
                                       std::uint64_t count) const {
    std::uint64_t width = 0;
    switch (sampleDataType) {
    case kFetchTwoByte:
        width = 2;
        break;
    case kFetchFourByte:
        width = 4;
        break;
    case kFetchEightByte:
        width = 8;
        break;
    default:
        raiseEngineError(kErrorStatusInvalidParameter,
                         QVMRECACQ_SITE(kSource, kErrorStatusInvalidParameter),
                         kDebugInvalidFetchSampleDataType);
    }
    if (rawWidth == width) {
        return count;
    }
    if (rawWidth > width) {
        // Wide raw samples split into several elements: 10 samples of 8 bytes make 40 two-byte
        // elements.
        return rawWidth / width * count;
    }
    // Five one-byte samples in two-byte elements give (5 + 1) / 2 = 3.
    return (count * rawWidth + width - 1) / width;
}

void FetchManager::getFetchSize(std::uint32_t sampleDataType, std::uint64_t numSamples,
                                std::uint64_t& size) {
    // The native type bypasses toElements, which would refuse it, and yields a size in bytes.
    if (sampleDataType == kFetchNative) {
        size = numSamples * traits.sampleBytes;
        return;
    }
    // With 2-byte samples on two lanes the raw width is 4, so 10 samples make 10 four-byte or 5
    // eight-byte elements.
    size = toElements(sampleDataType, std::uint64_t{traits.sampleBytes} * traits.sampleLanes,
                      numSamples);
}

void FetchManager::getFetchSizes(std::uint32_t sampleDataType, std::uint64_t count,
                                 std::uint64_t numSamples, std::uint64_t& bytes,
                                 std::uint64_t& elements) {
    // Converted before either output is written, so an unsupported data type raises its error with
    // both left untouched.
    const std::uint64_t converted = sampleDataType == kFetchNative
                                        ? count
                                        : toElements(sampleDataType, traits.sampleLanes, count);
    bytes = numSamples * traits.sampleBytes;
    elements = converted;
}

// A negative sample count asks for the size of the current request instead of a given number of
// samples.
void FetchManager::getRequestFetchSize(std::uint32_t sampleDataType, std::int64_t numSamples,
                                       std::uint64_t& size) {
    std::uint64_t samples = static_cast<std::uint64_t>(numSamples);
    if (numSamples < 0) {
        std::uint8_t* data = nullptr;
        std::uint64_t elements = 0;
        FetchChunkInfo chunk{};
        bool finished = false;
        std::uint32_t lanes = 0;
        // The maximum of 0 makes the oldest outstanding request current if none is, so its length
        // can be read below. Fetch errors apply here too: with no request at all the call fails.
        fetchData(0, false, kRequestFetchSizeTimeoutMs, data, elements, chunk, finished, lanes);
        samples = currentRequest.request.numSamples;
    }
    getFetchSize(sampleDataType, samples, size);
}

// Transitions and receivers -------------------------------------------------------------

void FetchManager::commitPortion0(bool) {
    // Through the interface, so a derived manager may apply it its own way.
    static_cast<FetchManagerInterface*>(this)->applyFetchFifoSetting();
}

void FetchManager::receiveTraits(const HardwareTraits& received) {
    // The FIFO goes first, so if it throws, the manager's own traits keep their earlier values.
    fetchFifo.receiveTraits(received);
    traits = received;
}

// Forgets the current and queued requests and empties the FIFO, on prepare as well as on stop. The
// shared pending queue is not touched here.
void FetchManager::reset() {
    currentRequest = CurrentRequest{};
    // The drained FIFO holds nothing of the earlier requests any more.
    outstandingRequests.clear();
    reportPending = false;
    streamLost = false;
    fetchFifo.drain();
    // Drops an abort left from before, which would otherwise end the first wait after the reset.
    notAborted.exchange(true);
}

} // namespace qvmrecacq
