/*
 * Fills the three calibration sections with model defaults, reports their layout versions and
 * answers the synchronisation queries. loadDefaults runs one helper per section, and the helpers
 * build their map keys with the functions of KeyShapes.h. computePhaseDacCode works from the self
 * section and getValidTimebaseOffset from the external one, and both throw while the valid flag of
 * their value is false.
 */
#include "calibration/qvgarnelCalData/GarnelCalData.h"

#include <cmath>

#include "calibration/qvgarnelCalData/CalDataErrors.h"
#include "calibration/qvgarnelCalData/DeviceConfiguration/KeyShapes.h"

namespace garnelCalData {
namespace {

constexpr const char* kFile = "calibration/qvgarnelCalData/GarnelCalData";

// Defaults ------------------------------------------------------------------------------------

// Looks the key up, creating the entry when missing, and gives it the record's initial values.
template <class Map>
void putDefault(Map& map, const tDeviceConfigurationKey& key, bool valid) {
    typename Map::mapped_type record;
    record.valid = valid;
    // A plain insert would leave an existing entry as it is; this replaces its values and its flag
    // together.
    map.insert_or_assign(key, record);
}

template <class Section>
void putDefaultHeader(Section& section) {
    // The constants come from the section's own type: a factory section gets 201 and version 6, an
    // external one 202 and version 2.
    section.deviceCalSectionSignature = Section::kSignature;
    section.deviceVersion = Section::kVersion;
    // The defaults claim readability by every reader.
    section.deviceOldestCompatibleDriver = 1;
}

// adcCores, coupling and verticalRange over their whole sets.
template <class Map>
void putDcDefaults(Map& map, bool valid) {
    // Gives 2 x 2 x 10 = 40 entries per map.
    for (std::uint32_t adcCores = 0; adcCores <= 1; ++adcCores)
        for (std::uint32_t coupling = 0; coupling <= 1; ++coupling)
            for (std::uint32_t range = 0; range <= 9; ++range)
                putDefault(map, makeDcKey(adcCores, coupling, range), valid);
}

void loadFactoryDefaults(FactoryCalData& f, bool valid) {
    putDefaultHeader(f);
    f.moduleInfo.moduleAssemblyDate = kUnixEpoch;
    f.moduleInfo.valid = valid;
    // Over both channels the grids come to 4 ADC, 40 front-end bandwidth, 80 magnitude response
    // and 160 equalization entries.
    for (std::uint32_t channel = 0; channel <= 1; ++channel) {
        for (std::uint32_t adcCores = 0; adcCores <= 1; ++adcCores)
            putDefault(f.adcCalData.gainOffsetMap, makeAdcKey(channel, adcCores), valid);
        for (std::uint32_t impedance = 0; impedance <= 1; ++impedance)
            for (std::uint32_t range = 0; range <= 9; ++range)
                putDefault(f.omicBwCalData.bandwidthMap, makeOmicBwKey(channel, impedance, range),
                           valid);
        for (std::uint32_t adcCores = 0; adcCores <= 1; ++adcCores)
            for (std::uint32_t impedance = 0; impedance <= 1; ++impedance)
                for (std::uint32_t range = 0; range <= 9; ++range) {
                    putDefault(f.magnitudeResponseCalData.magnitudeResponseMap,
                               makeMagnitudeResponseKey(channel, adcCores, impedance, range),
                               valid);
                    // Only the equalization key varies with bandwidth; the magnitude response key
                    // holds 0 there, so its entry is put once, outside this loop.
                    for (std::uint32_t bandwidth = 0; bandwidth <= 1; ++bandwidth)
                        putDefault(f.equalizationCalData.equalizationMap,
                                   makeEqualizationKey(channel, adcCores, impedance, bandwidth,
                                                       range),
                                   valid);
                }
    }
    f.fifoCalSampleIndex = 0;
    f.fifoCalSampleIndexValid = valid;
    f.externalTriggerDelay = 0.0;
    f.externalTriggerDelayValid = valid;
    f.softwareLimitedMemorySizeInMegaBytes = 0;
    f.softwareLimitedMemorySizeInMegaBytesValid = valid;
    f.systemLevelHealthVoltageLevelCh0 = 0.0;
    f.systemLevelHealthVoltageLevelCh0Valid = valid;
    f.systemLevelHealthVoltageLevelCh1 = 0.0;
    f.systemLevelHealthVoltageLevelCh1Valid = valid;
    f.systemLevelHealthEnabled = false;
    f.systemLevelHealthEnabledValid = valid;
}

void loadExternalDefaults(ExternalCalData& e, bool valid) {
    putDefaultHeader(e);
    // The key carries no channel, so both maps receive the same ten keys.
    for (std::uint32_t range = 0; range <= 9; ++range) {
        putDefault(e.compensatedAttenuationCalData_ch0.compensatedAttenuationMap,
                   makeCompensatedAttenuationKey(range), valid);
        putDefault(e.compensatedAttenuationCalData_ch1.compensatedAttenuationMap,
                   makeCompensatedAttenuationKey(range), valid);
    }
    putDcDefaults(e.dcReferenceCalData_50ohm_ch0.dcReferenceMap, valid);
    putDcDefaults(e.dcReferenceCalData_50ohm_ch1.dcReferenceMap, valid);
    putDcDefaults(e.dcReferenceCalData_1Mohm_ch0.dcReferenceMap, valid);
    putDcDefaults(e.dcReferenceCalData_1Mohm_ch1.dcReferenceMap, valid);
    // Set explicitly because the member itself starts at 0, whereas map records bring their
    // defaults with them.
    e.timebaseOffset = 2703;
    e.timebaseOffsetValid = valid;
}

void loadSelfDefaults(SelfCalData& s, bool valid) {
    putDefaultHeader(s);
    putDcDefaults(s.dcGainOffsetCalData_50ohm_ch0.dcGainOffsetMap, valid);
    putDcDefaults(s.dcGainOffsetCalData_50ohm_ch1.dcGainOffsetMap, valid);
    putDcDefaults(s.dcGainOffsetCalData_1Mohm_ch0.dcGainOffsetMap, valid);
    putDcDefaults(s.dcGainOffsetCalData_1Mohm_ch1.dcGainOffsetMap, valid);
    // Replaces a list of any length. Five zeros make the polynomial 0 at every finite phase, so
    // with VALID true computePhaseDacCode returns 0.
    s.phaseDacCoefficients.assign(5, 0.0);
    s.phaseDacCoefficientsValid = valid;
}

} // namespace

void GarnelCalData::loadDefaults(bool valid) {
    loadFactoryDefaults(m_factoryCalData, valid);
    loadExternalDefaults(m_externalCalData, valid);
    loadSelfDefaults(m_selfCalData, valid);
}

// A section that was neither loaded nor given defaults reports 0.
std::uint32_t GarnelCalData::getFactoryCalMapRevision() const {
    return m_factoryCalData.deviceVersion;
}

std::uint32_t GarnelCalData::getExternalCalMapRevision() const {
    return m_externalCalData.deviceVersion;
}

std::uint32_t GarnelCalData::getSelfCalMapRevision() const {
    return m_selfCalData.deviceVersion;
}

void GarnelCalData::unsupportedSyncCalQuery() const {
    raiseCalDataError(kErrorCalFunctionNotSupported,
                      GARNELCALDATA_SITE(kFile, kErrorCalFunctionNotSupported));
}

std::uint32_t GarnelCalData::computePhaseDacCode(double* appliedAdjustment, double offset,
                                                 double adjustment, double period) const {
    // Wrap offset + adjustment into [-period/2, period/2); an exact boundary goes to +period/2
    // unless the phase lies at or below -period/2.
    const double s = offset + adjustment;
    const double h = period / 2;
    // With offset 4, adjustment 3 and period 10, s is 7, h is 5 and r is 12 - 10 = 2, so w becomes
    // -3.
    const double r = (s + h) - std::floor((s + h) / period) * period;
    // r is 0 exactly on a boundary. With period 10, s = 5 or 15 gives 5, while s = -5 or -15 gives
    // -5.
    const double w = r != 0 ? r - h : (s > -h ? h : -h);
    // Null means the caller does not want it. The result is the step from offset to the wrapped
    // phase: -3 - 4 = -7 in the example above, one period away from the requested 3.
    if (appliedAdjustment)
        *appliedAdjustment = w - offset;

    // Horner from the highest coefficient; an empty polynomial is 0.
    const std::vector<double>& coefficients = m_selfCalData.phaseDacCoefficients;
    double code = 0;
    // Element i belongs to the power i of w. Coefficients 1, 2, 3 at w = 2 run 3, 8, 17, which is
    // 1 + 2 x 2 + 3 x 4.
    for (auto c = coefficients.rbegin(); c != coefficients.rend(); ++c)
        code = code * w + *c;
    // Range first: the conversion below is defined only inside it (NaN fails too).
    if (!m_selfCalData.phaseDacCoefficientsValid || !(code >= 0 && code <= 4294967295.0))
        raiseCalDataError(kErrorSoftwareFault, GARNELCALDATA_SITE(kFile, kErrorSoftwareFault));
    // The cast drops the fraction, so 17.9 becomes 17.
    return static_cast<std::uint32_t>(code);
}

std::uint32_t GarnelCalData::getValidTimebaseOffset() const {
    // The flag alone decides; a valid offset of 0 is returned like any other.
    if (!m_externalCalData.timebaseOffsetValid)
        raiseCalDataError(kErrorTimebaseCalibrationInvalid,
                          GARNELCALDATA_SITE(kFile, kErrorTimebaseCalibrationInvalid));
    return m_externalCalData.timebaseOffset;
}

} // namespace garnelCalData
