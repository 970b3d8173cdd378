/*
 * Runs one multi-record acquisition engine by passing calls on to the parts that do the work: the
 * command control for writes to the module, the state manager for transitions, the status
 * processor for record status and the fetch manager for data. A setter writes to the module first
 * and then updates the copy held here. That copy sizes the record containers in prepare and
 * answers the settings getters. The status processor and the fetch manager share the containers
 * and the request queue by pointer. A complete fetch runs in the order wait, request, fetch,
 * release, which fetchBinary and fetchRequestedData carry out together.
 */
#include "qvmrecacq/HWControl.h"

#include <cstring>
#include <limits>
#include <utility>

#include "hardware/throwIfApalStatusFailed.h"

namespace qvmrecacq {
namespace {

// Passed by checkSamplesAvailable, whose caller gives no deadline.
constexpr std::int64_t kNoDeadline = std::numeric_limits<std::int64_t>::max();
// The limit fetchBinary passes on, larger than any count it can request. It must not be 0, because
// fetchRequestedData returns without consuming anything on 0.
constexpr std::uint64_t kAllSamples = std::numeric_limits<std::uint64_t>::max();
/// The data FIFO property readDataFifoProperty reads.
constexpr std::uint32_t kDataFifoProperty = 8;

/// One command with a fresh driver status, checked.
template <class Command> void send(Command&& command) {
    nQVAPALS100::tStatus status;
    command(status);
    // Throws on a failed status, so statements after a send run only when the command succeeded.
    // The setters rely on this to keep their copies in step with the module.
    qvK47API::throwIfApalStatusFailed(status);
}

// Offsets arrive as unsigned 64-bit values that carry a signed number. The cast reads them as
// signed, so 0xFFFFFFFFFFFFFFF6 becomes -10.
std::int64_t signedOffset(std::uint64_t offset) {
    return static_cast<std::int64_t>(offset);
}

} // namespace

// Members are built in the order the class declares them, not in the order written here. The
// request queue and both containers come before the status processor, and the status processor
// before the fetch manager, so the pointers passed on refer to members already built. Reordering
// the declarations can break that.
HWControl::HWControl(CommandControlInterface* device, qvisl::Fifo<unsigned long>* statusFifo,
                     qvisl::Fifo<unsigned char>* dataFifo)
    : commandControl(device), statusFifo(statusFifo), dataFifo(dataFifo),
      statusProcessor(&commandControl, statusFifo, &pendingRequests, &recordTable,
                      &recordTimestamps, kWaitYield),
      fetchManager(&commandControl, &statusProcessor, dataFifo, &recordTable, &recordTimestamps,
                   &pendingRequests, kWaitYield) {
    // Goes straight to the device, because the state manager has not been given its collaborators
    // yet. A failure leaves by exception, so no engine exists without its traits.
    send([&](nQVAPALS100::tStatus& s) { device->readTraits(traits, s, false); });
    // Replaces the default-built state manager, which is declared before the fetch manager, now
    // that both parts it works with exist. It receives addresses of members of this object, which
    // therefore has to stay where it was built.
    stateManager =
        StateManager({&commandControl, &statusProcessor, &fetchManager}, this,
                     {&statusProcessor, &fetchManager}, this, {&statusProcessor, &fetchManager});
}

// Settings ---------------------------------------------------------------------------

void HWControl::receiveSettings(const AcquisitionSettings& received) {
    send([&](nQVAPALS100::tStatus& s) { commandControl.writeSettings(received, s); });
    // The assignment below copies the whole structure, so the held flag is put aside and restored:
    // with true held here and false received, true stays.
    const bool flag = settings.initializeFlag;
    settings = received;
    settings.initializeFlag = flag;
}

// receiveSettings leaves the held flag alone, so the flag follows as a command of its own. If that
// second command fails, the other settings have already been taken and the old flag remains.
void HWControl::receiveSettingsWithFlag(const AcquisitionSettings& received) {
    receiveSettings(received);
    setInitializeFlag(received.initializeFlag ? 1 : 0);
}

void HWControl::setRecordLayout(const RecordLayout& layout) {
    send([&](nQVAPALS100::tStatus& s) { commandControl.writeRecordLayout(layout, s); });
    // The slot count and the timestamp maximum matter beyond the getters: the next prepare sizes
    // the record containers from them.
    settings.recordSlots = layout.recordSlots;
    settings.recordStride = layout.recordStride;
    settings.numRecords = layout.numRecords;
    settings.finiteSamples = layout.finiteSamples;
    settings.finiteRecords = layout.finiteRecords;
    settings.variableSizedRecords = layout.variableSizedRecords;
    settings.maxTimestampsPerRecord = layout.maxTimestampsPerRecord;
}

void HWControl::setTriggerSamples(const TriggerSamples& samples) {
    send([&](nQVAPALS100::tStatus& s) { commandControl.writeTriggerSamples(samples, s); });
    settings.pretriggerSamples = samples.pretriggerSamples;
    settings.posttriggerSamples = samples.posttriggerSamples;
    settings.posttriggerRemainderBits = samples.posttriggerRemainderBits;
}

void HWControl::setImmediateTriggers(const ImmediateTriggers& triggers) {
    send([&](nQVAPALS100::tStatus& s) { commandControl.writeImmediateTriggers(triggers, s); });
    settings.immediateStartTrigger = triggers.immediateStartTrigger;
    settings.immediateReferenceTrigger = triggers.immediateReferenceTrigger;
    settings.immediateAdvanceTrigger = triggers.immediateAdvanceTrigger;
}

void HWControl::setInitializeFlag(std::uint8_t flag) {
    send([&](nQVAPALS100::tStatus& s) { commandControl.writeInitializeFlag(flag, s); });
    // The module gets the byte as passed, while the copy only records whether it was non-zero: 2
    // is sent as 2 and kept as true.
    settings.initializeFlag = flag != 0;
}

void HWControl::setMemoryReadGrantTime(std::uint32_t clocks) {
    send([&](nQVAPALS100::tStatus& s) { commandControl.writeMemoryReadGrantTime(clocks, s); });
    settings.memoryReadGrantTime = clocks;
}

void HWControl::setMemoryWriteGrantTime(std::uint32_t clocks) {
    send([&](nQVAPALS100::tStatus& s) { commandControl.writeMemoryWriteGrantTime(clocks, s); });
    settings.memoryWriteGrantTime = clocks;
}

// Hands the setting over without telling the state manager. A caller that uses this directly has
// to follow it with fetchFifoSettingChanged, as setFetchFifoSetting does.
void HWControl::passFetchFifoSetting(const FetchFifoSetting& setting) {
    fetchManager.setFetchFifoSetting(setting);
}

void HWControl::setStatusFifoRecordCapacity(const std::uint64_t& capacity) {
    statusProcessor.setStatusFifoRecordCapacity(capacity);
}

std::uint64_t HWControl::readDataFifoProperty() {
    std::uint64_t value = 0;
    send([&](nQVAPALS100::tStatus& s) { value = dataFifo->getPropertyU64(kDataFifoProperty, s); });
    return value;
}

// With restore set, the first three arguments are ignored: the module is told to restore its
// sample traits and they are read back. Otherwise the values replace the kept ones in memory only,
// and nothing is written to the module.
void HWControl::setSampleTraits(std::uint32_t channelSampleBits, std::uint32_t inputSamplesPerClock,
                                std::uint32_t channelCount, bool restore) {
    if (restore) {
        send([&](nQVAPALS100::tStatus& s) { commandControl.restoreSampleTraits(s); });
        send([&](nQVAPALS100::tStatus& s) { commandControl.readTraits(traits, s, false); });
    } else {
        traits.channelSampleBits = channelSampleBits;
        traits.inputSamplesPerClock = inputSamplesPerClock;
        traits.channelCount = channelCount;
        // One sample spans all channels, so 16 bits per channel on 4 channels give 64 bits.
        traits.sampleBits = channelSampleBits * channelCount;
    }
    // Both branches end here, so the new traits are passed on whether they were set or restored. A
    // failed restore or read throws earlier, and nothing is broadcast.
    static_cast<StateManagerInterface&>(stateManager).broadcastTraits(traits);
}

// Works like setSampleTraits for the lane values. sampleBytes is taken as passed and is not
// derived from sampleBits, so the caller has to keep the two consistent.
void HWControl::setLaneTraits(std::uint32_t alignmentLanes, std::uint32_t reserved,
                              std::uint32_t sampleBytes, std::uint32_t sampleLanes, bool restore) {
    if (restore) {
        send([&](nQVAPALS100::tStatus& s) { commandControl.restoreLaneTraits(s); });
        send([&](nQVAPALS100::tStatus& s) { commandControl.readTraits(traits, s, false); });
    } else {
        traits.alignmentLanes = alignmentLanes;
        traits.laneTraitReserved = reserved;
        traits.sampleBytes = sampleBytes;
        traits.sampleLanes = sampleLanes;
    }
    static_cast<StateManagerInterface&>(stateManager).broadcastTraits(traits);
}

void HWControl::getTraits(HardwareTraits& out, bool flag) {
    // Reads into the kept traits, not just into the caller's structure, so the call also refreshes
    // what the engine holds. Unlike the two trait setters, it does not broadcast the result.
    send([&](nQVAPALS100::tStatus& s) { commandControl.readTraits(traits, s, flag); });
    out = traits;
}

void HWControl::getSettings(AcquisitionSettings& out) {
    // The caller's own flag survives the copy, the counterpart of what receiveSettings does with
    // the held one.
    const bool flag = out.initializeFlag;
    out = settings;
    out.initializeFlag = flag;
}

void HWControl::getSettingsWithFlag(AcquisitionSettings& out) {
    out = settings;
}

// Transitions ------------------------------------------------------------------------

void HWControl::prepare() {
    // The containers follow the settings committed last, even when the
    // state check below refuses.
    recordTable.resize(settings.recordSlots);
    // One timestamp list per slot: 4 slots with at most 10 timestamps give 4 lists of 10 words.
    // Resizing keeps the words of entries that already existed; only added ones start at 0.
    recordTimestamps.resize(settings.recordSlots);
    for (std::vector<std::uint64_t>& words : recordTimestamps) {
        words.resize(settings.maxTimestampsPerRecord);
    }
    stateManager.prepare();
}

void HWControl::stop() {
    // Comes first so that a stop that throws leaves the containers as they were.
    stateManager.stop();
    // Swapping with an empty vector gives the memory back, which clear would not promise. The
    // vector objects stay in place, so the pointers held by the status processor and the fetch
    // manager remain valid.
    std::vector<RecordEntry>().swap(recordTable);
    std::vector<std::vector<std::uint64_t>>().swap(recordTimestamps);
}

// Status ------------------------------------------------------------------------------

void HWControl::requestRecordProgress() {
    send([&](nQVAPALS100::tStatus& s) { commandControl.requestRecordProgress(s); });
}

std::uint64_t HWControl::getAcquisitionStatus(bool readOverflowFlag, AcquisitionStatus& status) {
    return statusProcessor.getAcquisitionStatus(readOverflowFlag, status);
}

void HWControl::configureStatusFifo(std::uint64_t capacity) {
    // The capacity has to be in place before the status processor configures the FIFO.
    setStatusFifoRecordCapacity(capacity);
    statusProcessor.configureStatusFifo();
}

void HWControl::getRecordInfo(std::uint64_t record, RecordInfo& info) {
    statusProcessor.getRecordInfo(record, true, info);
}

void HWControl::getMaxTimestampsPerRecord(std::uint64_t& count) {
    // Answered from the kept settings, so after a new layout it can differ from the list lengths
    // until the next prepare.
    count = settings.maxTimestampsPerRecord;
}

void HWControl::getRecordTimestamps(std::uint64_t record, std::uint64_t* buffer,
                                    std::uint64_t capacity, std::uint64_t* count) {
    // The state check comes before any work on the record containers, which prepare fills and stop
    // empties. The calls below that begin the same way follow this rule.
    checkInitiated();
    statusProcessor.getRecordTimestamps(record, buffer, capacity, count);
}

void HWControl::setFetchFifoSetting(std::uint64_t depth) {
    // Sets the depth and puts 0 in the second field. The setting is handed over before the state
    // manager is told of the change.
    passFetchFifoSetting({depth, 0});
    fetchFifoSettingChanged();
}

void HWControl::adjustReferenceTrigger(std::uint64_t firstRecord, const std::int64_t* adjustments,
                                       std::uint64_t count, std::int32_t timeoutMs) {
    checkInitiated();
    statusProcessor.adjustReferenceTrigger(firstRecord, adjustments, count, timeoutMs);
}

void HWControl::getReferenceTriggerCorrections(std::uint64_t firstRecord, std::uint32_t count,
                                               std::int32_t timeoutMs, std::int32_t* buffer,
                                               std::uint64_t capacity, std::uint64_t* written) {
    checkInitiated();
    statusProcessor.getReferenceTriggerCorrections(firstRecord, count, timeoutMs, buffer, capacity,
                                                   written);
}

void HWControl::readOverflow(bool& overflow) {
    checkInitiated();
    overflow = statusProcessor.readOverflow();
}

// The two parts wait independently, so both get the same kind; the constructor starts both with
// kWaitYield.
void HWControl::setWaitStrategy(std::int32_t kind) {
    statusProcessor.setWaitStrategy(kind);
    fetchManager.setWaitStrategy(kind);
}

void HWControl::getPendingRequestCount(std::uint64_t& count) {
    checkInitiated();
    // Counts the queue shared with the status processor and the fetch manager.
    // getOutstandingRequestCount asks the fetch manager for its own figure instead.
    count = pendingRequests.size();
}

// Fetching -----------------------------------------------------------------------------

void HWControl::requestRecord(std::uint64_t record, std::uint64_t firstSample,
                              std::uint64_t numSamples, const RecordRequestOptions& options) {
    checkInitiated();
    fetchManager.requestRecord(record, firstSample, numSamples, options);
}

// The data pointer handed out stays in use until the caller passes the element count to
// releaseData; fetchRequestedData shows the pairing.
void HWControl::fetchData(std::uint64_t maxSamples, bool checkOverflow, std::int32_t timeoutMs,
                          std::uint8_t*& data, std::uint64_t& elements, FetchChunkInfo& chunk,
                          bool& chunkFinished, std::uint32_t& sampleLanes) {
    checkInitiated();
    fetchManager.fetchData(maxSamples, checkOverflow, timeoutMs, data, elements, chunk,
                           chunkFinished, sampleLanes);
}

// Yields values that describe the data instead of a data pointer. fetchRequestedData hands the
// first three to the consumer and makes no releaseData call on this path.
void HWControl::retrieveRecordDirect(std::uint64_t maxSamples, bool checkOverflow,
                                     std::int32_t timeoutMs, std::uint32_t& first,
                                     std::uint64_t& second, std::uint64_t& third,
                                     FetchChunkInfo& chunk, std::uint32_t& fourth) {
    checkInitiated();
    fetchManager.retrieveRecordDirect(maxSamples, checkOverflow, timeoutMs, first, second, third,
                                      chunk, fourth);
}

void HWControl::releaseData(std::uint64_t elements) {
    checkInitiated();
    fetchManager.releaseData(elements);
}

void HWControl::getOutstandingRequestCount(std::uint64_t& count) {
    checkInitiated();
    count = fetchManager.getOutstandingRequestCount();
}

void HWControl::waitForSamples(std::uint64_t record, std::uint32_t relativeTo,
                               std::uint64_t numSamples, std::uint64_t offset,
                               std::int32_t timeoutMs, std::uint64_t& start, std::uint64_t& count) {
    checkInitiated();
    // The fetch manager needs a record info to fill, but this call has no output for it, so it is
    // dropped.
    RecordInfo scratch{};
    fetchManager.waitForSamples(record, relativeTo, numSamples, signedOffset(offset), timeoutMs,
                                scratch, start, count);
}

bool HWControl::waitForSamplesUntil(std::uint64_t record, std::uint32_t relativeTo,
                                    std::uint64_t numSamples, std::uint64_t offset,
                                    std::int64_t deadlineNs, std::uint64_t& start,
                                    std::uint64_t& count, FetchTimestamps& timestamps) {
    checkInitiated();
    // RecordInfo takes a pointer for the number of timestamps written, while the caller's
    // structure holds a value. The local bridges the two and reports 0 when nothing is written.
    std::uint64_t written = 0;
    RecordInfo info{};
    info.timestampBuffer = timestamps.timestampBuffer;
    info.timestampCapacity = timestamps.timestampCapacity;
    // Asks for as many timestamps as the buffer holds, since the caller gives a single figure for
    // both.
    info.timestampsRequested = timestamps.timestampCapacity;
    info.timestampsWritten = &written;
    const bool result =
        fetchManager.waitForSamplesUntil(record, relativeTo, numSamples, signedOffset(offset),
                                         deadlineNs, false, info, start, count);
    // Filled in whether the result is true or false, so the caller can use the trigger data even
    // when the samples are not there. An exception skips these lines.
    timestamps.triggerSeen = info.triggerSeen ? 1 : 0;
    timestamps.triggerSample = info.triggerSample;
    timestamps.timestampsWritten = written;
    return result;
}

// Same steps as waitForSamplesUntil, with two arguments changed: no deadline, and true where that
// method passes false. A change to the handling of the timestamps belongs in both.
bool HWControl::checkSamplesAvailable(std::uint64_t record, std::uint32_t relativeTo,
                                      std::uint64_t numSamples, std::uint64_t offset,
                                      std::uint64_t& start, std::uint64_t& count,
                                      FetchTimestamps& timestamps) {
    checkInitiated();
    std::uint64_t written = 0;
    RecordInfo info{};
    info.timestampBuffer = timestamps.timestampBuffer;
    info.timestampCapacity = timestamps.timestampCapacity;
    info.timestampsRequested = timestamps.timestampCapacity;
    info.timestampsWritten = &written;
    const bool result =
        fetchManager.waitForSamplesUntil(record, relativeTo, numSamples, signedOffset(offset),
                                         kNoDeadline, true, info, start, count);
    timestamps.triggerSeen = info.triggerSeen ? 1 : 0;
    timestamps.triggerSample = info.triggerSample;
    timestamps.timestampsWritten = written;
    return result;
}

void HWControl::getSamplesAvailable(std::uint64_t record, std::uint32_t relativeTo,
                                    std::uint64_t offset, std::uint64_t& available) {
    available = fetchManager.getSamplesAvailable(record, relativeTo, signedOffset(offset));
}

void HWControl::validateFetch(std::uint64_t firstRecord, std::uint64_t numberOfRecords,
                              std::uint32_t relativeTo, std::uint64_t numSamples,
                              std::uint64_t offset) {
    checkInitiated();
    fetchManager.validateFetch(firstRecord, numberOfRecords, relativeTo, numSamples,
                               signedOffset(offset));
}

void HWControl::getFetchSize(std::uint32_t sampleDataType, std::uint64_t numSamples,
                             std::uint64_t& size) {
    checkInitiated();
    fetchManager.getFetchSize(sampleDataType, numSamples, size);
}

void HWControl::getFetchSizes(std::uint32_t sampleDataType, std::uint64_t count,
                              std::uint64_t numSamples, std::uint64_t& bytes,
                              std::uint64_t& elements) {
    checkInitiated();
    fetchManager.getFetchSizes(sampleDataType, count, numSamples, bytes, elements);
}

void HWControl::getRequestFetchSize(std::uint32_t sampleDataType, std::int64_t numSamples,
                                    std::uint64_t& size) {
    checkInitiated();
    fetchManager.getRequestFetchSize(sampleDataType, numSamples, size);
}

void HWControl::fetchRequestedData(std::uint64_t maxSamples, bool checkOverflow,
                                   std::int32_t timeoutMs, DataConsumerStrategyInterface* consumer,
                                   FetchChunkInfo& chunk) {
    // Whatever fails, the request ends here: left current, its data would be
    // handed to the next fetch.
    try {
        // Such a consumer is served by a single retrieval and takes the values itself, so the loop
        // below is skipped. The test for 0 samples does not apply on this path.
        if (consumer->wantsRecordReference()) {
            std::uint32_t first = 0;
            std::uint64_t second = 0;
            std::uint64_t third = 0;
            std::uint32_t fourth = 0;
            retrieveRecordDirect(maxSamples, checkOverflow, timeoutMs, first, second, third, chunk,
                                 fourth);
            consumer->takeRecordReference(first, second, third);
            return;
        }
        for (;;) {
            std::uint8_t* data = nullptr;
            std::uint64_t elements = 0;
            bool finished = false;
            std::uint32_t lanes = 0;
            fetchData(maxSamples, checkOverflow, timeoutMs, data, elements, chunk, finished,
                      lanes);
            // With a limit of 0 the one fetchData call still fills in chunk, but nothing is
            // consumed or released and the request is left in place.
            if (maxSamples == 0) {
                return;
            }
            // The consumer must be done with the data before releaseData gives the elements back,
            // as the pointer refers to memory the release frees for reuse.
            consumer->consume(data, elements, 0);
            releaseData(elements);
            // Tested after the release so that the last chunk is given back too. Chunks of 1000,
            // 1000 and 500 elements make three rounds, with finished set in the third.
            if (finished) {
                return;
            }
        }
    } catch (...) {
        // Also reached when the consumer throws, in which case releaseData was skipped. The
        // rethrow passes on the original exception.
        fetchManager.endFailedRequest();
        throw;
    }
}

void HWControl::fetchBinary(std::uint64_t record, std::uint32_t relativeTo,
                            std::uint64_t numSamples, std::uint64_t offset,
                            const RecordRequestOptions& options, bool checkOverflow,
                            std::int32_t timeoutMs, DataConsumerStrategyInterface* consumer,
                            FetchChunkInfo& chunk) {
    std::uint64_t start = 0;
    std::uint64_t count = 0;
    // Turns the relative position and offset into a start and a count, which the request below
    // uses instead of the caller's numbers. The timeout applies to this wait and again to each
    // fetch, so the whole call can last longer than timeoutMs.
    waitForSamples(record, relativeTo, numSamples, offset, timeoutMs, start, count);
    // Returning before requestRecord means no request is left behind, and chunk stays as the
    // caller passed it.
    if (count == 0) {
        return;
    }
    requestRecord(record, start, count, options);
    fetchRequestedData(kAllSamples, checkOverflow, timeoutMs, consumer, chunk);
}

} // namespace qvmrecacq
