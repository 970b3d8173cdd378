/*
 * Translates the calibration interface's argument style into that of the calibration data model.
 * Each operation fetches the model through calDataModel() at the moment of the call, converts the
 * keys and hands the rest on, so this layer holds no copy that could go stale. Getters turn
 * out-pointers into references for the model to fill, and setters turn pointer-and-count arrays
 * into vectors. No range check is made at this level, and an exception from the model passes
 * straight through to the caller.
 */
#include "hardware/CalDataForwardingHardware.h"

#include "calibration/qvgarnelCalData/GarnelCalData.h"

namespace qvK47API {
namespace {

// Key fields arrive as the calibration C API's 32-bit values: the channel passes as an
// unsigned 32-bit number, the enumerated fields as their low 16 bits; the calibration
// data's checkers then judge them.
std::uint32_t channelKey(std::int32_t channel) {
    // Values from 0 up stay as they are, while a negative one turns into a very large number: -1
    // arrives as 4294967295.
    return static_cast<std::uint32_t>(channel);
}
std::uint16_t fieldKey(std::int32_t field) {
    // The conversion works modulo 65536: 0 to 65535 pass unchanged, -1 becomes 65535 and 65538
    // becomes 2. The model sees only the reduced value.
    return static_cast<std::uint16_t>(field);
}

} // namespace

// The file name goes on unchanged, as in the five file operations that follow; what happens to a
// file that cannot be opened or parsed is decided inside the model call.
void CalDataForwardingHardware::readFactoryCalDataFromXmlFile(const std::string& fileName) {
    calDataModel().readFactoryCalDataFromXmlFile(fileName);
}
void CalDataForwardingHardware::writeFactoryCalDataToXmlFile(const std::string& fileName) {
    calDataModel().writeFactoryCalDataToXmlFile(fileName);
}
// Factory, external and self-calibration data have separate model calls, so a caller that wants
// all three loaded makes three calls, and a failure in one does not undo another here.
void CalDataForwardingHardware::readExternalCalDataFromXmlFile(const std::string& fileName) {
    calDataModel().readExternalCalDataFromXmlFile(fileName);
}
void CalDataForwardingHardware::writeExternalCalDataToXmlFile(const std::string& fileName) {
    calDataModel().writeExternalCalDataToXmlFile(fileName);
}
void CalDataForwardingHardware::readSelfCalDataFromXmlFile(const std::string& fileName) {
    calDataModel().readSelfCalDataFromXmlFile(fileName);
}
void CalDataForwardingHardware::writeSelfCalDataToXmlFile(const std::string& fileName) {
    calDataModel().writeSelfCalDataToXmlFile(fileName);
}

// There is no key to convert: a single model call covers the section, in contrast to the
// invalidations below that take a channel.
void CalDataForwardingHardware::invalidateFactoryCalSection() {
    calDataModel().invalidateFactoryCalData();
}
void CalDataForwardingHardware::invalidateExternalCalSection() {
    calDataModel().invalidateExternalCalData();
}
// The channel is already unsigned here, so it needs no channelKey(), unlike the signed channel of
// the matching get and set calls.
void CalDataForwardingHardware::invalidateCompensatedAttenuationCalSection(std::uint32_t channel) {
    calDataModel().invalidateCompensatedAttenuation(channel);
}
void CalDataForwardingHardware::invalidateDcReferenceCalSection(std::uint32_t channel,
                                                      std::uint32_t impedance) {
    // The impedance arrives unsigned, so a direct cast does the work of fieldKey(). Both keep the
    // low 16 bits, so an impedance of 1 gives the same key here as in setDcReferenceCalData().
    calDataModel().invalidateDcReference(channel, static_cast<std::uint16_t>(impedance));
}
void CalDataForwardingHardware::invalidateTimebaseCalSection() {
    calDataModel().invalidateTimebaseOffset();
}
void CalDataForwardingHardware::invalidateSelfCalSection() {
    calDataModel().invalidateSelfCalData();
}
// The narrowing of the impedance must stay in step with fieldKey(). If only one of them changed,
// this call could address a different key from the one setDcGainOffsetCalData() stored under.
void CalDataForwardingHardware::invalidateDcGainOffsetCalSection(std::uint32_t channel,
                                                       std::uint32_t impedance) {
    calDataModel().invalidateDcGainOffset(channel, static_cast<std::uint16_t>(impedance));
}
// Takes no key because the phase DAC coefficients are read and written without one too, as a
// single list for the whole model.
void CalDataForwardingHardware::invalidatePhaseDacGainOffsetCalSection() {
    calDataModel().invalidatePhaseDacCoefficients();
}

void CalDataForwardingHardware::getModuleInfoCalData(std::uint64_t* moduleAssemblyDate_MSB,
                                           std::uint64_t* moduleAssemblyDate_LSB, bool* valid) {
    // The model deals in one time value while the interface wants two words, so the result is
    // gathered in locals and split after the call. If the model throws, the caller's three outputs
    // keep their former contents.
    garnelCalData::GarnelCalData::AbsoluteTime date{};
    // Starting at false means an unwritten flag reports the date as not valid.
    bool isValid = false;
    calDataModel().getModuleInfo(date, isValid);
    *moduleAssemblyDate_MSB = date.seconds;
    *moduleAssemblyDate_LSB = date.fraction;
    *valid = isValid;
}
void CalDataForwardingHardware::setModuleInfoCalData(std::uint64_t moduleAssemblyDate_MSB,
                                           std::uint64_t moduleAssemblyDate_LSB) {
    garnelCalData::GarnelCalData::AbsoluteTime date{};
    // The MSB word is the seconds and the LSB word the fraction, the same split
    // getModuleInfoCalData() makes. With 100 and 7, the date holds 100 seconds and a fraction
    // field of 7, and neither word is scaled.
    date.seconds = moduleAssemblyDate_MSB;
    date.fraction = moduleAssemblyDate_LSB;
    calDataModel().setModuleInfo(date);
}

void CalDataForwardingHardware::getAdcCalData(std::int32_t channel, std::int32_t adcCores, std::int32_t,
                                    std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                    std::uint16_t* gain, std::uint8_t* offset,
                                    std::uint8_t* offsetIsNegative, bool* valid) {
    // Locals are needed because the model reports the sign as a bool and the interface as a byte,
    // so a reference to the caller's byte could not be passed. The outputs are written only once
    // the model has returned.
    std::uint16_t g = 0;
    std::uint8_t o = 0;
    bool negative = false;
    bool isValid = false;
    calDataModel().getAdcCalData(channelKey(channel), fieldKey(adcCores), g, o, negative, isValid);
    *gain = g;
    *offset = o;
    *offsetIsNegative = negative ? 1 : 0;
    *valid = isValid;
}
void CalDataForwardingHardware::setAdcCalData(std::int32_t channel, std::int32_t adcCores, std::int32_t,
                                    std::int32_t, std::int32_t, std::int32_t, std::int32_t,
                                    std::uint16_t gain, std::uint8_t offset,
                                    std::uint8_t offsetIsNegative) {
    // A nonzero sign byte counts as negative, so 1 and 2 both reach the model as true;
    // getAdcCalData() hands a true flag back as 1.
    calDataModel().setAdcCalData(channelKey(channel), fieldKey(adcCores), gain, offset,
                           offsetIsNegative != 0);
}

void CalDataForwardingHardware::getOmicBwCalData(std::int32_t channel, std::int32_t, std::int32_t impedance,
                                       std::int32_t, std::int32_t, std::int32_t verticalRange,
                                       std::int32_t, std::uint8_t* omicBandwdith, bool* valid) {
    // The out-pointers are dereferenced in the call itself, so both must point to writable
    // storage. The model writes to the caller's variables directly; unlike in getAdcCalData(), a
    // throw partway may leave one of them already changed.
    calDataModel().getOmicBwCalData(channelKey(channel), fieldKey(impedance), fieldKey(verticalRange),
                              *omicBandwdith, *valid);
}
void CalDataForwardingHardware::setOmicBwCalData(std::int32_t channel, std::int32_t, std::int32_t impedance,
                                       std::int32_t, std::int32_t, std::int32_t verticalRange,
                                       std::int32_t, std::uint8_t omicBandwdith) {
    // The keys must match those of getOmicBwCalData() in choice and order, or a stored value could
    // not be found again.
    calDataModel().setOmicBwCalData(channelKey(channel), fieldKey(impedance), fieldKey(verticalRange),
                              omicBandwdith);
}

void CalDataForwardingHardware::getFifoCalSampleIndexCalData(std::int32_t* fifoCalSampleIndex, bool* valid) {
    // The index is a signed 32-bit value, not a key, so it skips fieldKey() and keeps its full
    // range and sign.
    calDataModel().getFifoCalSampleIndex(*fifoCalSampleIndex, *valid);
}
void CalDataForwardingHardware::setFifoCalSampleIndexCalData(std::int32_t fifoCalSampleIndex) {
    calDataModel().setFifoCalSampleIndex(fifoCalSampleIndex);
}
void CalDataForwardingHardware::getExternalTriggerDelayCalData(double* externalTriggerDelay, bool* valid) {
    calDataModel().getExternalTriggerDelay(*externalTriggerDelay, *valid);
}
void CalDataForwardingHardware::setExternalTriggerDelayCalData(double externalTriggerDelay) {
    // The delay passes as given, with no unit conversion; caller and model must agree on the unit.
    calDataModel().setExternalTriggerDelay(externalTriggerDelay);
}

void CalDataForwardingHardware::getMagnitudeResponseCalData(std::int32_t channel, std::int32_t adcCores,
                                                  std::int32_t impedance, std::int32_t,
                                                  std::int32_t, std::int32_t verticalRange,
                                                  std::int32_t, std::vector<double>& analogResponse,
                                                  std::vector<double>& frequencies,
                                                  double* baselevel, bool* valid) {
    // Both vectors go by reference, so the model decides their final size and the caller need not
    // size them beforehand.
    calDataModel().getMagnitudeResponse(channelKey(channel), fieldKey(adcCores), fieldKey(impedance),
                                  fieldKey(verticalRange), analogResponse, frequencies, *baselevel,
                                  *valid);
}
void CalDataForwardingHardware::setMagnitudeResponseCalData(
    std::int32_t channel, std::int32_t adcCores, std::int32_t impedance, std::int32_t, std::int32_t,
    std::int32_t verticalRange, std::int32_t, const double* analogResponse,
    std::uint32_t analogResponseCount, const double* frequencies, std::uint32_t frequenciesCount,
    double baselevel) {
    // Each array is copied from its pointer up to pointer plus count, so it must hold at least
    // that many doubles; a count of 0 gives an empty vector. The two counts stay independent: 3
    // and 2 produce vectors of 3 and 2 elements. As the model receives copies, the caller may free
    // its arrays once the call returns.
    calDataModel().setMagnitudeResponse(
        channelKey(channel), fieldKey(adcCores), fieldKey(impedance), fieldKey(verticalRange),
        std::vector<double>(analogResponse, analogResponse + analogResponseCount),
        std::vector<double>(frequencies, frequencies + frequenciesCount), baselevel);
}

void CalDataForwardingHardware::getEqualizationCalData(std::int32_t channel, std::int32_t adcCores,
                                             std::int32_t impedance, std::int32_t bandwidth,
                                             std::int32_t, std::int32_t verticalRange, std::int32_t,
                                             std::vector<double>& coefficients, double* timedelay,
                                             bool* valid) {
    // The four 16-bit keys share one type, so two of them swapped would still compile. The order
    // is ADC cores, impedance, bandwidth, vertical range, and setEqualizationCalData() has to keep
    // it.
    calDataModel().getEqualization(channelKey(channel), fieldKey(adcCores), fieldKey(impedance),
                             fieldKey(bandwidth), fieldKey(verticalRange), coefficients, *timedelay,
                             *valid);
}
void CalDataForwardingHardware::setEqualizationCalData(std::int32_t channel, std::int32_t adcCores,
                                             std::int32_t impedance, std::int32_t bandwidth,
                                             std::int32_t, std::int32_t verticalRange, std::int32_t,
                                             const double* coefficients, std::uint32_t count,
                                             double timedelay) {
    // The count covers the coefficients alone; the time delay travels as a separate value and is
    // not an element of the list.
    calDataModel().setEqualization(channelKey(channel), fieldKey(adcCores), fieldKey(impedance),
                             fieldKey(bandwidth), fieldKey(verticalRange),
                             std::vector<double>(coefficients, coefficients + count), timedelay);
}

void CalDataForwardingHardware::getSoftwareLimitedMemorySizeCalData(
    std::int32_t* softwareLimitedMemorySizeInMegaBytes, bool* valid) {
    // The size stays in megabytes on the way through: 512 in the model comes out as 512, not as a
    // byte count.
    calDataModel().getSoftwareLimitedMemorySize(*softwareLimitedMemorySizeInMegaBytes, *valid);
}
void CalDataForwardingHardware::setSoftwareLimitedMemorySizeCalData(
    std::int32_t softwareLimitedMemorySizeInMegaBytes) {
    calDataModel().setSoftwareLimitedMemorySize(softwareLimitedMemorySizeInMegaBytes);
}
void CalDataForwardingHardware::getSystemLevelHealthVoltageLevelCalData(std::uint32_t channel,
                                                              double* systemLevelHealthVoltageLevel,
                                                              bool* valid) {
    // As in the invalidations, the channel is already unsigned and goes on without channelKey().
    calDataModel().getSystemLevelHealthVoltageLevel(channel, *systemLevelHealthVoltageLevel, *valid);
}
void CalDataForwardingHardware::setSystemLevelHealthVoltageLevelCalData(
    std::uint32_t channel, double systemLevelHealthVoltageLevel) {
    calDataModel().setSystemLevelHealthVoltageLevel(channel, systemLevelHealthVoltageLevel);
}
void CalDataForwardingHardware::getSystemLevelHealthEnabledCalData(bool* systemLevelHealthEnabled,
                                                         bool* valid) {
    calDataModel().getSystemLevelHealthEnabled(*systemLevelHealthEnabled, *valid);
}
void CalDataForwardingHardware::setSystemLevelHealthEnabledCalData(std::uint8_t systemLevelHealthEnabled) {
    // The byte is handed on as it came, without the comparison to zero that setAdcCalData() makes
    // for its sign flag.
    calDataModel().setSystemLevelHealthEnabled(systemLevelHealthEnabled);
}

void CalDataForwardingHardware::getCompensatedAttenuationCalData(std::int32_t channel, std::int32_t,
                                                       std::int32_t, std::int32_t, std::int32_t,
                                                       std::int32_t verticalRange, std::int32_t,
                                                       std::uint16_t* dacCode, bool* valid) {
    // Just two keys are formed, so calls that differ in impedance or coupling, for example, read
    // the same DAC code.
    calDataModel().getCompensatedAttenuation(channelKey(channel), fieldKey(verticalRange), *dacCode,
                                       *valid);
}
void CalDataForwardingHardware::setCompensatedAttenuationCalData(std::int32_t channel, std::int32_t,
                                                       std::int32_t, std::int32_t, std::int32_t,
                                                       std::int32_t verticalRange, std::int32_t,
                                                       std::uint16_t dacCode) {
    // The DAC code is already 16 bits wide on both sides of the interface, so nothing is cut off
    // on the way in.
    calDataModel().setCompensatedAttenuation(channelKey(channel), fieldKey(verticalRange), dacCode);
}

void CalDataForwardingHardware::getDcReferenceCalData(std::int32_t channel, std::int32_t adcCores,
                                            std::int32_t impedance, std::int32_t,
                                            std::int32_t coupling, std::int32_t verticalRange,
                                            std::int32_t, double* gain, double* offset,
                                            bool* valid) {
    // Coupling takes the place that bandwidth has in the equalization calls, but sits after
    // impedance in the same way. The shared key type means the compiler would not notice the two
    // being confused.
    calDataModel().getDcReference(channelKey(channel), fieldKey(adcCores), fieldKey(impedance),
                            fieldKey(coupling), fieldKey(verticalRange), *gain, *offset, *valid);
}
void CalDataForwardingHardware::setDcReferenceCalData(std::int32_t channel, std::int32_t adcCores,
                                            std::int32_t impedance, std::int32_t,
                                            std::int32_t coupling, std::int32_t verticalRange,
                                            std::int32_t, double gain, double offset) {
    calDataModel().setDcReference(channelKey(channel), fieldKey(adcCores), fieldKey(impedance),
                            fieldKey(coupling), fieldKey(verticalRange), gain, offset);
}

void CalDataForwardingHardware::getTimebaseOffsetCalData(std::uint16_t* timebaseOffset, bool* valid) {
    // The model fills the caller's 16-bit variable directly, which works only while both sides use
    // exactly the same type.
    calDataModel().getTimebaseOffset(*timebaseOffset, *valid);
}
void CalDataForwardingHardware::setTimebaseOffsetCalData(std::uint16_t timebaseOffset) {
    calDataModel().setTimebaseOffset(timebaseOffset);
}

void CalDataForwardingHardware::getDcGainOffsetCalData(std::int32_t channel, std::int32_t adcCores,
                                             std::int32_t impedance, std::int32_t,
                                             std::int32_t coupling, std::int32_t verticalRange,
                                             std::int32_t, double* gain, double* offset,
                                             bool* valid) {
    // The five keys equal those of getDcReferenceCalData(), but the model call is a different one.
    // Despite the matching signatures the two pairs are not interchangeable.
    calDataModel().getDcGainOffset(channelKey(channel), fieldKey(adcCores), fieldKey(impedance),
                             fieldKey(coupling), fieldKey(verticalRange), *gain, *offset, *valid);
}
void CalDataForwardingHardware::setDcGainOffsetCalData(std::int32_t channel, std::int32_t adcCores,
                                             std::int32_t impedance, std::int32_t,
                                             std::int32_t coupling, std::int32_t verticalRange,
                                             std::int32_t, double gain, double offset) {
    calDataModel().setDcGainOffset(channelKey(channel), fieldKey(adcCores), fieldKey(impedance),
                             fieldKey(coupling), fieldKey(verticalRange), gain, offset);
}

void CalDataForwardingHardware::getPhaseDacCalData(std::vector<double>& coefficients, bool* valid) {
    // The caller's vector is passed itself, not a copy, so earlier contents are at the model's
    // disposal.
    calDataModel().getPhaseDacCoefficients(coefficients, *valid);
}
void CalDataForwardingHardware::setPhaseDacCalData(const double* coefficients, std::uint32_t count) {
    // The copy follows the same rule as for the equalization coefficients: a null pointer is
    // acceptable only together with a count of 0.
    calDataModel().setPhaseDacCoefficients(std::vector<double>(coefficients, coefficients + count));
}

} // namespace qvK47API
