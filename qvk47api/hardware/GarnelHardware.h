// The family's hardware object for a real module: it opens the module's device file, builds
// capabilities, calibration data, the acquisition command control, the acquisition facade and
// the trigger and synchronisation engines, and serves the hardware interface over them.
//
// Members are declared in construction order; teardown runs in reverse, so the engines go
// before the proxy they talk through and the device file closes before an owned FPGA
// session. No lock: the owning session serialises every call.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "hardware/DeviceSettingsRecords.h"
#include "hardware/FetchChannelSelectSettings.h"
#include "hardware/CalDataForwardingHardware.h"
#include "hardware/ModuleHold.h"
#include "hardware/tInterfaceProxy_garnel.h"

namespace garnelCalData {
class GarnelCalData;
}
namespace garnelNonvolatileMap {
class GarnelCalFlash;
}
namespace hsaiMrecacq {
class MultirecordAcquisition;
}
namespace rocout {
class RoCoSessionInterface;
}

namespace qvK47API {

class AutoFPGASessionHandler;
class MRecAcqCommandControl;
class SyncEngine;
class TriggerEngine;

struct RecordTimestamps;

class GarnelHardware : public CalDataForwardingHardware {
public:
    using Proxy = atut::ProxyHelper<tInterfaceProxy_garnel>;

    /// Calibration-data load modes.
    enum LoadMode : std::uint16_t {
        kLoadFactory = 0,             ///< factory section when valid
        kLoadFactoryExternal = 1,     ///< factory required, external when valid
        kLoadFactoryExternalSelf = 2, ///< factory and external required, self when valid
        kLoadAllRequired = 3,         ///< all three sections required
        kLoadNothing = 4,             ///< nothing valid
        kLoadDefaults = 5,            ///< the model's default values
    };

    /// For a device session: brings the module up (initialize) over the handler's session,
    /// unless calibration sessions hold it (0xBFFA402E); it takes the module at commit.
    GarnelHardware(std::shared_ptr<AutoFPGASessionHandler> handler, std::uint16_t calDataLoadMode,
                   std::shared_ptr<rocout::RoCoSessionInterface> routeSession,
                   const char* deviceName);
    /// For a calibration session: no route controller, no device name; it holds the module
    /// (with other calibration sessions) from here on.
    GarnelHardware(std::shared_ptr<AutoFPGASessionHandler> handler, std::uint16_t calDataLoadMode);
    ~GarnelHardware() override;
    GarnelHardware(const GarnelHardware&) = delete;
    GarnelHardware& operator=(const GarnelHardware&) = delete;

    /// Software memory limit handed to the command control (0: none).
    std::uint32_t getMemoryLimitBytes() const { return memoryLimitBytes; }
    std::shared_ptr<garnelCalData::GarnelCalData> getCalData() const { return calData; }
    const ChannelEnableRecord& getChannelEnableCache() const { return channelEnable; }
    const AdcSettingsRecord& getAdcSettingsCache() const { return adcSettings; }
    const FetchChannelSelectSettings& getFetchChannelSelectCache() const {
        return fetchChannelSelect;
    }
    std::uint16_t getDecimationFactorCache() const { return decimationFactor; }
    const std::array<bool, 5>& getSynxChangeMarkers() const { return synxChangeMarkers; }
    const SyncEngine& getSyncEngine() const { return *syncEngine; }

    /// Calibration key of an impedance: 0 for 50 ohm, 1 for any other.
    static std::uint16_t impedanceToCalCode(double impedance);
    /// Calibration key of a bandwidth: 0 for 20 MHz and for the model's maximum, 1 for
    /// 350 MHz on a model whose maximum it is not; -52005 for any other.
    std::uint16_t bandwidthToCalCode(double bandwidth) const;

    // Interface operations, in the interface's order.
    double fetchTdcMeasurement(std::uint32_t value) override;
    void configureSynxDividers(std::uint32_t first, std::uint32_t second) override;
    void makeSynxCoarseAdjustment(std::uint32_t first, std::uint32_t second) override;
    void enableTdc() override;
    void disableTdc() override;
    void sendTdcSyncPulse() override;
    void commitSynxTrigger(std::uint8_t startTriggerIsSynx, std::uint8_t startTriggerMaster,
                           std::uint8_t referenceTriggerIsSynx,
                           std::uint8_t referenceTriggerMaster) override;
    void commitPhaseDacAdjustment(bool absolute, double offset) override;
    void commitDigitalSclkAdjustment(std::uint32_t adjustment) override;
    double getAbsoluteSampleClockOffset() override;
    void adjustReferenceTrigger(std::uint64_t record, const std::vector<std::uint64_t>& corrections,
                                std::uint32_t value) override;
    double getRecordTimestamp(std::uint64_t record, std::uint32_t timeoutMs,
                              bool* available) override;
    bool needsSynxAdjustment() override;
    void commitChannel(std::uint32_t channel, std::int32_t coupling,
                       std::int32_t digitalCorrectionEnabled, double impedance, double range,
                       double offset, double bandwidth, double digitalRangeAdjust) override;
    void getSupportedTriggerTypes(std::vector<std::int32_t>& types) override;
    void commitReferenceTrigger(std::int32_t source, std::int32_t type, std::uint64_t highLevelWord,
                                std::uint64_t lowLevelWord, std::int32_t highResolution,
                                std::int32_t slopeOrCondition, std::int32_t triggerModifier,
                                std::int32_t longWait, std::int32_t shortWait,
                                std::int32_t coupling) override;
    void commitTriggerHoldoffs(std::uint64_t startToReferenceHoldoff,
                               std::uint64_t referenceToReferenceHoldoff) override;
    void commitTriggerDelay(std::uint64_t delay) override;
    void commitClocking(std::uint32_t referenceClockSource, std::uint32_t secondTerminal,
                        double firstRate, double secondRate) override;
    void commitExportedReferenceClock(std::uint32_t terminal) override;
    void commitDecimationFactor(std::uint16_t factor) override;
    void commitCalSignal(qvsdo::CalSignal signal) override;
    void commitStartTrigger(qvsdo::TriggerType type, qvsdo::TriggerSlope slope) override;
    void commitAdvanceTrigger(qvsdo::TriggerType type, qvsdo::TriggerSlope slope) override;
    void commitReferenceArmTrigger(qvsdo::TriggerType type, qvsdo::TriggerSlope slope) override;
    void commitSimulation(std::int32_t resolution, std::int64_t memorySize,
                          double noiseLevel) override;
    void initiate() override;
    void prepareForInitiate() override;
    double getTemperature() override;
    std::uint32_t getNumberOfChannels() override;
    std::uint64_t getMemorySize() override;
    std::uint64_t readDeviceTimestamp() override;
    std::uint64_t reservedQuery() override;
    std::uint8_t getChannelOverloadMask() override;
    bool isLmkPllLocked() override;
    void getDeviceStatus(qvsdo::DeviceStatusFlags& flags) override;
    void sendSoftwareTrigger(std::uint32_t which) override;
    void getActualRange(std::uint32_t channel, std::int32_t coupling, std::uint32_t tisFactor,
                        std::int32_t digitalCorrectionEnabled, double* actualRange,
                        double* actualOffset, double impedance, double range, double offset,
                        double bandwidth, double digitalRangeAdjust) override;
    bool isAcquisitionDone() override;
    void setFetchFifoSetting(std::uint32_t setting) override;
    void fetch(qvsdo::FetchRequest& request, std::int32_t timeoutMs) override;
    void dropFetchLeftAtFork() noexcept override;
    void commitRecords(std::uint64_t numberOfRecords, std::uint64_t recordLength,
                       std::uint64_t pretriggerSamples, bool recordsMustFit,
                       std::uint32_t enabledChannelMask,
                       std::uint64_t recordPaddingSamples) override;
    std::uint64_t recordsAcquired() override;
    std::uint64_t isRecordAvailable(std::uint64_t record, std::uint32_t relativeTo,
                                    std::uint64_t offset, bool* available) override;
    bool readTriggerFlag() override;
    bool isDataClockPllLocked() override;
    void configureAcquisition(std::uint64_t numberOfRecords, std::uint64_t pretriggerSamples,
                              std::uint64_t numberOfSamples, std::uint32_t channelDivisor,
                              std::uint64_t extraSamplesPerRecord, std::int32_t sampleWidthBits,
                              std::uint64_t& longestRecordThatFits, std::uint64_t& recordsThatFit,
                              std::uint64_t& coercedNumberOfSamples,
                              std::uint64_t& coercedPretriggerSamples) override;
    void resetDevice() override;
    void abort() override;
    std::pair<bool, double> getRecordTimeAdjustment(qvsdo::FetchRequest& request,
                                                    std::uint32_t timeoutMs) override;
    void enableProbeCompensationSignal(std::uint8_t enable) override;
    bool isSystemLevelHealthEnabled() override;
    void configureSystemLevelHealthPulse(std::uint32_t channel, std::uint16_t mode) override;
    std::string getDeviceReport() override;
    void commitOffsetDac(std::uint32_t channel, std::int32_t coupling, std::int32_t tisMode,
                         double impedance, double range, double verticalOffset) override;
    void commitEqualizationFilterCoefficients(std::uint32_t channel, std::int32_t tisMode,
                                              double impedance, double range,
                                              double bandwidth) override;
    void commitTimeQualifiedTriggerSettings(qvsdo::DataTriggerTimeQualifier condition,
                                            std::uint64_t minimumSamples,
                                            std::uint64_t maximumSamples) override;
    void configureReferenceClockSource(std::uint16_t source) override;
    void setPhaseDacValue(std::uint16_t value) override;
    void setAdcInputGainAndOffset(std::uint8_t adcInput, std::uint16_t gain, std::uint8_t offset,
                                  std::uint8_t offsetIsNegative) override;
    void calibrateAdc() override;
    void setAfeChannelSettings(std::uint32_t channel, std::uint16_t impedance,
                               std::uint16_t coupling, std::uint8_t omicBandwidth,
                               std::uint16_t omicCompensationDacValue,
                               std::uint16_t inputAttenuation, std::uint8_t omicEnableAcPath,
                               std::uint16_t offsetDacValue, std::uint16_t afeGain) override;
    void readAfeChannelSettings(std::uint32_t channel, std::uint16_t* impedance,
                                std::uint16_t* coupling, std::uint8_t* omicBandwidth,
                                std::uint16_t* omicCompensationDacValue,
                                std::uint16_t* inputAttenuation, bool* omicEnableAcPath,
                                std::uint16_t* offsetDacValue, std::uint16_t* afeGain) override;
    void enableOmicSleep(std::uint8_t enable) override;
    void connect1Mohm(std::uint8_t connect) override;
    void setAcquisitionChannelOption(std::uint8_t value) override;
    double readTempSensor(std::uint8_t sensor) override;
    double readPowerSensor(std::uint8_t sensor) override;
    void changeTempThreshold(double threshold) override;
    void changePowerThreshold(double threshold) override;
    void configureSingleRecordAcquisition(const std::uint32_t* channels,
                                          std::uint32_t numberOfChannels, std::uint8_t interleave,
                                          std::uint64_t recordLength,
                                          std::uint16_t decimationFactor) override;
    void waitUntilSettled() override;
    void initiateAcquisition() override;
    void fetchSingleBinaryRecord(std::uint8_t channel, std::uint64_t numberOfSamples,
                                 std::uint64_t fetchArgument, std::uint32_t fetchLimit, double* dt,
                                 std::int16_t* waveform) override;
    void getAcquisitionStatus(bool* overflowOccurred, bool* acquisitionDone,
                              std::uint64_t* numberOfRecordsDone, bool* recordStarted,
                              bool* referenceTriggerDetected,
                              std::uint64_t* referenceTriggerSampleNum,
                              std::uint64_t* numberOfSamplesWritten) override;
    void fetchAverage(std::uint8_t channel, std::uint8_t interleave, std::uint32_t numberOfSamples,
                      std::uint32_t averageArgument, double* average, double* maxValue,
                      double* minValue) override;
    std::shared_ptr<DevCapsInterface> getDevCaps() override;
    void getDefaultFpgaClockRate(double* defaultFpgaClockRate) override;
    void checkChannelOverload(std::uint8_t* channelOverloadMask_enabledChannels,
                              std::uint8_t* channelOverloadMask_allChannels) override;
    void commitFactoryCalDataToFlash() override;
    void commitExternalCalDataToFlash(const std::string& externalCalPassword) override;
    void commitSelfCalDataToFlash() override;
    void clearChannelOverload() override;
    void setFilterSelect(std::uint32_t channel, std::uint8_t filter) override;
    void blankEeprom() override;
    void writeSerialNumberToEeprom(std::uint64_t serialNumber) override;
    void writeHardwareRevisionToEeprom(const std::string& hardwareRevision) override;
    void eraseCalFlash() override;
    void setExternalCalAdjustmentDateAndTemperature(std::uint64_t adjustmentDate_msb,
                                                    std::uint64_t adjustmentDate_lsb,
                                                    const std::string& password,
                                                    double temperature) override;
    void getExternalCalAdjustmentDateAndTemperature(std::uint64_t* adjustmentDate_msb,
                                                    std::uint64_t* adjustmentDate_lsb,
                                                    double* temperature) override;
    void setSelfCalAdjustmentDateAndTemperature(std::uint64_t adjustmentDate_msb,
                                                std::uint64_t adjustmentDate_lsb,
                                                double temperature) override;
    void getSelfCalAdjustmentDateAndTemperature(std::uint64_t* adjustmentDate_msb,
                                                std::uint64_t* adjustmentDate_lsb,
                                                double* temperature) override;
    void setVerificationDate(std::uint64_t verificationDate_msb, std::uint64_t verificationDate_lsb,
                             const std::string& password) override;
    void getVerificationDate(std::uint64_t* verificationDate_msb,
                             std::uint64_t* verificationDate_lsb) override;
    void setCalibrationDueDate(std::uint64_t calibrationDueDate_msb,
                               std::uint64_t calibrationDueDate_lsb,
                               const std::string& password) override;
    void getCalibrationDueDate(std::uint64_t* calibrationDueDate_msb,
                               std::uint64_t* calibrationDueDate_lsb) override;
    void setMiscInfo(const std::string& miscInfo, const std::string& password) override;
    std::string getMiscInfo() override;
    void changePassword(const std::string& oldPassword, const std::string& newPassword) override;
    void commitTisSettings(std::int32_t mode, std::uint32_t channelMask) override;
    void configureEqualization(std::uint32_t channel, const double* coefficients,
                               std::uint32_t count) override;
    void enableEqualization(std::uint32_t channel, bool enable) override;
    void checkStatus() override;
    void calculateVerticalOffsetDacCode(double* actualOffset_V, std::uint16_t* dacCode_code,
                                        double gain, double offset, double wantedOffset_V) override;
    void beginSession() override;
    void endSession() override;
    void enableSynx(std::uint8_t enable) override;
    void enableSyncPulseWrapback(bool enable) override;
    double readIoConnectorDelay() override;
    double getSystemLevelHealthVoltageLevel(std::uint32_t channel) override;
    void configureTrigger(std::uint16_t kind, std::uint32_t source, std::int8_t levelA,
                          std::int8_t levelB, std::uint8_t flag) override;
    bool holdDevice() override;
    void releaseDevice() noexcept override;

protected:
    garnelCalData::GarnelCalData& calDataModel() override { return *calData; }

private:
    GarnelHardware(std::shared_ptr<AutoFPGASessionHandler> handler, std::uint16_t calDataLoadMode,
                   std::shared_ptr<rocout::RoCoSessionInterface> routeSession,
                   const char* deviceName, ModuleHold::Role holdRole);
    void initialize(std::uint32_t fpgaSession, std::uint16_t calDataLoadMode);
    void loadCalibrationData(std::uint16_t calDataLoadMode);
    void createAcquisitionEngine();
    /// Reads the status bytes of request getDeviceStatus.
    std::array<std::uint8_t, 5> readDeviceStatus();
    /// Accepts the default password (when one is set) and the password whose digest the
    /// flash holds; anything else raises 0xBFFA9116, a flash without a digest 0xBFFA9174.
    void checkCalibrationPassword(const std::string& password);
    /// Writes bytes into the EEPROM window (flag 1) and reads as many back from there.
    std::vector<std::uint8_t> writeEepromAndReadBack(std::uint64_t offset, const void* bytes,
                                                     std::size_t count, std::size_t readBack);
    /// Polls the record's timestamp words until all four kinds came or the time-out
    /// (-1: none) passed; returns what came.
    RecordTimestamps waitForRecordTimestamps(std::uint64_t record, std::int64_t timeoutMs);
    /// Read-modify-write of one byte of the filter-select register, the channel's bandwidth
    /// or trigger filter (no commit); a channel other than 0 or 1 fails after the read.
    void modifyFilterSelectByte(std::uint32_t channel, bool triggerFilter, std::uint8_t value);
    /// Coefficients in fixed point {signed, 18, 1} to the channel's filter, enabled (no
    /// commit).
    void writeEqualizationCoefficients(std::uint32_t channel, const double* coefficients,
                                       std::uint32_t count);
    SampleClockRecord readSampleClock();
    /// Bit n set when channel n's input is 1 Mohm (read from the device).
    std::uint32_t highImpedanceChannels();
    /// The bandwidth of the front end's own filter.
    static constexpr double kFilterBandwidth = 20e6;
    void commit();

    /// Let go last, once the engines are gone.
    std::unique_ptr<ModuleHold> moduleHold;
    ModuleHold::Role holdRole;
    std::shared_ptr<AutoFPGASessionHandler> fpgaSessionHandler;
    std::unique_ptr<Proxy> proxy;
    std::shared_ptr<DevCapsInterface> devCaps;
    std::shared_ptr<garnelNonvolatileMap::GarnelCalFlash> calFlash;
    std::shared_ptr<garnelCalData::GarnelCalData> calData;
    std::unique_ptr<MRecAcqCommandControl> commandControl;
    std::unique_ptr<hsaiMrecacq::MultirecordAcquisition> acquisition;
    std::unique_ptr<SyncEngine> syncEngine;
    std::unique_ptr<TriggerEngine> triggerEngine;
    std::shared_ptr<rocout::RoCoSessionInterface> routeSession;
    std::string deviceName;
    std::uint32_t memoryLimitBytes = 0;
    AdcSettingsRecord adcSettings{0, 0, {0, 0, 421}, {0, 0, 421}};
    ChannelEnableRecord channelEnable{};
    std::uint16_t decimationFactor = 0;
    FetchChannelSelectSettings fetchChannelSelect{};
    /// Raised for the run of a fetch (plain stores by the fetching thread): a child forked
    /// meanwhile finds the fetch's selection, request and data in the engine and its FIFO
    /// as a thread it does not have left them.
    std::atomic<bool> fetchUnderway{false};
    /// In such a child: fetches are refused until the next initiate drains the engine, and
    /// the first fetch after it programs the lane traits again.
    bool fetchLeftAtFork = false;
    bool laneTraitsUnknown = false;
    /// Refuses a fetch while fetchLeftAtFork holds.
    void refuseFetchLeftAtFork() const;
    /// The engine was prepared and started anew: what a vanished fetch left is gone.
    void engineInitiated() noexcept { fetchLeftAtFork = false; }
    bool adcCalibrated = false;
    /// The engine's record settings of the last commit. The engine's abort unconfigures it
    /// while the session stays committed, so the next initiate commits them again.
    struct EngineRecords {
        std::uint64_t numberOfRecords, recordLength, pretriggerSamples, recordPaddingSamples;
        bool recordsMustFit;
    };
    std::optional<EngineRecords> committedRecords;
    bool engineAborted = false;
    /// Commits RECORDS to the engine and keeps them as the last commit (by value: the
    /// argument may be the kept one).
    void commitEngineRecords(EngineRecords records);
    /// Settings that invalidate the Synx alignment: reference clock or ADC calibration, a
    /// PLL seen unlocked, Synx dividers or a reset, the interleaving flag, construction.
    std::array<bool, 5> synxChangeMarkers{true, true, true, true, true};
};

/// Memory limit in bytes of a calibration value in megabytes: 0 when not valid, at most
/// 0xFFFFFFFF.
std::uint32_t memoryLimitBytesOf(std::uint32_t megabytes, bool valid);

} // namespace qvK47API
