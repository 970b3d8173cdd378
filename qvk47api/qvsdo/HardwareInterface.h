// The device interface of a scope session.
//
// All device access of the scope layers goes through these two interfaces; the
// family's real and simulated hardware implement them. Each operation applies
// its arguments to the device at once and reports a device failure by throwing
// qverr::Exception. The order of the declarations is the order of the virtual
// operations; implementations keep it.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "qvsdo/ScopeTypes.h"

namespace qvsdo {

class FetchRequest;

/// The six status flags of a device, one byte each.
struct DeviceStatusFlags {
    bool reserved = false;            ///< always false
    bool lmkPllUnlocked = false;
    bool dataClockPllUnlocked = false;
    bool frontEndNotAlive = false;
    uint8_t channelOverloadMask = 0;  ///< bit n: channel n overloaded
    bool recommitRequired = false;
};

/// Synx and TDC side of the device.
class SynchronizationInterface {
public:
    virtual ~SynchronizationInterface();

    /// TDC measurement in seconds.
    virtual double fetchTdcMeasurement(uint32_t value) = 0;
    virtual void configureSynxDividers(uint32_t first, uint32_t second) = 0;
    /// Also clears the Synx change markers.
    virtual void makeSynxCoarseAdjustment(uint32_t first, uint32_t second) = 0;
    virtual void enableTdc() = 0;
    virtual void disableTdc() = 0;
    virtual void sendTdcSyncPulse() = 0;
    /// (start trigger is Synx, device is start trigger master, reference trigger
    /// is Synx, device is reference trigger master).
    virtual void commitSynxTrigger(uint8_t startTriggerIsSynx, uint8_t startTriggerMaster,
                                   uint8_t referenceTriggerIsSynx,
                                   uint8_t referenceTriggerMaster) = 0;
    /// Absolute sample clock offset through the phase DAC; offset in seconds.
    virtual void commitPhaseDacAdjustment(bool absolute, double offset) = 0;
    virtual void commitDigitalSclkAdjustment(uint32_t adjustment) = 0;
    /// The programmed sample clock offset in seconds.
    virtual double getAbsoluteSampleClockOffset() = 0;
    /// Per-record reference trigger corrections, in samples.
    virtual void adjustReferenceTrigger(uint64_t record, const std::vector<uint64_t>& corrections,
                                        uint32_t value) = 0;
    /// Synx trigger time of a record in seconds; *available tells whether the
    /// record's timestamps were complete.
    virtual double getRecordTimestamp(uint64_t record, uint32_t timeoutMs, bool* available) = 0;
    /// Whether a Synx-relevant setting changed since the last coarse adjustment.
    virtual bool needsSynxAdjustment() = 0;
};

/// The generic scope device operations.
class HardwareInterface : public SynchronizationInterface {
public:
    ~HardwareInterface() override;

    /// Vertical settings of a channel.
    virtual void commitChannel(uint32_t channel, int32_t coupling, int32_t digitalCorrectionEnabled,
                               double impedance, double range, double offset, double bandwidth,
                               double digitalRangeAdjust) = 0;
    /// Appends the trigger types the device supports.
    virtual void getSupportedTriggerTypes(std::vector<int32_t>& types) = 0;
    virtual void commitReferenceTrigger(int32_t source, int32_t type, uint64_t highLevelWord,
                                        uint64_t lowLevelWord, int32_t highResolution,
                                        int32_t slopeOrCondition, int32_t triggerModifier,
                                        int32_t longWait, int32_t shortWait, int32_t coupling) = 0;
    /// Holdoffs in FPGA clock cycles.
    virtual void commitTriggerHoldoffs(uint64_t startToReferenceHoldoff,
                                       uint64_t referenceToReferenceHoldoff) = 0;
    /// Trigger delay in FPGA clock cycles.
    virtual void commitTriggerDelay(uint64_t delay) = 0;
    /// (reference clock source terminal, second terminal, first rate, second rate).
    virtual void commitClocking(uint32_t referenceClockSource, uint32_t secondTerminal,
                                double firstRate, double secondRate) = 0;
    virtual void commitExportedReferenceClock(uint32_t terminal) = 0;
    virtual void commitDecimationFactor(uint16_t factor) = 0;
    virtual void commitCalSignal(CalSignal signal) = 0;
    virtual void commitStartTrigger(TriggerType type, TriggerSlope slope) = 0;
    virtual void commitAdvanceTrigger(TriggerType type, TriggerSlope slope) = 0;
    virtual void commitReferenceArmTrigger(TriggerType type, TriggerSlope slope) = 0;
    /// Simulated signal: resolution in bits, onboard memory size in bytes (-1:
    /// not set), noise level relative to the signal amplitude.
    virtual void commitSimulation(int32_t resolution, int64_t memorySize, double noiseLevel) = 0;
    virtual void initiate() = 0;
    virtual void prepareForInitiate() = 0;
    /// Board temperature.
    virtual double getTemperature() = 0;
    virtual uint32_t getNumberOfChannels() = 0;
    /// Acquisition memory size in bytes.
    virtual uint64_t getMemorySize() = 0;
    /// The device's free-running time counter.
    virtual uint64_t readDeviceTimestamp() = 0;
    virtual uint64_t reservedQuery() = 0;
    /// Overloaded 50 ohm channels, bit n for channel n.
    virtual uint8_t getChannelOverloadMask() = 0;
    virtual bool isLmkPllLocked() = 0;
    virtual void getDeviceStatus(DeviceStatusFlags& flags) = 0;
    virtual void sendSoftwareTrigger(uint32_t which) = 0;
    /// Calibrated range and offset of a channel configuration.
    virtual void getActualRange(uint32_t channel, int32_t coupling, uint32_t tisFactor,
                                int32_t digitalCorrectionEnabled, double* actualRange,
                                double* actualOffset, double impedance, double range,
                                double offset, double bandwidth, double digitalRangeAdjust) = 0;
    virtual bool isAcquisitionDone() = 0;
    virtual void setFetchFifoSetting(uint32_t setting) = 0;
    /// One record of one channel group; timeoutMs -1 waits forever.
    virtual void fetch(FetchRequest& request, int32_t timeoutMs) = 0;
    /// In a forked child whose parent's thread, which the fork did not copy,
    /// was inside a fetch: what that fetch left in the device is dropped and
    /// fetches are refused until the next initiate. Nothing where a fetch
    /// leaves nothing behind.
    virtual void dropFetchLeftAtFork() noexcept {}
    virtual void commitRecords(uint64_t numberOfRecords, uint64_t recordLength,
                               uint64_t pretriggerSamples, bool recordsMustFit,
                               uint32_t enabledChannelMask, uint64_t recordPaddingSamples) = 0;
    virtual uint64_t recordsAcquired() = 0;
    /// Backlog of a record; *available tells whether the record can be fetched.
    virtual uint64_t isRecordAvailable(uint64_t record, uint32_t relativeTo, uint64_t offset,
                                       bool* available) = 0;
    /// Whether the acquisition was auto-triggered.
    virtual bool readTriggerFlag() = 0;
    virtual bool isDataClockPllLocked() = 0;
    /// What record configuration fits into memory; changes nothing. The sixth
    /// argument is the binary sample width in bits where an implementation needs it.
    virtual void configureAcquisition(uint64_t numberOfRecords, uint64_t pretriggerSamples,
                                      uint64_t numberOfSamples, uint32_t channelDivisor,
                                      uint64_t extraSamplesPerRecord, int32_t sampleWidthBits,
                                      uint64_t& longestRecordThatFits, uint64_t& recordsThatFit,
                                      uint64_t& coercedNumberOfSamples,
                                      uint64_t& coercedPretriggerSamples) = 0;
    /// Reloads the device and rebuilds the engines.
    virtual void resetDevice() = 0;
    virtual void abort() = 0;
    /// (handled, adjustment in seconds); handled false leaves the adjustment to
    /// the caller.
    virtual std::pair<bool, double> getRecordTimeAdjustment(FetchRequest& request,
                                                            uint32_t timeoutMs) = 0;
    /// Probe compensation signal on (1) or off (0).
    virtual void enableProbeCompensationSignal(uint8_t enable) = 0;
    virtual bool isSystemLevelHealthEnabled() = 0;
    virtual void configureSystemLevelHealthPulse(uint32_t channel, uint16_t mode) = 0;
    /// One "name: value" item per line item, joined with ", ".
    virtual std::string getDeviceReport() = 0;
    /// Takes the device for this session before a commit programs it; true when another
    /// session held it since this one last did, so that what this one programmed may be
    /// gone. Refused with 0xBFFA402E while another session holds it. A device no other
    /// session reaches has nothing to take.
    virtual bool holdDevice() { return false; }
    /// Lets other sessions take the device: an uncommitted session programs nothing there.
    virtual void releaseDevice() noexcept {}
};

} // namespace qvsdo
