// The calibration data of one module in memory: a factory, an external and a self-calibration
// section. Every value carries its own valid flag; nothing is removed, values are only
// overwritten or marked invalid.
//
// Key fields are checked from the last argument to the first before any data is touched, so an
// error names the last bad argument; then the values: a double that is NaN or an infinity is
// refused (-52005 naming the parameter), since no calibration value is one. Out arguments are written only on success. Failures throw
// qverr::Exception (CalDataErrors.h). No lock: the session that owns the hardware object
// serialises every call.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "calibration/iHsaiCalData/iHsaiSyncCalData.h"
#include "calibration/qvgarnelCalData/ExternalCal/ExternalCalData.h"
#include "calibration/qvgarnelCalData/FactoryCal/FactoryCalData.h"
#include "calibration/qvgarnelCalData/SelfCal/SelfCalData.h"
#include "support/qvapal_clock.h"

namespace garnelCalData {

class GarnelCalData : public hsaiCommon::iHsaiSyncCalData {
public:
    using AbsoluteTime = qvK47API::nQVAPAL000::tAbsoluteTime;

    /// Three empty sections; no value valid.
    GarnelCalData() = default;
    /// Empty sections, then each section whose blob is not empty is read from it, in the order
    /// factory, external, self. A section that cannot be read ends the construction with its
    /// section's error.
    GarnelCalData(std::span<const std::uint8_t> factoryBlob,
                  std::span<const std::uint8_t> externalBlob,
                  std::span<const std::uint8_t> selfBlob);
    ~GarnelCalData() override = default;

    /// The model defaults: headers, the key grids of every map and the single values, each
    /// valid flag set to VALID. Entries of other keys and the reserved fields stay.
    void loadDefaults(bool valid);

    /// Layout versions of the sections as held.
    std::uint32_t getFactoryCalMapRevision() const;
    std::uint32_t getExternalCalMapRevision() const;
    std::uint32_t getSelfCalMapRevision() const;

    // Synchronisation calibration (hsaiCommon::iHsaiSyncCalData).
    void unsupportedSyncCalQuery() const override;
    std::uint32_t computePhaseDacCode(double* appliedAdjustment, double offset, double adjustment,
                                      double period) const override;
    std::uint32_t getValidTimebaseOffset() const override;

    // Single values. Getters return value and flag as stored, also when not valid; setters
    // store and mark valid.
    void getModuleInfo(AbsoluteTime& moduleAssemblyDate, bool& valid) const;
    void setModuleInfo(const AbsoluteTime& moduleAssemblyDate);
    void getFifoCalSampleIndex(std::int32_t& index, bool& valid) const;
    void setFifoCalSampleIndex(std::int32_t index);
    void getExternalTriggerDelay(double& delay, bool& valid) const;
    void setExternalTriggerDelay(double delay);
    void getSoftwareLimitedMemorySize(std::int32_t& megabytes, bool& valid) const;
    void setSoftwareLimitedMemorySize(std::int32_t megabytes);
    void getSystemLevelHealthVoltageLevel(std::uint32_t channel, double& level, bool& valid) const;
    void setSystemLevelHealthVoltageLevel(std::uint32_t channel, double level);
    void getSystemLevelHealthEnabled(bool& enabled, bool& valid) const;
    /// Non-zero enables.
    void setSystemLevelHealthEnabled(std::uint8_t enabled);
    void getTimebaseOffset(std::uint16_t& offset, bool& valid) const;
    void setTimebaseOffset(std::uint16_t offset);
    void getPhaseDacCoefficients(std::vector<double>& coefficients, bool& valid) const;
    void setPhaseDacCoefficients(const std::vector<double>& coefficients);

    // Keyed values. A get without an entry for its key throws 0xBFFA8313; a set creates the
    // entry when missing.
    void getAdcCalData(std::uint32_t channel, std::uint16_t adcCores, std::uint16_t& gain,
                       std::uint8_t& offset, bool& offsetIsNegative, bool& valid) const;
    void setAdcCalData(std::uint32_t channel, std::uint16_t adcCores, std::uint16_t gain,
                       std::uint8_t offset, bool offsetIsNegative);
    void getOmicBwCalData(std::uint32_t channel, std::uint16_t impedance,
                          std::uint16_t verticalRange, std::uint8_t& bw, bool& valid) const;
    void setOmicBwCalData(std::uint32_t channel, std::uint16_t impedance,
                          std::uint16_t verticalRange, std::uint8_t bw);
    void getMagnitudeResponse(std::uint32_t channel, std::uint16_t adcCores,
                              std::uint16_t impedance, std::uint16_t verticalRange,
                              std::vector<double>& analogResponse_dB,
                              std::vector<double>& frequencies_Hz, double& baselevel_V,
                              bool& valid) const;
    void setMagnitudeResponse(std::uint32_t channel, std::uint16_t adcCores,
                              std::uint16_t impedance, std::uint16_t verticalRange,
                              const std::vector<double>& analogResponse_dB,
                              const std::vector<double>& frequencies_Hz, double baselevel_V);
    void getEqualization(std::uint32_t channel, std::uint16_t adcCores, std::uint16_t impedance,
                         std::uint16_t bandwidth, std::uint16_t verticalRange,
                         std::vector<double>& filterCoefficients, double& timedelay_s,
                         bool& valid) const;
    void setEqualization(std::uint32_t channel, std::uint16_t adcCores, std::uint16_t impedance,
                         std::uint16_t bandwidth, std::uint16_t verticalRange,
                         const std::vector<double>& filterCoefficients, double timedelay_s);
    void getCompensatedAttenuation(std::uint32_t channel, std::uint16_t verticalRange,
                                   std::uint16_t& dacCode, bool& valid) const;
    void setCompensatedAttenuation(std::uint32_t channel, std::uint16_t verticalRange,
                                   std::uint16_t dacCode);
    void getDcReference(std::uint32_t channel, std::uint16_t adcCores, std::uint16_t impedance,
                        std::uint16_t coupling, std::uint16_t verticalRange, double& gain,
                        double& offset, bool& valid) const;
    void setDcReference(std::uint32_t channel, std::uint16_t adcCores, std::uint16_t impedance,
                        std::uint16_t coupling, std::uint16_t verticalRange, double gain,
                        double offset);
    void getDcGainOffset(std::uint32_t channel, std::uint16_t adcCores, std::uint16_t impedance,
                         std::uint16_t coupling, std::uint16_t verticalRange, double& gain,
                         double& offset, bool& valid) const;
    void setDcGainOffset(std::uint32_t channel, std::uint16_t adcCores, std::uint16_t impedance,
                         std::uint16_t coupling, std::uint16_t verticalRange, double gain,
                         double offset);

    // Invalidation: valid flags become false; values, lists and entries stay.
    void invalidateFactoryCalData();
    void invalidateExternalCalData();
    void invalidateCompensatedAttenuation(std::uint32_t channel);
    void invalidateDcReference(std::uint32_t channel, std::uint16_t impedance);
    void invalidateTimebaseOffset();
    void invalidateSelfCalData();
    void invalidateDcGainOffset(std::uint32_t channel, std::uint16_t impedance);
    void invalidatePhaseDacCoefficients();

    // Whole sections as XML files. A write first stamps the section in memory with its
    // signature and the version this driver writes (as oldest compatible version too), then
    // writes the file. A read replaces the section only when the whole document was read and
    // accepted; a refused document leaves it as it was. Errors: archiveHelpers.h and the
    // section checks (CalDataErrors.h).
    void writeFactoryCalDataToXmlFile(const std::string& fileName);
    void readFactoryCalDataFromXmlFile(const std::string& fileName);
    void writeExternalCalDataToXmlFile(const std::string& fileName);
    void readExternalCalDataFromXmlFile(const std::string& fileName);
    void writeSelfCalDataToXmlFile(const std::string& fileName);
    void readSelfCalDataFromXmlFile(const std::string& fileName);

    /// Stamp the section as a write does and append its blob to OUT.
    void saveFactoryCalDataToBlob(std::string& out);
    void saveExternalCalDataToBlob(std::string& out);
    void saveSelfCalDataToBlob(std::string& out);

    /// The sections as held, for saving and loading them whole.
    const FactoryCalData& factoryCalData() const { return m_factoryCalData; }
    FactoryCalData& factoryCalData() { return m_factoryCalData; }
    const ExternalCalData& externalCalData() const { return m_externalCalData; }
    ExternalCalData& externalCalData() { return m_externalCalData; }
    const SelfCalData& selfCalData() const { return m_selfCalData; }
    SelfCalData& selfCalData() { return m_selfCalData; }

private:
    FactoryCalData m_factoryCalData;
    ExternalCalData m_externalCalData;
    SelfCalData m_selfCalData;
};

} // namespace garnelCalData
