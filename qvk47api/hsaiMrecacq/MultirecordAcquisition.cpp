/*
 * Drives one multi-record acquisition engine on behalf of its callers. Construction reads the
 * module's traits, opens the status and data FIFOs and builds the HWControl object to which the
 * operations are forwarded. A commit merges the arguments with the stored configuration, has a
 * SettingsCalculator turn that into settings and sends one portion of them. A fetch waits for the
 * samples, requests the available range and hands the data to a consumer. When the traits cannot
 * be read the object exists but is not ready, and its operations raise an error.
 */
#include "hsaiMrecacq/MultirecordAcquisition.h"

#include <exception>
#include <limits>
#include <string>

#include "hardware/qvisl/BitfileFpxShared.h"
#include "qvmrecacq/EngineErrors.h"
#include "support/qvapal_clock.h"

namespace hsaiMrecacq {

using namespace qvmrecacq;

namespace {

constexpr const char* kSource = "hsaiMrecacq/MultirecordAcquisition";
constexpr std::int32_t kStatusFifoKind = 44;
constexpr std::int32_t kDataFifoKind = 38;
constexpr std::int64_t kNanosecondsPerMillisecond = 1000000;
// Passed as the sample limit of a fetch, so the request alone decides how much is taken.
constexpr std::uint64_t kAllSamples = std::numeric_limits<std::uint64_t>::max();

std::int64_t now() {
    return qvK47API::nQVAPAL000::getMonotonicTimeNs();
}

// Lets callers pass null for results they do not want.
template <class T> void put(T* out, T value) {
    if (out != nullptr) {
        *out = value;
    }
}

// For these two positions waitForData accepts no range until the record's trigger has been seen.
bool relativeToTrigger(std::uint32_t relativeTo) {
    return relativeTo == kRelativeToReferenceTrigger ||
           relativeTo == kRelativeToFirstPretriggerSample;
}

} // namespace

MultirecordAcquisition::MultirecordAcquisition(std::uint32_t session,
                                               CommandControlInterface* commandControl)
    : commandControl(commandControl) {
    // The command interface must not be null: it is used here, before isReady could test it.
    HardwareTraits traits{};
    nQVAPALS100::tStatus status;
    commandControl->readTraits(traits, status, false);
    if (status.isFatal()) {
        return; // not ready: every operation reports it
    }
    buildEngine(session, traits);
}

// The order matters: HWControl needs both FIFOs, and the abort needs HWControl.
void MultirecordAcquisition::buildEngine(std::uint32_t session, const HardwareTraits& traits) {
    // to_string promotes the 8-bit number to int, so FIFO number 2 gives "acq.status fifo 2" and
    // not a control character.
    const std::string statusName = "acq.status fifo " + std::to_string(traits.statusFifoNumber);
    const std::string dataName = "acq.fetch fifo " + std::to_string(traits.fetchFifoNumber);
    {
        // The bitfile is needed for the two name lookups only, so the block ends its life before
        // the engine is driven.
        qvisl::BitfileFpxShared bitfile(session);
        statusFifo = std::make_unique<qvisl::FifoFpgaHw<unsigned long>>(
            session, bitfile.findResource(statusName.c_str(), kStatusFifoKind));
        dataFifo = std::make_unique<qvisl::FifoFpgaHw<unsigned char>>(
            session, bitfile.findResource(dataName.c_str(), kDataFifoKind));
    }
    // The FIFOs stay owned by this object and HWControl gets bare pointers, so neither may be
    // replaced while it is in use.
    hwControl = std::make_unique<HWControl>(commandControl, statusFifo.get(), dataFifo.get());
    // A second, non-owning view of the same object, used to read the traits currently in force.
    traitProvider = hwControl.get();
    // Halts whatever the acquisition block may still be doing before settings are written to it.
    hwControl->abort();

    AcquisitionConfiguration& c = requestedConfiguration;
    // These defaults are more than a starting point: configurationOf copies this object, so the
    // grant times set here reach later commits, which have no argument for them.
    c = AcquisitionConfiguration{};
    c.numberOfRecords = 1;
    c.numberOfSamples = 1000;
    c.finiteSamples = true;
    c.finiteRecords = true;
    c.statusFifoRecordCapacity = 10000;
    c.memoryReadGrantTime = 100;
    c.memoryWriteGrantTime = 100;
    settingsCalculator = std::make_unique<SettingsCalculator>(traits);
}

MultirecordAcquisition::~MultirecordAcquisition() {
    // An object that never became ready has no engine to stop, and hwControl may be null. An
    // exception leaving a destructor would end the program, hence the catch.
    if (isReady()) {
        try {
            hwControl->abort();
        } catch (const std::exception&) {
            // Nothing is left to tell of it.
        }
    }
}

bool MultirecordAcquisition::isReady() const {
    return statusFifo && dataFifo && commandControl != nullptr && hwControl &&
           traitProvider != nullptr && settingsCalculator;
}

// Has to run first in each operation, because the lines after it dereference the members without
// testing them.
void MultirecordAcquisition::checkReady() const {
    if (!isReady()) {
        raiseEngineError(kErrorResourceNotFound, QVMRECACQ_SITE(kSource, kErrorResourceNotFound),
                         nullptr);
    }
}

// State ------------------------------------------------------------------------------

void MultirecordAcquisition::initialize(bool flag) {
    checkReady();
    // Remembered as well as sent, so that configurations later copied from this one carry the same
    // flag.
    requestedConfiguration.initializeFlag = flag;
    hwControl->setInitializeFlag(flag ? 1 : 0);
    // Writing the flag does not apply it; the commit does, so it must come second.
    hwControl->commitInitialize(true);
}

void MultirecordAcquisition::initiate() {
    checkReady();
    // Preparing sizes the record containers for the committed settings, which has to be done
    // before records arrive.
    hwControl->prepare();
    hwControl->start();
    // Cleared last: if preparing or starting throws, waits still know that no acquisition was
    // initiated.
    awaitingInitiate = false;
}

void MultirecordAcquisition::abort() {
    checkReady();
    // Calls the engine's stop, not its abort: stop also empties the record containers.
    hwControl->stop();
}

void MultirecordAcquisition::prepareForInitiate() {
    checkReady();
    hwControl->abort();
    // Makes waitForData leave its loop after one pass instead of polling for samples while nothing
    // has been initiated.
    awaitingInitiate = true;
}

// Queries ----------------------------------------------------------------------------

AcquisitionStatus MultirecordAcquisition::getAcquisitionStatus() {
    checkReady();
    AcquisitionStatus status{};
    // The argument true asks for the overflow state too; the returned number of completed records
    // is dropped.
    hwControl->getAcquisitionStatus(true, status);
    return status;
}

// Despite the name, returns one value only: the most timestamps a record can have.
std::uint64_t MultirecordAcquisition::getHardwareTrait() {
    checkReady();
    std::uint64_t count = 0;
    hwControl->getMaxTimestampsPerRecord(count);
    return count;
}

void MultirecordAcquisition::getRecordTimestamps(std::uint64_t record,
                                                 std::vector<std::uint64_t>& buffer,
                                                 std::uint64_t* count) {
    checkReady();
    // The vector is not resized here. Its current size is the capacity, so the caller must size it
    // beforehand; an empty one offers no room.
    hwControl->getRecordTimestamps(record, buffer.data(), buffer.size(), count);
}

// Returns the number of samples available from the given position, not a RecordInfo. The offset is
// a signed value carried as unsigned, so -100 arrives as 2^64 - 100.
std::uint64_t MultirecordAcquisition::getRecordInfo(std::uint64_t record, std::uint32_t relativeTo,
                                                    std::uint64_t offset) {
    checkReady();
    std::uint64_t available = 0;
    hwControl->getSamplesAvailable(record, relativeTo, offset, available);
    return available;
}

void MultirecordAcquisition::setFetchFifoSetting(std::uint64_t depth) {
    checkReady();
    hwControl->setFetchFifoSetting(depth);
}

void MultirecordAcquisition::adjustReferenceTrigger(std::uint64_t firstRecord,
                                                    const std::vector<std::int64_t>& adjustments,
                                                    std::int32_t timeoutMs) {
    checkReady();
    hwControl->adjustReferenceTrigger(firstRecord, adjustments.data(), adjustments.size(),
                                      timeoutMs);
}

// Calculates nothing: returns the onboard memory size in bytes from the traits in force.
std::uint64_t MultirecordAcquisition::calculateSettings() {
    checkReady();
    HardwareTraits traits{};
    traitProvider->getTraits(traits, false);
    return traits.memorySizeBytes;
}

// Configuration -------------------------------------------------------------------------

AcquisitionConfiguration MultirecordAcquisition::configurationOf(
    bool finiteRecords, bool finiteSamples, std::uint64_t numberOfRecords,
    std::uint64_t numberOfSamples, std::uint64_t pretriggerSamples,
    std::uint64_t extraSamplesPerRecord, bool recordsMustFit, std::uint32_t maxTimestampsPerRecord,
    std::uint32_t statusFifoRecordCapacity) const {
    // Values without an argument, such as the initialise flag and the memory grant times, come
    // from this copy.
    AcquisitionConfiguration c = requestedConfiguration; // the fixed fields
    c.numberOfRecords = numberOfRecords;
    c.numberOfSamples = numberOfSamples;
    c.pretriggerSamples = pretriggerSamples;
    c.finiteSamples = finiteSamples;
    c.finiteRecords = finiteRecords;
    c.extraSamplesPerRecord = extraSamplesPerRecord;
    c.recordsMustFit = recordsMustFit;
    c.statusFifoRecordCapacity = statusFifoRecordCapacity;
    c.maxTimestampsPerRecord = maxTimestampsPerRecord;
    // These two are results of a calculation, so they start from zero and not from the stored
    // configuration.
    c.recordsThatFit = 0;
    c.longestRecordThatFits = 0;
    return c;
}

void MultirecordAcquisition::configure(
    bool finiteRecords, bool finiteSamples, std::uint64_t numberOfRecords,
    std::uint64_t numberOfSamples, std::uint64_t pretriggerSamples,
    std::uint64_t extraSamplesPerRecord, bool recordsMustFit, std::uint32_t maxTimestampsPerRecord,
    std::uint32_t statusFifoRecordCapacity, std::uint32_t channelDivisor, bool validate,
    std::uint64_t* numRecords, std::uint64_t* recordSlots, std::uint64_t* recordStride,
    std::uint64_t* recordsThatFit, std::uint64_t* longestRecordThatFits, std::uint64_t* samples,
    std::uint64_t* pretrigger) {
    // A trial calculation: the traits are a local copy, the calculator is local and nothing is
    // sent, so the stored configuration and the module stay as they are.
    checkReady();
    HardwareTraits traits{};
    traitProvider->getTraits(traits, false);
    // Regroups the same samples per clock over another number of channels; 0 keeps the traits.
    // With 4 samples per clock on 2 channels, perClock is 8: a divisor of 4 gives 2 samples per
    // clock on 4 channels, and 16-bit samples then make sampleBits 64. A divisor of 3 leaves a
    // remainder and is refused, as samples per clock must be whole.
    if (channelDivisor != 0) {
        const std::uint32_t perClock = traits.inputSamplesPerClock * traits.channelCount;
        if (perClock % channelDivisor != 0) {
            raiseEngineError(kErrorStatusInvalidParameter,
                             QVMRECACQ_SITE(kSource, kErrorStatusInvalidParameter),
                             kDebugInvalidArguments);
        }
        traits.inputSamplesPerClock = perClock / channelDivisor;
        traits.channelCount = channelDivisor;
        traits.sampleBits = traits.channelSampleBits * channelDivisor;
    }
    SettingsCalculator calculator(traits);
    const AcquisitionConfiguration configuration = configurationOf(
        finiteRecords, finiteSamples, numberOfRecords, numberOfSamples, pretriggerSamples,
        extraSamplesPerRecord, recordsMustFit, maxTimestampsPerRecord, statusFifoRecordCapacity);
    AcquisitionConfiguration output{};
    AcquisitionSettings settings{};
    calculator.calculateChecked(configuration, validate, output, settings);
    put(numRecords, settings.numRecords);
    put(recordSlots, settings.recordSlots);
    put(recordStride, settings.recordStride);
    put(recordsThatFit, output.recordsThatFit);
    put(longestRecordThatFits, output.longestRecordThatFits);
    // Sample counts are read back from the calculator's output and not echoed from the arguments.
    put(samples, output.numberOfSamples);
    put(pretrigger, output.pretriggerSamples);
}

// Recalculates all settings from the configuration but sends only the chosen portion. In each case
// the values are written first and then committed, since the commit applies what was written
// before it.
void MultirecordAcquisition::applyCommitPortion(const AcquisitionConfiguration& configuration,
                                                std::uint32_t portion,
                                                const HardwareTraits& traits) {
    checkReady();
    // Stored before the calculation, so it remains the current request even when the calculation
    // throws.
    requestedConfiguration = configuration;
    requestedConfiguration.recordsThatFit = 0;
    requestedConfiguration.longestRecordThatFits = 0;
    settingsCalculator = std::make_unique<SettingsCalculator>(traits);
    AcquisitionSettings s{};
    settingsCalculator->calculateChecked(requestedConfiguration, true, calculatedConfiguration, s);
    switch (portion) {
    case 0:
        hwControl->receiveSettingsWithFlag(s);
        hwControl->commitPortion0(true);
        break;
    case 1:
        // The braces fill the struct by position, so this order must follow the order of its
        // fields; the trigger structs below work the same way.
        hwControl->setRecordLayout({s.recordSlots, s.recordStride, s.numRecords, s.finiteSamples,
                                    s.finiteRecords, s.variableSizedRecords,
                                    s.maxTimestampsPerRecord});
        hwControl->commitPortion1(true);
        break;
    case 2:
        hwControl->setTriggerSamples(
            {s.pretriggerSamples, s.posttriggerSamples, s.posttriggerRemainderBits});
        hwControl->commitPortion2(true);
        break;
    case 3:
        hwControl->setImmediateTriggers(
            {s.immediateStartTrigger, s.immediateReferenceTrigger, s.immediateAdvanceTrigger});
        hwControl->commitPortion3(true);
        break;
    case 4:
        hwControl->setMemoryReadGrantTime(s.memoryReadGrantTime);
        hwControl->commitPortion4(true);
        break;
    case 5:
        hwControl->setMemoryWriteGrantTime(s.memoryWriteGrantTime);
        hwControl->commitPortion5(true);
        break;
    default:
        raiseEngineError(kErrorInvalidParameter, QVMRECACQ_SITE(kSource, kErrorInvalidParameter),
                         kDebugInvalidCommitPortion);
    }
}

void MultirecordAcquisition::commit(bool finiteRecords, bool finiteSamples,
                                    std::uint64_t numberOfRecords, std::uint64_t numberOfSamples,
                                    std::uint64_t pretriggerSamples,
                                    std::uint64_t extraSamplesPerRecord, bool recordsMustFit,
                                    std::uint32_t maxTimestampsPerRecord,
                                    std::uint32_t statusFifoRecordCapacity,
                                    std::uint64_t* recordsThatFit,
                                    std::uint64_t* longestRecordThatFits) {
    checkReady();
    const AcquisitionConfiguration configuration = configurationOf(
        finiteRecords, finiteSamples, numberOfRecords, numberOfSamples, pretriggerSamples,
        extraSamplesPerRecord, recordsMustFit, maxTimestampsPerRecord, statusFifoRecordCapacity);
    // Always on the module's own traits, whatever was assumed before.
    hwControl->setSampleTraits(0, 0, 0, true);
    HardwareTraits traits{};
    traitProvider->getTraits(traits, false);
    // Portion 0 sends the complete settings and also fills calculatedConfiguration, which the
    // lines below read.
    applyCommitPortion(configuration, 0, traits);
    // Uses the capacity that came out of the calculation, not the argument.
    hwControl->configureStatusFifo(calculatedConfiguration.statusFifoRecordCapacity);
    hwControl->setLaneTraits(0, 0, 0, 0, true);
    put(recordsThatFit, calculatedConfiguration.recordsThatFit);
    put(longestRecordThatFits, calculatedConfiguration.longestRecordThatFits);
}

// Data -------------------------------------------------------------------------------------

void MultirecordAcquisition::waitForData(std::uint64_t record, std::uint32_t relativeTo,
                                         std::uint64_t numSamples, std::uint64_t offset,
                                         std::int32_t timeoutMs, std::uint64_t& start,
                                         std::uint64_t& count) {
    checkReady();
    RecordInfo info{};
    // Time-out 0 looks once and skips the loop, so the time-out error below is not raised; the
    // trigger and overwrite checks still apply.
    if (timeoutMs == 0) {
        hwControl->waitForSamples(record, relativeTo, numSamples, offset, 0, start, count);
        hwControl->getRecordInfo(record, info);
    } else {
        // -1 means no limit; other negative values are refused.
        if (timeoutMs < -1) {
            raiseEngineError(kErrorInvalidTimeout, QVMRECACQ_SITE(kSource, kErrorInvalidTimeout),
                             nullptr);
        }
        const std::int64_t begin = now();
        for (;;) {
            // Taken before the wait, so the limit is compared with the start of a pass. With a
            // time-out of 100 ms, a pass begun at 99 ms raises nothing even if it ends later; the
            // next one does unless a break ends the loop first.
            const std::int64_t pass = now();
            hwControl->waitForSamples(record, relativeTo, numSamples, offset, timeoutMs, start,
                                      count);
            hwControl->getRecordInfo(record, info);
            // A start beyond the acquired samples counts as plenty.
            const std::uint64_t available = info.samplesAcquired - start;
            // Enough samples do not suffice for a trigger-relative position. With 500 acquired and
            // start 200, a request for 300 is met, but the loop goes on until the trigger is seen.
            const bool ready =
                numSamples <= available && (!relativeToTrigger(relativeTo) || info.triggerSeen);
            // A completed record gains no more samples, so waiting ends even if it is shorter than
            // requested.
            if (awaitingInitiate || info.recordState == kRecordAcquired || ready) {
                break;
            }
            // The 64-bit constant makes the product 64-bit: 5000 ms is 5,000,000,000 ns, beyond a
            // 32-bit integer.
            if (timeoutMs != -1 && pass - begin >= timeoutMs * kNanosecondsPerMillisecond) {
                raiseEngineError(kErrorTimeoutError, QVMRECACQ_SITE(kSource, kErrorTimeoutError),
                                 nullptr);
            }
        }
    }
    // Without a trigger, a trigger-relative start has no meaning. This also catches the single
    // look and a record that completed without one.
    if ((info.recordState == kRecordInProgress || info.recordState == kRecordAcquired) &&
        relativeToTrigger(relativeTo) && !info.triggerSeen) {
        raiseEngineError(kErrorWaitForDataTimeout,
                         QVMRECACQ_SITE(kSource, kErrorWaitForDataTimeout), nullptr);
    }
    if (info.recordState == kRecordOverwritten) {
        raiseEngineError(kErrorDataOverwritten, QVMRECACQ_SITE(kSource, kErrorDataOverwritten),
                         nullptr);
    }
    // With no samples wanted, only the position is worked out. The unsigned sum wraps as intended
    // for negative offsets: trigger sample 1000 with offset -100 gives 900. Positions not listed
    // use base 0, so start equals the offset.
    if (numSamples == 0) {
        std::uint64_t base = 0;
        switch (relativeTo) {
        case kRelativeToReferenceTrigger:
            base = info.triggerSample;
            break;
        case kRelativeToFirstPretriggerSample:
            base = info.firstPretriggerSample;
            break;
        case kRelativeToMostRecentSample:
            base = info.samplesAcquired;
            break;
        default:
            break;
        }
        start = offset + base;
    }
}

// Runs in a fixed order: wait, request, then take the data. firstSample receives the record
// position at which the fetch begins.
void MultirecordAcquisition::fetch(std::uint64_t record, std::uint32_t relativeTo,
                                   std::uint64_t numSamples, std::int32_t timeoutMs,
                                   std::uint64_t offset, DataConsumerStrategyInterface* consumer,
                                   std::uint64_t& firstSample, std::uint64_t* timestampBuffer,
                                   std::uint64_t timestampCapacity,
                                   std::uint64_t timestampsRequested, std::uint64_t* timestampCount,
                                   bool selectionChanged) {
    checkReady();
    // The buffer is required even when no timestamps are wanted, since both paths below pass it
    // on.
    if (timestampBuffer == nullptr) {
        raiseEngineError(kErrorSoftwareFault, QVMRECACQ_SITE(kSource, kErrorSoftwareFault),
                         nullptr);
    }
    // Brings back the module's own lane traits, in case other values were set for the previous
    // selection; the zeros are ignored.
    if (selectionChanged) {
        hwControl->setLaneTraits(0, 0, 0, 0, true);
    }
    HardwareTraits traits{};
    traitProvider->getTraits(traits, false);
    std::uint64_t start = 0;
    std::uint64_t count = 0;
    waitForData(record, relativeTo, numSamples, offset, timeoutMs, start, count);
    // Nothing can be requested, so the consumer is not called, but the record's timestamps are
    // still delivered.
    if (count == 0) {
        hwControl->getRecordTimestamps(record, timestampBuffer, timestampCapacity, timestampCount);
        firstSample = start;
        return;
    }
    // Requests the range the wait reported, not numSamples, because only that range is known to be
    // available.
    hwControl->requestRecord(record, start, count, RecordRequestOptions{});
    FetchChunkInfo chunk{
        0, 0, 0, timestampBuffer, timestampCapacity, timestampsRequested, timestampCount};
    hwControl->fetchRequestedData(kAllSamples, true, timeoutMs, consumer, chunk);
    // Read after the fetch, because the chunk starts out with zero here and is filled in by
    // reference.
    firstSample = chunk.chunkFirstSample;
}

// Fetches from record 0, counted from its first pretrigger sample, without going through
// waitForData; the time-out is handed to fetchBinary.
void MultirecordAcquisition::fetchSingleRecord(std::uint64_t numSamples, std::uint64_t offset,
                                               std::int32_t timeoutMs,
                                               DataConsumerStrategyInterface* consumer) {
    checkReady();
    if (consumer == nullptr) {
        raiseEngineError(kErrorSoftwareFault, QVMRECACQ_SITE(kSource, kErrorSoftwareFault),
                         nullptr);
    }
    hwControl->setLaneTraits(0, 0, 0, 0, true);
    HardwareTraits traits{};
    traitProvider->getTraits(traits, false);
    std::uint64_t timestampCount = 0;
    // A null buffer with capacity 0 asks for no timestamps; the count still gets a valid place,
    // which is then discarded.
    FetchChunkInfo chunk{0, 0, 0, nullptr, 0, 0, &timestampCount};
    hwControl->fetchBinary(0, kRelativeToFirstPretriggerSample, numSamples, offset,
                           RecordRequestOptions{}, true, timeoutMs, consumer, chunk);
}

} // namespace hsaiMrecacq
