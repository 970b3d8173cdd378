/*
 * Stands in for a scope module by answering each hardware call from memory. The constructor
 * settles the model, its capabilities and its default calibration values; after that the overrides
 * either return fixed or capability-based answers, or judge some arguments and drop the result.
 * Channel checks take their limit from getNumberOfChannels(), which reads the capabilities, so a
 * refusal follows the chosen model. None of the overrides stores its arguments, so a setter has no
 * effect on a later getter and they need no particular call order among themselves.
 */
#include "hardware/GarnelSimulated.h"

#include "devcaps/GarnelDevCapsFactory.h"
#include "hardware/CalArgumentRules.h"
#include "hardware/HardwareErrors.h"
#include "qvK47ProductIds.h"

namespace qvK47API {

namespace {

// Sizes the generic simulated device, while argument checks use the count in the capabilities. The
// two must agree, or a channel could pass the check that the base class was not set up for.
constexpr std::uint32_t kSimulatedChannels = 2;

// The gate for the constructor. A new model has to be added here as well as to createDevCaps(),
// since a code missing from this list is refused before the factory is asked.
bool isFamilyModel(std::int32_t modelCode) {
    return modelCode == QVK47_PRODUCT_ID_K47 || modelCode == QVK47_PRODUCT_ID_K48 ||
           modelCode == QVK47_PRODUCT_ID_K49;
}

} // namespace

// The base device and the calibration object exist before the model is checked. When the check
// throws, C++ destroys both again and the destructor of this class does not run, so no cleanup
// code is needed here.
GarnelSimulated::GarnelSimulated(std::int32_t modelCode_)
    : SimulatedDevice(kSimulatedChannels), modelCode(static_cast<std::uint32_t>(modelCode_)),
      calData(std::make_shared<garnelCalData::GarnelCalData>()) {
    // Checked here, so that the capabilities factory never sees an unknown model.
    if (!isFamilyModel(modelCode_))
        refuseUnknownModel(modelCode_, QVSDO_RULE_SITE(kSimulatedSource, kSimulatedUnknownModelLine,
                                                       kErrorDeviceEntryNotFound));
    // devCaps is null until this assignment. The channel, memory size, clock rate and conversion
    // methods dereference it without a test, so nothing may call them earlier in the constructor.
    devCaps = createDevCaps(modelCode_);
    // Every model loads the defaults of model code 1, as a real module does.
    calData->loadDefaults(true);
}

GarnelSimulated::~GarnelSimulated() = default;

// The generic types are requested first and the three analog ones appended after them. Nothing
// looks for duplicates, so a type the base class comes to report itself must be removed from this
// list.
void GarnelSimulated::getSupportedTriggerTypes(std::vector<std::int32_t>& types) {
    SimulatedDevice::getSupportedTriggerTypes(types);
    for (qvsdo::TriggerType t :
         {qvsdo::TriggerType::Glitch, qvsdo::TriggerType::Runt, qvsdo::TriggerType::Width})
        types.push_back(static_cast<std::int32_t>(t));
}

std::uint32_t GarnelSimulated::getNumberOfChannels() {
    return devCaps->getNumberOfChannels();
}

// Only -1 means that no simulated size was set. A size of 0 is therefore returned as 0 and does
// not fall back to the onboard memory.
std::uint64_t GarnelSimulated::getMemorySize() {
    const std::int64_t simulated = getSimulatedMemorySize();
    return simulated != -1 ? static_cast<std::uint64_t>(simulated)
                           : devCaps->getOnboardMemorySize();
}

std::uint64_t GarnelSimulated::reservedQuery() {
    return 0;
}
void GarnelSimulated::enableProbeCompensationSignal(std::uint8_t) {}
bool GarnelSimulated::isSystemLevelHealthEnabled() {
    return false;
}
// The mode is judged even though isSystemLevelHealthEnabled() answers false; the channel is not
// looked at.
void GarnelSimulated::configureSystemLevelHealthPulse(std::uint32_t, std::uint16_t mode) {
    requireHealthPulseModeArgument(mode);
}

// Family operations.

void GarnelSimulated::commitOffsetDac(std::uint32_t, std::int32_t, std::int32_t, double, double,
                                      double) {}
void GarnelSimulated::commitEqualizationFilterCoefficients(std::uint32_t, std::int32_t, double,
                                                           double, double) {}
void GarnelSimulated::commitTimeQualifiedTriggerSettings(qvsdo::DataTriggerTimeQualifier,
                                                         std::uint64_t, std::uint64_t) {}
void GarnelSimulated::configureReferenceClockSource(std::uint16_t) {}
void GarnelSimulated::setPhaseDacValue(std::uint16_t) {}
// Only the input number is judged. Gain, offset and sign are accepted with any value their types
// hold.
void GarnelSimulated::setAdcInputGainAndOffset(std::uint8_t adcInput, std::uint16_t,
                                               std::uint8_t, std::uint8_t) {
    requireAdcInputArgument(adcInput);
}
void GarnelSimulated::calibrateAdc() {}
void GarnelSimulated::setAfeChannelSettings(std::uint32_t channel, std::uint16_t, std::uint16_t,
                                            std::uint8_t, std::uint16_t, std::uint16_t,
                                            std::uint8_t, std::uint16_t, std::uint16_t) {
    // The text is the parameter name handed to the check, so it should match the name in the
    // declaration. The other settings are not judged.
    requireChannelArgument("channel", channel, getNumberOfChannels());
}

// All eight output pointers must be valid, as each is written without a null test.
void GarnelSimulated::readAfeChannelSettings(std::uint32_t channel, std::uint16_t* impedance,
                                             std::uint16_t* coupling, std::uint8_t* omicBandwidth,
                                             std::uint16_t* omicCompensationDacValue,
                                             std::uint16_t* inputAttenuation,
                                             bool* omicEnableAcPath, std::uint16_t* offsetDacValue,
                                             std::uint16_t* afeGain) {
    // Checked before the first write, so a refused channel leaves all the outputs as they were.
    requireChannelArgument("channel", channel, getNumberOfChannels());
    *impedance = 1;
    *coupling = 0;
    *omicBandwidth = 6;
    *omicCompensationDacValue = 920;
    *inputAttenuation = 2;
    *omicEnableAcPath = true;
    *offsetDacValue = 0x8000;
    *afeGain = 3;
}

void GarnelSimulated::enableOmicSleep(std::uint8_t) {}
void GarnelSimulated::connect1Mohm(std::uint8_t) {}
void GarnelSimulated::setAcquisitionChannelOption(std::uint8_t) {}

double GarnelSimulated::readTempSensor(std::uint8_t) {
    return 25.0;
}
double GarnelSimulated::readPowerSensor(std::uint8_t) {
    return 38.25;
}

// Thresholds are dropped, and as the sensor readings above are constants, no threshold can ever be
// crossed. The value itself is judged by the calibration functions, through
// temperatureThresholdCode() and powerThresholdCode().
void GarnelSimulated::changeTempThreshold(double) {}
void GarnelSimulated::changePowerThreshold(double) {}
// The mask is computed only for the checks made on the way and then discarded. A later fetch
// therefore does not depend on the channels chosen here.
void GarnelSimulated::configureSingleRecordAcquisition(const std::uint32_t* channels,
                                                       std::uint32_t numberOfChannels,
                                                       std::uint8_t interleave,
                                                       std::uint64_t recordLength,
                                                       std::uint16_t decimationFactor) {
    (void)singleRecordChannelMask(channels, numberOfChannels, interleave, recordLength,
                                  decimationFactor, getNumberOfChannels());
}
void GarnelSimulated::waitUntilSettled() {}
void GarnelSimulated::initiateAcquisition() {}
// The last argument is a mask with one bit per channel: two channels give (1 << 2) - 1 = 3, bits 0
// and 1. The shift needs a channel count below 32. Neither dt nor the waveform is written.
void GarnelSimulated::fetchSingleBinaryRecord(std::uint8_t channel,
                                              std::uint64_t numberOfSamples, std::uint64_t,
                                              std::uint32_t, double*, std::int16_t*) {
    // Every channel of the model counts as acquired.
    requireSingleRecordFetchArguments(channel, numberOfSamples,
                                      (1u << getNumberOfChannels()) - 1);
}
// No output is written, so callers must initialise their variables. A caller that presets
// acquisitionDone to false and polls for true would never leave its loop.
void GarnelSimulated::getAcquisitionStatus(bool*, bool*, std::uint64_t*, bool*, bool*,
                                           std::uint64_t*, std::uint64_t*) {}
// Judges the channel alone; the block length and sample count pass unchecked, and the three
// results keep the caller's values.
void GarnelSimulated::fetchAverage(std::uint8_t channel, std::uint8_t, std::uint32_t,
                                   std::uint32_t, double*, double*, double*) {
    requireChannelArgument("channel", channel, getNumberOfChannels());
}

// Hands out shared ownership of the same object the checks here read, so it stays alive for a
// caller that outlives the device.
std::shared_ptr<DevCapsInterface> GarnelSimulated::getDevCaps() {
    return devCaps;
}

void GarnelSimulated::getDefaultFpgaClockRate(double* defaultFpgaClockRate) {
    *defaultFpgaClockRate = devCaps->getDefaultFpgaClockRate();
}

void GarnelSimulated::checkChannelOverload(std::uint8_t* channelOverloadMask_enabledChannels,
                                           std::uint8_t* channelOverloadMask_allChannels) {
    *channelOverloadMask_enabledChannels = 0;
    *channelOverloadMask_allChannels = 0;
}

// Calibration data.

void GarnelSimulated::commitFactoryCalDataToFlash() {}
void GarnelSimulated::commitExternalCalDataToFlash(const std::string&) {}
void GarnelSimulated::commitSelfCalDataToFlash() {}

// Device control, EEPROM, dates, password and sessions.

void GarnelSimulated::clearChannelOverload() {}
// The filter value is ignored; only a bad channel is refused.
void GarnelSimulated::setFilterSelect(std::uint32_t channel, std::uint8_t) {
    requireChannelArgument("channel", channel, getNumberOfChannels());
}
void GarnelSimulated::blankEeprom() {}
void GarnelSimulated::writeSerialNumberToEeprom(std::uint64_t) {}
// The conversion runs for its check and the byte is dropped. The family takes one capital letter,
// so "B" is accepted while "b" or "AB" is refused.
void GarnelSimulated::writeHardwareRevisionToEeprom(const std::string& hardwareRevision) {
    (void)hardwareRevisionByte(hardwareRevision);
}
void GarnelSimulated::eraseCalFlash() {}
void GarnelSimulated::setExternalCalAdjustmentDateAndTemperature(std::uint64_t, std::uint64_t,
                                                                 const std::string&, double) {}
// As with the other date getters below, nothing is written, not even after a matching set call.
// Callers must initialise the variables they pass.
void GarnelSimulated::getExternalCalAdjustmentDateAndTemperature(std::uint64_t*, std::uint64_t*,
                                                                 double*) {}
void GarnelSimulated::setSelfCalAdjustmentDateAndTemperature(std::uint64_t, std::uint64_t, double) {
}
void GarnelSimulated::getSelfCalAdjustmentDateAndTemperature(std::uint64_t*, std::uint64_t*,
                                                             double*) {}
void GarnelSimulated::setVerificationDate(std::uint64_t, std::uint64_t, const std::string&) {}
void GarnelSimulated::getVerificationDate(std::uint64_t*, std::uint64_t*) {}
void GarnelSimulated::setCalibrationDueDate(std::uint64_t, std::uint64_t, const std::string&) {}
void GarnelSimulated::getCalibrationDueDate(std::uint64_t*, std::uint64_t*) {}
void GarnelSimulated::setMiscInfo(const std::string&, const std::string&) {}
std::string GarnelSimulated::getMiscInfo() {
    return {};
}
void GarnelSimulated::changePassword(const std::string&, const std::string&) {}
void GarnelSimulated::commitTisSettings(std::int32_t, std::uint32_t) {}
void GarnelSimulated::configureEqualization(std::uint32_t channel, const double* coefficients,
                                            std::uint32_t count) {
    // The channel is judged first, so a call that is wrong in both respects is refused for its
    // channel.
    requireChannelArgument("channel", channel, getNumberOfChannels());
    // The filter takes 1 to 16 coefficients: a count of 16 fits, 0 or 17 does not. The
    // coefficients are not kept.
    requireEqualizationArguments(coefficients, count);
}
// Does not require an earlier configureEqualization(), since neither call leaves any state behind.
void GarnelSimulated::enableEqualization(std::uint32_t channel, bool) {
    requireChannelArgument("channel", channel, getNumberOfChannels());
}
void GarnelSimulated::checkStatus() {}
void GarnelSimulated::calculateVerticalOffsetDacCode(double*, std::uint16_t*, double gain,
                                                     double offset, double wantedOffset_V) {
    // Judged as the module judges them; the outputs stay as the caller set them.
    (void)verticalOffsetDacCode(gain, offset, wantedOffset_V, *devCaps);
}
// Sessions are not counted, so an unpaired begin or end goes unnoticed here.
void GarnelSimulated::beginSession() {}
void GarnelSimulated::endSession() {}
void GarnelSimulated::enableSynx(std::uint8_t) {}
void GarnelSimulated::enableSyncPulseWrapback(bool) {}

double GarnelSimulated::readIoConnectorDelay() {
    return 0.0;
}
double GarnelSimulated::getSystemLevelHealthVoltageLevel(std::uint32_t) {
    return 0.0;
}

// The trigger source has to be one of the model's channels and is judged before the kind. The kind
// is converted only to refuse unknown values; levels and flag are ignored.
void GarnelSimulated::configureTrigger(std::uint16_t kind, std::uint32_t source, std::int8_t,
                                       std::int8_t, std::uint8_t) {
    requireChannelArgument("source", source, getNumberOfChannels());
    (void)calTriggerType(kind);
}

// The step count is worked out from the model's capabilities for the sake of its checks, then
// discarded.
void GarnelSimulated::commitDigitalSclkAdjustment(std::uint32_t adjustment) {
    (void)digitalSclkSteps(adjustment, *devCaps);
}

} // namespace qvK47API
