#include "hardware/GarnelSimulated.h"

#include "devcaps/GarnelDevCapsFactory.h"
#include "hardware/HardwareErrors.h"
#include "qvK47ProductIds.h"

namespace qvK47API {

namespace {

constexpr std::uint32_t kSimulatedChannels = 2;

bool isFamilyModel(std::int32_t modelCode) {
    return modelCode == QVK47_PRODUCT_ID_K47 || modelCode == QVK47_PRODUCT_ID_K48 ||
           modelCode == QVK47_PRODUCT_ID_K49;
}

// Key fields arrive as the calibration C API's 32-bit values: the channel passes as an
// unsigned 32-bit number, the enumerated fields as their low 16 bits; the calibration
// data's checkers then judge them.
std::uint32_t channelKey(std::int32_t channel) {
    return static_cast<std::uint32_t>(channel);
}
std::uint16_t fieldKey(std::int32_t field) {
    return static_cast<std::uint16_t>(field);
}

} // namespace

GarnelSimulated::GarnelSimulated(std::int32_t modelCode_)
    : SimulatedDevice(kSimulatedChannels), modelCode(static_cast<std::uint32_t>(modelCode_)),
      calData(std::make_shared<garnelCalData::GarnelCalData>()) {
    // Checked here, so that the capabilities factory never sees an unknown model.
    if (!isFamilyModel(modelCode_)) {
        qvsdo::raiseRuleError(kErrorDeviceEntryNotFound,
                              QVSDO_RULE_SITE(kSimulatedSource, kSimulatedUnknownModelLine,
                                              kErrorDeviceEntryNotFound),
                              [](const qverr::ErrorPayload&) {});
    }
    devCaps = createDevCaps(modelCode_);
    // Every model loads the defaults of model code 1, as a real module does.
    calData->loadDefaults(true);
}

GarnelSimulated::~GarnelSimulated() = default;

void GarnelSimulated::getSupportedTriggerTypes(std::vector<std::int32_t>& types) {
    SimulatedDevice::getSupportedTriggerTypes(types);
    for (qvsdo::TriggerType t :
         {qvsdo::TriggerType::Glitch, qvsdo::TriggerType::Runt, qvsdo::TriggerType::Width})
        types.push_back(static_cast<std::int32_t>(t));
}

std::uint32_t GarnelSimulated::getNumberOfChannels() {
    return devCaps->getNumberOfChannels();
}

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
void GarnelSimulated::configureSystemLevelHealthPulse(std::uint32_t, std::uint16_t) {}

// Family operations.

void GarnelSimulated::commitOffsetDac(std::uint32_t, std::int32_t, std::int32_t, double, double,
                                      double) {}
void GarnelSimulated::commitEqualizationFilterCoefficients(std::uint32_t, std::int32_t, double,
                                                           double, double) {}
void GarnelSimulated::commitTimeQualifiedTriggerSettings(qvsdo::DataTriggerTimeQualifier,
                                                         std::uint64_t, std::uint64_t) {}
void GarnelSimulated::configureReferenceClockSource(std::uint16_t) {}
void GarnelSimulated::setPhaseDacValue(std::uint16_t) {}
void GarnelSimulated::setAdcInputGainAndOffset(std::uint8_t, std::uint16_t, std::uint8_t,
                                               std::uint8_t) {}
void GarnelSimulated::calibrateAdc() {}
void GarnelSimulated::setAfeChannelSettings(std::uint32_t, std::uint16_t, std::uint16_t,
                                            std::uint8_t, std::uint16_t, std::uint16_t,
                                            std::uint8_t, std::uint16_t, std::uint16_t) {}

void GarnelSimulated::readAfeChannelSettings(std::uint32_t, std::uint16_t* impedance,
                                             std::uint16_t* coupling, std::uint8_t* omicBandwidth,
                                             std::uint16_t* omicCompensationDacValue,
                                             std::uint16_t* inputAttenuation,
                                             bool* omicEnableAcPath, std::uint16_t* offsetDacValue,
                                             std::uint16_t* afeGain) {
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

void GarnelSimulated::changeTempThreshold(double) {}
void GarnelSimulated::changePowerThreshold(double) {}
void GarnelSimulated::configureSingleRecordAcquisition(const std::uint32_t*, std::uint32_t,
                                                       std::uint8_t, std::uint64_t, std::uint16_t) {
}
void GarnelSimulated::waitUntilSettled() {}
void GarnelSimulated::initiateAcquisition() {}
void GarnelSimulated::fetchSingleBinaryRecord(std::uint8_t, std::uint64_t, std::uint64_t,
                                              std::uint32_t, double*, std::int16_t*) {}
void GarnelSimulated::getAcquisitionStatus(bool*, bool*, std::uint64_t*, bool*, bool*,
                                           std::uint64_t*, std::uint64_t*) {}
void GarnelSimulated::fetchAverage(std::uint8_t, std::uint8_t, std::uint32_t, std::uint32_t,
                                   double*, double*, double*) {}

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

void GarnelSimulated::readFactoryCalDataFromXmlFile(const std::string& fileName) {
    calData->readFactoryCalDataFromXmlFile(fileName);
}
void GarnelSimulated::writeFactoryCalDataToXmlFile(const std::string& fileName) {
    calData->writeFactoryCalDataToXmlFile(fileName);
}
void GarnelSimulated::readExternalCalDataFromXmlFile(const std::string& fileName) {
    calData->readExternalCalDataFromXmlFile(fileName);
}
void GarnelSimulated::writeExternalCalDataToXmlFile(const std::string& fileName) {
    calData->writeExternalCalDataToXmlFile(fileName);
}
void GarnelSimulated::readSelfCalDataFromXmlFile(const std::string& fileName) {
    calData->readSelfCalDataFromXmlFile(fileName);
}
void GarnelSimulated::writeSelfCalDataToXmlFile(const std::string& fileName) {
    calData->writeSelfCalDataToXmlFile(fileName);
}

void GarnelSimulated::invalidateFactoryCalSection() {
    calData->invalidateFactoryCalData();
}
void GarnelSimulated::invalidateExternalCalSection() {
    calData->invalidateExternalCalData();
}
void GarnelSimulated::invalidateCompensatedAttenuationCalSection(std::uint32_t channel) {
    calData->invalidateCompensatedAttenuation(channel);
}
void GarnelSimulated::invalidateDcReferenceCalSection(std::uint32_t channel,
                                                      std::uint32_t impedance) {
    calData->invalidateDcReference(channel, static_cast<std::uint16_t>(impedance));
}
void GarnelSimulated::invalidateTimebaseCalSection() {
    calData->invalidateTimebaseOffset();
}
void GarnelSimulated::invalidateSelfCalSection() {
    calData->invalidateSelfCalData();
}
void GarnelSimulated::invalidateDcGainOffsetCalSection(std::uint32_t channel,
                                                       std::uint32_t impedance) {
    calData->invalidateDcGainOffset(channel, static_cast<std::uint16_t>(impedance));
}
void GarnelSimulated::invalidatePhaseDacGainOffsetCalSection() {
    calData->invalidatePhaseDacCoefficients();
}

void GarnelSimulated::getModuleInfoCalData(std::uint64_t* moduleAssemblyDate_MSB,
                                           std::uint64_t* moduleAssemblyDate_LSB, bool* valid) {
    garnelCalData::GarnelCalData::AbsoluteTime date{};
    bool isValid = false;
    calData->getModuleInfo(date, isValid);
    *moduleAssemblyDate_MSB = date.seconds;
    *moduleAssemblyDate_LSB = date.fraction;
    *valid = isValid;
}
void GarnelSimulated::setModuleInfoCalData(std::uint64_t moduleAssemblyDate_MSB,
                                           std::uint64_t moduleAssemblyDate_LSB) {
    garnelCalData::GarnelCalData::AbsoluteTime date{};
    date.seconds = moduleAssemblyDate_MSB;
    date.fraction = moduleAssemblyDate_LSB;
    calData->setModuleInfo(date);
}

void GarnelSimulated::getAdcCalData(std::int32_t channel, std::int32_t adcCores, std::int32_t,
                                    std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                    std::uint16_t* gain, std::uint8_t* offset,
                                    std::uint8_t* offsetIsNegative, bool* valid) {
    std::uint16_t g = 0;
    std::uint8_t o = 0;
    bool negative = false;
    bool isValid = false;
    calData->getAdcCalData(channelKey(channel), fieldKey(adcCores), g, o, negative, isValid);
    *gain = g;
    *offset = o;
    *offsetIsNegative = negative ? 1 : 0;
    *valid = isValid;
}
void GarnelSimulated::setAdcCalData(std::int32_t channel, std::int32_t adcCores, std::int32_t,
                                    std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                    std::uint16_t gain, std::uint8_t offset,
                                    std::uint8_t offsetIsNegative) {
    calData->setAdcCalData(channelKey(channel), fieldKey(adcCores), gain, offset,
                           offsetIsNegative != 0);
}

void GarnelSimulated::getOmicBwCalData(std::int32_t channel, std::int32_t, std::int32_t impedance,
                                       std::int32_t, std::int32_t, std::int32_t verticalRange,
                                       std::int32_t, std::uint8_t* omicBandwdith, bool* valid) {
    calData->getOmicBwCalData(channelKey(channel), fieldKey(impedance), fieldKey(verticalRange),
                              *omicBandwdith, *valid);
}
void GarnelSimulated::setOmicBwCalData(std::int32_t channel, std::int32_t, std::int32_t impedance,
                                       std::int32_t, std::int32_t, std::int32_t verticalRange,
                                       std::int32_t, std::uint8_t omicBandwdith) {
    calData->setOmicBwCalData(channelKey(channel), fieldKey(impedance), fieldKey(verticalRange),
                              omicBandwdith);
}

void GarnelSimulated::getFifoCalSampleIndexCalData(std::int32_t* fifoCalSampleIndex, bool* valid) {
    calData->getFifoCalSampleIndex(*fifoCalSampleIndex, *valid);
}
void GarnelSimulated::setFifoCalSampleIndexCalData(std::int32_t fifoCalSampleIndex) {
    calData->setFifoCalSampleIndex(fifoCalSampleIndex);
}
void GarnelSimulated::getExternalTriggerDelayCalData(double* externalTriggerDelay, bool* valid) {
    calData->getExternalTriggerDelay(*externalTriggerDelay, *valid);
}
void GarnelSimulated::setExternalTriggerDelayCalData(double externalTriggerDelay) {
    calData->setExternalTriggerDelay(externalTriggerDelay);
}

void GarnelSimulated::getMagnitudeResponseCalData(std::int32_t channel, std::int32_t adcCores,
                                                  std::int32_t impedance, std::int32_t,
                                                  std::int32_t, std::int32_t verticalRange,
                                                  std::int32_t, std::vector<double>& analogResponse,
                                                  std::vector<double>& frequencies,
                                                  double* baselevel, bool* valid) {
    calData->getMagnitudeResponse(channelKey(channel), fieldKey(adcCores), fieldKey(impedance),
                                  fieldKey(verticalRange), analogResponse, frequencies, *baselevel,
                                  *valid);
}
void GarnelSimulated::setMagnitudeResponseCalData(
    std::int32_t channel, std::int32_t adcCores, std::int32_t impedance, std::int32_t, std::int32_t,
    std::int32_t verticalRange, std::int32_t, const double* analogResponse,
    std::uint32_t analogResponseCount, const double* frequencies, std::uint32_t frequenciesCount,
    double baselevel) {
    calData->setMagnitudeResponse(
        channelKey(channel), fieldKey(adcCores), fieldKey(impedance), fieldKey(verticalRange),
        std::vector<double>(analogResponse, analogResponse + analogResponseCount),
        std::vector<double>(frequencies, frequencies + frequenciesCount), baselevel);
}

void GarnelSimulated::getEqualizationCalData(std::int32_t channel, std::int32_t adcCores,
                                             std::int32_t impedance, std::int32_t bandwidth,
                                             std::int32_t, std::int32_t verticalRange, std::int32_t,
                                             std::vector<double>& coefficients, double* timedelay,
                                             bool* valid) {
    calData->getEqualization(channelKey(channel), fieldKey(adcCores), fieldKey(impedance),
                             fieldKey(bandwidth), fieldKey(verticalRange), coefficients, *timedelay,
                             *valid);
}
void GarnelSimulated::setEqualizationCalData(std::int32_t channel, std::int32_t adcCores,
                                             std::int32_t impedance, std::int32_t bandwidth,
                                             std::int32_t, std::int32_t verticalRange, std::int32_t,
                                             const double* coefficients, std::uint32_t count,
                                             double timedelay) {
    calData->setEqualization(channelKey(channel), fieldKey(adcCores), fieldKey(impedance),
                             fieldKey(bandwidth), fieldKey(verticalRange),
                             std::vector<double>(coefficients, coefficients + count), timedelay);
}

void GarnelSimulated::getSoftwareLimitedMemorySizeCalData(
    std::int32_t* softwareLimitedMemorySizeInMegaBytes, bool* valid) {
    calData->getSoftwareLimitedMemorySize(*softwareLimitedMemorySizeInMegaBytes, *valid);
}
void GarnelSimulated::setSoftwareLimitedMemorySizeCalData(
    std::int32_t softwareLimitedMemorySizeInMegaBytes) {
    calData->setSoftwareLimitedMemorySize(softwareLimitedMemorySizeInMegaBytes);
}
void GarnelSimulated::getSystemLevelHealthVoltageLevelCalData(std::uint32_t channel,
                                                              double* systemLevelHealthVoltageLevel,
                                                              bool* valid) {
    calData->getSystemLevelHealthVoltageLevel(channel, *systemLevelHealthVoltageLevel, *valid);
}
void GarnelSimulated::setSystemLevelHealthVoltageLevelCalData(
    std::uint32_t channel, double systemLevelHealthVoltageLevel) {
    calData->setSystemLevelHealthVoltageLevel(channel, systemLevelHealthVoltageLevel);
}
void GarnelSimulated::getSystemLevelHealthEnabledCalData(bool* systemLevelHealthEnabled,
                                                         bool* valid) {
    calData->getSystemLevelHealthEnabled(*systemLevelHealthEnabled, *valid);
}
void GarnelSimulated::setSystemLevelHealthEnabledCalData(std::uint8_t systemLevelHealthEnabled) {
    calData->setSystemLevelHealthEnabled(systemLevelHealthEnabled);
}

void GarnelSimulated::getCompensatedAttenuationCalData(std::int32_t channel, std::int32_t,
                                                       std::int32_t, std::int32_t, std::int32_t,
                                                       std::int32_t verticalRange, std::int32_t,
                                                       std::uint16_t* dacCode, bool* valid) {
    calData->getCompensatedAttenuation(channelKey(channel), fieldKey(verticalRange), *dacCode,
                                       *valid);
}
void GarnelSimulated::setCompensatedAttenuationCalData(std::int32_t channel, std::int32_t,
                                                       std::int32_t, std::int32_t, std::int32_t,
                                                       std::int32_t verticalRange, std::int32_t,
                                                       std::uint16_t dacCode) {
    calData->setCompensatedAttenuation(channelKey(channel), fieldKey(verticalRange), dacCode);
}

void GarnelSimulated::getDcReferenceCalData(std::int32_t channel, std::int32_t adcCores,
                                            std::int32_t impedance, std::int32_t,
                                            std::int32_t coupling, std::int32_t verticalRange,
                                            std::int32_t, double* gain, double* offset,
                                            bool* valid) {
    calData->getDcReference(channelKey(channel), fieldKey(adcCores), fieldKey(impedance),
                            fieldKey(coupling), fieldKey(verticalRange), *gain, *offset, *valid);
}
void GarnelSimulated::setDcReferenceCalData(std::int32_t channel, std::int32_t adcCores,
                                            std::int32_t impedance, std::int32_t,
                                            std::int32_t coupling, std::int32_t verticalRange,
                                            std::int32_t, double gain, double offset) {
    calData->setDcReference(channelKey(channel), fieldKey(adcCores), fieldKey(impedance),
                            fieldKey(coupling), fieldKey(verticalRange), gain, offset);
}

void GarnelSimulated::getTimebaseOffsetCalData(std::uint16_t* timebaseOffset, bool* valid) {
    calData->getTimebaseOffset(*timebaseOffset, *valid);
}
void GarnelSimulated::setTimebaseOffsetCalData(std::uint16_t timebaseOffset) {
    calData->setTimebaseOffset(timebaseOffset);
}

void GarnelSimulated::getDcGainOffsetCalData(std::int32_t channel, std::int32_t adcCores,
                                             std::int32_t impedance, std::int32_t,
                                             std::int32_t coupling, std::int32_t verticalRange,
                                             std::int32_t, double* gain, double* offset,
                                             bool* valid) {
    calData->getDcGainOffset(channelKey(channel), fieldKey(adcCores), fieldKey(impedance),
                             fieldKey(coupling), fieldKey(verticalRange), *gain, *offset, *valid);
}
void GarnelSimulated::setDcGainOffsetCalData(std::int32_t channel, std::int32_t adcCores,
                                             std::int32_t impedance, std::int32_t,
                                             std::int32_t coupling, std::int32_t verticalRange,
                                             std::int32_t, double gain, double offset) {
    calData->setDcGainOffset(channelKey(channel), fieldKey(adcCores), fieldKey(impedance),
                             fieldKey(coupling), fieldKey(verticalRange), gain, offset);
}

void GarnelSimulated::getPhaseDacCalData(std::vector<double>& coefficients, bool* valid) {
    calData->getPhaseDacCoefficients(coefficients, *valid);
}
void GarnelSimulated::setPhaseDacCalData(const double* coefficients, std::uint32_t count) {
    calData->setPhaseDacCoefficients(std::vector<double>(coefficients, coefficients + count));
}

// Device control, EEPROM, dates, password and sessions.

void GarnelSimulated::clearChannelOverload() {}
void GarnelSimulated::setFilterSelect(std::uint32_t, std::uint8_t) {}
void GarnelSimulated::blankEeprom() {}
void GarnelSimulated::writeSerialNumberToEeprom(std::uint64_t) {}
void GarnelSimulated::writeHardwareRevisionToEeprom(const std::string&) {}
void GarnelSimulated::eraseCalFlash() {}
void GarnelSimulated::setExternalCalAdjustmentDateAndTemperature(std::uint64_t, std::uint64_t,
                                                                 const std::string&, double) {}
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
void GarnelSimulated::configureEqualization(std::uint32_t, const double*, std::uint32_t) {}
void GarnelSimulated::enableEqualization(std::uint32_t, bool) {}
void GarnelSimulated::checkStatus() {}
void GarnelSimulated::calculateVerticalOffsetDacCode(double*, std::uint16_t*, double, double,
                                                     double) {}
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

void GarnelSimulated::configureTrigger(std::uint16_t, std::uint32_t, std::int8_t, std::int8_t,
                                       std::uint8_t) {}

} // namespace qvK47API
