// Reads, updates and invalidation of single calibration values.
#include <cmath>
#include <span>
#include <utility>

#include "calibration/qvgarnelCalData/CalDataErrors.h"
#include "calibration/qvgarnelCalData/DeviceConfiguration/KeyShapes.h"
#include "calibration/qvgarnelCalData/DeviceConfiguration/keyCheckers.h"
#include "calibration/qvgarnelCalData/GarnelCalData.h"

namespace garnelCalData {
namespace {

// Answers queries on the three sections held in memory. For keyed values, the arguments pass
// through their checkers, the results select a map and build a key, and the key finds one record.
// Getters hand back the stored valid flag beside the value and raise an error for a key that has
// no record; setters create the record if needed and set its flag. Setters do their checks before
// they touch a section, so a refused call changes nothing. Invalidation clears flags but keeps
// keys and values, so a later get returns the old numbers with valid false. The constant names
// this place in raised errors.
constexpr const char* kFile = "calibration/qvgarnelCalData/GarnelCalDataQueries";

// The entry of KEY; an entry that exists but is not valid is returned as it is.
template <class Map>
const typename Map::mapped_type& findEntry(const Map& map, const tDeviceConfigurationKey& key) {
    // Unlike operator[], find adds nothing, so asking for an unknown key leaves the map as it was.
    const auto it = map.find(key);
    // The raise has to leave the function here, because dereferencing end() below would be
    // undefined.
    if (it == map.end())
        raiseCalDataError(kErrorChannelConfigurationNotFound,
                          GARNELCALDATA_SITE(kFile, kErrorChannelConfigurationNotFound));
    return it->second;
}

// The entry of KEY, created with the record's initial values when missing.
template <class Map>
typename Map::mapped_type& entryFor(Map& map, const tDeviceConfigurationKey& key) {
    // For a key already present, try_emplace builds nothing and hands back the existing record
    // with its old contents. A new DC gain/offset record starts with gain 1.0, offset 0.0 and
    // valid false until the setter fills it.
    return map.try_emplace(key).first->second;
}

// Calibration values are numbers: NaN and the infinities are refused (-52005 naming
// PARAMETER) before anything changes; no backup could hold them.
void requireFinite(const char* parameter, std::span<const double> values) {
    // An empty list passes, since the loop has nothing to refuse.
    for (const double value : values) {
        // The first value that is not finite ends the check; the error names the parameter but not
        // the index of the value.
        if (!std::isfinite(value))
            raiseCalDataError(kErrorInvalidParameter,
                              GARNELCALDATA_SITE(kFile, kErrorInvalidParameter),
                              [&](const qverr::ErrorPayload& p) {
                                  return p.addUsageString(qverr::kUsageTypeParameterName,
                                                          parameter);
                              });
    }
}

void requireFinite(const char* parameter, double value) {
    // Wraps the single value as a span of length 1, so that both forms share one check and one
    // error. The span points at this function's own parameter, which outlives the call.
    requireFinite(parameter, std::span<const double>(&value, 1));
}

// Clears the flag of the record, not the valid flag inside the key. The difference matters when
// saving: a key whose own flag is false is refused by the serialisation, while a record that is
// not valid is written normally.
template <class Map>
void invalidateEntries(Map& map) {
    for (auto& entry : map)
        entry.second.valid = false;
}

// One of the four maps kept per channel and impedance, of checked values.
template <class T>
T& byChannelAndImpedance(std::uint32_t channel, std::uint16_t impedance, T& ohm50Ch0, T& ohm50Ch1,
                         T& mohm1Ch0, T& mohm1Ch1) {
    // Impedance 0 selects the 50 ohm pair and anything else the 1 Mohm pair; the channel then
    // picks within the pair in the same way. Channel 1 with impedance 0 gives ohm50Ch1. Because
    // every other value falls into the second choice, the arguments have to be checked beforehand.
    if (impedance == 0)
        return channel == 0 ? ohm50Ch0 : ohm50Ch1;
    return channel == 0 ? mohm1Ch0 : mohm1Ch1;
}

template <class Section>
auto& dcReferenceMap(Section& e, std::uint32_t channel, std::uint16_t impedance) {
    // The four containers have the same type, so swapping two of them would still compile and
    // silently select the wrong map; keep the order 50 ohm ch0, ch1, then 1 Mohm ch0, ch1.
    return byChannelAndImpedance(channel, impedance, e.dcReferenceCalData_50ohm_ch0,
                                 e.dcReferenceCalData_50ohm_ch1, e.dcReferenceCalData_1Mohm_ch0,
                                 e.dcReferenceCalData_1Mohm_ch1)
        .dcReferenceMap;
}

// Section is deduced as const when a const getter calls this, so the same helper gives getters a
// read-only map and setters a writable one.
template <class Section>
auto& dcGainOffsetMap(Section& s, std::uint32_t channel, std::uint16_t impedance) {
    return byChannelAndImpedance(channel, impedance, s.dcGainOffsetCalData_50ohm_ch0,
                                 s.dcGainOffsetCalData_50ohm_ch1, s.dcGainOffsetCalData_1Mohm_ch0,
                                 s.dcGainOffsetCalData_1Mohm_ch1)
        .dcGainOffsetMap;
}

// These maps are split by channel alone; impedance plays no part in the choice.
template <class Section>
auto& compensatedAttenuationMap(Section& e, std::uint32_t channel) {
    return (channel == 0 ? e.compensatedAttenuationCalData_ch0
                         : e.compensatedAttenuationCalData_ch1)
        .compensatedAttenuationMap;
}

// The key fields of the per-channel DC maps, checked last to first.
struct DcKeyArguments {
    // Channel and impedance choose the map and are not passed into the key, so equal keys in
    // different maps stand for different configurations.
    std::uint32_t channel;
    std::uint16_t impedance;
    tDeviceConfigurationKey key;
};

DcKeyArguments checkDcKey(std::uint32_t channel, std::uint16_t adcCores, std::uint16_t impedance,
                          std::uint16_t coupling, std::uint16_t verticalRange) {
    // Each check is a statement of its own to fix the order. Moved into the braces of the return,
    // they would run from left to right and begin with the channel, changing which of several bad
    // arguments is met first.
    const std::uint16_t range = toVerticalRange(verticalRange);
    const std::uint16_t checkedCoupling = toCoupling(coupling);
    const std::uint16_t checkedImpedance = toImpedance(impedance);
    const std::uint16_t cores = toAdcCores(adcCores);
    const std::uint32_t checkedChannel = toChannel(channel);
    // The key is built from the checked values, not from the raw arguments, so that reading and
    // writing arrive at the same key.
    return {checkedChannel, checkedImpedance, makeDcKey(cores, checkedCoupling, range)};
}

// The DC reference and DC gain/offset records: gain, offset and valid.
template <class Map>
void readGainOffset(const Map& map, const tDeviceConfigurationKey& key, double& gain,
                    double& offset, bool& valid) {
    // The lookup comes before the outputs are written, so a missing key leaves the caller's three
    // variables as they were.
    const auto& e = findEntry(map, key);
    gain = e.gain;
    offset = e.offset;
    valid = e.valid;
}

template <class Map>
void writeGainOffset(Map& map, const tDeviceConfigurationKey& key, double gain, double offset) {
    // Both numbers are checked before entryFor runs. Otherwise a refused offset would leave a new
    // default record in the map, and later reads would find it instead of raising an error.
    requireFinite("gain", gain);
    requireFinite("offset", offset);
    auto& e = entryFor(map, key);
    e.gain = gain;
    e.offset = offset;
    // Also brings an invalidated record back into use; other records of the same map keep their
    // flags.
    e.valid = true;
}

} // namespace

// Single values ------------------------------------------------------------------------------

void GarnelCalData::getModuleInfo(AbsoluteTime& moduleAssemblyDate, bool& valid) const {
    // Single values have no missing-key error: before any set or load the caller gets whatever the
    // section holds, and only valid tells whether it means something.
    moduleAssemblyDate = m_factoryCalData.moduleInfo.moduleAssemblyDate;
    valid = m_factoryCalData.moduleInfo.valid;
}

void GarnelCalData::setModuleInfo(const AbsoluteTime& moduleAssemblyDate) {
    m_factoryCalData.moduleInfo.moduleAssemblyDate = moduleAssemblyDate;
    m_factoryCalData.moduleInfo.valid = true;
}

void GarnelCalData::getFifoCalSampleIndex(std::int32_t& index, bool& valid) const {
    // The section keeps the index as uint32 and the interface uses int32. The casts undo each
    // other: -1 is held as 4294967295 and comes back as -1.
    index = static_cast<std::int32_t>(m_factoryCalData.fifoCalSampleIndex);
    valid = m_factoryCalData.fifoCalSampleIndexValid;
}

void GarnelCalData::setFifoCalSampleIndex(std::int32_t index) {
    m_factoryCalData.fifoCalSampleIndex = static_cast<std::uint32_t>(index);
    m_factoryCalData.fifoCalSampleIndexValid = true;
}

void GarnelCalData::getExternalTriggerDelay(double& delay, bool& valid) const {
    delay = m_factoryCalData.externalTriggerDelay;
    valid = m_factoryCalData.externalTriggerDelayValid;
}

void GarnelCalData::setExternalTriggerDelay(double delay) {
    // Checked first, so a refused delay leaves both the earlier value and its flag in place.
    requireFinite("externalTriggerDelay", delay);
    m_factoryCalData.externalTriggerDelay = delay;
    m_factoryCalData.externalTriggerDelayValid = true;
}

void GarnelCalData::getSoftwareLimitedMemorySize(std::int32_t& megabytes, bool& valid) const {
    megabytes = static_cast<std::int32_t>(m_factoryCalData.softwareLimitedMemorySizeInMegaBytes);
    valid = m_factoryCalData.softwareLimitedMemorySizeInMegaBytesValid;
}

void GarnelCalData::setSoftwareLimitedMemorySize(std::int32_t megabytes) {
    // Held unsigned in the same way as the FIFO index, and stored as int32 by the serialisation.
    m_factoryCalData.softwareLimitedMemorySizeInMegaBytes = static_cast<std::uint32_t>(megabytes);
    m_factoryCalData.softwareLimitedMemorySizeInMegaBytesValid = true;
}

void GarnelCalData::getSystemLevelHealthVoltageLevel(std::uint32_t channel, double& level,
                                                     bool& valid) const {
    const FactoryCalData& f = m_factoryCalData;
    // Once checked, a channel other than 0 is taken as channel 1. Each channel has its own level
    // and its own flag, so one can be valid while the other is not.
    if (toChannel(channel) == 0) {
        level = f.systemLevelHealthVoltageLevelCh0;
        valid = f.systemLevelHealthVoltageLevelCh0Valid;
    } else {
        level = f.systemLevelHealthVoltageLevelCh1;
        valid = f.systemLevelHealthVoltageLevelCh1Valid;
    }
}

void GarnelCalData::setSystemLevelHealthVoltageLevel(std::uint32_t channel, double level) {
    FactoryCalData& f = m_factoryCalData;
    // The channel is checked ahead of the level, in line with the keyed setters, where key
    // arguments come before values.
    const std::uint32_t checkedChannel = toChannel(channel);
    requireFinite("systemLevelHealthVoltageLevel", level);
    if (checkedChannel == 0) {
        f.systemLevelHealthVoltageLevelCh0 = level;
        f.systemLevelHealthVoltageLevelCh0Valid = true;
    } else {
        f.systemLevelHealthVoltageLevelCh1 = level;
        f.systemLevelHealthVoltageLevelCh1Valid = true;
    }
}

void GarnelCalData::getSystemLevelHealthEnabled(bool& enabled, bool& valid) const {
    enabled = m_factoryCalData.systemLevelHealthEnabled;
    valid = m_factoryCalData.systemLevelHealthEnabledValid;
}

void GarnelCalData::setSystemLevelHealthEnabled(std::uint8_t enabled) {
    // Any non-zero byte counts as enabled: 2 is stored as true and read back as true, so the
    // original number is not kept.
    m_factoryCalData.systemLevelHealthEnabled = enabled != 0;
    m_factoryCalData.systemLevelHealthEnabledValid = true;
}

void GarnelCalData::getTimebaseOffset(std::uint16_t& offset, bool& valid) const {
    // Unlike the values above, this one belongs to the external section, so it goes invalid with
    // that section and not with the factory data.
    offset = m_externalCalData.timebaseOffset;
    valid = m_externalCalData.timebaseOffsetValid;
}

void GarnelCalData::setTimebaseOffset(std::uint16_t offset) {
    m_externalCalData.timebaseOffset = offset;
    m_externalCalData.timebaseOffsetValid = true;
}

void GarnelCalData::getPhaseDacCoefficients(std::vector<double>& coefficients,
                                            bool& valid) const {
    // The caller's list is replaced as a whole, whatever its former length. The copy is made
    // before valid is written.
    coefficients = m_selfCalData.phaseDacCoefficients;
    valid = m_selfCalData.phaseDacCoefficientsValid;
}

void GarnelCalData::setPhaseDacCoefficients(const std::vector<double>& coefficients) {
    // The vector converts to a span without copying. An empty list passes this check and is then
    // marked valid.
    requireFinite("coefficients", coefficients);
    m_selfCalData.phaseDacCoefficients = coefficients;
    // Set last, so that the flag is raised only after the list has been copied.
    m_selfCalData.phaseDacCoefficientsValid = true;
}

// Keyed values -------------------------------------------------------------------------------

void GarnelCalData::getAdcCalData(std::uint32_t channel, std::uint16_t adcCores,
                                  std::uint16_t& gain, std::uint8_t& offset,
                                  bool& offsetIsNegative, bool& valid) const {
    // The core setting is checked in its own statement, ahead of the channel, which is checked
    // while the key is being built.
    const std::uint16_t cores = toAdcCores(adcCores);
    const auto& e = findEntry(m_factoryCalData.adcCalData.gainOffsetMap,
                              makeAdcKey(toChannel(channel), cores));
    gain = e.gain;
    offset = e.offset;
    // The offset is an unsigned byte, so its sign travels separately in this flag; the two have to
    // be read together.
    offsetIsNegative = e.offsetIsNegative;
    valid = e.valid;
}

void GarnelCalData::setAdcCalData(std::uint32_t channel, std::uint16_t adcCores,
                                  std::uint16_t gain, std::uint8_t offset,
                                  bool offsetIsNegative) {
    const std::uint16_t cores = toAdcCores(adcCores);
    // Both checks have finished by the time entryFor runs, so a checker that throws leaves no new
    // record behind. Gain and offset are integers here and need no test for NaN.
    auto& e = entryFor(m_factoryCalData.adcCalData.gainOffsetMap,
                       makeAdcKey(toChannel(channel), cores));
    e.gain = gain;
    e.offset = offset;
    e.offsetIsNegative = offsetIsNegative;
    e.valid = true;
}

void GarnelCalData::getOmicBwCalData(std::uint32_t channel, std::uint16_t impedance,
                                     std::uint16_t verticalRange, std::uint8_t& bw,
                                     bool& valid) const {
    const std::uint16_t range = toVerticalRange(verticalRange);
    const std::uint16_t checkedImpedance = toImpedance(impedance);
    // A single map serves both channels and both impedances, so these two fields are part of the
    // key, unlike in the DC maps, where they select the map.
    const auto& e = findEntry(m_factoryCalData.omicBwCalData.bandwidthMap,
                              makeOmicBwKey(toChannel(channel), checkedImpedance, range));
    bw = e.bw;
    valid = e.valid;
}

void GarnelCalData::setOmicBwCalData(std::uint32_t channel, std::uint16_t impedance,
                                     std::uint16_t verticalRange, std::uint8_t bw) {
    const std::uint16_t range = toVerticalRange(verticalRange);
    const std::uint16_t checkedImpedance = toImpedance(impedance);
    // Must use the same key builder with the same argument order as the getter, or the value
    // written would not be found again.
    auto& e = entryFor(m_factoryCalData.omicBwCalData.bandwidthMap,
                       makeOmicBwKey(toChannel(channel), checkedImpedance, range));
    e.bw = bw;
    e.valid = true;
}

void GarnelCalData::getMagnitudeResponse(std::uint32_t channel, std::uint16_t adcCores,
                                         std::uint16_t impedance, std::uint16_t verticalRange,
                                         std::vector<double>& analogResponse_dB,
                                         std::vector<double>& frequencies_Hz, double& baselevel_V,
                                         bool& valid) const {
    const std::uint16_t range = toVerticalRange(verticalRange);
    const std::uint16_t checkedImpedance = toImpedance(impedance);
    const std::uint16_t cores = toAdcCores(adcCores);
    // The reference points into the section's map; nothing below changes that map, so it holds
    // until the end of the call.
    const auto& e =
        findEntry(m_factoryCalData.magnitudeResponseCalData.magnitudeResponseMap,
                  makeMagnitudeResponseKey(toChannel(channel), cores, checkedImpedance, range));
    // Copy both lists before writing any output, so a failed copy leaves the outputs alone.
    std::vector<double> response = e.analogResponse_dB;
    std::vector<double> frequencies = e.frequencies_Hz;
    // Moving the finished copies allocates nothing, so from here on all four outputs are written
    // together.
    analogResponse_dB = std::move(response);
    frequencies_Hz = std::move(frequencies);
    baselevel_V = e.baselevel_V;
    valid = e.valid;
}

void GarnelCalData::setMagnitudeResponse(std::uint32_t channel, std::uint16_t adcCores,
                                         std::uint16_t impedance, std::uint16_t verticalRange,
                                         const std::vector<double>& analogResponse_dB,
                                         const std::vector<double>& frequencies_Hz,
                                         double baselevel_V) {
    const std::uint16_t range = toVerticalRange(verticalRange);
    const std::uint16_t checkedImpedance = toImpedance(impedance);
    const std::uint16_t cores = toAdcCores(adcCores);
    // The channel gets its own statement here, unlike in the getter, because it has to be checked
    // before the lists are tested below.
    const std::uint32_t checkedChannel = toChannel(channel);
    // The names given here are the ones a refused call reports; they leave out the unit suffixes
    // of the arguments.
    requireFinite("analogResponse", analogResponse_dB);
    requireFinite("frequencies", frequencies_Hz);
    requireFinite("baselevel", baselevel_V);
    auto& e =
        entryFor(m_factoryCalData.magnitudeResponseCalData.magnitudeResponseMap,
                 makeMagnitudeResponseKey(checkedChannel, cores, checkedImpedance, range));
    // For a key set earlier, both lists are replaced completely and nothing of the former response
    // remains.
    e.analogResponse_dB = analogResponse_dB;
    e.frequencies_Hz = frequencies_Hz;
    e.baselevel_V = baselevel_V;
    // With a new key, the record stays not valid if copying one of the lists fails before this
    // point.
    e.valid = true;
}

void GarnelCalData::getEqualization(std::uint32_t channel, std::uint16_t adcCores,
                                    std::uint16_t impedance, std::uint16_t bandwidth,
                                    std::uint16_t verticalRange,
                                    std::vector<double>& filterCoefficients, double& timedelay_s,
                                    bool& valid) const {
    const std::uint16_t range = toVerticalRange(verticalRange);
    // The only keyed value here that also depends on bandwidth. The same channel, cores, impedance
    // and range can therefore have one filter for each bandwidth.
    const std::uint16_t checkedBandwidth = toBandwidth(bandwidth);
    const std::uint16_t checkedImpedance = toImpedance(impedance);
    const std::uint16_t cores = toAdcCores(adcCores);
    const auto& e = findEntry(m_factoryCalData.equalizationCalData.equalizationMap,
                              makeEqualizationKey(toChannel(channel), cores, checkedImpedance,
                                                  checkedBandwidth, range));
    // The list is copied first, so a failed copy leaves timedelay_s and valid unwritten.
    filterCoefficients = e.filterCoefficients;
    timedelay_s = e.timedelay_s;
    valid = e.valid;
}

void GarnelCalData::setEqualization(std::uint32_t channel, std::uint16_t adcCores,
                                    std::uint16_t impedance, std::uint16_t bandwidth,
                                    std::uint16_t verticalRange,
                                    const std::vector<double>& filterCoefficients,
                                    double timedelay_s) {
    const std::uint16_t range = toVerticalRange(verticalRange);
    const std::uint16_t checkedBandwidth = toBandwidth(bandwidth);
    const std::uint16_t checkedImpedance = toImpedance(impedance);
    const std::uint16_t cores = toAdcCores(adcCores);
    // All five key arguments are settled before the numbers are looked at, and both come before
    // the map is touched.
    const std::uint32_t checkedChannel = toChannel(channel);
    requireFinite("coefficients", filterCoefficients);
    requireFinite("timedelay", timedelay_s);
    auto& e = entryFor(m_factoryCalData.equalizationCalData.equalizationMap,
                       makeEqualizationKey(checkedChannel, cores, checkedImpedance,
                                           checkedBandwidth, range));
    // A shorter list replaces a longer one entirely: after 5 coefficients, setting 3 leaves
    // exactly 3.
    e.filterCoefficients = filterCoefficients;
    e.timedelay_s = timedelay_s;
    e.valid = true;
}

void GarnelCalData::getCompensatedAttenuation(std::uint32_t channel, std::uint16_t verticalRange,
                                              std::uint16_t& dacCode, bool& valid) const {
    const std::uint16_t range = toVerticalRange(verticalRange);
    // The channel selects the map and the key carries the range alone. The order in which these
    // two arguments are evaluated is not fixed by the language, which is why the range is checked
    // beforehand.
    const auto& e = findEntry(compensatedAttenuationMap(m_externalCalData, toChannel(channel)),
                              makeCompensatedAttenuationKey(range));
    dacCode = e.dacCode;
    valid = e.valid;
}

void GarnelCalData::setCompensatedAttenuation(std::uint32_t channel, std::uint16_t verticalRange,
                                              std::uint16_t dacCode) {
    const std::uint16_t range = toVerticalRange(verticalRange);
    // A range not set before gets a new record in this channel's map only; the other channel still
    // has none.
    auto& e = entryFor(compensatedAttenuationMap(m_externalCalData, toChannel(channel)),
                       makeCompensatedAttenuationKey(range));
    e.dacCode = dacCode;
    e.valid = true;
}

void GarnelCalData::getDcReference(std::uint32_t channel, std::uint16_t adcCores,
                                   std::uint16_t impedance, std::uint16_t coupling,
                                   std::uint16_t verticalRange, double& gain, double& offset,
                                   bool& valid) const {
    const DcKeyArguments a = checkDcKey(channel, adcCores, impedance, coupling, verticalRange);
    // The map is const here because the section is reached through a const method, so the read
    // cannot add a record.
    readGainOffset(dcReferenceMap(m_externalCalData, a.channel, a.impedance), a.key, gain, offset,
                   valid);
}

void GarnelCalData::setDcReference(std::uint32_t channel, std::uint16_t adcCores,
                                   std::uint16_t impedance, std::uint16_t coupling,
                                   std::uint16_t verticalRange, double gain, double offset) {
    const DcKeyArguments a = checkDcKey(channel, adcCores, impedance, coupling, verticalRange);
    // Writes to the external section. The self-calibrated gain and offset for the same arguments
    // live in other maps and do not change.
    writeGainOffset(dcReferenceMap(m_externalCalData, a.channel, a.impedance), a.key, gain,
                    offset);
}

void GarnelCalData::getDcGainOffset(std::uint32_t channel, std::uint16_t adcCores,
                                    std::uint16_t impedance, std::uint16_t coupling,
                                    std::uint16_t verticalRange, double& gain, double& offset,
                                    bool& valid) const {
    const DcKeyArguments a = checkDcKey(channel, adcCores, impedance, coupling, verticalRange);
    // Same checks and key as the DC reference, but looked up in the self section. Channel 1 with
    // impedance 0 reads dcGainOffsetCalData_50ohm_ch1.
    readGainOffset(dcGainOffsetMap(m_selfCalData, a.channel, a.impedance), a.key, gain, offset,
                   valid);
}

void GarnelCalData::setDcGainOffset(std::uint32_t channel, std::uint16_t adcCores,
                                    std::uint16_t impedance, std::uint16_t coupling,
                                    std::uint16_t verticalRange, double gain, double offset) {
    const DcKeyArguments a = checkDcKey(channel, adcCores, impedance, coupling, verticalRange);
    // Finiteness is tested inside writeGainOffset, after the key arguments, so a bad argument is
    // met before a bad number.
    writeGainOffset(dcGainOffsetMap(m_selfCalData, a.channel, a.impedance), a.key, gain, offset);
}

// Invalidation ---------------------------------------------------------------------------------

void GarnelCalData::invalidateFactoryCalData() {
    // Nothing walks the section by itself: a new field with its own valid flag needs a line here,
    // or it would stay valid after the rest is cleared.
    FactoryCalData& f = m_factoryCalData;
    f.moduleInfo.valid = false;
    invalidateEntries(f.adcCalData.gainOffsetMap);
    invalidateEntries(f.omicBwCalData.bandwidthMap);
    invalidateEntries(f.magnitudeResponseCalData.magnitudeResponseMap);
    invalidateEntries(f.equalizationCalData.equalizationMap);
    f.fifoCalSampleIndexValid = false;
    f.externalTriggerDelayValid = false;
    f.softwareLimitedMemorySizeInMegaBytesValid = false;
    f.systemLevelHealthVoltageLevelCh0Valid = false;
    f.systemLevelHealthVoltageLevelCh1Valid = false;
    f.systemLevelHealthEnabledValid = false;
}

void GarnelCalData::invalidateExternalCalData() {
    // Covers the two attenuation maps, the four DC reference maps and the timebase offset. Each
    // part can also be cleared alone by the narrower methods below.
    ExternalCalData& e = m_externalCalData;
    invalidateEntries(e.compensatedAttenuationCalData_ch0.compensatedAttenuationMap);
    invalidateEntries(e.compensatedAttenuationCalData_ch1.compensatedAttenuationMap);
    invalidateEntries(e.dcReferenceCalData_50ohm_ch0.dcReferenceMap);
    invalidateEntries(e.dcReferenceCalData_50ohm_ch1.dcReferenceMap);
    invalidateEntries(e.dcReferenceCalData_1Mohm_ch0.dcReferenceMap);
    invalidateEntries(e.dcReferenceCalData_1Mohm_ch1.dcReferenceMap);
    e.timebaseOffsetValid = false;
}

void GarnelCalData::invalidateCompensatedAttenuation(std::uint32_t channel) {
    // Affects one channel. With no records in the map this does nothing, and later reads still
    // raise the not-found error.
    invalidateEntries(compensatedAttenuationMap(m_externalCalData, toChannel(channel)));
}

void GarnelCalData::invalidateDcReference(std::uint32_t channel, std::uint16_t impedance) {
    // Impedance is checked before channel, matching the order used for the DC keys.
    const std::uint16_t checkedImpedance = toImpedance(impedance);
    // Clears one of the four maps, with every core setting, coupling and range in it; the other
    // three are untouched.
    invalidateEntries(dcReferenceMap(m_externalCalData, toChannel(channel), checkedImpedance));
}

void GarnelCalData::invalidateTimebaseOffset() {
    m_externalCalData.timebaseOffsetValid = false;
}

void GarnelCalData::invalidateSelfCalData() {
    // After this, each DC record and the phase coefficients become valid again only through their
    // own setter or a new load of the section.
    SelfCalData& s = m_selfCalData;
    invalidateEntries(s.dcGainOffsetCalData_50ohm_ch0.dcGainOffsetMap);
    invalidateEntries(s.dcGainOffsetCalData_50ohm_ch1.dcGainOffsetMap);
    invalidateEntries(s.dcGainOffsetCalData_1Mohm_ch0.dcGainOffsetMap);
    invalidateEntries(s.dcGainOffsetCalData_1Mohm_ch1.dcGainOffsetMap);
    s.phaseDacCoefficientsValid = false;
}

void GarnelCalData::invalidateDcGainOffset(std::uint32_t channel, std::uint16_t impedance) {
    const std::uint16_t checkedImpedance = toImpedance(impedance);
    // Channel 0 with impedance 0 clears only dcGainOffsetCalData_50ohm_ch0; the phase coefficients
    // keep their flag.
    invalidateEntries(dcGainOffsetMap(m_selfCalData, toChannel(channel), checkedImpedance));
}

void GarnelCalData::invalidatePhaseDacCoefficients() {
    // The coefficients stay in the list, so a getter still returns them, now with valid false.
    m_selfCalData.phaseDacCoefficientsValid = false;
}

} // namespace garnelCalData
