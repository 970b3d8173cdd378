// The device-independent part of a simulated scope device.
//
// Every commit is accepted (the few settings the simulation needs are kept),
// every status query reports a healthy device whose acquisition is complete,
// and a fetch generates waveforms: a sine on even channels and a square wave
// on odd channels, ten periods per record, with trigger jitter, uniform noise
// (zero-mean) and quantisation to the configured resolution. A family's simulated device
// derives from it and answers the operations that need family knowledge.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qvsdo/HardwareInterface.h"

namespace qvsdo {

/// The phase, in periods, of a sine of `frequency` at the times
/// k x dt + jitter - delay (k the sample's place, from the trigger). The delay
/// may be many seconds, billions of periods: its product with the frequency is
/// taken exactly and reduced modulo one period once, so the phase of every
/// sample keeps the fraction of a period a double holds near zero, and the
/// sine is taken of an argument within half a period, where it is cheap.
class SinePhase {
public:
    SinePhase(double frequency, double dt, double jitter, double delay);
    /// In [-0.5, 0.5], within about 2^-52 x (1 + |k x frequency x dt|) periods
    /// of the exact value.
    double periodsAt(double k) const {
        const double periods = start + step * k;
        return periods - nearestWhole(periods);
    }

private:
    /// Rounding by the addition of 1.5 x 2^52: exact for |x| < 2^51, no call.
    static double nearestWhole(double x) {
        constexpr double kShift = 0x1.8p52;
        return (x + kShift) - kShift;
    }

    double step;
    double start;
};

/// A record is a function of (acquisition, record, channel, sample): fetching
/// it again, in any sample type, returns the same samples, as a module's
/// memory does. Each initiate starts a new acquisition.
class SimulatedWaveformSource {
public:
    explicit SimulatedWaveformSource(uint64_t channelCount);

    void setResolutionAndNoise(int32_t bits, double noise);
    void setSampleRate(double rate);
    void setRecordGeometry(uint64_t recordLength, uint64_t pretriggerSamples);
    void setTriggerFlag(bool immediate);
    /// Throws std::out_of_range for a channel not below the channel count.
    void checkChannel(uint32_t channel) const;
    /// A new acquisition: every record gets new jitter, delay and noise.
    void restart();

    /// Samples the record holds from the fetch position on (0 past its end).
    uint64_t samplesAfter(int64_t offset, int32_t relativeTo) const;
    /// Index of the first fetched sample in the record (negative: before it).
    int64_t firstPosition(int64_t offset, int32_t relativeTo) const;

    /// Writes n samples of channel c of record r into buffer, converted to the
    /// data type (1, 2, 4: the top 8, 16, 32 bits; 8: doubles, the 32-bit
    /// sample times voltsPerUnit plus voltsOffset; any other type writes
    /// nothing). Returns the time of the first sample in x0.
    void generateRecord(uint32_t channel, uint64_t record, uint64_t n, int64_t offset,
                        int32_t relativeTo, int32_t dataType, void* buffer, int32_t& extra,
                        double& x0, double voltsPerUnit = 0.0, double voltsOffset = 0.0);

private:
    /// The key of one stream of random values of a record of this acquisition.
    uint64_t streamKey(uint64_t record, uint64_t stream) const;
    /// Uniform in [0, 1), a function of the acquisition and the key only.
    double uniform(uint64_t record, uint64_t stream, uint64_t index) const;
    uint64_t channelCount;
    int32_t resolution = 0;
    double noiseLevel = 0.0;
    double sampleRate = 0.0;
    uint64_t recordLength = 0;
    uint64_t pretriggerSamples = 0;
    bool immediateTrigger = false;
    // The start of this source's sequence of acquisitions.
    uint64_t ownSeed;
    uint64_t acquisitionSeed = 0;
    uint64_t acquisitions = 0;
};

/// Leaves to the family: the channel count, the memory size, the reserved
/// query, the probe compensation signal and the health pulse.
class SimulatedDevice : public virtual HardwareInterface {
public:
    explicit SimulatedDevice(uint32_t channelCount);
    ~SimulatedDevice() override;

    double fetchTdcMeasurement(uint32_t value) override;
    void configureSynxDividers(uint32_t first, uint32_t second) override;
    void makeSynxCoarseAdjustment(uint32_t first, uint32_t second) override;
    void enableTdc() override;
    void disableTdc() override;
    void sendTdcSyncPulse() override;
    void commitSynxTrigger(uint8_t startTriggerIsSynx, uint8_t startTriggerMaster,
                           uint8_t referenceTriggerIsSynx, uint8_t referenceTriggerMaster) override;
    void commitPhaseDacAdjustment(bool absolute, double offset) override;
    void commitDigitalSclkAdjustment(uint32_t adjustment) override;
    double getAbsoluteSampleClockOffset() override;
    void adjustReferenceTrigger(uint64_t record, const std::vector<uint64_t>& corrections,
                                uint32_t value) override;
    double getRecordTimestamp(uint64_t record, uint32_t timeoutMs, bool* available) override;
    bool needsSynxAdjustment() override;

    void commitChannel(uint32_t channel, int32_t coupling, int32_t digitalCorrectionEnabled,
                       double impedance, double range, double offset, double bandwidth,
                       double digitalRangeAdjust) override;
    void getSupportedTriggerTypes(std::vector<int32_t>& types) override;
    void commitReferenceTrigger(int32_t source, int32_t type, uint64_t highLevelWord,
                                uint64_t lowLevelWord, int32_t highResolution,
                                int32_t slopeOrCondition, int32_t triggerModifier, int32_t longWait,
                                int32_t shortWait, int32_t coupling) override;
    void commitTriggerHoldoffs(uint64_t startToReferenceHoldoff,
                               uint64_t referenceToReferenceHoldoff) override;
    void commitTriggerDelay(uint64_t delay) override;
    void commitClocking(uint32_t referenceClockSource, uint32_t secondTerminal, double firstRate,
                        double secondRate) override;
    void commitExportedReferenceClock(uint32_t terminal) override;
    void commitDecimationFactor(uint16_t factor) override;
    void commitCalSignal(CalSignal signal) override;
    void commitStartTrigger(TriggerType type, TriggerSlope slope) override;
    void commitAdvanceTrigger(TriggerType type, TriggerSlope slope) override;
    void commitReferenceArmTrigger(TriggerType type, TriggerSlope slope) override;
    void commitSimulation(int32_t resolution, int64_t memorySize, double noiseLevel) override;
    void initiate() override;
    void prepareForInitiate() override;
    double getTemperature() override;
    uint64_t readDeviceTimestamp() override;
    uint8_t getChannelOverloadMask() override;
    bool isLmkPllLocked() override;
    void getDeviceStatus(DeviceStatusFlags& flags) override;
    void sendSoftwareTrigger(uint32_t which) override;
    void getActualRange(uint32_t channel, int32_t coupling, uint32_t tisFactor,
                        int32_t digitalCorrectionEnabled, double* actualRange, double* actualOffset,
                        double impedance, double range, double offset, double bandwidth,
                        double digitalRangeAdjust) override;
    bool isAcquisitionDone() override;
    void setFetchFifoSetting(uint32_t setting) override;
    void fetch(FetchRequest& request, int32_t timeoutMs) override;
    void commitRecords(uint64_t numberOfRecords, uint64_t recordLength, uint64_t pretriggerSamples,
                       bool recordsMustFit, uint32_t enabledChannelMask,
                       uint64_t recordPaddingSamples) override;
    uint64_t recordsAcquired() override;
    uint64_t isRecordAvailable(uint64_t record, uint32_t relativeTo, uint64_t offset,
                               bool* available) override;
    bool readTriggerFlag() override;
    bool isDataClockPllLocked() override;
    /// Sizes the memory of getMemorySize(): the samples it holds less 160,
    /// shared by the channels (getNumberOfChannels() when the divisor is 0).
    /// A memory of 160 samples or less fits nothing; a sample width below 8
    /// bits or a zero record count, record size or channel count is refused
    /// with 0xBFFA0010.
    void configureAcquisition(uint64_t numberOfRecords, uint64_t pretriggerSamples,
                              uint64_t numberOfSamples, uint32_t channelDivisor,
                              uint64_t extraSamplesPerRecord, int32_t sampleWidthBits,
                              uint64_t& longestRecordThatFits, uint64_t& recordsThatFit,
                              uint64_t& coercedNumberOfSamples,
                              uint64_t& coercedPretriggerSamples) override;
    void resetDevice() override;
    void abort() override;
    std::pair<bool, double> getRecordTimeAdjustment(FetchRequest& request,
                                                    uint32_t timeoutMs) override;
    std::string getDeviceReport() override;

protected:
    /// The size given by the last simulation commit, -1 while none was given.
    int64_t getSimulatedMemorySize() const { return simulatedMemorySize; }

private:
    int64_t simulatedMemorySize = -1;
    uint64_t committedRecords = 0;
    uint64_t committedRecordLength = 0;
    /// The channels the last records commit acquires (never none: channel 0 then).
    uint32_t committedChannelMask = 1;
    /// Aborted since the last initiate: nothing is fetched, as on the real road.
    bool aborted = false;
    SimulatedWaveformSource source;
};

} // namespace qvsdo
