// The calibration-data operations every hardware object of the family serves the same way:
// each forwards to the object's calibration data model and sends nothing to the module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "hardware/GarnelHardwareInterface.h"

namespace garnelCalData {
// A declaration is enough because this header only names a reference to the model; the source
// file, which calls its methods, includes the full class.
class GarnelCalData;
}

namespace qvK47API {

// Abstract, since calDataModel() is pure: a derived class supplies the model, and the overrides
// below then work on it. They must not run while this class's own constructor or destructor runs,
// because the derived calDataModel() is not available then. Out-pointers must not be null, as they
// are dereferenced without a check. No lock is taken here, so callers sharing an object between
// threads have to order their calls themselves.
class CalDataForwardingHardware : public GarnelHardwareInterface {
public:
    // The three read and write pairs differ in the section they address, so a file should be read
    // back through the pair that wrote it.
    void readFactoryCalDataFromXmlFile(const std::string& filename) override;
    void writeFactoryCalDataToXmlFile(const std::string& filename) override;
    void readExternalCalDataFromXmlFile(const std::string& filename) override;
    void writeExternalCalDataToXmlFile(const std::string& filename) override;
    void readSelfCalDataFromXmlFile(const std::string& filename) override;
    void writeSelfCalDataToXmlFile(const std::string& filename) override;
    void invalidateFactoryCalSection() override;
    void invalidateExternalCalSection() override;
    // Selects by channel alone. The get and set calls also take a vertical range, but this one
    // offers no way to name a single range.
    void invalidateCompensatedAttenuationCalSection(std::uint32_t channel) override;
    // Takes fewer settings than the get and set calls, which also select by ADC cores, coupling
    // and vertical range, so a single combination of those cannot be picked out here.
    void invalidateDcReferenceCalSection(std::uint32_t channel, std::uint32_t impedance) override;
    void invalidateTimebaseCalSection() override;
    void invalidateSelfCalSection() override;
    // Like the DC reference invalidation, it is addressed by channel and impedance only.
    void invalidateDcGainOffsetCalSection(std::uint32_t channel, std::uint32_t impedance) override;
    void invalidatePhaseDacGainOffsetCalSection() override;
    // The date is one time value in two 64-bit words, whole seconds first and then the fraction.
    // Keep the pair together: passing both words back to setModuleInfoCalData() in the same order
    // gives the same date.
    void getModuleInfoCalData(std::uint64_t* moduleAssemblyDate_MSB,
                              std::uint64_t* moduleAssemblyDate_LSB, bool* valid) override;
    void setModuleInfoCalData(std::uint64_t moduleAssemblyDate_MSB,
                              std::uint64_t moduleAssemblyDate_LSB) override;
    // Only channel and adcCores select the data. The other five settings are there for the
    // signature that the keyed operations share, and are ignored: two calls that differ only in
    // bandwidth address the same data.
    void getAdcCalData(std::int32_t channel, std::int32_t adcCores, std::int32_t impedance,
                       std::int32_t bandwidth, std::int32_t coupling, std::int32_t verticalRange,
                       std::int32_t inputAttenuation, std::uint16_t* gain, std::uint8_t* offset,
                       std::uint8_t* offsetIsNegative, bool* valid) override;
    // The sign travels apart from the offset byte, so an offset of 5 with a sign byte of 1 stands
    // for a negative offset.
    void setAdcCalData(std::int32_t channel, std::int32_t adcCores, std::int32_t impedance,
                       std::int32_t bandwidth, std::int32_t coupling, std::int32_t verticalRange,
                       std::int32_t inputAttenuation, std::uint16_t gain, std::uint8_t offset,
                       std::uint8_t offsetIsNegative) override;
    // Selected by channel, impedance and verticalRange; adcCores, bandwidth, coupling and
    // inputAttenuation have no effect.
    void getOmicBwCalData(std::int32_t channel, std::int32_t adcCores, std::int32_t impedance,
                          std::int32_t bandwidth, std::int32_t coupling, std::int32_t verticalRange,
                          std::int32_t inputAttenuation, std::uint8_t* omicBandwdith,
                          bool* valid) override;
    void setOmicBwCalData(std::int32_t channel, std::int32_t adcCores, std::int32_t impedance,
                          std::int32_t bandwidth, std::int32_t coupling, std::int32_t verticalRange,
                          std::int32_t inputAttenuation, std::uint8_t omicBandwdith) override;
    // Neither this value nor the external trigger delay takes a channel, so setting one replaces
    // what applies to the whole model.
    void getFifoCalSampleIndexCalData(std::int32_t* fifoCalSampleIndex, bool* valid) override;
    void setFifoCalSampleIndexCalData(std::int32_t fifoCalSampleIndex) override;
    void getExternalTriggerDelayCalData(double* externalTriggerDelay, bool* valid) override;
    void setExternalTriggerDelayCalData(double externalTriggerDelay) override;
    // Selected by channel, adcCores, impedance and verticalRange. The response and its frequencies
    // come back as two separate vectors, with the base level as a single number beside them.
    void getMagnitudeResponseCalData(std::int32_t channel, std::int32_t adcCores,
                                     std::int32_t impedance, std::int32_t bandwidth,
                                     std::int32_t coupling, std::int32_t verticalRange,
                                     std::int32_t inputAttenuation,
                                     std::vector<double>& analogResponse,
                                     std::vector<double>& frequencies, double* baselevel,
                                     bool* valid) override;
    // Each array has its own count, and each count is in elements, not bytes.
    void setMagnitudeResponseCalData(std::int32_t channel, std::int32_t adcCores,
                                     std::int32_t impedance, std::int32_t bandwidth,
                                     std::int32_t coupling, std::int32_t verticalRange,
                                     std::int32_t inputAttenuation, const double* analogResponse,
                                     std::uint32_t analogResponseCount, const double* frequencies,
                                     std::uint32_t frequenciesCount, double baselevel) override;
    // The one keyed operation pair in which bandwidth matters: it selects together with channel,
    // adcCores, impedance and verticalRange, while coupling and inputAttenuation are ignored.
    void getEqualizationCalData(std::int32_t channel, std::int32_t adcCores, std::int32_t impedance,
                                std::int32_t bandwidth, std::int32_t coupling,
                                std::int32_t verticalRange, std::int32_t inputAttenuation,
                                std::vector<double>& coefficients, double* timedelay,
                                bool* valid) override;
    void setEqualizationCalData(std::int32_t channel, std::int32_t adcCores, std::int32_t impedance,
                                std::int32_t bandwidth, std::int32_t coupling,
                                std::int32_t verticalRange, std::int32_t inputAttenuation,
                                const double* coefficients, std::uint32_t count,
                                double timedelay) override;
    // Applies to the model as a whole, so there is no per-channel limit.
    void getSoftwareLimitedMemorySizeCalData(std::int32_t* softwareLimitedMemorySizeInMegaBytes,
                                             bool* valid) override;
    void
    setSoftwareLimitedMemorySizeCalData(std::int32_t softwareLimitedMemorySizeInMegaBytes) override;
    // Here the channel is unsigned, whereas the operations with the seven settings take it signed.
    void getSystemLevelHealthVoltageLevelCalData(std::uint32_t channel,
                                                 double* systemLevelHealthVoltageLevel,
                                                 bool* valid) override;
    void setSystemLevelHealthVoltageLevelCalData(std::uint32_t channel,
                                                 double systemLevelHealthVoltageLevel) override;
    // The getter reports a bool while the setter takes a byte, so callers should pass 0 or 1 to
    // keep the two in agreement.
    void getSystemLevelHealthEnabledCalData(bool* systemLevelHealthEnabled, bool* valid) override;
    void setSystemLevelHealthEnabledCalData(std::uint8_t systemLevelHealthEnabled) override;
    // Selected by channel and verticalRange only, the shortest key besides that of the ADC data.
    void getCompensatedAttenuationCalData(std::int32_t channel, std::int32_t adcCores,
                                          std::int32_t impedance, std::int32_t bandwidth,
                                          std::int32_t coupling, std::int32_t verticalRange,
                                          std::int32_t inputAttenuation, std::uint16_t* dacCode,
                                          bool* valid) override;
    void setCompensatedAttenuationCalData(std::int32_t channel, std::int32_t adcCores,
                                          std::int32_t impedance, std::int32_t bandwidth,
                                          std::int32_t coupling, std::int32_t verticalRange,
                                          std::int32_t inputAttenuation,
                                          std::uint16_t dacCode) override;
    // Selected by channel, adcCores, impedance, coupling and verticalRange; bandwidth and
    // inputAttenuation are ignored.
    void getDcReferenceCalData(std::int32_t channel, std::int32_t adcCores, std::int32_t impedance,
                               std::int32_t bandwidth, std::int32_t coupling,
                               std::int32_t verticalRange, std::int32_t inputAttenuation,
                               double* gain, double* offset, bool* valid) override;
    void setDcReferenceCalData(std::int32_t channel, std::int32_t adcCores, std::int32_t impedance,
                               std::int32_t bandwidth, std::int32_t coupling,
                               std::int32_t verticalRange, std::int32_t inputAttenuation,
                               double gain, double offset) override;
    void getTimebaseOffsetCalData(std::uint16_t* timebaseOffset, bool* valid) override;
    void setTimebaseOffsetCalData(std::uint16_t timebaseOffset) override;
    // Uses the same selecting settings as the DC reference pair, though the values are held under
    // a separate model operation.
    void getDcGainOffsetCalData(std::int32_t channel, std::int32_t adcCores, std::int32_t impedance,
                                std::int32_t bandwidth, std::int32_t coupling,
                                std::int32_t verticalRange, std::int32_t inputAttenuation,
                                double* gain, double* offset, bool* valid) override;
    void setDcGainOffsetCalData(std::int32_t channel, std::int32_t adcCores, std::int32_t impedance,
                                std::int32_t bandwidth, std::int32_t coupling,
                                std::int32_t verticalRange, std::int32_t inputAttenuation,
                                double gain, double offset) override;
    // The vector carries its own length on the way out, whereas the setter needs the element count
    // beside the pointer.
    void getPhaseDacCalData(std::vector<double>& coefficients, bool* valid) override;
    void setPhaseDacCalData(const double* coefficients, std::uint32_t count) override;
protected:
    /// The model the operations forward to; lives as long as the object.
    virtual garnelCalData::GarnelCalData& calDataModel() = 0;
};

} // namespace qvK47API
