#include "qvsdo/SimulatedDevice.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <climits>
#include <cmath>
#include <stdexcept>
#include <string>

#include "hsaiMrecacq/FetchRecords.h"
#include "qvmrecacq/EngineErrors.h"
#include "qvsdo/fetch/FetchRequest.h"
#include "support/exception.h"

namespace qvsdo {

namespace {

constexpr double kTwoPi = 2.0 * 3.141592653589793;
// Channel 0 spans about 85 % of the 32-bit full scale.
constexpr double kAmplitude = 1825361099.95;
constexpr double kSquareLevel = 0.96;
// Samples of the memory the acquisition cannot use.
constexpr uint64_t kReservedSamples = 160;
// Streams of the per-record random values.
constexpr uint64_t kJitterStream = 0xFFFFFFFF01;
constexpr uint64_t kDelayStream = 0xFFFFFFFF02;

// SplitMix64's finaliser: consecutive keys give independent-looking bits.
uint64_t mix(uint64_t x) {
    x += 0x9E3779B97F4A7C15ull;
    x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
    x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
    return x ^ (x >> 31);
}

// The top 53 bits as a double in [0, 1).
double unitInterval(uint64_t bits) {
    return static_cast<double>(bits >> 11) * 0x1.0p-53;
}

// a x b modulo 1, without losing the fraction of a product of 2^52 or more.
double fractionOfProduct(double a, double b) {
    const double high = a * b;
    const double low = std::fma(a, b, -high); // exact: high + low = a x b
    return (high - std::nearbyint(high)) + low;
}

// Saturating truncation; NaN (no record geometry yet: nothing meaningful to
// convert) gives 0. No branch, so that a loop of it vectorises.
int32_t toSample(double v) {
    const double clamped = std::min(std::max(v, -2147483648.0), 2147483647.0);
    return static_cast<int32_t>(v == v ? clamped : 0.0);
}

[[noreturn]] void refuse(const char* parameter, int64_t value) {
    QVERR_RAISE_DETAILS(qverr::kErrorInvalidValue, qverr::kTranslatorQvK47API,
                        [&](const qverr::ErrorPayload& p) {
                            return p.addUsageString(qverr::kUsageTypeParameterName, parameter)
                                .addUsageInt64(qverr::kUsageTypeInvalidValue, value);
                        });
}

std::atomic<uint64_t> gWaveformSources{0};

// Different for every source of a process (its count), and for processes (the
// process id and the clock): sessions and runs draw apart.
uint64_t newSourceSeed() {
    const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
    return mix(mix(static_cast<uint64_t>(now) ^ (static_cast<uint64_t>(::getpid()) << 40)) ^
               gWaveformSources.fetch_add(1));
}

bool countsFromRecordStart(int32_t relativeTo) {
    return relativeTo == static_cast<int32_t>(FetchRelativeTo::Pretrigger) ||
           relativeTo == static_cast<int32_t>(FetchRelativeTo::Start);
}

} // namespace

SinePhase::SinePhase(double frequency, double dt, double jitter, double delay)
    : step(frequency * dt) {
    const double periods =
        fractionOfProduct(frequency, jitter) - fractionOfProduct(frequency, delay);
    start = periods - std::nearbyint(periods);
}

SimulatedWaveformSource::SimulatedWaveformSource(uint64_t channelCount_)
    : channelCount(channelCount_), ownSeed(newSourceSeed()) {}

void SimulatedWaveformSource::setResolutionAndNoise(int32_t bits, double noise) {
    resolution = bits;
    noiseLevel = noise;
}

void SimulatedWaveformSource::setSampleRate(double rate) {
    sampleRate = rate;
}

void SimulatedWaveformSource::setRecordGeometry(uint64_t length, uint64_t pretrigger) {
    recordLength = length;
    pretriggerSamples = pretrigger;
}

void SimulatedWaveformSource::setTriggerFlag(bool immediate) {
    immediateTrigger = immediate;
}

void SimulatedWaveformSource::checkChannel(uint32_t channel) const {
    if (channel >= channelCount)
        throw std::out_of_range("simulated channel " + std::to_string(channel));
}

void SimulatedWaveformSource::restart() {
    // The source's own sequence: the C library's rand() keeps its state under
    // a lock that a child forked while another thread was inside would find
    // taken for ever.
    acquisitionSeed = mix(ownSeed ^ ++acquisitions);
}

uint64_t SimulatedWaveformSource::streamKey(uint64_t record, uint64_t stream) const {
    return mix(mix(acquisitionSeed ^ record) ^ stream);
}

double SimulatedWaveformSource::uniform(uint64_t record, uint64_t stream, uint64_t index) const {
    return unitInterval(mix(streamKey(record, stream) ^ index));
}

int64_t SimulatedWaveformSource::firstPosition(int64_t offset, int32_t relativeTo) const {
    // The record is always complete: its most recent sample ("Now") is its last.
    const uint64_t base = countsFromRecordStart(relativeTo) ? 0
                          : relativeTo == static_cast<int32_t>(FetchRelativeTo::Now)
                              ? recordLength
                              : pretriggerSamples;
    const int64_t start = static_cast<int64_t>(std::min<uint64_t>(base, INT64_MAX / 2));
    // Offsets are at most 63-bit; saturate rather than wrap.
    if (offset > INT64_MAX - start)
        return INT64_MAX;
    return start + offset;
}

uint64_t SimulatedWaveformSource::samplesAfter(int64_t offset, int32_t relativeTo) const {
    const int64_t position = firstPosition(offset, relativeTo);
    if (position < 0)
        return recordLength;
    const uint64_t p = static_cast<uint64_t>(position);
    return p >= recordLength ? 0 : recordLength - p;
}

void SimulatedWaveformSource::generateRecord(uint32_t channel, uint64_t record, uint64_t n,
                                             int64_t offset, int32_t relativeTo, int32_t dataType,
                                             void* buffer, int32_t& extra, double& x0,
                                             double voltsPerUnit, double voltsOffset) {
    extra = 0;
    const double dt = 1.0 / sampleRate;
    const double frequency = 10.0 / (static_cast<double>(recordLength) * dt);

    // All channels of one record share its jitter and start delay.
    const double s = uniform(record, kJitterStream, 0) / sampleRate;
    const double g = immediateTrigger
                         ? static_cast<double>(recordLength) * uniform(record, kDelayStream, 0)
                         : 0.0;

    const int64_t first = firstPosition(offset, relativeTo);
    // The sample's place from the trigger; the time of sample k is k x dt + s - g.
    const double firstFromTrigger =
        static_cast<double>(first) - static_cast<double>(pretriggerSamples);
    // The first sample's time from the trigger, whatever the fetch counts from.
    x0 = firstFromTrigger * dt + s;

    const double amplitude = kAmplitude / (channel + 1.0);
    const double noiseSpan = 2.0 * noiseLevel * amplitude;
    const uint32_t mask = 0xFFFFFFFFu << (static_cast<uint32_t>(32 - resolution) % 32u);
    // Noise and phase belong to the sample's place in the record, whatever the
    // fetch's offset: a part of a record is the same samples as the whole.
    const uint64_t noiseKey = streamKey(record, channel);
    const SinePhase phase(frequency, dt, s, g);

    const bool even = channel % 2 == 0;
    const double level = kSquareLevel * amplitude;
    // One loop per output type: no choice per sample. The sines of a block
    // first, in a loop of nothing but the call: what is live across a call
    // is spilled, so the rest of the work runs in a loop without one. The
    // codes of a block go to a local array before the store: a byte store may
    // alias anything, and would make the loop reload every value it reads
    // through the closure.
    const auto fill = [&](auto store) {
        constexpr uint64_t kBlock = 256;
        double sines[kBlock], noises[kBlock];
        int32_t codes[kBlock];
        const double blockAmplitude = amplitude, blockLevel = level, span = noiseSpan;
        const bool sine = even;
        const uint64_t key = noiseKey, start = static_cast<uint64_t>(first);
        const uint32_t bits = mask;
        double k = firstFromTrigger;
        for (uint64_t at = 0; at < n; at += kBlock) {
            const uint64_t m = std::min(kBlock, n - at);
            for (uint64_t j = 0; j < m; ++j, k += 1.0)
                sines[j] = std::sin(kTwoPi * phase.periodsAt(k));
            // The noise in a loop of its own (64-bit products, scalar); the
            // rest is lane-wise arithmetic that vectorises.
            for (uint64_t j = 0; j < m; ++j)
                noises[j] = unitInterval(mix(key ^ (start + at + j)));
            for (uint64_t j = 0; j < m; ++j) {
                double y = blockAmplitude * sines[j];
                if (!sine)
                    y = y > 0 ? blockLevel : -blockLevel;
                // Centred: noise moves samples both ways and averages out.
                const double v = y + (noises[j] - 0.5) * span;
                codes[j] = static_cast<int32_t>(static_cast<uint32_t>(toSample(v)) & bits);
            }
            for (uint64_t j = 0; j < m; ++j)
                store(at + j, codes[j]);
        }
    };
    switch (dataType) {
    case 1:
        fill([out = static_cast<int8_t*>(buffer)](uint64_t i, int32_t value) {
            out[i] = static_cast<int8_t>(value >> 24);
        });
        break;
    case 2:
        fill([out = static_cast<int16_t*>(buffer)](uint64_t i, int32_t value) {
            out[i] = static_cast<int16_t>(value >> 16);
        });
        break;
    case 4:
        fill([out = static_cast<int32_t*>(buffer)](uint64_t i, int32_t value) { out[i] = value; });
        break;
    case 8:
        fill([out = static_cast<double*>(buffer), voltsPerUnit, voltsOffset](
                 uint64_t i, int32_t value) { out[i] = value * voltsPerUnit + voltsOffset; });
        break;
    default:
        break;
    }
}

SimulatedDevice::SimulatedDevice(uint32_t channelCount) : source(channelCount) {}

SimulatedDevice::~SimulatedDevice() = default;

double SimulatedDevice::fetchTdcMeasurement(uint32_t) {
    return 0.0;
}
void SimulatedDevice::configureSynxDividers(uint32_t, uint32_t) {}
void SimulatedDevice::makeSynxCoarseAdjustment(uint32_t, uint32_t) {}
void SimulatedDevice::enableTdc() {}
void SimulatedDevice::disableTdc() {}
void SimulatedDevice::sendTdcSyncPulse() {}
void SimulatedDevice::commitSynxTrigger(uint8_t, uint8_t, uint8_t, uint8_t) {}
void SimulatedDevice::commitPhaseDacAdjustment(bool, double) {}
void SimulatedDevice::commitDigitalSclkAdjustment(uint32_t) {}
double SimulatedDevice::getAbsoluteSampleClockOffset() {
    return 0.0;
}
void SimulatedDevice::adjustReferenceTrigger(uint64_t, const std::vector<uint64_t>&, uint32_t) {}

double SimulatedDevice::getRecordTimestamp(uint64_t, uint32_t, bool* available) {
    if (available)
        *available = false;
    return 0.0;
}

bool SimulatedDevice::needsSynxAdjustment() {
    return true;
}

void SimulatedDevice::commitChannel(uint32_t channel, int32_t, int32_t, double, double, double,
                                    double, double) {
    // Volts come from the fetch's own scaling (the gain and offset an integer
    // fetch reports), so nothing of the channel is kept.
    source.checkChannel(channel);
}

void SimulatedDevice::getSupportedTriggerTypes(std::vector<int32_t>& types) {
    for (TriggerType t : {TriggerType::Immediate, TriggerType::Edge, TriggerType::Digital,
                          TriggerType::Hysteresis, TriggerType::Software, TriggerType::Window})
        types.push_back(static_cast<int32_t>(t));
}

void SimulatedDevice::commitReferenceTrigger(int32_t, int32_t type, uint64_t, uint64_t, int32_t,
                                             int32_t, int32_t, int32_t, int32_t, int32_t) {
    source.setTriggerFlag(type == static_cast<int32_t>(TriggerType::Immediate));
}

void SimulatedDevice::commitTriggerHoldoffs(uint64_t, uint64_t) {}
void SimulatedDevice::commitTriggerDelay(uint64_t) {}
void SimulatedDevice::commitClocking(uint32_t, uint32_t, double, double) {}
void SimulatedDevice::commitExportedReferenceClock(uint32_t) {}
void SimulatedDevice::commitDecimationFactor(uint16_t) {}
void SimulatedDevice::commitCalSignal(CalSignal) {}
void SimulatedDevice::commitStartTrigger(TriggerType, TriggerSlope) {}
void SimulatedDevice::commitAdvanceTrigger(TriggerType, TriggerSlope) {}
void SimulatedDevice::commitReferenceArmTrigger(TriggerType, TriggerSlope) {}

void SimulatedDevice::commitSimulation(int32_t resolution, int64_t memorySize, double noiseLevel) {
    simulatedMemorySize = memorySize;
    source.setResolutionAndNoise(resolution, noiseLevel);
}

void SimulatedDevice::initiate() {
    aborted = false;
    source.restart();
}
void SimulatedDevice::prepareForInitiate() {}
double SimulatedDevice::getTemperature() {
    return 25.0;
}
uint64_t SimulatedDevice::readDeviceTimestamp() {
    return 0;
}
uint8_t SimulatedDevice::getChannelOverloadMask() {
    return 0;
}
bool SimulatedDevice::isLmkPllLocked() {
    return true;
}
void SimulatedDevice::getDeviceStatus(DeviceStatusFlags& flags) {
    flags = DeviceStatusFlags{};
}
void SimulatedDevice::sendSoftwareTrigger(uint32_t) {}

void SimulatedDevice::getActualRange(uint32_t, int32_t, uint32_t, int32_t digitalCorrectionEnabled,
                                     double* actualRange, double* actualOffset, double,
                                     double range, double, double, double) {
    // The uncorrected front end spans a quarter more than asked for.
    *actualRange = range / 2.0 * (digitalCorrectionEnabled ? 1.0 : 1.25);
    *actualOffset = 0.0;
}

bool SimulatedDevice::isAcquisitionDone() {
    return true;
}
void SimulatedDevice::setFetchFifoSetting(uint32_t) {}

void SimulatedDevice::fetch(FetchRequest& request, int32_t) {
    // The channels and the read pointer's sum first, as the hardware judges them
    // before it asks its engine.
    request.requireAcquiredChannels(committedChannelMask);
    const int64_t offset = request.getEffectiveOffset();
    // The acquisition engine forgets an aborted acquisition; so does the simulation.
    if (aborted)
        qvmrecacq::raiseEngineError(
            qvmrecacq::kErrorInitiateNotCalled,
            QVMRECACQ_SITE("qvsdo/SimulatedDevice", qvmrecacq::kErrorInitiateNotCalled),
            qvmrecacq::kDebugNotInitiated);
    // The engine moves at most 32 bits of samples per request, however few the record holds.
    if (request.getNumberOfSamples() > qvmrecacq::kLargestFetchSamples)
        qvmrecacq::raiseEngineError(
            qvmrecacq::kErrorFetchSizeTooLarge,
            QVMRECACQ_SITE("qvsdo/SimulatedDevice", qvmrecacq::kErrorFetchSizeTooLarge),
            qvmrecacq::kDebugFetchSizeTooLarge);
    const uint32_t mask = static_cast<uint32_t>(request.getChannelMask());
    source.setSampleRate(1.0 / request.getSampleInterval());

    const int32_t relativeTo = request.getRelativeTo();
    // A start before the record, after its most recent sample or past its end is
    // refused as the acquisition engine refuses it; a fetch of no samples has no
    // start to judge, only the direction of its offset.
    const int64_t first = source.firstPosition(offset, relativeTo);
    if (first < 0 && relativeTo == static_cast<int32_t>(FetchRelativeTo::Start))
        qvmrecacq::raiseEngineError(
            qvmrecacq::kErrorInvalidOffsetRelativeToFirstSample,
            QVMRECACQ_SITE("qvsdo/SimulatedDevice",
                           qvmrecacq::kErrorInvalidOffsetRelativeToFirstSample),
            qvmrecacq::kDebugOffsetBeforeFirstSample);
    if (offset > 0 && relativeTo == static_cast<int32_t>(FetchRelativeTo::Now))
        qvmrecacq::raiseEngineError(
            qvmrecacq::kErrorInvalidOffsetRelativeToMostRecentSample,
            QVMRECACQ_SITE("qvsdo/SimulatedDevice",
                           qvmrecacq::kErrorInvalidOffsetRelativeToMostRecentSample),
            qvmrecacq::kDebugOffsetAfterMostRecentSample);
    if (request.getNumberOfSamples() != 0 && first < 0)
        qvmrecacq::raiseEngineError(
            qvmrecacq::kErrorInvalidOffset,
            QVMRECACQ_SITE("qvsdo/SimulatedDevice", qvmrecacq::kErrorInvalidOffset),
            qvmrecacq::kDebugNegativeStartingSample);
    // Starting just after the last sample gives nothing; further on is refused.
    if (request.getNumberOfSamples() != 0 && first > 0 &&
        static_cast<uint64_t>(first) > committedRecordLength)
        qvmrecacq::raiseEngineError(
            qvmrecacq::kErrorInvalidRequest,
            QVMRECACQ_SITE("qvsdo/SimulatedDevice", qvmrecacq::kErrorInvalidRequest),
            qvmrecacq::kDebugRequestPastLastSample);
    // Never more than the record holds after the fetch position.
    const uint64_t n =
        std::min(request.getNumberOfSamples(), source.samplesAfter(offset, relativeTo));
    const uint64_t waveforms = request.getNumberOfWaveforms();
    const uint64_t* buffers = request.getSampleBuffers();
    // Doubles are the 32-bit sample on the scale of the integer fetch's code
    // size: volts = code x gain + offset holds for every sample type.
    const int32_t width = request.getBinarySampleWidth();
    double x0 = 0.0;
    uint64_t k = 0;
    for (uint32_t channel = 0; channel < 32 && k < waveforms; ++channel) {
        if (!(mask & (1u << channel)))
            continue;
        const ChannelScaling scaling = request.getChannelScaling(k);
        int32_t extra = 0;
        source.generateRecord(channel, request.getStartingRecord(), n, offset, relativeTo,
                              request.getFetchDataType(),
                              reinterpret_cast<void*>(static_cast<uintptr_t>(buffers[k])), extra,
                              x0, std::ldexp(scaling.gain, width - 32), scaling.offset);
        ++k;
    }
    // The read positions move on as on the real road, so that Read Pointer
    // fetches continue after the last sample delivered.
    request.completeWaveforms(first < 0 ? 0 : static_cast<uint64_t>(first), n);
    request.setWaveformTiming(0.0, x0);
}

void SimulatedDevice::commitRecords(uint64_t numberOfRecords, uint64_t recordLength,
                                    uint64_t pretriggerSamples, bool,
                                    uint32_t enabledChannelMask, uint64_t) {
    committedRecords = numberOfRecords;
    committedChannelMask = enabledChannelMask;
    committedRecordLength = recordLength;
    source.setRecordGeometry(recordLength, pretriggerSamples);
}

uint64_t SimulatedDevice::recordsAcquired() {
    return committedRecords;
}

uint64_t SimulatedDevice::isRecordAvailable(uint64_t, uint32_t, uint64_t, bool* available) {
    if (available)
        *available = true;
    return committedRecordLength;
}

bool SimulatedDevice::readTriggerFlag() {
    return false;
}
bool SimulatedDevice::isDataClockPllLocked() {
    return true;
}

void SimulatedDevice::configureAcquisition(uint64_t numberOfRecords, uint64_t pretriggerSamples,
                                           uint64_t numberOfSamples, uint32_t channelDivisor,
                                           uint64_t extraSamplesPerRecord, int32_t sampleWidthBits,
                                           uint64_t& longestRecordThatFits,
                                           uint64_t& recordsThatFit,
                                           uint64_t& coercedNumberOfSamples,
                                           uint64_t& coercedPretriggerSamples) {
    if (sampleWidthBits < 8)
        refuse("sampleWidthBits", sampleWidthBits);
    if (numberOfRecords == 0)
        refuse("numberOfRecords", 0);
    const uint64_t recordSize = numberOfSamples + extraSamplesPerRecord;
    if (recordSize == 0)
        refuse("numberOfSamples", static_cast<int64_t>(numberOfSamples));
    uint64_t channels = channelDivisor != 0 ? channelDivisor : getNumberOfChannels();
    // A device without channels acquires nothing: its memory counts as one channel's, as
    // the records commit counts an empty channel mask as channel 0 alone.
    if (channels == 0)
        channels = 1;

    const uint64_t bytesPerSample = static_cast<uint64_t>(sampleWidthBits / 8);
    const uint64_t samples = getMemorySize() / bytesPerSample;
    // A memory too small for the reserved samples holds nothing, rather than wrapping.
    const uint64_t usable = samples > kReservedSamples ? samples - kReservedSamples : 0;
    const uint64_t perChannel = usable / channels;
    longestRecordThatFits = perChannel / numberOfRecords;
    recordsThatFit = perChannel / recordSize;
    coercedNumberOfSamples = numberOfSamples;
    coercedPretriggerSamples = pretriggerSamples;
}

void SimulatedDevice::resetDevice() {}
void SimulatedDevice::abort() {
    aborted = true;
}

std::pair<bool, double> SimulatedDevice::getRecordTimeAdjustment(FetchRequest&, uint32_t) {
    return {true, 0.0};
}

std::string SimulatedDevice::getDeviceReport() {
    return "Not Available";
}

} // namespace qvsdo
