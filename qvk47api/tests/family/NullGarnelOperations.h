// Family operations of a hardware object that do nothing: queries answer 0 or
// nothing and outputs keep what the caller set. A test device combines it with a
// simulated device for the generic operations.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "hardware/GarnelHardwareInterface.h"

namespace testing_family {

// Each method is a separate override, so a test device replaces just the calls it wants to observe
// or answer and inherits the rest. The override keyword turns a changed signature in the interface
// into a compile error here. The only data declared is devCaps, so no setter influences a later
// getter.
class NullGarnelOperations : public qvK47API::GarnelHardwareInterface {
public:
    /// What getDevCaps answers.
    std::shared_ptr<qvK47API::DevCapsInterface> devCaps;

    // Arguments of the commit calls are dropped without being recorded; a test that checks what
    // was committed has to override the method.
    void commitOffsetDac(uint32_t, int32_t, int32_t, double, double, double) override {}
    void commitEqualizationFilterCoefficients(uint32_t, int32_t, double, double, double) override {}
    void commitTimeQualifiedTriggerSettings(qvsdo::DataTriggerTimeQualifier, uint64_t,
                                            uint64_t) override {}
    void configureReferenceClockSource(uint16_t) override {}
    void setPhaseDacValue(uint16_t) override {}
    void setAdcInputGainAndOffset(uint8_t, uint16_t, uint8_t, uint8_t) override {}
    // Returns at once without producing any calibration data.
    void calibrateAdc() override {}
    void setAfeChannelSettings(uint32_t, uint16_t, uint16_t, uint8_t, uint16_t, uint16_t, uint8_t,
                               uint16_t, uint16_t) override {}
    // All eight outputs stay as they were, even after setAfeChannelSettings, so values written
    // there cannot be read back.
    void readAfeChannelSettings(uint32_t, uint16_t*, uint16_t*, uint8_t*, uint16_t*, uint16_t*,
                                bool*, uint16_t*, uint16_t*) override {}
    void enableOmicSleep(uint8_t) override {}
    void connect1Mohm(uint8_t) override {}
    void setAcquisitionChannelOption(uint8_t) override {}
    // Gives 0.0 for any sensor number, and the threshold setters below have no effect on it.
    double readTempSensor(uint8_t) override { return 0.0; }
    double readPowerSensor(uint8_t) override { return 0.0; }
    void changeTempThreshold(double) override {}
    void changePowerThreshold(double) override {}
    // The channel array is not dereferenced, so its pointer and count need not match.
    void configureSingleRecordAcquisition(const uint32_t*, uint32_t, uint8_t, uint64_t,
                                          uint16_t) override {}
    // Does not wait, so tests lose no time here.
    void waitUntilSettled() override {}
    void initiateAcquisition() override {}
    // Neither buffer is filled; a test that inspects samples must preset them or override this
    // method.
    void fetchSingleBinaryRecord(uint8_t, uint64_t, uint64_t, uint32_t, double*,
                                 int16_t*) override {}
    // No flag or counter changes, so a caller that polls until one does would loop forever unless
    // the test device overrides this.
    void getAcquisitionStatus(bool*, bool*, uint64_t*, bool*, bool*, uint64_t*,
                              uint64_t*) override {}
    void fetchAverage(uint8_t, uint8_t, uint32_t, uint32_t, double*, double*, double*) override {}
    // Returns a copy of the shared pointer, so the caller shares ownership and keeps its object
    // even if devCaps is reassigned later. Until a test assigns devCaps the result is null.
    std::shared_ptr<qvK47API::DevCapsInterface> getDevCaps() override { return devCaps; }
    // The caller's variable keeps its starting value, which matters if it is used as a divisor
    // afterwards.
    void getDefaultFpgaClockRate(double*) override {}
    // Both bytes stay untouched, so an overload shows up only if the caller had already set them.
    void checkChannelOverload(uint8_t*, uint8_t*) override {}
    void commitFactoryCalDataToFlash() override {}
    // The calls that take a path open no file, so the path need not exist and nothing is left on
    // disk.
    void commitExternalCalDataToFlash(const std::string&) override {}
    void commitSelfCalDataToFlash() override {}
    void readFactoryCalDataFromXmlFile(const std::string&) override {}
    void writeFactoryCalDataToXmlFile(const std::string&) override {}
    void readExternalCalDataFromXmlFile(const std::string&) override {}
    void writeExternalCalDataToXmlFile(const std::string&) override {}
    void readSelfCalDataFromXmlFile(const std::string&) override {}
    void writeSelfCalDataToXmlFile(const std::string&) override {}
    // There is no stored calibration to discard, so the getters behave the same before and after
    // the invalidate calls.
    void invalidateFactoryCalSection() override {}
    void invalidateExternalCalSection() override {}
    void invalidateCompensatedAttenuationCalSection(uint32_t) override {}
    void invalidateDcReferenceCalSection(uint32_t, uint32_t) override {}
    void invalidateTimebaseCalSection() override {}
    void invalidateSelfCalSection() override {}
    void invalidateDcGainOffsetCalSection(uint32_t, uint32_t) override {}
    void invalidatePhaseDacGainOffsetCalSection() override {}
    // The flag is left alone along with the two numbers, so callers must initialise all three
    // before the call.
    void getModuleInfoCalData(uint64_t*, uint64_t*, bool*) override {}
    void setModuleInfoCalData(uint64_t, uint64_t) override {}
    // The seven leading integers are ignored, so any combination gives the same result: outputs
    // and flag unchanged.
    void getAdcCalData(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint16_t*,
                       uint8_t*, uint8_t*, bool*) override {}
    void setAdcCalData(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint16_t,
                       uint8_t, uint8_t) override {}
    void getOmicBwCalData(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, uint8_t*,
                          bool*) override {}
    void setOmicBwCalData(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                          uint8_t) override {}
    void getFifoCalSampleIndexCalData(int32_t*, bool*) override {}
    void setFifoCalSampleIndexCalData(int32_t) override {}
    void getExternalTriggerDelayCalData(double*, bool*) override {}
    void setExternalTriggerDelayCalData(double) override {}
    // The vectors are neither cleared nor resized; whatever they held on entry is still there on
    // return.
    void getMagnitudeResponseCalData(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                     std::vector<double>&, std::vector<double>&, double*,
                                     bool*) override {}
    // The arrays are not read, so their lengths are not checked against each other.
    void setMagnitudeResponseCalData(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                     const double*, uint32_t, const double*, uint32_t,
                                     double) override {}
    void getEqualizationCalData(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                std::vector<double>&, double*, bool*) override {}
    void setEqualizationCalData(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                const double*, uint32_t, double) override {}
    void getSoftwareLimitedMemorySizeCalData(int32_t*, bool*) override {}
    void setSoftwareLimitedMemorySizeCalData(int32_t) override {}
    void getSystemLevelHealthVoltageLevelCalData(uint32_t, double*, bool*) override {}
    void setSystemLevelHealthVoltageLevelCalData(uint32_t, double) override {}
    // Both booleans are outputs and both keep the caller's values.
    void getSystemLevelHealthEnabledCalData(bool*, bool*) override {}
    void setSystemLevelHealthEnabledCalData(uint8_t) override {}
    void getCompensatedAttenuationCalData(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                          int32_t, uint16_t*, bool*) override {}
    void setCompensatedAttenuationCalData(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                          int32_t, uint16_t) override {}
    void getDcReferenceCalData(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                               double*, double*, bool*) override {}
    void setDcReferenceCalData(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                               double, double) override {}
    void getTimebaseOffsetCalData(uint16_t*, bool*) override {}
    void setTimebaseOffsetCalData(uint16_t) override {}
    void getDcGainOffsetCalData(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                double*, double*, bool*) override {}
    void setDcGainOffsetCalData(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t, int32_t,
                                double, double) override {}
    // As with the other vector getters, existing contents remain, so a reused vector still holds
    // its old entries.
    void getPhaseDacCalData(std::vector<double>&, bool*) override {}
    void setPhaseDacCalData(const double*, uint32_t) override {}
    void clearChannelOverload() override {}
    void setFilterSelect(uint32_t, uint8_t) override {}
    // Has no effect, like the serial number, revision and flash calls around it, so tests may call
    // them in any order.
    void blankEeprom() override {}
    void writeSerialNumberToEeprom(uint64_t) override {}
    void writeHardwareRevisionToEeprom(const std::string&) override {}
    void eraseCalFlash() override {}
    void setExternalCalAdjustmentDateAndTemperature(uint64_t, uint64_t, const std::string&,
                                                    double) override {}
    // Dates and temperature passed to the matching setter are not kept, so the outputs hold what
    // the caller put there.
    void getExternalCalAdjustmentDateAndTemperature(uint64_t*, uint64_t*, double*) override {}
    void setSelfCalAdjustmentDateAndTemperature(uint64_t, uint64_t, double) override {}
    void getSelfCalAdjustmentDateAndTemperature(uint64_t*, uint64_t*, double*) override {}
    void setVerificationDate(uint64_t, uint64_t, const std::string&) override {}
    void getVerificationDate(uint64_t*, uint64_t*) override {}
    void setCalibrationDueDate(uint64_t, uint64_t, const std::string&) override {}
    void getCalibrationDueDate(uint64_t*, uint64_t*) override {}
    void setMiscInfo(const std::string&, const std::string&) override {}
    // Returns an empty string whatever setMiscInfo was given.
    std::string getMiscInfo() override { return {}; }
    // Neither string is compared or stored, so no call is refused.
    void changePassword(const std::string&, const std::string&) override {}
    void commitTisSettings(int32_t, uint32_t) override {}
    void configureEqualization(uint32_t, const double*, uint32_t) override {}
    void enableEqualization(uint32_t, bool) override {}
    // Returns normally each time; a test of error handling must override it to throw.
    void checkStatus() override {}
    // No code is computed: a caller that goes on to use the 16-bit result gets its own initial
    // value.
    void calculateVerticalOffsetDacCode(double*, uint16_t*, double, double, double) override {}
    // Begin and end are not paired or counted, so a missing or repeated call goes unnoticed.
    void beginSession() override {}
    void endSession() override {}
    void enableSynx(uint8_t) override {}
    void enableSyncPulseWrapback(bool) override {}
    double readIoConnectorDelay() override { return 0.0; }
    // Returns 0.0 for any index, unlike getSystemLevelHealthVoltageLevelCalData, which leaves its
    // output as the caller set it.
    double getSystemLevelHealthVoltageLevel(uint32_t) override { return 0.0; }
    // The trigger settings are discarded and nothing is armed.
    void configureTrigger(uint16_t, uint32_t, int8_t, int8_t, uint8_t) override {}
};

} // namespace testing_family
