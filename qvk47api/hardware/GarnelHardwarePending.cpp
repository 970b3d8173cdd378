// Operations of the real hardware whose features are not available on it yet: each throws
// -52002 naming the operation.
#include "hardware/GarnelHardware.h"

namespace qvK47API {

std::string GarnelHardware::getDeviceReport() {
    notYetAvailable("getDeviceReport");
}

double GarnelHardware::readTempSensor(std::uint8_t) {
    notYetAvailable("readTempSensor");
}

double GarnelHardware::readPowerSensor(std::uint8_t) {
    notYetAvailable("readPowerSensor");
}

void GarnelHardware::changeTempThreshold(double) {
    notYetAvailable("changeTempThreshold");
}

void GarnelHardware::changePowerThreshold(double) {
    notYetAvailable("changePowerThreshold");
}

void GarnelHardware::configureSingleRecordAcquisition(const std::uint32_t*, std::uint32_t,
                                                      std::uint8_t, std::uint64_t, std::uint16_t) {
    notYetAvailable("configureSingleRecordAcquisition");
}

void GarnelHardware::waitUntilSettled() {
    notYetAvailable("waitUntilSettled");
}

void GarnelHardware::initiateAcquisition() {
    notYetAvailable("initiateAcquisition");
}

void GarnelHardware::fetchSingleBinaryRecord(std::uint8_t, std::uint64_t, std::uint64_t,
                                             std::uint32_t, double*, std::int16_t*) {
    notYetAvailable("fetchSingleBinaryRecord");
}

void GarnelHardware::getAcquisitionStatus(bool*, bool*, std::uint64_t*, bool*, bool*,
                                          std::uint64_t*, std::uint64_t*) {
    notYetAvailable("getAcquisitionStatus");
}

void GarnelHardware::fetchAverage(std::uint8_t, std::uint8_t, std::uint32_t, std::uint32_t, double*,
                                  double*, double*) {
    notYetAvailable("fetchAverage");
}

void GarnelHardware::commitFactoryCalDataToFlash() {
    notYetAvailable("commitFactoryCalDataToFlash");
}

void GarnelHardware::commitExternalCalDataToFlash(const std::string&) {
    notYetAvailable("commitExternalCalDataToFlash");
}

void GarnelHardware::commitSelfCalDataToFlash() {
    notYetAvailable("commitSelfCalDataToFlash");
}

void GarnelHardware::readFactoryCalDataFromXmlFile(const std::string&) {
    notYetAvailable("readFactoryCalDataFromXmlFile");
}

void GarnelHardware::writeFactoryCalDataToXmlFile(const std::string&) {
    notYetAvailable("writeFactoryCalDataToXmlFile");
}

void GarnelHardware::readExternalCalDataFromXmlFile(const std::string&) {
    notYetAvailable("readExternalCalDataFromXmlFile");
}

void GarnelHardware::writeExternalCalDataToXmlFile(const std::string&) {
    notYetAvailable("writeExternalCalDataToXmlFile");
}

void GarnelHardware::readSelfCalDataFromXmlFile(const std::string&) {
    notYetAvailable("readSelfCalDataFromXmlFile");
}

void GarnelHardware::writeSelfCalDataToXmlFile(const std::string&) {
    notYetAvailable("writeSelfCalDataToXmlFile");
}

void GarnelHardware::invalidateFactoryCalSection() {
    notYetAvailable("invalidateFactoryCalSection");
}

void GarnelHardware::invalidateExternalCalSection() {
    notYetAvailable("invalidateExternalCalSection");
}

void GarnelHardware::invalidateCompensatedAttenuationCalSection(std::uint32_t) {
    notYetAvailable("invalidateCompensatedAttenuationCalSection");
}

void GarnelHardware::invalidateDcReferenceCalSection(std::uint32_t, std::uint32_t) {
    notYetAvailable("invalidateDcReferenceCalSection");
}

void GarnelHardware::invalidateTimebaseCalSection() {
    notYetAvailable("invalidateTimebaseCalSection");
}

void GarnelHardware::invalidateSelfCalSection() {
    notYetAvailable("invalidateSelfCalSection");
}

void GarnelHardware::invalidateDcGainOffsetCalSection(std::uint32_t, std::uint32_t) {
    notYetAvailable("invalidateDcGainOffsetCalSection");
}

void GarnelHardware::invalidatePhaseDacGainOffsetCalSection() {
    notYetAvailable("invalidatePhaseDacGainOffsetCalSection");
}

void GarnelHardware::getModuleInfoCalData(std::uint64_t*, std::uint64_t*, bool*) {
    notYetAvailable("getModuleInfoCalData");
}

void GarnelHardware::setModuleInfoCalData(std::uint64_t, std::uint64_t) {
    notYetAvailable("setModuleInfoCalData");
}

void GarnelHardware::getAdcCalData(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                   std::int32_t, std::int32_t, std::int32_t, std::uint16_t*,
                                   std::uint8_t*, std::uint8_t*, bool*) {
    notYetAvailable("getAdcCalData");
}

void GarnelHardware::setAdcCalData(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                   std::int32_t, std::int32_t, std::int32_t, std::uint16_t,
                                   std::uint8_t, std::uint8_t) {
    notYetAvailable("setAdcCalData");
}

void GarnelHardware::getOmicBwCalData(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                      std::int32_t, std::int32_t, std::int32_t, std::uint8_t*,
                                      bool*) {
    notYetAvailable("getOmicBwCalData");
}

void GarnelHardware::setOmicBwCalData(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                      std::int32_t, std::int32_t, std::int32_t, std::uint8_t) {
    notYetAvailable("setOmicBwCalData");
}

void GarnelHardware::getFifoCalSampleIndexCalData(std::int32_t*, bool*) {
    notYetAvailable("getFifoCalSampleIndexCalData");
}

void GarnelHardware::setFifoCalSampleIndexCalData(std::int32_t) {
    notYetAvailable("setFifoCalSampleIndexCalData");
}

void GarnelHardware::getExternalTriggerDelayCalData(double*, bool*) {
    notYetAvailable("getExternalTriggerDelayCalData");
}

void GarnelHardware::setExternalTriggerDelayCalData(double) {
    notYetAvailable("setExternalTriggerDelayCalData");
}

void GarnelHardware::getMagnitudeResponseCalData(std::int32_t, std::int32_t, std::int32_t,
                                                 std::int32_t, std::int32_t, std::int32_t,
                                                 std::int32_t, std::vector<double>&,
                                                 std::vector<double>&, double*, bool*) {
    notYetAvailable("getMagnitudeResponseCalData");
}

void GarnelHardware::setMagnitudeResponseCalData(std::int32_t, std::int32_t, std::int32_t,
                                                 std::int32_t, std::int32_t, std::int32_t,
                                                 std::int32_t, const double*, std::uint32_t,
                                                 const double*, std::uint32_t, double) {
    notYetAvailable("setMagnitudeResponseCalData");
}

void GarnelHardware::getEqualizationCalData(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                            std::int32_t, std::int32_t, std::int32_t,
                                            std::vector<double>&, double*, bool*) {
    notYetAvailable("getEqualizationCalData");
}

void GarnelHardware::setEqualizationCalData(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                            std::int32_t, std::int32_t, std::int32_t, const double*,
                                            std::uint32_t, double) {
    notYetAvailable("setEqualizationCalData");
}

void GarnelHardware::getSoftwareLimitedMemorySizeCalData(std::int32_t*, bool*) {
    notYetAvailable("getSoftwareLimitedMemorySizeCalData");
}

void GarnelHardware::setSoftwareLimitedMemorySizeCalData(std::int32_t) {
    notYetAvailable("setSoftwareLimitedMemorySizeCalData");
}

void GarnelHardware::getSystemLevelHealthVoltageLevelCalData(std::uint32_t, double*, bool*) {
    notYetAvailable("getSystemLevelHealthVoltageLevelCalData");
}

void GarnelHardware::setSystemLevelHealthVoltageLevelCalData(std::uint32_t, double) {
    notYetAvailable("setSystemLevelHealthVoltageLevelCalData");
}

void GarnelHardware::getSystemLevelHealthEnabledCalData(bool*, bool*) {
    notYetAvailable("getSystemLevelHealthEnabledCalData");
}

void GarnelHardware::setSystemLevelHealthEnabledCalData(std::uint8_t) {
    notYetAvailable("setSystemLevelHealthEnabledCalData");
}

void GarnelHardware::getCompensatedAttenuationCalData(std::int32_t, std::int32_t, std::int32_t,
                                                      std::int32_t, std::int32_t, std::int32_t,
                                                      std::int32_t, std::uint16_t*, bool*) {
    notYetAvailable("getCompensatedAttenuationCalData");
}

void GarnelHardware::setCompensatedAttenuationCalData(std::int32_t, std::int32_t, std::int32_t,
                                                      std::int32_t, std::int32_t, std::int32_t,
                                                      std::int32_t, std::uint16_t) {
    notYetAvailable("setCompensatedAttenuationCalData");
}

void GarnelHardware::getDcReferenceCalData(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                           std::int32_t, std::int32_t, std::int32_t, double*,
                                           double*, bool*) {
    notYetAvailable("getDcReferenceCalData");
}

void GarnelHardware::setDcReferenceCalData(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                           std::int32_t, std::int32_t, std::int32_t, double,
                                           double) {
    notYetAvailable("setDcReferenceCalData");
}

void GarnelHardware::getTimebaseOffsetCalData(std::uint16_t*, bool*) {
    notYetAvailable("getTimebaseOffsetCalData");
}

void GarnelHardware::setTimebaseOffsetCalData(std::uint16_t) {
    notYetAvailable("setTimebaseOffsetCalData");
}

void GarnelHardware::getDcGainOffsetCalData(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                            std::int32_t, std::int32_t, std::int32_t, double*,
                                            double*, bool*) {
    notYetAvailable("getDcGainOffsetCalData");
}

void GarnelHardware::setDcGainOffsetCalData(std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                            std::int32_t, std::int32_t, std::int32_t, double,
                                            double) {
    notYetAvailable("setDcGainOffsetCalData");
}

void GarnelHardware::getPhaseDacCalData(std::vector<double>&, bool*) {
    notYetAvailable("getPhaseDacCalData");
}

void GarnelHardware::setPhaseDacCalData(const double*, std::uint32_t) {
    notYetAvailable("setPhaseDacCalData");
}

void GarnelHardware::blankEeprom() {
    notYetAvailable("blankEeprom");
}

void GarnelHardware::writeSerialNumberToEeprom(std::uint64_t) {
    notYetAvailable("writeSerialNumberToEeprom");
}

void GarnelHardware::writeHardwareRevisionToEeprom(const std::string&) {
    notYetAvailable("writeHardwareRevisionToEeprom");
}

void GarnelHardware::eraseCalFlash() {
    notYetAvailable("eraseCalFlash");
}

void GarnelHardware::setExternalCalAdjustmentDateAndTemperature(std::uint64_t, std::uint64_t,
                                                                const std::string&, double) {
    notYetAvailable("setExternalCalAdjustmentDateAndTemperature");
}

void GarnelHardware::getExternalCalAdjustmentDateAndTemperature(std::uint64_t*, std::uint64_t*,
                                                                double*) {
    notYetAvailable("getExternalCalAdjustmentDateAndTemperature");
}

void GarnelHardware::setSelfCalAdjustmentDateAndTemperature(std::uint64_t, std::uint64_t, double) {
    notYetAvailable("setSelfCalAdjustmentDateAndTemperature");
}

void GarnelHardware::getSelfCalAdjustmentDateAndTemperature(std::uint64_t*, std::uint64_t*,
                                                            double*) {
    notYetAvailable("getSelfCalAdjustmentDateAndTemperature");
}

void GarnelHardware::setVerificationDate(std::uint64_t, std::uint64_t, const std::string&) {
    notYetAvailable("setVerificationDate");
}

void GarnelHardware::getVerificationDate(std::uint64_t*, std::uint64_t*) {
    notYetAvailable("getVerificationDate");
}

void GarnelHardware::setCalibrationDueDate(std::uint64_t, std::uint64_t, const std::string&) {
    notYetAvailable("setCalibrationDueDate");
}

void GarnelHardware::getCalibrationDueDate(std::uint64_t*, std::uint64_t*) {
    notYetAvailable("getCalibrationDueDate");
}

void GarnelHardware::setMiscInfo(const std::string&, const std::string&) {
    notYetAvailable("setMiscInfo");
}

std::string GarnelHardware::getMiscInfo() {
    notYetAvailable("getMiscInfo");
}

void GarnelHardware::changePassword(const std::string&, const std::string&) {
    notYetAvailable("changePassword");
}

void GarnelHardware::checkStatus() {
    notYetAvailable("checkStatus");
}

} // namespace qvK47API
