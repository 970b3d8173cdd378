/*
 * Follows a multi-record acquisition through the two-element status messages that arrive in a
 * FIFO. Each read turns the waiting messages into updates of a circular record table, timestamp
 * lists, record counters and a queue of request outcomes. Queries and waits mostly poll that same
 * read path until the state they need appears or a deadline passes, then answer from the table.
 * Settings and traits have to be received before messages are processed, because slots, sample
 * positions and the FIFO depth are computed from them.
 */
#include "qvmrecacq/AcquisitionStatusProcessor.h"

#include <algorithm>
#include <bit>

#include "hardware/throwIfApalStatusFailed.h"
#include "qvmrecacq/EngineErrors.h"
#include "support/qvapal_clock.h"

namespace qvmrecacq {
namespace {

constexpr const char* kSource = "qvmrecacq/AcquisitionStatusProcessor";
constexpr std::int64_t kNanosecondsPerMillisecond = 1000000;
constexpr std::int64_t kRequestStatusTimeoutMs = 5000;
constexpr std::int64_t kProgressTimeoutMs = 1000;
/// Elements per message and messages besides the timestamps of one record.
constexpr std::uint64_t kElementsPerMessage = 2;
constexpr std::uint64_t kOtherMessagesPerRecord = 5;

// The clock is monotonic, so a change of the system time can't shorten or stretch a wait.
std::int64_t now() {
    return qvK47API::nQVAPAL000::getMonotonicTimeNs();
}

std::int64_t deadlineAfter(std::int64_t milliseconds) {
    return now() + milliseconds * kNanosecondsPerMillisecond;
}

// Word, sample and clock widths are powers of two on the family's modules:
// shifts keep the per-message arithmetic off the divider.
bool isPowerOfTwo(std::uint64_t d) {
    // d & (d - 1) clears the lowest set bit, which leaves 0 for a power of two. Zero is excluded
    // because countr_zero would return 64 for it, and shifting a 64-bit value by 64 is undefined.
    return d != 0 && (d & (d - 1)) == 0;
}
// A zero d falls through to the division, so callers check the divisor first.
std::uint64_t floorDiv(std::uint64_t x, std::uint64_t d) {
    return isPowerOfTwo(d) ? x >> std::countr_zero(d) : x / d;
}
std::uint64_t ceilDiv(std::uint64_t x, std::uint64_t d) {
    // The shift drops the remainder and the mask adds it back as one: x = 130, d = 64 gives 2 + 1
    // = 3. The same result comes from the general form, as in (13 + 6 - 1) / 6 = 3. Here too d
    // must not be zero.
    return isPowerOfTwo(d) ? (x >> std::countr_zero(d)) + ((x & (d - 1)) != 0) : (x + d - 1) / d;
}

/// One command with a fresh status, checked.
template <class Command> void sendChecked(Command&& command) {
    nQVAPALS100::tStatus status;
    command(status);
    qvK47API::throwIfApalStatusFailed(status);
}

[[noreturn]] void raiseInvalidParameter(const qverr_ErrorSite* site, const char* text) {
    raiseEngineError(kErrorInvalidParameter, site, text);
}

[[noreturn]] void raiseDataOverwritten(const qverr_ErrorSite* site) {
    raiseEngineError(kErrorDataOverwritten, site, kDebugDataOverwritten);
}

} // namespace

// The five pointers are used later without a null check, so they must be valid for as long as this
// object is in use. Requests have to be queued in pendingRequests in the order the module finishes
// them, since each completion message is matched to the front one.
AcquisitionStatusProcessor::AcquisitionStatusProcessor(
    CommandControlInterface* commandControl, StatusFifo* statusFifo,
    std::deque<RecordRequest>* pendingRequests, std::vector<RecordEntry>* recordTable,
    std::vector<std::vector<std::uint64_t>>* recordTimestamps, std::int32_t waitKind)
    : commandControl(commandControl), statusFifo(statusFifo), pendingRequests(pendingRequests),
      recordTable(recordTable), recordTimestamps(recordTimestamps), waitStrategy(waitKind) {}

// Status stream -------------------------------------------------------------

bool AcquisitionStatusProcessor::readStatus() {
    // A read of zero elements takes nothing out and only reports how many are waiting.
    std::size_t available = 0;
    sendChecked(
        [&](nQVAPALS100::tStatus& s) { statusFifo->read(readBuffer.data(), 0, 0, &available, s); });
    if (available < kElementsPerMessage) {
        return false;
    }
    // Whole messages only: an odd element waits for the next read.
    const std::size_t elements = available - available % kElementsPerMessage;
    // The buffer only grows, so repeated polling soon stops allocating.
    if (readBuffer.size() < elements) {
        readBuffer.resize(elements);
    }
    std::size_t remaining = 0;
    sendChecked([&](nQVAPALS100::tStatus& s) {
        statusFifo->read(readBuffer.data(), elements, 0, &remaining, s);
    });
    if (recordTable->empty()) {
        // Before the first prepare there is nothing to keep the messages in.
        return readBuffer[0] == kMessageSampleProgress;
    }
    // True only if a progress message was among those processed; requestProgress relies on this to
    // know that its answer has come.
    return processMessages(elements);
}

bool AcquisitionStatusProcessor::processMessages(std::size_t elements) {
    bool progress = false;
    // The entry of the record in progress, looked up once per record.
    RecordEntry* current = nullptr;
    // recordCount is the number of completed records and therefore also the index of the one in
    // progress, so the messages of a running record land in its slot.
    const auto currentEntry = [&]() -> RecordEntry& {
        if (current == nullptr) {
            current = &entryOf(recordCount);
        }
        return *current;
    };
    for (std::size_t i = 0; i < elements; i += kElementsPerMessage) {
        // Only the low 32 bits of the first element carry the message type; the second element is
        // the payload.
        const auto type = static_cast<std::uint32_t>(readBuffer[i]);
        const std::uint64_t payload = readBuffer[i + 1];
        switch (type) {
        case kMessageRequestDone: {
            if (pendingRequests->empty()) {
                // A request this engine never made: another session reaches the module.
                raiseExplainedEngineError(kErrorDeviceInUse,
                                          QVMRECACQ_SITE(kSource, kErrorDeviceInUse),
                                          kDebugNoPendingRequest);
            }
            // This refers into the deque, so the outcome has to be worked out before pop_front
            // destroys the request.
            const RecordRequest& request = pendingRequests->front();
            const RecordEntry& entry = entryOf(request.recordNumber);
            // Data before the first available sample of a finished record is
            // gone, whatever the module reports.
            const bool overwritten =
                (entry.complete && request.firstSample < entry.firstAvailableSample) ||
                (payload & 1) != 0;
            // One outcome is queued per finished request, in request order, and
            // waitForRequestStatus takes them one at a time.
            requestOverwritten.push_back(overwritten);
            pendingRequests->pop_front();
            break;
        }
        case kMessageTimestamp: {
            RecordEntry& entry = currentEntry();
            // The slot index is recovered from the entry's place in the table, because the
            // timestamp lists are indexed by slot and not by record number.
            const auto slot = static_cast<std::size_t>(&entry - recordTable->data());
            if (entry.timestampCount < settings.maxTimestampsPerRecord &&
                slot < recordTimestamps->size() &&
                entry.timestampCount < (*recordTimestamps)[slot].size()) {
                (*recordTimestamps)[slot][entry.timestampCount] = payload;
                // Counts stored timestamps only. One that finds no room is dropped without an
                // error, so the count never exceeds the list's size and copyTimestamps can rely on
                // it.
                ++entry.timestampCount;
            }
            break;
        }
        case kMessageRecordStart: {
            RecordEntry& entry = currentEntry();
            const auto slot = static_cast<std::uint64_t>(&entry - recordTable->data());
            // The slot may still hold an older record, so it is cleared before anything is filled
            // in. Trigger counts, timestamps and trigger data must therefore arrive after this
            // message, or they would be wiped.
            entry = RecordEntry{};
            entry.startPosition = payload;
            entry.memoryOffset = slot * settings.recordStride;
            // With 4 slots, the start of record 4 finds 4 - 0 >= 4 and moves oldestRecord to 1,
            // because record 4 takes the slot of record 0.
            if (recordCount - oldestRecord >= settings.recordSlots) {
                ++oldestRecord; // the slot's previous record is gone
            }
            recordInProgress = true;
            break;
        }
        case kMessageRecordComplete: {
            RecordEntry& entry = currentEntry();
            entry.complete = true;
            // A record ends posttriggerSamples after its trigger: trigger sample 100 with 50
            // posttrigger samples gives 150 samples acquired.
            entry.samplesAcquired = entry.triggerSample + entry.posttriggerSamples;
            entry.firstAvailableSample = firstAvailable(entry, entry.samplesAcquired, true);
            entry.lastSample = lastSample(entry, entry.samplesAcquired, entry.triggerSample, true);
            recordInProgress = false;
            // The acquisition ends by itself only when both the samples and the records are
            // finite. The test uses recordCount + 1 because the counter is raised just below.
            if (settings.finiteSamples && settings.finiteRecords &&
                recordCount + 1 == settings.numRecords) {
                running = false;
            }
            ++recordCount;
            // recordCount now names the next record. If the cached entry were kept, the next start
            // message would wipe the record just completed.
            current = nullptr;
            break;
        }
        case kMessageReferenceTrigger: {
            RecordEntry& entry = currentEntry();
            // Positions arrive in bits. A payload of 1920 with start position 320 and 16-bit
            // samples gives (1920 - 320) / 16 = trigger sample 100, and so 101 samples acquired.
            entry.triggerSample = floorDiv(payload - entry.startPosition, sampleBitsChecked());
            entry.samplesAcquired = entry.triggerSample + 1;
            // Clamped at 0 when the trigger came before the full pretrigger count was reached:
            // trigger 100 with 30 pretrigger samples gives 70, trigger 20 gives 0. The counts
            // message has to be processed before this one for its value to be used.
            entry.firstPretriggerSample =
                entry.triggerSample > entry.pretriggerSamples
                    ? static_cast<std::int64_t>(entry.triggerSample - entry.pretriggerSamples)
                    : 0;
            entry.firstAvailableSample =
                firstAvailable(entry, entry.samplesAcquired, entry.complete);
            entry.lastSample = lastSample(entry, entry.samplesAcquired, entry.triggerSample, true);
            break;
        }
        case kMessageSampleProgress: {
            progress = true;
            RecordEntry& entry = currentEntry();
            // Between a completion and the next start, the current slot can still hold an older
            // finished record, whose final numbers must not be overwritten. The message still
            // counts as progress for the caller.
            if (entry.complete) {
                break;
            }
            // A position at or before the record's start counts as no samples; a plain subtraction
            // would wrap to a huge number.
            const std::uint64_t bits =
                payload > entry.startPosition ? payload - entry.startPosition : 0;
            const std::uint64_t samples = floorDiv(bits, sampleBitsChecked());
            entry.samplesAcquired = samples;
            entry.firstAvailableSample = firstAvailable(entry, samples, false);
            entry.lastSample = lastSample(entry, samples, entry.triggerSample, entry.triggerSeen);
            break;
        }
        case kMessageTriggerCorrection: {
            RecordEntry& entry = currentEntry();
            // The trigger counts as seen once its correction is here, not at the reference trigger
            // message. A caller that has waited for triggerSeen can therefore read the correction
            // at once.
            entry.triggerSeen = true;
            // The low 32 bits are taken as a signed number, so 0xFFFFFFFF means -1.
            entry.triggerCorrection =
                static_cast<std::int32_t>(static_cast<std::uint32_t>(payload));
            break;
        }
        case kMessageTriggerCounts: {
            RecordEntry& entry = currentEntry();
            const bool finite = settings.finiteSamples;
            // The low half of the payload holds the pretrigger count and the high half the
            // posttrigger count: 0x0000000A00000064 gives 100 and 10. Both are 0 when the samples
            // are not finite.
            entry.pretriggerSamples = finite ? (payload & 0xFFFFFFFFu) : 0;
            entry.posttriggerSamples = finite ? (payload >> 32) : 0;
            break;
        }
        default:
            // Types up to kLastIgnoredMessage without a case above are skipped on purpose; a
            // higher one stops processing.
            if (type > kLastIgnoredMessage) {
                // The messages after it in this read are lost.
                raiseEngineError(kErrorUnknownStatus, QVMRECACQ_SITE(kSource, kErrorUnknownStatus),
                                 kDebugUnknownStatus);
            }
            break;
        }
    }
    return progress;
}

// Maps a record to its slot by remainder: with 4 slots, record 9 uses slot 1. Records 4 apart
// share that slot, so queries look at recordState before they trust the entry.
RecordEntry& AcquisitionStatusProcessor::entryOf(std::uint64_t record) {
    // Settings committed after the table was sized may name more slots than it holds.
    if (settings.recordSlots == 0 || settings.recordSlots > recordTable->size()) {
        raiseInvalidParameter(QVMRECACQ_SITE(kSource, kErrorInvalidParameter),
                              kDebugRecordTableMismatch);
    }
    return (*recordTable)[record % settings.recordSlots];
}

// Guards the divisor for the floorDiv calls in processMessages, which have no check of their own.
std::uint64_t AcquisitionStatusProcessor::sampleBitsChecked() const {
    if (traits.sampleBits == 0) {
        raiseInvalidParameter(QVMRECACQ_SITE(kSource, kErrorInvalidParameter),
                              kDebugZeroRoundingDelta);
    }
    return traits.sampleBits;
}

// Returns the first sample, counted from the record's start, that the slot still holds after the
// given number of samples. It is 0 until the record outgrows its slot. With rounded set, the end
// is first moved up to a whole sample clock, which can push the result further on.
std::uint64_t AcquisitionStatusProcessor::firstAvailable(const RecordEntry& entry,
                                                         std::uint64_t samples,
                                                         bool rounded) const {
    const std::uint64_t start = entry.startPosition;
    const std::uint64_t sampleBits = traits.sampleBits;
    const std::uint64_t wordBits = traits.memoryWordBits;
    std::uint64_t end = start + samples * sampleBits;
    if (rounded) {
        const std::uint64_t clockBits = sampleBits * traits.inputSamplesPerClock;
        if (clockBits == 0) {
            raiseInvalidParameter(QVMRECACQ_SITE(kSource, kErrorInvalidParameter),
                                  kDebugZeroRoundingDelta);
        }
        // With 16-bit samples, 8 samples per clock, start 0 and 1001 samples, the end moves from
        // 16016 to 126 x 128 = 16128 bits.
        end = clockBits * ceilDiv(end, clockBits);
    }
    if (wordBits == 0 || sampleBits == 0) {
        raiseInvalidParameter(QVMRECACQ_SITE(kSource, kErrorInvalidParameter),
                              kDebugZeroRoundingDelta);
    }
    // The oldest word-aligned position the slot's memory still holds.
    const std::uint64_t slotBits = wordBits * settings.recordStride;
    // With 64-bit words and a stride of 100, a slot holds 6400 bits. An end of 16128 gives 9728,
    // or sample 608; without rounding, 16016 gives 9616, raised to 9664, or sample 604. The clamp
    // to 0 stops the subtraction from wrapping while the slot is not yet full.
    const std::uint64_t oldest = wordBits * ceilDiv(end > slotBits ? end - slotBits : 0, wordBits);
    return ceilDiv(oldest > start ? oldest - start : 0, sampleBits);
}

// For finite samples this is the expected last sample, not the last one acquired so far. While the
// trigger is unknown it is reckoned as if it came now: 80 samples with 50 posttrigger samples give
// 129. With the trigger known at 100 the result is 149.
std::uint64_t AcquisitionStatusProcessor::lastSample(const RecordEntry& entry,
                                                     std::uint64_t samples, std::uint64_t trigger,
                                                     bool triggerKnown) const {
    if (!settings.finiteSamples) {
        return samples == 0 ? 0 : samples - 1;
    }
    const std::uint64_t end = (triggerKnown ? trigger : samples) + entry.posttriggerSamples;
    return end == 0 ? 0 : end - 1;
}

std::uint32_t AcquisitionStatusProcessor::recordState(std::uint64_t record) const {
    // Tested first because an overwritten record is also below recordCount. With 4 slots and
    // record 4 running, record 0 is overwritten, 1 to 3 are acquired, 4 is in progress and 5 is
    // not acquired.
    if (oldestRecord > record) {
        return kRecordOverwritten;
    }
    if (record < recordCount) {
        return kRecordAcquired;
    }
    if (record == recordCount && recordInProgress) {
        return kRecordInProgress;
    }
    return kRecordNotAcquired;
}

// Returns to the state before the first record and drains the FIFO. The record table is left as it
// is: with recordCount 0 and nothing in progress, recordState reports every record as not
// acquired, so old entries are not served.
void AcquisitionStatusProcessor::reset() {
    oldestRecord = 0;
    recordCount = 0;
    recordInProgress = false;
    running = false;
    overflow = false;
    // The reports of earlier requests go with the drained FIFO: kept, they
    // would be taken as the reports of the next ones.
    requestOverwritten.clear();
    pendingRequests->clear();
    std::size_t available = 0;
    sendChecked(
        [&](nQVAPALS100::tStatus& s) { statusFifo->read(readBuffer.data(), 0, 0, &available, s); });
    std::size_t remaining = 0;
    if (available != 0) {
        if (readBuffer.size() < available) {
            readBuffer.resize(available);
        }
        sendChecked([&](nQVAPALS100::tStatus& s) {
            statusFifo->read(readBuffer.data(), available, 0, &remaining, s);
        });
    }
    // Elements left over mean that messages kept arriving during the drain, so the module must
    // have stopped sending before a reset.
    if (remaining != 0) {
        raiseEngineError(kErrorSoftwareFault, QVMRECACQ_SITE(kSource, kErrorSoftwareFault),
                         kDebugStatusFifoNotEmpty);
    }
}

// Configuration ---------------------------------------------------------------

void AcquisitionStatusProcessor::commitPortion0(bool) {
    configureStatusFifo();
}

void AcquisitionStatusProcessor::configureStatusFifo() {
    // Sized for the messages of statusFifoRecordCapacity records: 3 timestamps and a capacity of
    // 10 give 2 x (3 + 5) x 10 = 160 elements.
    const std::uint64_t depth = kElementsPerMessage *
                                (settings.maxTimestampsPerRecord + kOtherMessagesPerRecord) *
                                statusFifoRecordCapacity;
    // An unchanged depth leaves the running FIFO alone.
    if (depth == configuredStatusFifoDepth) {
        return;
    }
    std::size_t actual = 0;
    sendChecked([&](nQVAPALS100::tStatus& s) { statusFifo->configure(depth, &actual, s); });
    sendChecked([&](nQVAPALS100::tStatus& s) { statusFifo->start(s); });
    // Stored only after both calls have succeeded, so a failed attempt is repeated at the next
    // commit.
    configuredStatusFifoDepth = depth;
}

// Only stores the value; the FIFO takes the new size at the next commitPortion0.
void AcquisitionStatusProcessor::setStatusFifoRecordCapacity(const std::uint64_t& capacity) {
    statusFifoRecordCapacity = capacity;
}

void AcquisitionStatusProcessor::receiveSettings(const AcquisitionSettings& received) {
    // The current initializeFlag survives a plain settings update; receiveSettingsWithFlag is the
    // way to change it.
    const bool flag = settings.initializeFlag;
    settings = received;
    settings.initializeFlag = flag;
}

void AcquisitionStatusProcessor::receiveSettingsWithFlag(const AcquisitionSettings& received) {
    settings = received;
}

void AcquisitionStatusProcessor::receiveTraits(const HardwareTraits& received) {
    traits = received;
}

// Queries and waits -------------------------------------------------------------

void AcquisitionStatusProcessor::requestProgress() {
    sendChecked([&](nQVAPALS100::tStatus& s) { commandControl->requestRecordProgress(s); });
    const std::int64_t deadline = deadlineAfter(kProgressTimeoutMs);
    while (!readStatus()) {
        waitStrategy.wait();
        if (now() >= deadline) {
            // One last read after the deadline, because the answer may have arrived while the
            // thread was waiting.
            if (readStatus()) {
                return;
            }
            raiseEngineError(kErrorTimeout, QVMRECACQ_SITE(kSource, kErrorTimeout), kDebugTimeout);
        }
    }
}

// Asks the module for fresh progress first, so it can raise a timeout. dataOverflow is written
// only on request, and the fields of the current record only while one is in progress; otherwise
// they keep the caller's values.
std::uint64_t AcquisitionStatusProcessor::getAcquisitionStatus(bool readOverflowFlag,
                                                               AcquisitionStatus& status) {
    requestProgress();
    if (readOverflowFlag) {
        status.dataOverflow = readOverflow();
    }
    if (recordInProgress) {
        const RecordEntry& entry = entryOf(recordCount);
        status.recordInProgress = true;
        status.currentTriggerSeen = entry.triggerSeen;
        status.currentTriggerSample = entry.triggerSample;
        status.currentSamplesAcquired = entry.samplesAcquired;
    }
    status.acquisitionDone = !running;
    status.recordsAcquired = recordCount;
    return recordCount;
}

void AcquisitionStatusProcessor::getRecordInfo(std::uint64_t record, bool requestProgressFlag,
                                               RecordInfo& info) {
    // Checked before the FIFO is read, so a bad buffer is refused without changing any state.
    if (info.timestampsRequested != 0 &&
        (info.timestampBuffer == nullptr || info.timestampCapacity < info.timestampsRequested)) {
        raiseInvalidParameter(QVMRECACQ_SITE(kSource, kErrorInvalidParameter),
                              kDebugInvalidTimestampBuffer);
    }
    readStatus();
    std::uint32_t state = recordState(record);
    if (state == kRecordInProgress && requestProgressFlag) {
        requestProgress();
        // The progress request may also have processed the record's completion, so the state is
        // looked up again.
        state = recordState(record);
    }
    switch (state) {
    case kRecordNotAcquired:
    case kRecordOverwritten:
        // With no entry to report, only recordState is written and the other fields stay as the
        // caller set them.
        info.recordState = state;
        return;
    case kRecordInProgress:
    case kRecordAcquired:
        break;
    default:
        raiseInvalidParameter(QVMRECACQ_SITE(kSource, kErrorInvalidParameter),
                              kDebugUnsupportedRecordState);
    }
    const RecordEntry& entry = entryOf(record);
    info.recordState = state;
    info.triggerSeen = entry.triggerSeen;
    info.triggerSample = entry.triggerSample;
    info.firstPretriggerSample = static_cast<std::uint64_t>(entry.firstPretriggerSample);
    info.samplesAcquired = entry.samplesAcquired;
    info.readPosition = entry.readPosition;
    info.firstAvailableSample = entry.firstAvailableSample;
    info.lastSample = entry.lastSample;
    // Copies at most what was asked for: 10 requested with 4 stored gives 4, and 2 requested with
    // 4 stored gives the first 2.
    const std::uint64_t count =
        std::min<std::uint64_t>(info.timestampsRequested, entry.timestampCount);
    if (info.timestampBuffer != nullptr) {
        copyTimestamps(record, count, info.timestampBuffer);
    }
    if (info.timestampsWritten != nullptr) {
        *info.timestampsWritten = count;
    }
}

// The caller must have checked that the buffer has room and that count is not above the entry's
// timestampCount.
void AcquisitionStatusProcessor::copyTimestamps(std::uint64_t record, std::uint64_t count,
                                                std::uint64_t* buffer) const {
    // A record holds timestamps only where its slot's list had room for them.
    if (count != 0) {
        const auto& timestamps = (*recordTimestamps)[record % settings.recordSlots];
        std::copy_n(timestamps.begin(), count, buffer);
    }
}

// Works from the messages already processed and does not read the FIFO itself. Unlike
// getRecordInfo it raises for an overwritten record, and it never shortens the list: the capacity
// must fit every stored timestamp.
void AcquisitionStatusProcessor::getRecordTimestamps(std::uint64_t record, std::uint64_t* buffer,
                                                     std::uint64_t capacity,
                                                     std::uint64_t* written) {
    switch (recordState(record)) {
    case kRecordOverwritten:
        raiseDataOverwritten(QVMRECACQ_SITE(kSource, kErrorDataOverwritten));
    case kRecordNotAcquired:
        if (written != nullptr) {
            *written = 0;
        }
        return;
    case kRecordInProgress:
    case kRecordAcquired:
        break;
    default:
        raiseInvalidParameter(QVMRECACQ_SITE(kSource, kErrorInvalidParameter),
                              kDebugInvalidRecordState);
    }
    const RecordEntry& entry = entryOf(record);
    const std::uint64_t count = entry.timestampCount;
    // A null buffer is accepted when the record has no timestamps.
    if ((count != 0 && buffer == nullptr) || capacity < count) {
        raiseInvalidParameter(QVMRECACQ_SITE(kSource, kErrorInvalidParameter),
                              kDebugInvalidTimestampBuffer);
    }
    copyTimestamps(record, count, buffer);
    if (written != nullptr) {
        *written = count;
    }
}

// Each call with wait set uses up one request outcome, the oldest. Without wait it makes at most
// the overflow check and leaves the queue untouched.
void AcquisitionStatusProcessor::waitForRequestStatus(bool wait, bool checkOverflow) {
    if (checkOverflow && readOverflow()) {
        raiseEngineError(kErrorDataOverflow, QVMRECACQ_SITE(kSource, kErrorDataOverflow),
                         kDebugDataOverflow);
    }
    if (!wait) {
        return;
    }
    const std::int64_t deadline = deadlineAfter(kRequestStatusTimeoutMs);
    for (;;) {
        readStatus();
        if (!requestOverwritten.empty()) {
            break;
        }
        waitStrategy.wait();
        if (now() >= deadline) {
            readStatus();
            if (requestOverwritten.empty()) {
                raiseEngineError(kErrorFailedToReceiveFpgaRequestStatus,
                                 QVMRECACQ_SITE(kSource, kErrorFailedToReceiveFpgaRequestStatus),
                                 kDebugNoRequestStatus);
            }
            break;
        }
    }
    // Taken off the queue before the error is raised, so the next call sees the outcome of the
    // next request.
    const bool overwritten = requestOverwritten.front();
    requestOverwritten.pop_front();
    if (overwritten) {
        raiseDataOverwritten(QVMRECACQ_SITE(kSource, kErrorDataOverwritten));
    }
}

bool AcquisitionStatusProcessor::readOverflow() {
    bool value = overflow;
    sendChecked([&](nQVAPALS100::tStatus& s) { commandControl->readDataOverflow(value, s); });
    // Kept only after the command has passed its status check; a failed read leaves the previous
    // value.
    overflow = value;
    return overflow;
}

// A timeout of -1 waits without limit and lower values are refused. With 0 the record is still
// checked twice, before and after one wait.
void AcquisitionStatusProcessor::waitForTrigger(std::uint64_t record, std::int32_t timeoutMs) {
    if (timeoutMs < -1) {
        raiseEngineError(kErrorInvalidTimeout, QVMRECACQ_SITE(kSource, kErrorInvalidTimeout),
                         kDebugInvalidTimeout);
    }
    const bool forever = timeoutMs == -1;
    const std::int64_t deadline = forever ? 0 : deadlineAfter(timeoutMs);
    const auto triggerSeen = [&] {
        RecordInfo info{};
        // Each poll of a record in progress sends a progress request, which has its own time limit
        // and can raise even when timeoutMs is -1. A record not yet started leaves triggerSeen
        // false, so a future record can be waited for.
        getRecordInfo(record, true, info);
        return info.triggerSeen;
    };
    while (!triggerSeen()) {
        waitStrategy.wait();
        if (!forever && now() >= deadline) {
            if (triggerSeen()) {
                return;
            }
            raiseEngineError(kErrorTimeout, QVMRECACQ_SITE(kSource, kErrorTimeout), kDebugTimeout);
        }
    }
}

// Moves the triggers of consecutive records to earlier samples. The timeout starts anew for each
// record, and records handled before an error keep their adjustment.
void AcquisitionStatusProcessor::adjustReferenceTrigger(std::uint64_t firstRecord,
                                                        const std::int64_t* adjustments,
                                                        std::uint64_t count,
                                                        std::int32_t timeoutMs) {
    if (count == 0) {
        return;
    }
    if (adjustments == nullptr) {
        raiseInvalidParameter(QVMRECACQ_SITE(kSource, kErrorInvalidParameter),
                              kDebugInvalidAdjustmentsBuffer);
    }
    // Checking the largest value covers the whole array, so a positive adjustment is refused
    // before any record is changed.
    if (*std::max_element(adjustments, adjustments + count) > 0) {
        raiseEngineError(kErrorArraySizeGreaterThanZero,
                         QVMRECACQ_SITE(kSource, kErrorArraySizeGreaterThanZero),
                         kDebugPositiveAdjustment);
    }
    for (std::uint64_t i = 0; i < count; ++i) {
        const std::uint64_t record = firstRecord + i;
        waitForTrigger(record, timeoutMs);
        RecordEntry& entry = entryOf(record);
        const std::int64_t adjustment = adjustments[i];
        // The pretrigger start can't move before the record's first sample: from 70, an adjustment
        // of -20 gives 50, while -71 is refused. As the trigger is not earlier than that start, it
        // can't drop below 0 either.
        if (entry.firstPretriggerSample + adjustment < 0) {
            raiseEngineError(kErrorInvalidReferenceTriggerAdjustment,
                             QVMRECACQ_SITE(kSource, kErrorInvalidReferenceTriggerAdjustment),
                             kDebugInvalidAdjustment);
        }
        // The cast wraps a negative adjustment and the unsigned addition wraps it back, so 100
        // with -20 becomes 80.
        entry.triggerSample += static_cast<std::uint64_t>(adjustment);
        entry.firstPretriggerSample += adjustment;
    }
}

void AcquisitionStatusProcessor::getReferenceTriggerCorrections(
    std::uint64_t firstRecord, std::uint32_t count, std::int32_t timeoutMs, std::int32_t* buffer,
    std::uint64_t capacity, std::uint64_t* written) {
    // The buffer has to hold all requested corrections before the first wait begins; null is
    // accepted only for a count of 0.
    if ((count != 0 && buffer == nullptr) || capacity < count) {
        raiseInvalidParameter(QVMRECACQ_SITE(kSource, kErrorInvalidParameter),
                              kDebugInvalidCorrectionsBuffer);
    }
    for (std::uint32_t i = 0; i < count; ++i) {
        const std::uint64_t record = firstRecord + i;
        waitForTrigger(record, timeoutMs);
        buffer[i] = entryOf(record).triggerCorrection;
        // Updated after every record, so if a later wait raises, the caller still knows how many
        // corrections are valid.
        if (written != nullptr) {
            *written = i + 1;
        }
    }
}

} // namespace qvmrecacq
