// The family's hardware interface: the generic scope device operations (reached
// through the virtual base, shared with a simulated device) plus the calibration
// side and the family's own operations. The order of the declarations is the
// order of the virtual operations; implementations keep it.
//
// An operation named after a calibration C API function takes that function's
// arguments, without the session handle and the status, in the same order and
// widths. Texts arrive as std::string (byte strings, zero bytes included). The
// calibration-data operations take the seven key fields (channel, adcCores,
// impedance, bandwidth, coupling, verticalRange, inputAttenuation) where their
// function does and use only those their value is keyed by. An array goes in as
// pointer and count and comes out as a list; the C API copies lists and texts to
// its caller's buffers. Failures are thrown as qverr::Exception.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "devcaps/DevCapsInterface.h"
#include "qvsdo/GraphValueTypes.h"
#include "qvsdo/HardwareInterface.h"

namespace qvK47API {

class GarnelHardwareInterface : public virtual qvsdo::HardwareInterface {
public:
    ~GarnelHardwareInterface() override;

    // Family operations.

    /// Offset DAC of a channel from the DC reference calibration; tisMode 2: interleaved.
    virtual void commitOffsetDac(std::uint32_t channel, std::int32_t coupling, std::int32_t tisMode,
                                 double impedance, double range, double verticalOffset) = 0;
    /// Equalization filter of a channel from the calibration data; nothing on a
    /// model without the filter.
    virtual void commitEqualizationFilterCoefficients(std::uint32_t channel, std::int32_t tisMode,
                                                      double impedance, double range,
                                                      double bandwidth) = 0;
    /// Time qualifier of the data trigger (condition None when not qualified).
    virtual void commitTimeQualifiedTriggerSettings(qvsdo::DataTriggerTimeQualifier condition,
                                                    std::uint64_t minimumSamples,
                                                    std::uint64_t maximumSamples) = 0;
    /// 1: onboard sample clock locked to the PXI reference clock; 0: other clocking.
    virtual void configureReferenceClockSource(std::uint16_t source) = 0;
    virtual void setPhaseDacValue(std::uint16_t value) = 0;
    /// ADC input 0 or 1 (other inputs -52005).
    virtual void setAdcInputGainAndOffset(std::uint8_t adcInput, std::uint16_t gain,
                                          std::uint8_t offset, std::uint8_t offsetIsNegative) = 0;
    virtual void calibrateAdc() = 0;
    virtual void setAfeChannelSettings(std::uint32_t channel, std::uint16_t impedance,
                                       std::uint16_t coupling, std::uint8_t omicBandwidth,
                                       std::uint16_t omicCompensationDacValue,
                                       std::uint16_t inputAttenuation,
                                       std::uint8_t omicEnableAcPath, std::uint16_t offsetDacValue,
                                       std::uint16_t afeGain) = 0;
    /// *omicEnableAcPath is true only when the device's field is 1.
    virtual void readAfeChannelSettings(std::uint32_t channel, std::uint16_t* impedance,
                                        std::uint16_t* coupling, std::uint8_t* omicBandwidth,
                                        std::uint16_t* omicCompensationDacValue,
                                        std::uint16_t* inputAttenuation, bool* omicEnableAcPath,
                                        std::uint16_t* offsetDacValue, std::uint16_t* afeGain) = 0;
    virtual void enableOmicSleep(std::uint8_t enable) = 0;
    virtual void connect1Mohm(std::uint8_t connect) = 0;
    /// The device's channel-enable option; the hardware's cached record keeps its own.
    virtual void setAcquisitionChannelOption(std::uint8_t value) = 0;
    /// Degrees Celsius.
    virtual double readTempSensor(std::uint8_t sensor) = 0;
    /// Watts.
    virtual double readPowerSensor(std::uint8_t sensor) = 0;
    virtual void changeTempThreshold(double threshold) = 0;
    virtual void changePowerThreshold(double threshold) = 0;
    /// One record of recordLength samples (half of them pretrigger) on the listed
    /// channels; interleave non-zero needs exactly one channel.
    virtual void configureSingleRecordAcquisition(const std::uint32_t* channels,
                                                  std::uint32_t numberOfChannels,
                                                  std::uint8_t interleave,
                                                  std::uint64_t recordLength,
                                                  std::uint16_t decimationFactor) = 0;
    virtual void waitUntilSettled() = 0;
    virtual void initiateAcquisition() = 0;
    /// Raw samples of one channel of the single record into waveform; *dt is the
    /// sample interval in seconds.
    virtual void fetchSingleBinaryRecord(std::uint8_t channel, std::uint64_t numberOfSamples,
                                         std::uint64_t fetchArgument, std::uint32_t fetchLimit,
                                         double* dt, std::int16_t* waveform) = 0;
    virtual void getAcquisitionStatus(bool* overflowOccurred, bool* acquisitionDone,
                                      std::uint64_t* numberOfRecordsDone, bool* recordStarted,
                                      bool* referenceTriggerDetected,
                                      std::uint64_t* referenceTriggerSampleNum,
                                      std::uint64_t* numberOfSamplesWritten) = 0;
    /// Device-computed average, maximum and minimum of a channel's samples.
    virtual void fetchAverage(std::uint8_t channel, std::uint8_t interleave,
                              std::uint32_t numberOfSamples, std::uint32_t averageArgument,
                              double* average, double* maxValue, double* minValue) = 0;
    virtual std::shared_ptr<DevCapsInterface> getDevCaps() = 0;
    virtual void getDefaultFpgaClockRate(double* defaultFpgaClockRate) = 0;
    /// Overloaded channels (bit n: channel n, 1 Mohm channels excluded), all and
    /// limited to the enabled ones.
    virtual void checkChannelOverload(std::uint8_t* channelOverloadMask_enabledChannels,
                                      std::uint8_t* channelOverloadMask_allChannels) = 0;

    // Calibration data and its flash storage.

    virtual void commitFactoryCalDataToFlash() = 0;
    /// Serialises the section, then checks the password, then writes.
    virtual void commitExternalCalDataToFlash(const std::string& externalCalPassword) = 0;
    virtual void commitSelfCalDataToFlash() = 0;
    virtual void readFactoryCalDataFromXmlFile(const std::string& filename) = 0;
    virtual void writeFactoryCalDataToXmlFile(const std::string& filename) = 0;
    virtual void readExternalCalDataFromXmlFile(const std::string& filename) = 0;
    virtual void writeExternalCalDataToXmlFile(const std::string& filename) = 0;
    virtual void readSelfCalDataFromXmlFile(const std::string& filename) = 0;
    virtual void writeSelfCalDataToXmlFile(const std::string& filename) = 0;
    virtual void invalidateFactoryCalSection() = 0;
    virtual void invalidateExternalCalSection() = 0;
    virtual void invalidateCompensatedAttenuationCalSection(std::uint32_t channel) = 0;
    virtual void invalidateDcReferenceCalSection(std::uint32_t channel,
                                                 std::uint32_t impedance) = 0;
    virtual void invalidateTimebaseCalSection() = 0;
    virtual void invalidateSelfCalSection() = 0;
    virtual void invalidateDcGainOffsetCalSection(std::uint32_t channel,
                                                  std::uint32_t impedance) = 0;
    virtual void invalidatePhaseDacGainOffsetCalSection() = 0;
    /// Module assembly date, most significant half (seconds since 1904) first.
    virtual void getModuleInfoCalData(std::uint64_t* moduleAssemblyDate_MSB,
                                      std::uint64_t* moduleAssemblyDate_LSB, bool* valid) = 0;
    virtual void setModuleInfoCalData(std::uint64_t moduleAssemblyDate_MSB,
                                      std::uint64_t moduleAssemblyDate_LSB) = 0;
    /// Keyed by channel and adcCores.
    virtual void getAdcCalData(std::int32_t channel, std::int32_t adcCores, std::int32_t impedance,
                               std::int32_t bandwidth, std::int32_t coupling,
                               std::int32_t verticalRange, std::int32_t inputAttenuation,
                               std::uint16_t* gain, std::uint8_t* offset,
                               std::uint8_t* offsetIsNegative, bool* valid) = 0;
    virtual void setAdcCalData(std::int32_t channel, std::int32_t adcCores, std::int32_t impedance,
                               std::int32_t bandwidth, std::int32_t coupling,
                               std::int32_t verticalRange, std::int32_t inputAttenuation,
                               std::uint16_t gain, std::uint8_t offset,
                               std::uint8_t offsetIsNegative) = 0;
    /// Keyed by channel, impedance and verticalRange.
    virtual void getOmicBwCalData(std::int32_t channel, std::int32_t adcCores,
                                  std::int32_t impedance, std::int32_t bandwidth,
                                  std::int32_t coupling, std::int32_t verticalRange,
                                  std::int32_t inputAttenuation, std::uint8_t* omicBandwdith,
                                  bool* valid) = 0;
    virtual void setOmicBwCalData(std::int32_t channel, std::int32_t adcCores,
                                  std::int32_t impedance, std::int32_t bandwidth,
                                  std::int32_t coupling, std::int32_t verticalRange,
                                  std::int32_t inputAttenuation, std::uint8_t omicBandwdith) = 0;
    virtual void getFifoCalSampleIndexCalData(std::int32_t* fifoCalSampleIndex, bool* valid) = 0;
    virtual void setFifoCalSampleIndexCalData(std::int32_t fifoCalSampleIndex) = 0;
    virtual void getExternalTriggerDelayCalData(double* externalTriggerDelay, bool* valid) = 0;
    virtual void setExternalTriggerDelayCalData(double externalTriggerDelay) = 0;
    /// Keyed by channel, adcCores, impedance and verticalRange.
    virtual void getMagnitudeResponseCalData(std::int32_t channel, std::int32_t adcCores,
                                             std::int32_t impedance, std::int32_t bandwidth,
                                             std::int32_t coupling, std::int32_t verticalRange,
                                             std::int32_t inputAttenuation,
                                             std::vector<double>& analogResponse,
                                             std::vector<double>& frequencies, double* baselevel,
                                             bool* valid) = 0;
    virtual void setMagnitudeResponseCalData(
        std::int32_t channel, std::int32_t adcCores, std::int32_t impedance, std::int32_t bandwidth,
        std::int32_t coupling, std::int32_t verticalRange, std::int32_t inputAttenuation,
        const double* analogResponse, std::uint32_t analogResponseCount, const double* frequencies,
        std::uint32_t frequenciesCount, double baselevel) = 0;
    /// Keyed by channel, adcCores, impedance, bandwidth and verticalRange.
    virtual void getEqualizationCalData(std::int32_t channel, std::int32_t adcCores,
                                        std::int32_t impedance, std::int32_t bandwidth,
                                        std::int32_t coupling, std::int32_t verticalRange,
                                        std::int32_t inputAttenuation,
                                        std::vector<double>& coefficients, double* timedelay,
                                        bool* valid) = 0;
    virtual void setEqualizationCalData(std::int32_t channel, std::int32_t adcCores,
                                        std::int32_t impedance, std::int32_t bandwidth,
                                        std::int32_t coupling, std::int32_t verticalRange,
                                        std::int32_t inputAttenuation, const double* coefficients,
                                        std::uint32_t count, double timedelay) = 0;
    virtual void
    getSoftwareLimitedMemorySizeCalData(std::int32_t* softwareLimitedMemorySizeInMegaBytes,
                                        bool* valid) = 0;
    virtual void
    setSoftwareLimitedMemorySizeCalData(std::int32_t softwareLimitedMemorySizeInMegaBytes) = 0;
    /// Channel 0 or 1.
    virtual void getSystemLevelHealthVoltageLevelCalData(std::uint32_t channel,
                                                         double* systemLevelHealthVoltageLevel,
                                                         bool* valid) = 0;
    virtual void setSystemLevelHealthVoltageLevelCalData(std::uint32_t channel,
                                                         double systemLevelHealthVoltageLevel) = 0;
    virtual void getSystemLevelHealthEnabledCalData(bool* systemLevelHealthEnabled,
                                                    bool* valid) = 0;
    virtual void setSystemLevelHealthEnabledCalData(std::uint8_t systemLevelHealthEnabled) = 0;
    /// Keyed by channel and verticalRange.
    virtual void getCompensatedAttenuationCalData(std::int32_t channel, std::int32_t adcCores,
                                                  std::int32_t impedance, std::int32_t bandwidth,
                                                  std::int32_t coupling, std::int32_t verticalRange,
                                                  std::int32_t inputAttenuation,
                                                  std::uint16_t* dacCode, bool* valid) = 0;
    virtual void setCompensatedAttenuationCalData(std::int32_t channel, std::int32_t adcCores,
                                                  std::int32_t impedance, std::int32_t bandwidth,
                                                  std::int32_t coupling, std::int32_t verticalRange,
                                                  std::int32_t inputAttenuation,
                                                  std::uint16_t dacCode) = 0;
    /// Keyed by channel, adcCores, impedance, coupling and verticalRange.
    virtual void getDcReferenceCalData(std::int32_t channel, std::int32_t adcCores,
                                       std::int32_t impedance, std::int32_t bandwidth,
                                       std::int32_t coupling, std::int32_t verticalRange,
                                       std::int32_t inputAttenuation, double* gain, double* offset,
                                       bool* valid) = 0;
    virtual void setDcReferenceCalData(std::int32_t channel, std::int32_t adcCores,
                                       std::int32_t impedance, std::int32_t bandwidth,
                                       std::int32_t coupling, std::int32_t verticalRange,
                                       std::int32_t inputAttenuation, double gain,
                                       double offset) = 0;
    virtual void getTimebaseOffsetCalData(std::uint16_t* timebaseOffset, bool* valid) = 0;
    virtual void setTimebaseOffsetCalData(std::uint16_t timebaseOffset) = 0;
    /// Keyed by channel, adcCores, impedance, coupling and verticalRange.
    virtual void getDcGainOffsetCalData(std::int32_t channel, std::int32_t adcCores,
                                        std::int32_t impedance, std::int32_t bandwidth,
                                        std::int32_t coupling, std::int32_t verticalRange,
                                        std::int32_t inputAttenuation, double* gain, double* offset,
                                        bool* valid) = 0;
    virtual void setDcGainOffsetCalData(std::int32_t channel, std::int32_t adcCores,
                                        std::int32_t impedance, std::int32_t bandwidth,
                                        std::int32_t coupling, std::int32_t verticalRange,
                                        std::int32_t inputAttenuation, double gain,
                                        double offset) = 0;
    virtual void getPhaseDacCalData(std::vector<double>& coefficients, bool* valid) = 0;
    virtual void setPhaseDacCalData(const double* coefficients, std::uint32_t count) = 0;

    // Device control, EEPROM, dates, password and sessions.

    virtual void clearChannelOverload() = 0;
    /// Channel 0 or 1 (other channels -52005).
    virtual void setFilterSelect(std::uint32_t channel, std::uint8_t filter) = 0;
    virtual void blankEeprom() = 0;
    virtual void writeSerialNumberToEeprom(std::uint64_t serialNumber) = 0;
    /// One capital letter 'A' to 'Z'.
    virtual void writeHardwareRevisionToEeprom(const std::string& hardwareRevision) = 0;
    virtual void eraseCalFlash() = 0;
    /// Dates: most significant half (seconds since 1904) first.
    virtual void setExternalCalAdjustmentDateAndTemperature(std::uint64_t adjustmentDate_msb,
                                                            std::uint64_t adjustmentDate_lsb,
                                                            const std::string& password,
                                                            double temperature) = 0;
    virtual void getExternalCalAdjustmentDateAndTemperature(std::uint64_t* adjustmentDate_msb,
                                                            std::uint64_t* adjustmentDate_lsb,
                                                            double* temperature) = 0;
    virtual void setSelfCalAdjustmentDateAndTemperature(std::uint64_t adjustmentDate_msb,
                                                        std::uint64_t adjustmentDate_lsb,
                                                        double temperature) = 0;
    virtual void getSelfCalAdjustmentDateAndTemperature(std::uint64_t* adjustmentDate_msb,
                                                        std::uint64_t* adjustmentDate_lsb,
                                                        double* temperature) = 0;
    virtual void setVerificationDate(std::uint64_t verificationDate_msb,
                                     std::uint64_t verificationDate_lsb,
                                     const std::string& password) = 0;
    virtual void getVerificationDate(std::uint64_t* verificationDate_msb,
                                     std::uint64_t* verificationDate_lsb) = 0;
    virtual void setCalibrationDueDate(std::uint64_t calibrationDueDate_msb,
                                       std::uint64_t calibrationDueDate_lsb,
                                       const std::string& password) = 0;
    virtual void getCalibrationDueDate(std::uint64_t* calibrationDueDate_msb,
                                       std::uint64_t* calibrationDueDate_lsb) = 0;
    /// Checks the length (1 to 4 bytes) before the password.
    virtual void setMiscInfo(const std::string& miscInfo, const std::string& password) = 0;
    /// All stored bytes of the misc-info text.
    virtual std::string getMiscInfo() = 0;
    virtual void changePassword(const std::string& oldPassword, const std::string& newPassword) = 0;
    /// ADC trios from the calibration data for mode 1 (two channels) or 2
    /// (interleaved, one channel).
    virtual void commitTisSettings(std::int32_t mode, std::uint32_t channelMask) = 0;
    virtual void configureEqualization(std::uint32_t channel, const double* coefficients,
                                       std::uint32_t count) = 0;
    virtual void enableEqualization(std::uint32_t channel, bool enable) = 0;
    /// Raises the first of the device's error conditions.
    virtual void checkStatus() = 0;
    /// code = round(wantedOffset_V * gain + offset) within the offset DAC's codes;
    /// nothing is sent to the device.
    virtual void calculateVerticalOffsetDacCode(double* actualOffset_V, std::uint16_t* dacCode_code,
                                                double gain, double offset,
                                                double wantedOffset_V) = 0;
    /// A device or calibration session starts or ends on this hardware.
    virtual void beginSession() = 0;
    virtual void endSession() = 0;
    virtual void enableSynx(std::uint8_t enable) = 0;
    virtual void enableSyncPulseWrapback(bool enable) = 0;
    /// Seconds.
    virtual double readIoConnectorDelay() = 0;
    /// 0 while the system-level health feature is off.
    virtual double getSystemLevelHealthVoltageLevel(std::uint32_t channel) = 0;
    /// kind 0: immediate, 1: edge (others -52005); each level goes to the top byte
    /// of its trigger level word.
    virtual void configureTrigger(std::uint16_t kind, std::uint32_t source, std::int8_t levelA,
                                  std::int8_t levelB, std::uint8_t flag) = 0;
};

} // namespace qvK47API
