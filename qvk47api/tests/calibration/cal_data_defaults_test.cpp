/*
 * Pins down the state of a fresh GarnelCalData and what loadDefaults does to it. Construction
 * leaves headers at zero, maps and lists empty and nothing valid. loadDefaults then writes section
 * headers, single values and a grid of map records, and its bool argument becomes their valid
 * flag. The tests look at the result from two sides, through the section structs and through the
 * getters, so the keys that the defaults write and those that the getters build must agree.
 * Entries outside the default grids survive the call.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "CalDataTestSupport.h"
#include "calibration/qvgarnelCalData/GarnelCalData.h"

namespace {

using garnelCalData::GarnelCalData;
using garnelCalData::tDeviceConfigurationKey;

// 66 years of 365 days plus 17 leap days make 24107 days, times 86400 seconds. The result is above
// 2^31 - 1, so it does not fit a signed 32-bit integer.
constexpr std::uint64_t kUnixEpochSince1904 = 2082844800;  // 1970-01-01 counted from 1904
// Default contents of the response, frequency and filter lists. Comparing whole vectors checks the
// length of 16 as well as the zeros.
const std::vector<double> kSixteenZeros(16, 0.0);

// A constructed object: nothing valid, zero headers, empty maps and lists, the 1970 assembly
// date.
void expectEmpty(const GarnelCalData& cal) {
    // Reads the structs and not the getters: a keyed getter reports that one key is missing and
    // could not show that a map holds no entries at all.
    const auto& f = cal.factoryCalData();
    EXPECT_EQ(f.deviceCalSectionSignature + f.deviceVersion + f.deviceOldestCompatibleDriver, 0u);
    // Unlike the zeros around it, the date starts at the 1970 epoch, so only its valid flag shows
    // that none was set.
    EXPECT_EQ(f.moduleInfo.moduleAssemblyDate.time.seconds, kUnixEpochSince1904);
    EXPECT_EQ(f.moduleInfo.moduleAssemblyDate.time.fraction, 0u);
    EXPECT_FALSE(f.moduleInfo.valid);
    EXPECT_TRUE(f.adcCalData.gainOffsetMap.empty());
    EXPECT_TRUE(f.omicBwCalData.bandwidthMap.empty());
    EXPECT_TRUE(f.magnitudeResponseCalData.magnitudeResponseMap.empty());
    EXPECT_TRUE(f.equalizationCalData.equalizationMap.empty());
    EXPECT_TRUE(f.reservedField.reservedFieldMap.empty());
    EXPECT_EQ(f.fifoCalSampleIndex, 0u);
    EXPECT_FALSE(f.fifoCalSampleIndexValid);
    EXPECT_EQ(f.externalTriggerDelay, 0.0);
    EXPECT_FALSE(f.externalTriggerDelayValid);
    EXPECT_EQ(f.softwareLimitedMemorySizeInMegaBytes, 0u);
    EXPECT_FALSE(f.softwareLimitedMemorySizeInMegaBytesValid);
    EXPECT_EQ(f.systemLevelHealthVoltageLevelCh0, 0.0);
    EXPECT_FALSE(f.systemLevelHealthVoltageLevelCh0Valid);
    EXPECT_EQ(f.systemLevelHealthVoltageLevelCh1, 0.0);
    EXPECT_FALSE(f.systemLevelHealthVoltageLevelCh1Valid);
    EXPECT_FALSE(f.systemLevelHealthEnabled);
    EXPECT_FALSE(f.systemLevelHealthEnabledValid);

    const auto& e = cal.externalCalData();
    EXPECT_EQ(e.deviceCalSectionSignature + e.deviceVersion + e.deviceOldestCompatibleDriver, 0u);
    EXPECT_TRUE(e.compensatedAttenuationCalData_ch0.compensatedAttenuationMap.empty());
    EXPECT_TRUE(e.compensatedAttenuationCalData_ch1.compensatedAttenuationMap.empty());
    EXPECT_TRUE(e.dcReferenceCalData_50ohm_ch0.dcReferenceMap.empty());
    EXPECT_TRUE(e.dcReferenceCalData_50ohm_ch1.dcReferenceMap.empty());
    EXPECT_TRUE(e.dcReferenceCalData_1Mohm_ch0.dcReferenceMap.empty());
    EXPECT_TRUE(e.dcReferenceCalData_1Mohm_ch1.dcReferenceMap.empty());
    EXPECT_EQ(e.timebaseOffset, 0u);
    EXPECT_FALSE(e.timebaseOffsetValid);
    EXPECT_TRUE(e.reservedField.reservedFieldMap.empty());

    const auto& s = cal.selfCalData();
    EXPECT_EQ(s.deviceCalSectionSignature + s.deviceVersion + s.deviceOldestCompatibleDriver, 0u);
    EXPECT_TRUE(s.dcGainOffsetCalData_50ohm_ch0.dcGainOffsetMap.empty());
    EXPECT_TRUE(s.dcGainOffsetCalData_50ohm_ch1.dcGainOffsetMap.empty());
    EXPECT_TRUE(s.dcGainOffsetCalData_1Mohm_ch0.dcGainOffsetMap.empty());
    EXPECT_TRUE(s.dcGainOffsetCalData_1Mohm_ch1.dcGainOffsetMap.empty());
    // An empty list here, as opposed to the five zeros that loadDefaults stores.
    EXPECT_TRUE(s.phaseDacCoefficients.empty());
    EXPECT_FALSE(s.phaseDacCoefficientsValid);
    EXPECT_TRUE(s.reservedField.reservedFieldMap.empty());
}

TEST(CalDataConstruction, DefaultAndThreeEmptyBlobsGiveTheSameEmptyObject) {
    expectEmpty(GarnelCalData());
    // An empty blob is accepted as a section without data, although it lacks even an archive
    // header.
    expectEmpty(GarnelCalData({}, {}, {}));
    const std::vector<std::uint8_t> none;
    expectEmpty(GarnelCalData(none, none, none));
}

TEST(CalDataDefaults, HeadersAndRevisions) {
    GarnelCalData cal;
    EXPECT_EQ(cal.getFactoryCalMapRevision(), 0u);
    cal.loadDefaults(true);
    const auto& f = cal.factoryCalData();
    const auto& e = cal.externalCalData();
    const auto& s = cal.selfCalData();
    // The same signatures that the blob tests find as 0xC9, 0xCA and 0xCB.
    EXPECT_EQ(f.deviceCalSectionSignature, 201u);
    EXPECT_EQ(f.deviceVersion, 6u);
    EXPECT_EQ(f.deviceOldestCompatibleDriver, 1u);
    EXPECT_EQ(e.deviceCalSectionSignature, 202u);
    EXPECT_EQ(e.deviceVersion, 2u);
    EXPECT_EQ(e.deviceOldestCompatibleDriver, 1u);
    EXPECT_EQ(s.deviceCalSectionSignature, 203u);
    EXPECT_EQ(s.deviceVersion, 1u);
    EXPECT_EQ(s.deviceOldestCompatibleDriver, 1u);
    // A revision is the deviceVersion of its section, which is why the getter returned 0 before
    // the defaults were loaded.
    EXPECT_EQ(cal.getFactoryCalMapRevision(), 6u);
    EXPECT_EQ(cal.getExternalCalMapRevision(), 2u);
    EXPECT_EQ(cal.getSelfCalMapRevision(), 1u);
}

TEST(CalDataDefaults, GridSizes) {
    GarnelCalData cal;
    cal.loadDefaults(true);
    const auto& f = cal.factoryCalData();
    const auto& e = cal.externalCalData();
    const auto& s = cal.selfCalData();
    // Sizes are products of the key ranges. 2 channels x 2 core settings give 4; 2 channels x 2
    // impedances x 10 vertical ranges give 40; core settings double that to 80, and bandwidths
    // double it again to 160.
    EXPECT_EQ(f.adcCalData.gainOffsetMap.size(), 4u);
    EXPECT_EQ(f.omicBwCalData.bandwidthMap.size(), 40u);
    EXPECT_EQ(f.magnitudeResponseCalData.magnitudeResponseMap.size(), 80u);
    EXPECT_EQ(f.equalizationCalData.equalizationMap.size(), 160u);
    // Each channel has its own map, so only the 10 vertical ranges remain as keys.
    EXPECT_EQ(e.compensatedAttenuationCalData_ch0.compensatedAttenuationMap.size(), 10u);
    EXPECT_EQ(e.compensatedAttenuationCalData_ch1.compensatedAttenuationMap.size(), 10u);
    // Channel and impedance choose the map, which leaves 2 core settings x 2 couplings x 10 ranges
    // = 40 entries in each.
    for (const auto* m : {&e.dcReferenceCalData_50ohm_ch0, &e.dcReferenceCalData_50ohm_ch1,
                          &e.dcReferenceCalData_1Mohm_ch0, &e.dcReferenceCalData_1Mohm_ch1})
        EXPECT_EQ(m->dcReferenceMap.size(), 40u);
    for (const auto* m : {&s.dcGainOffsetCalData_50ohm_ch0, &s.dcGainOffsetCalData_50ohm_ch1,
                          &s.dcGainOffsetCalData_1Mohm_ch0, &s.dcGainOffsetCalData_1Mohm_ch1})
        EXPECT_EQ(m->dcGainOffsetMap.size(), 40u);
}

TEST(CalDataDefaults, SampleValuesReadBackValid) {
    GarnelCalData cal;
    cal.loadDefaults(true);

    // Outputs start at values other than the expected ones, so a getter that left one unwritten
    // would fail the checks.
    std::uint16_t gain = 0;
    std::uint8_t offset = 9;
    bool negative = true, valid = false;
    cal.getAdcCalData(1, 0, gain, offset, negative, valid);
    EXPECT_EQ(gain, 421);
    EXPECT_EQ(offset, 0);
    EXPECT_FALSE(negative);
    EXPECT_TRUE(valid);

    double dcGain = 0, dcOffset = 0;
    valid = false;
    // Channel 0 with impedance 1 reads the 1 MOhm map of channel 0; cores are 1, coupling 0 and
    // range 3.
    cal.getDcReference(0, 1, 1, 0, 3, dcGain, dcOffset, valid);
    EXPECT_EQ(dcGain, 327.68);
    EXPECT_EQ(dcOffset, 32768.0);
    EXPECT_TRUE(valid);

    std::vector<double> coefficients;
    valid = false;
    cal.getPhaseDacCoefficients(coefficients, valid);
    EXPECT_EQ(coefficients, std::vector<double>(5, 0.0));
    EXPECT_TRUE(valid);

    // The default date equals that of a fresh object, so the valid flag is the real difference
    // between the two. Starting from 1, 1 shows that the getter writes both parts.
    GarnelCalData::AbsoluteTime date{1, 1};
    valid = false;
    cal.getModuleInfo(date, valid);
    EXPECT_EQ(date.seconds, kUnixEpochSince1904);
    EXPECT_EQ(date.fraction, 0u);
    EXPECT_TRUE(valid);

    std::uint16_t timebase = 0;
    valid = false;
    cal.getTimebaseOffset(timebase, valid);
    EXPECT_EQ(timebase, 2703);
    EXPECT_TRUE(valid);

    std::int32_t index = 5, megabytes = 5;
    bool indexValid = false, memoryValid = false;
    cal.getFifoCalSampleIndex(index, indexValid);
    cal.getSoftwareLimitedMemorySize(megabytes, memoryValid);
    EXPECT_EQ(index, 0);
    EXPECT_EQ(megabytes, 0);
    EXPECT_TRUE(indexValid && memoryValid);
    bool enabled = true;
    valid = false;
    cal.getSystemLevelHealthEnabled(enabled, valid);
    EXPECT_FALSE(enabled);
    EXPECT_TRUE(valid);
}

// Every key of every grid is found by the map's own query and holds the record's initial
// values: the defaults and the queries agree on the key shapes.
TEST(CalDataDefaults, EveryGridKeyIsFoundByItsQuery) {
    // The pass with false shows that defaults can be filled in without being marked valid. The
    // getters still find those entries and return their values.
    for (const bool flag : {true, false}) {
        GarnelCalData cal;
        cal.loadDefaults(flag);
        // Each getter is called at the level where its last key argument is known. The deepest
        // bandwidth loop reaches 2 x 10 x 2 x 2 x 2 = 160 equalization keys, the full size of that
        // map in GridSizes, so none of its entries is out of the query's reach.
        for (std::uint32_t ch = 0; ch <= 1; ++ch) {
            for (std::uint16_t range = 0; range <= 9; ++range) {
                std::uint16_t dac = 0;
                // Set to the opposite of the expected flag before a call, so the value compared
                // afterwards must have been written by that call.
                bool valid = !flag;
                cal.getCompensatedAttenuation(ch, range, dac, valid);
                EXPECT_EQ(dac, 768);
                EXPECT_EQ(valid, flag);
                for (std::uint16_t imp = 0; imp <= 1; ++imp) {
                    std::uint8_t bw = 0;
                    valid = !flag;
                    cal.getOmicBwCalData(ch, imp, range, bw, valid);
                    EXPECT_EQ(bw, 6);
                    EXPECT_EQ(valid, flag);
                    for (std::uint16_t cores = 0; cores <= 1; ++cores) {
                        std::vector<double> response, frequencies, filter;
                        double base = 1, delay = 1;
                        valid = !flag;
                        cal.getMagnitudeResponse(ch, cores, imp, range, response, frequencies,
                                                 base, valid);
                        EXPECT_EQ(response, kSixteenZeros);
                        EXPECT_EQ(frequencies, kSixteenZeros);
                        EXPECT_EQ(base, 0.0);
                        EXPECT_EQ(valid, flag);
                        // Of the keys queried here, bandwidth belongs to equalization and coupling
                        // to the two DC maps, so their loops stand side by side and are not
                        // nested.
                        for (std::uint16_t bwSel = 0; bwSel <= 1; ++bwSel) {
                            valid = !flag;
                            cal.getEqualization(ch, cores, imp, bwSel, range, filter, delay,
                                                valid);
                            EXPECT_EQ(filter, kSixteenZeros);
                            EXPECT_EQ(delay, 0.0);
                            EXPECT_EQ(valid, flag);
                        }
                        for (std::uint16_t coupling = 0; coupling <= 1; ++coupling) {
                            double g = 0, o = 1;
                            valid = !flag;
                            cal.getDcReference(ch, cores, imp, coupling, range, g, o, valid);
                            EXPECT_EQ(g, 327.68);
                            EXPECT_EQ(o, 32768.0);
                            EXPECT_EQ(valid, flag);
                            valid = !flag;
                            // g and o still hold 327.68 and 32768.0 from the call before, so the
                            // 1.0 and 0.0 expected next must come from this one.
                            cal.getDcGainOffset(ch, cores, imp, coupling, range, g, o, valid);
                            EXPECT_EQ(g, 1.0);
                            EXPECT_EQ(o, 0.0);
                            EXPECT_EQ(valid, flag);
                        }
                    }
                }
            }
            // The ADC query takes neither impedance nor range, so it stays outside the range loop
            // and makes four calls per pass of the flag.
            for (std::uint16_t cores = 0; cores <= 1; ++cores) {
                std::uint16_t gain = 0;
                std::uint8_t offset = 1;
                bool negative = true, valid = !flag;
                cal.getAdcCalData(ch, cores, gain, offset, negative, valid);
                EXPECT_EQ(gain, 421);
                EXPECT_EQ(valid, flag);
            }
            double level = 1;
            bool valid = !flag;
            // A plain value per channel and not a map entry, yet it takes its valid flag from
            // loadDefaults in the same way.
            cal.getSystemLevelHealthVoltageLevel(ch, level, valid);
            EXPECT_EQ(level, 0.0);
            EXPECT_EQ(valid, flag);
        }
    }
}

TEST(CalDataDefaults, OverwriteOnlyTheDefaultedKeysAndHeaders) {
    GarnelCalData cal;
    // A reference into the object, so the checks after loadDefaults read its current state.
    auto& f = cal.factoryCalData();
    // Both numbers are above the defaults of 6 and 1. They are lowered all the same: the headers
    // are replaced whatever they held.
    f.deviceVersion = 9;
    f.deviceOldestCompatibleDriver = 7;
    cal.setAdcCalData(0, 0, 500, 3, true);
    // One list is empty and the other has two elements, so the comparison with sixteen zeros shows
    // that both are replaced in full, not kept or added to.
    cal.setMagnitudeResponse(1, 1, 0, 4, {}, {1.0, 2.0}, 0.5);
    cal.setTimebaseOffset(17);
    cal.setPhaseDacCoefficients({100, 2});
    cal.setSystemLevelHealthEnabled(1);
    // An entry of another key and a reserved value.
    tDeviceConfigurationKey other(0, 0, 1, 0, 0, 9, 1);
    // operator[] creates the record. The attenuation of 1 in the last place keeps this key outside
    // the default grid.
    f.adcCalData.gainOffsetMap[other].gain = 1234;
    cal.externalCalData().reservedField.reservedFieldMap[3] = 99;
    // Clears the flag of the coefficients just set, so the valid flag checked later has to come
    // from loadDefaults.
    cal.invalidateSelfCalData();

    cal.loadDefaults(true);

    EXPECT_EQ(f.deviceVersion, 6u);
    EXPECT_EQ(f.deviceOldestCompatibleDriver, 1u);
    std::uint16_t gain = 0;
    std::uint8_t offset = 0;
    bool negative = true, valid = false;
    cal.getAdcCalData(0, 0, gain, offset, negative, valid);
    EXPECT_EQ(gain, 421);
    EXPECT_EQ(offset, 0);
    EXPECT_FALSE(negative);
    EXPECT_TRUE(valid);
    std::vector<double> response, frequencies;
    double base = 1;
    cal.getMagnitudeResponse(1, 1, 0, 4, response, frequencies, base, valid);
    EXPECT_EQ(response, kSixteenZeros);
    EXPECT_EQ(frequencies, kSixteenZeros);
    std::uint16_t timebase = 0;
    cal.getTimebaseOffset(timebase, valid);
    EXPECT_EQ(timebase, 2703);
    std::vector<double> coefficients;
    cal.getPhaseDacCoefficients(coefficients, valid);
    EXPECT_EQ(coefficients, std::vector<double>(5, 0.0));
    EXPECT_TRUE(valid);
    bool enabled = true;
    cal.getSystemLevelHealthEnabled(enabled, valid);
    EXPECT_FALSE(enabled);

    // Four grid entries plus the foreign one; a map cleared first would hold only 4. The assertion
    // also ends the test before at() could throw on a missing key.
    ASSERT_EQ(f.adcCalData.gainOffsetMap.size(), 5u);
    EXPECT_EQ(f.adcCalData.gainOffsetMap.at(other).gain, 1234);
    EXPECT_EQ(cal.externalCalData().reservedField.reservedFieldMap.at(3), 99u);
}

} // namespace
