// A simulated module of the family: the generic simulated scope device for acquisitions
// and fetches, plus the capabilities of one model and calibration data with that model's
// defaults, kept in memory only. The family's own operations mostly do nothing: no request,
// outputs left as the caller set them; their arguments are judged as a module judges them
// (CalArgumentRules.h), so that a refusal does not depend on the module being simulated.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "calibration/qvgarnelCalData/GarnelCalData.h"
#include "devcaps/DevCapsInterface.h"
#include "hardware/CalDataForwardingHardware.h"
#include "qvsdo/SimulatedDevice.h"

namespace qvK47API {

class GarnelSimulated : public qvsdo::SimulatedDevice, public CalDataForwardingHardware {
public:
    /// Two simulated channels. A product identifier of no model of the family throws
    /// qverr::Exception 0xBFFA917F before any capability is built.
    explicit GarnelSimulated(std::int32_t modelCode);
    ~GarnelSimulated() override;

    // Generic operations the family answers.
    void getSupportedTriggerTypes(std::vector<std::int32_t>& types) override;
    std::uint32_t getNumberOfChannels() override;
    /// The size the last simulation commit set, else the model's onboard memory.
    std::uint64_t getMemorySize() override;
    std::uint64_t reservedQuery() override;
    void enableProbeCompensationSignal(std::uint8_t enable) override;
    bool isSystemLevelHealthEnabled() override;
    void configureSystemLevelHealthPulse(std::uint32_t channel, std::uint16_t mode) override;

    // Family operations.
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
    /// The front end's power-on record, for either channel.
    void readAfeChannelSettings(std::uint32_t channel, std::uint16_t* impedance,
                                std::uint16_t* coupling, std::uint8_t* omicBandwidth,
                                std::uint16_t* omicCompensationDacValue,
                                std::uint16_t* inputAttenuation, bool* omicEnableAcPath,
                                std::uint16_t* offsetDacValue, std::uint16_t* afeGain) override;
    void enableOmicSleep(std::uint8_t enable) override;
    void connect1Mohm(std::uint8_t connect) override;
    void setAcquisitionChannelOption(std::uint8_t value) override;
    /// 25.0 for any sensor.
    double readTempSensor(std::uint8_t sensor) override;
    /// 38.25 for any sensor.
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
    /// No channel is ever overloaded.
    void checkChannelOverload(std::uint8_t* channelOverloadMask_enabledChannels,
                              std::uint8_t* channelOverloadMask_allChannels) override;

    // Calibration data: forwarded to the data in memory; nothing reaches a flash.
    void commitFactoryCalDataToFlash() override;
    void commitExternalCalDataToFlash(const std::string& externalCalPassword) override;
    void commitSelfCalDataToFlash() override;
    /// The XML forms: -52002 until the calibration data can read and write them.

    // Device control, EEPROM, dates, password and sessions: nothing to do.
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
    /// Empty: the simulated module stores no text.
    std::string getMiscInfo() override;
    void changePassword(const std::string& oldPassword, const std::string& newPassword) override;
    void commitTisSettings(std::int32_t mode, std::uint32_t channelMask) override;
    void configureEqualization(std::uint32_t channel, const double* coefficients,
                               std::uint32_t count) override;
    void enableEqualization(std::uint32_t channel, bool enable) override;
    void checkStatus() override;
    /// Computes nothing: the outputs keep what the caller put there.
    void calculateVerticalOffsetDacCode(double* actualOffset_V, std::uint16_t* dacCode_code,
                                        double gain, double offset, double wantedOffset_V) override;
    void beginSession() override;
    void endSession() override;
    void enableSynx(std::uint8_t enable) override;
    void enableSyncPulseWrapback(bool enable) override;
    /// 0.0 seconds.
    double readIoConnectorDelay() override;
    /// 0.0: the system-level health feature is never enabled here.
    double getSystemLevelHealthVoltageLevel(std::uint32_t channel) override;
    void configureTrigger(std::uint16_t kind, std::uint32_t source, std::int8_t levelA,
                          std::int8_t levelB, std::uint8_t flag) override;
    void commitDigitalSclkAdjustment(std::uint32_t adjustment) override;

protected:
    garnelCalData::GarnelCalData& calDataModel() override { return *calData; }

private:
    [[maybe_unused]] std::uint32_t modelCode;
    std::shared_ptr<DevCapsInterface> devCaps;
    std::shared_ptr<garnelCalData::GarnelCalData> calData;
};

} // namespace qvK47API
