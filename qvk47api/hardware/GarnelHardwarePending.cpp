// Operations of the real hardware whose features are not available on it yet: each throws
// -52002 naming the operation.
#include "hardware/GarnelHardware.h"

namespace qvK47API {

// The helper leaves by throwing, so control does not reach the closing brace and no double is made
// up for the caller. The other value-returning operations below rely on the same thing: if the
// helper could return, running off the end of such a body would be undefined behaviour.
double GarnelHardware::fetchTdcMeasurement(std::uint32_t) {
    // The text is the operation's own name, spelled by hand. A rename has to change both places,
    // or the exception names an operation that callers cannot find.
    notYetAvailable("fetchTdcMeasurement");
}

// The parameters stay unnamed because the body reads none of them; their types only fix the
// signature. Whatever divider values come in, the outcome is the same exception.
void GarnelHardware::configureSynxDividers(std::uint32_t, std::uint32_t) {
    notYetAvailable("configureSynxDividers");
}

void GarnelHardware::makeSynxCoarseAdjustment(std::uint32_t, std::uint32_t) {
    notYetAvailable("makeSynxCoarseAdjustment");
}

void GarnelHardware::enableTdc() {
    notYetAvailable("enableTdc");
}

// Disabling fails just as enabling does, so a caller that pairs the two must expect an exception
// from its cleanup step as well.
void GarnelHardware::disableTdc() {
    notYetAvailable("disableTdc");
}

void GarnelHardware::sendTdcSyncPulse() {
    notYetAvailable("sendTdcSyncPulse");
}

// Four parameters of one type: arguments swapped at a call still compile, and the exception text
// holds the operation's name but none of the values.
void GarnelHardware::commitSynxTrigger(std::uint8_t, std::uint8_t, std::uint8_t, std::uint8_t) {
    notYetAvailable("commitSynxTrigger");
}

void GarnelHardware::commitPhaseDacAdjustment(bool, double) {
    notYetAvailable("commitPhaseDacAdjustment");
}

void GarnelHardware::commitDigitalSclkAdjustment(std::uint32_t) {
    notYetAvailable("commitDigitalSclkAdjustment");
}

double GarnelHardware::getAbsoluteSampleClockOffset() {
    notYetAvailable("getAbsoluteSampleClockOffset");
}

// The list is taken by const reference and not looked at, so an empty list and a filled one end in
// the same throw.
void GarnelHardware::adjustReferenceTrigger(std::uint64_t, const std::vector<std::uint64_t>&,
                                            std::uint32_t) {
    notYetAvailable("adjustReferenceTrigger");
}

// The throw comes before anything is stored through the bool pointer. The caller's flag keeps its
// earlier value and must not be read as an answer.
double GarnelHardware::getRecordTimestamp(std::uint64_t, std::uint32_t, bool*) {
    notYetAvailable("getRecordTimestamp");
}

// None of the eight settings is stored or range-checked first, so no partly committed channel is
// left behind: channel 99 fails with the same -52002 as channel 0.
void GarnelHardware::commitChannel(std::uint32_t, std::int32_t, std::int32_t, double, double,
                                   double, double, double) {
    notYetAvailable("commitChannel");
}

// The caller's vector is not cleared: if it held three entries before the call, it holds the same
// three after the exception is caught. An empty list would instead read as a device that supports
// no trigger types.
void GarnelHardware::getSupportedTriggerTypes(std::vector<std::int32_t>&) {
    notYetAvailable("getSupportedTriggerTypes");
}

void GarnelHardware::commitReferenceTrigger(std::int32_t, std::int32_t, std::uint64_t,
                                            std::uint64_t, std::int32_t, std::int32_t, std::int32_t,
                                            std::int32_t, std::int32_t, std::int32_t) {
    notYetAvailable("commitReferenceTrigger");
}

void GarnelHardware::commitTriggerHoldoffs(std::uint64_t, std::uint64_t) {
    notYetAvailable("commitTriggerHoldoffs");
}

void GarnelHardware::commitTriggerDelay(std::uint64_t) {
    notYetAvailable("commitTriggerDelay");
}

void GarnelHardware::commitClocking(std::uint32_t, std::uint32_t, double, double) {
    notYetAvailable("commitClocking");
}

void GarnelHardware::commitExportedReferenceClock(std::uint32_t) {
    notYetAvailable("commitExportedReferenceClock");
}

void GarnelHardware::commitDecimationFactor(std::uint16_t) {
    notYetAvailable("commitDecimationFactor");
}

// There is no switch on the enumerator, so a newly added signal value needs no change here.
void GarnelHardware::commitCalSignal(qvsdo::CalSignal) {
    notYetAvailable("commitCalSignal");
}

// The start, advance and reference arm triggers take the same pair of type and slope, so only the
// name passed to the helper tells their three failures apart.
void GarnelHardware::commitStartTrigger(qvsdo::TriggerType, qvsdo::TriggerSlope) {
    notYetAvailable("commitStartTrigger");
}

void GarnelHardware::commitAdvanceTrigger(qvsdo::TriggerType, qvsdo::TriggerSlope) {
    notYetAvailable("commitAdvanceTrigger");
}

void GarnelHardware::commitReferenceArmTrigger(qvsdo::TriggerType, qvsdo::TriggerSlope) {
    notYetAvailable("commitReferenceArmTrigger");
}

void GarnelHardware::commitSimulation(std::int32_t, std::int64_t, double) {
    notYetAvailable("commitSimulation");
}

double GarnelHardware::getTemperature() {
    notYetAvailable("getTemperature");
}

// Failure goes out as an exception and not as a special number, since a caller could take a
// returned 0 for a real reading.
std::uint64_t GarnelHardware::reservedQuery() {
    notYetAvailable("reservedQuery");
}

// Neither of the two output doubles is written, so a caller that catches the exception still has
// whatever it put there.
void GarnelHardware::getActualRange(std::uint32_t, std::int32_t, std::uint32_t, std::int32_t,
                                    double*, double*, double, double, double, double, double) {
    notYetAvailable("getActualRange");
}

void GarnelHardware::setFetchFifoSetting(std::uint32_t) {
    notYetAvailable("setFetchFifoSetting");
}

// The request comes in by non-const reference but is left as it was, so a caller may reuse the
// same object after catching the exception.
void GarnelHardware::fetch(qvsdo::FetchRequest&, std::int32_t) {
    notYetAvailable("fetch");
}

// The result is a 64-bit integer despite the yes-or-no name, with a separate flag going out
// through the pointer. Neither is produced here, so do not treat the exception as a count of 0.
std::uint64_t GarnelHardware::isRecordAvailable(std::uint64_t, std::uint32_t, std::uint64_t,
                                                bool*) {
    notYetAvailable("isRecordAvailable");
}

bool GarnelHardware::readTriggerFlag() {
    notYetAvailable("readTriggerFlag");
}

// No pair is built, so there is no false first member to test; the exception is the one sign of
// failure.
std::pair<bool, double> GarnelHardware::getRecordTimeAdjustment(qvsdo::FetchRequest&,
                                                                std::uint32_t) {
    notYetAvailable("getRecordTimeAdjustment");
}

void GarnelHardware::enableProbeCompensationSignal(std::uint8_t) {
    notYetAvailable("enableProbeCompensationSignal");
}

// Throws instead of answering false. Code that calls this as a feature test before using the
// health operations has to handle the exception at the test itself.
bool GarnelHardware::isSystemLevelHealthEnabled() {
    notYetAvailable("isSystemLevelHealthEnabled");
}

void GarnelHardware::configureSystemLevelHealthPulse(std::uint32_t, std::uint16_t) {
    notYetAvailable("configureSystemLevelHealthPulse");
}

std::string GarnelHardware::getDeviceReport() {
    notYetAvailable("getDeviceReport");
}

// From here on the operations are those GarnelHardwareInterface declares, in the order it declares
// them. They are pure virtual there, so an implementing class needs a body for each before it can
// be instantiated; keep the order and the parameter types in step with that header.
void GarnelHardware::commitOffsetDac(std::uint32_t, std::int32_t, std::int32_t, double, double,
                                     double) {
    notYetAvailable("commitOffsetDac");
}

// The interface lets this do nothing on a model without the filter. No model is looked up here, so
// the exception comes on such a model too.
void GarnelHardware::commitEqualizationFilterCoefficients(std::uint32_t, std::int32_t, double,
                                                          double, double) {
    notYetAvailable("commitEqualizationFilterCoefficients");
}

// A condition of None, which stands for an unqualified trigger, is not treated as nothing to do;
// it throws like the others.
void GarnelHardware::commitTimeQualifiedTriggerSettings(qvsdo::DataTriggerTimeQualifier,
                                                        std::uint64_t, std::uint64_t) {
    notYetAvailable("commitTimeQualifiedTriggerSettings");
}

void GarnelHardware::configureReferenceClockSource(std::uint16_t) {
    notYetAvailable("configureReferenceClockSource");
}

void GarnelHardware::setPhaseDacValue(std::uint16_t) {
    notYetAvailable("setPhaseDacValue");
}

// The input number is not compared with 0 and 1 first. Input 2 therefore gives -52002 here and not
// the -52005 the interface lists for other inputs.
void GarnelHardware::setAdcInputGainAndOffset(std::uint8_t, std::uint16_t, std::uint8_t,
                                              std::uint8_t) {
    notYetAvailable("setAdcInputGainAndOffset");
}

void GarnelHardware::calibrateAdc() {
    notYetAvailable("calibrateAdc");
}

// The AC path setting is a std::uint8_t here but a bool pointer in readAfeChannelSettings. Keep
// that difference when touching either signature, because both must match the interface exactly to
// override it.
void GarnelHardware::setAfeChannelSettings(std::uint32_t, std::uint16_t, std::uint16_t,
                                           std::uint8_t, std::uint16_t, std::uint16_t, std::uint8_t,
                                           std::uint16_t, std::uint16_t) {
    notYetAvailable("setAfeChannelSettings");
}

// All eight output pointers are left alone, not even dereferenced, so the caller's variables stay
// uninitialised if they were so before the call.
void GarnelHardware::readAfeChannelSettings(std::uint32_t, std::uint16_t*, std::uint16_t*,
                                            std::uint8_t*, std::uint16_t*, std::uint16_t*, bool*,
                                            std::uint16_t*, std::uint16_t*) {
    notYetAvailable("readAfeChannelSettings");
}

void GarnelHardware::enableOmicSleep(std::uint8_t) {
    notYetAvailable("enableOmicSleep");
}

void GarnelHardware::connect1Mohm(std::uint8_t) {
    notYetAvailable("connect1Mohm");
}

void GarnelHardware::setAcquisitionChannelOption(std::uint8_t) {
    notYetAvailable("setAcquisitionChannelOption");
}

// No placeholder temperature such as 0 degrees comes back, which a monitoring caller could mistake
// for a cool device.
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

// The channel array is not read, and the rule that interleaving needs exactly one channel is not
// tested: two channels with interleave 1 give -52002, as a proper request does.
void GarnelHardware::configureSingleRecordAcquisition(const std::uint32_t*, std::uint32_t,
                                                      std::uint8_t, std::uint64_t, std::uint16_t) {
    notYetAvailable("configureSingleRecordAcquisition");
}

// Throws at once without blocking, so catching the exception says nothing about whether the
// hardware has settled.
void GarnelHardware::waitUntilSettled() {
    notYetAvailable("waitUntilSettled");
}

void GarnelHardware::initiateAcquisition() {
    notYetAvailable("initiateAcquisition");
}

// The waveform buffer is untouched: for a request of 1000 samples, the 1000 entries still hold the
// caller's earlier contents, and *dt is not set either.
void GarnelHardware::fetchSingleBinaryRecord(std::uint8_t, std::uint64_t, std::uint64_t,
                                             std::uint32_t, double*, std::int16_t*) {
    notYetAvailable("fetchSingleBinaryRecord");
}

// None of the seven outputs is written. A polling loop that swallows the exception and tests its
// own acquisitionDone variable would see the initial value each time and might not end.
void GarnelHardware::getAcquisitionStatus(bool*, bool*, std::uint64_t*, bool*, bool*,
                                          std::uint64_t*, std::uint64_t*) {
    notYetAvailable("getAcquisitionStatus");
}

void GarnelHardware::fetchAverage(std::uint8_t, std::uint8_t, std::uint32_t, std::uint32_t, double*,
                                  double*, double*) {
    notYetAvailable("fetchAverage");
}

// Neither mask is set to 0, because a zero mask would mean that no channel is overloaded.
void GarnelHardware::checkChannelOverload(std::uint8_t*, std::uint8_t*) {
    notYetAvailable("checkChannelOverload");
}

void GarnelHardware::commitFactoryCalDataToFlash() {
    notYetAvailable("commitFactoryCalDataToFlash");
}

// None of the interface's steps (serialise, check the password, write) is run, so a right and a
// wrong password cannot be told apart by the result.
void GarnelHardware::commitExternalCalDataToFlash(const std::string&) {
    notYetAvailable("commitExternalCalDataToFlash");
}

void GarnelHardware::commitSelfCalDataToFlash() {
    notYetAvailable("commitSelfCalDataToFlash");
}

// The file is not opened, so a path that does not exist gives the same -52002 as a readable one.
void GarnelHardware::readFactoryCalDataFromXmlFile(const std::string&) {
    notYetAvailable("readFactoryCalDataFromXmlFile");
}

// Throws before any file is created or truncated, so an existing file under that name keeps its
// contents.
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

// *valid is not set to false on this path. The same goes for the calibration getters below: their
// callers must take the exception, and not the flag, as the sign that no value arrived.
void GarnelHardware::getModuleInfoCalData(std::uint64_t*, std::uint64_t*, bool*) {
    notYetAvailable("getModuleInfoCalData");
}

void GarnelHardware::setModuleInfoCalData(std::uint64_t, std::uint64_t) {
    notYetAvailable("setModuleInfoCalData");
}

// The seven leading integers are the key fields in the interface's fixed order: channel, adcCores,
// impedance, bandwidth, coupling, verticalRange, inputAttenuation. They share one type, so the
// compiler does not notice two of them being swapped.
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

// Both vectors keep their earlier contents and sizes, so a caller that reuses them across keys
// could mistake the previous key's response for this one.
void GarnelHardware::getMagnitudeResponseCalData(std::int32_t, std::int32_t, std::int32_t,
                                                 std::int32_t, std::int32_t, std::int32_t,
                                                 std::int32_t, std::vector<double>&,
                                                 std::vector<double>&, double*, bool*) {
    notYetAvailable("getMagnitudeResponseCalData");
}

// Each array comes with its own count, and the two counts are not compared: 5 responses with 4
// frequencies reach the same throw as matching lists.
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

// The setter takes a std::uint8_t while its getter hands out a bool, as the interface declares
// them.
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

// The channel is not checked against 0 and 1, so channel 2 gives -52002 here in place of the
// interface's -52005.
void GarnelHardware::setFilterSelect(std::uint32_t, std::uint8_t) {
    notYetAvailable("setFilterSelect");
}

void GarnelHardware::blankEeprom() {
    notYetAvailable("blankEeprom");
}

void GarnelHardware::writeSerialNumberToEeprom(std::uint64_t) {
    notYetAvailable("writeSerialNumberToEeprom");
}

// The text is not examined, so "AB" fails with the same code as the well-formed "A".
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

// Neither the length nor the password is checked: a five-byte text, over the interface's limit of
// 4, still ends in -52002.
void GarnelHardware::setMiscInfo(const std::string&, const std::string&) {
    notYetAvailable("setMiscInfo");
}

std::string GarnelHardware::getMiscInfo() {
    notYetAvailable("getMiscInfo");
}

void GarnelHardware::changePassword(const std::string&, const std::string&) {
    notYetAvailable("changePassword");
}

void GarnelHardware::commitTisSettings(std::int32_t, std::uint32_t) {
    notYetAvailable("commitTisSettings");
}

void GarnelHardware::configureEqualization(std::uint32_t, const double*, std::uint32_t) {
    notYetAvailable("configureEqualization");
}

void GarnelHardware::enableEqualization(std::uint32_t, bool) {
    notYetAvailable("enableEqualization");
}

void GarnelHardware::checkStatus() {
    notYetAvailable("checkStatus");
}

// The interface describes plain arithmetic that sends nothing to the device, yet this throws as
// well, so callers cannot use it to preview an offset. Neither the actual offset nor the DAC code
// is written.
void GarnelHardware::calculateVerticalOffsetDacCode(double*, std::uint16_t*, double, double,
                                                    double) {
    notYetAvailable("calculateVerticalOffsetDacCode");
}

// The exception means no session was started here, so a caller should not go on as though one were
// open.
void GarnelHardware::beginSession() {
    notYetAvailable("beginSession");
}

// Throws like the rest, which matters for cleanup code: destructors are noexcept by default, so a
// call made from one must catch the exception there or the program ends in std::terminate.
void GarnelHardware::endSession() {
    notYetAvailable("endSession");
}

void GarnelHardware::enableSynx(std::uint8_t) {
    notYetAvailable("enableSynx");
}

void GarnelHardware::enableSyncPulseWrapback(bool) {
    notYetAvailable("enableSyncPulseWrapback");
}

double GarnelHardware::readIoConnectorDelay() {
    notYetAvailable("readIoConnectorDelay");
}

// The interface reserves a result of 0 for the feature being off. That state is not looked up, so
// the exception must not be turned into a 0.
double GarnelHardware::getSystemLevelHealthVoltageLevel(std::uint32_t) {
    notYetAvailable("getSystemLevelHealthVoltageLevel");
}

// The kind is not examined, so kind 2 gives -52002 rather than -52005, and neither level is moved
// into a trigger level word.
void GarnelHardware::configureTrigger(std::uint16_t, std::uint32_t, std::int8_t, std::int8_t,
                                      std::uint8_t) {
    notYetAvailable("configureTrigger");
}

} // namespace qvK47API
