/*
 * Checks the getters, setters and invalidate calls of GarnelCalData against one another. Single
 * values can be read at once and report valid false until they are set, whereas a keyed getter
 * fails if its map has no entry for the key. A set stores values and marks them valid; an
 * invalidation clears just the flag, for a section, a map or one value, and the next set restores
 * it. Key arguments are range checked before a map is touched, so a refused call changes nothing.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "CalDataTestSupport.h"
#include "calibration/qvgarnelCalData/GarnelCalData.h"

namespace {

using caldata_test::expectInvalidParameter;
using caldata_test::expectNotFound;
using garnelCalData::GarnelCalData;
using garnelCalData::tDeviceConfigurationKey;

// A single value has no key that could be missing, so reading it before any set succeeds and
// returns the constructed value with valid false.
TEST(CalDataQueries, EmptyObjectReadsEverySingleValueAsInvalid) {
    const GarnelCalData cal;
    // Outputs start at 7 or true, neither of which is expected, so the checks also show that the
    // getter writes both value and flag.
    GarnelCalData::AbsoluteTime date{7, 7};
    bool valid = true;
    cal.getModuleInfo(date, valid);
    // 1970-01-01 in seconds counted from 1904, the date that a constructed object holds.
    EXPECT_EQ(date.seconds, 2082844800u);
    EXPECT_EQ(date.fraction, 0u);
    EXPECT_FALSE(valid);

    std::int32_t i = 7;
    valid = true;
    cal.getFifoCalSampleIndex(i, valid);
    EXPECT_EQ(i, 0);
    EXPECT_FALSE(valid);
    i = 7;
    valid = true;
    cal.getSoftwareLimitedMemorySize(i, valid);
    EXPECT_EQ(i, 0);
    EXPECT_FALSE(valid);

    double d = 7;
    valid = true;
    cal.getExternalTriggerDelay(d, valid);
    EXPECT_EQ(d, 0.0);
    EXPECT_FALSE(valid);
    for (std::uint32_t ch = 0; ch <= 1; ++ch) {
        d = 7;
        valid = true;
        cal.getSystemLevelHealthVoltageLevel(ch, d, valid);
        EXPECT_EQ(d, 0.0);
        EXPECT_FALSE(valid);
    }

    bool enabled = true;
    valid = true;
    cal.getSystemLevelHealthEnabled(enabled, valid);
    EXPECT_FALSE(enabled);
    EXPECT_FALSE(valid);

    std::uint16_t timebase = 7;
    valid = true;
    cal.getTimebaseOffset(timebase, valid);
    EXPECT_EQ(timebase, 0);
    EXPECT_FALSE(valid);

    // The old element must vanish: the getter replaces the caller's list and does not append to
    // it.
    std::vector<double> coefficients{7.0};
    valid = true;
    cal.getPhaseDacCoefficients(coefficients, valid);
    EXPECT_TRUE(coefficients.empty());
    EXPECT_FALSE(valid);
}

TEST(CalDataQueries, EmptyObjectFailsEveryKeyedQueryAndKeepsTheOutputs) {
    // On a const object a lookup cannot insert the missing entry as operator[] would; it has to
    // fail.
    const GarnelCalData cal;
    // The lambdas capture these by reference and share them, so one set of checks after the loop
    // covers all the queries: a getter that wrote its defaults before failing would disturb a 77
    // or a true.
    std::uint16_t u16 = 77;
    std::uint8_t u8 = 77;
    bool b = true, valid = true;
    double x = 77, y = 77;
    std::vector<double> list1{77}, list2{77};
    const std::vector<std::pair<const char*, std::function<void()>>> queries = {
        {"adc", [&] { cal.getAdcCalData(0, 0, u16, u8, b, valid); }},
        {"omicBw", [&] { cal.getOmicBwCalData(0, 0, 0, u8, valid); }},
        {"magnitude",
         [&] { cal.getMagnitudeResponse(0, 0, 0, 0, list1, list2, x, valid); }},
        {"equalization", [&] { cal.getEqualization(0, 0, 0, 0, 0, list1, x, valid); }},
        {"compensated", [&] { cal.getCompensatedAttenuation(0, 0, u16, valid); }},
        {"dcReference", [&] { cal.getDcReference(0, 0, 0, 0, 0, x, y, valid); }},
        {"dcGainOffset", [&] { cal.getDcGainOffset(1, 1, 1, 1, 9, x, y, valid); }},
    };
    // The keys are all within their ranges, up to vertical range 9, so the failure must be "not
    // found" and not an invalid parameter. The name tells which query broke.
    for (const auto& [name, query] : queries)
        expectNotFound(query, name);
    EXPECT_EQ(u16, 77);
    EXPECT_EQ(u8, 77);
    EXPECT_TRUE(b && valid);
    EXPECT_EQ(x, 77);
    EXPECT_EQ(y, 77);
    EXPECT_EQ(list1, std::vector<double>{77});
    EXPECT_EQ(list2, std::vector<double>{77});
}

// One value: a set makes it valid with the set values, an invalidation keeps the values with
// valid false, and a second set makes it valid again.
struct Lifecycle {
    const char* name;
    std::function<void(GarnelCalData&)> set;
    // The bool is the valid flag to expect; the values to expect are the same either way.
    std::function<void(const GarnelCalData&, bool)> expectSetValues;
    // Clears the flag by the call that the row covers, for the whole section or for something
    // narrower.
    std::function<void(GarnelCalData&)> invalidate;
};

// Builds the table in three steps: readers that compare, setters that store, and rows that pair
// them with an invalidation. A reader and its setter repeat the same key and numbers by hand, so
// changing one means changing the other.
std::vector<Lifecycle> lifecycles() {
    using C = GarnelCalData;
    using CC = const GarnelCalData;
    // Here and in the readers that follow, valid starts as the opposite of what is expected, so a
    // getter that did not write it would be caught.
    auto adc = [](CC& c, bool v) {
        std::uint16_t gain = 0;
        std::uint8_t offset = 0;
        bool negative = false, valid = !v;
        c.getAdcCalData(1, 0, gain, offset, negative, valid);
        EXPECT_EQ(gain, 500);
        EXPECT_EQ(offset, 3);
        EXPECT_TRUE(negative);
        EXPECT_EQ(valid, v);
    };
    auto omicBw = [](CC& c, bool v) {
        std::uint8_t bw = 0;
        bool valid = !v;
        c.getOmicBwCalData(1, 0, 7, bw, valid);
        EXPECT_EQ(bw, 2);
        EXPECT_EQ(valid, v);
    };
    auto magnitude = [](CC& c, bool v) {
        std::vector<double> response, frequencies;
        double base = 0;
        bool valid = !v;
        c.getMagnitudeResponse(0, 1, 1, 2, response, frequencies, base, valid);
        EXPECT_EQ(response, (std::vector<double>{-1.5, -3.0}));
        EXPECT_EQ(frequencies, (std::vector<double>{1e6, 2e6, 3e6}));
        EXPECT_EQ(base, 0.25);
        EXPECT_EQ(valid, v);
    };
    auto equalization = [](CC& c, bool v) {
        std::vector<double> filter;
        double delay = 0;
        bool valid = !v;
        c.getEqualization(1, 1, 0, 1, 9, filter, delay, valid);
        EXPECT_EQ(filter, (std::vector<double>{0.5, 0.25, 0.125}));
        EXPECT_EQ(delay, 1.5e-9);
        EXPECT_EQ(valid, v);
    };
    auto compensated = [](CC& c, bool v) {
        std::uint16_t dac = 0;
        bool valid = !v;
        c.getCompensatedAttenuation(1, 5, dac, valid);
        // The largest 16-bit value, which must come back whole.
        EXPECT_EQ(dac, 65535);
        EXPECT_EQ(valid, v);
    };
    auto dcReference = [](CC& c, bool v) {
        double g = 0, o = 0;
        bool valid = !v;
        c.getDcReference(0, 1, 0, 1, 8, g, o, valid);
        EXPECT_EQ(g, 300.5);
        EXPECT_EQ(o, -12.0);
        EXPECT_EQ(valid, v);
    };
    auto dcGainOffset = [](CC& c, bool v) {
        double g = 0, o = 0;
        bool valid = !v;
        c.getDcGainOffset(1, 0, 1, 0, 0, g, o, valid);
        EXPECT_EQ(g, 0.99);
        EXPECT_EQ(o, 0.01);
        EXPECT_EQ(valid, v);
    };
    // The seconds are above 2^31 - 1 and the fraction uses the top bit of 64, so a narrower type
    // on the way would change them. In the setter's braces the fraction comes first, then the
    // seconds.
    auto moduleInfo = [](CC& c, bool v) {
        GarnelCalData::AbsoluteTime t{};
        bool valid = !v;
        c.getModuleInfo(t, valid);
        EXPECT_EQ(t.fraction, 0x8000000000000000u);
        EXPECT_EQ(t.seconds, 3786825600u);
        EXPECT_EQ(valid, v);
    };
    auto fifo = [](CC& c, bool v) {
        std::int32_t i = 0;
        bool valid = !v;
        c.getFifoCalSampleIndex(i, valid);
        EXPECT_EQ(i, -3);
        EXPECT_EQ(valid, v);
    };
    auto delay = [](CC& c, bool v) {
        double d = 0;
        bool valid = !v;
        c.getExternalTriggerDelay(d, valid);
        EXPECT_EQ(d, 2.5e-9);
        EXPECT_EQ(valid, v);
    };
    auto memory = [](CC& c, bool v) {
        std::int32_t mb = 0;
        bool valid = !v;
        c.getSoftwareLimitedMemorySize(mb, valid);
        EXPECT_EQ(mb, 256);
        EXPECT_EQ(valid, v);
    };
    // Reads the channel that was set, then the other one. l still holds 3.3 at the second read, so
    // that read has to write the 0.0, and channel 0 must be invalid whatever v is.
    auto level1 = [](CC& c, bool v) {
        double l = 0;
        bool valid = !v;
        c.getSystemLevelHealthVoltageLevel(1, l, valid);
        EXPECT_EQ(l, 3.3);
        EXPECT_EQ(valid, v);
        c.getSystemLevelHealthVoltageLevel(0, l, valid);
        EXPECT_EQ(l, 0.0);  // the other channel's value is untouched
        EXPECT_FALSE(valid);
    };
    // The setter is given 2: a nonzero number other than 1 also counts as enabled and reads back
    // as true.
    auto enabled = [](CC& c, bool v) {
        bool e = false, valid = !v;
        c.getSystemLevelHealthEnabled(e, valid);
        EXPECT_TRUE(e);
        EXPECT_EQ(valid, v);
    };
    auto timebase = [](CC& c, bool v) {
        std::uint16_t t = 0;
        bool valid = !v;
        c.getTimebaseOffset(t, valid);
        EXPECT_EQ(t, 4321);
        EXPECT_EQ(valid, v);
    };
    auto phaseDac = [](CC& c, bool v) {
        std::vector<double> p;
        bool valid = !v;
        c.getPhaseDacCoefficients(p, valid);
        EXPECT_EQ(p, (std::vector<double>{100, 2}));
        EXPECT_EQ(valid, v);
    };

    const auto setAdc = [](C& c) { c.setAdcCalData(1, 0, 500, 3, true); };
    const auto setOmicBw = [](C& c) { c.setOmicBwCalData(1, 0, 7, 2); };
    const auto setMagnitude = [](C& c) {
        c.setMagnitudeResponse(0, 1, 1, 2, {-1.5, -3.0}, {1e6, 2e6, 3e6}, 0.25);
    };
    const auto setEqualization = [](C& c) {
        c.setEqualization(1, 1, 0, 1, 9, {0.5, 0.25, 0.125}, 1.5e-9);
    };
    // Channel 1, vertical range 5. The row compensated/channel therefore invalidates channel 1.
    const auto setCompensated = [](C& c) { c.setCompensatedAttenuation(1, 5, 65535); };
    // The first and third arguments, channel and impedance, select the map. Both are 0 here,
    // matching invalidateDcReference(0, 0) in the map row; for the gain offset both are 1, hence
    // invalidateDcGainOffset(1, 1). A key changed here needs its map row changed too.
    const auto setDcReference = [](C& c) { c.setDcReference(0, 1, 0, 1, 8, 300.5, -12.0); };
    const auto setDcGainOffset = [](C& c) { c.setDcGainOffset(1, 0, 1, 0, 0, 0.99, 0.01); };
    // The section-wide calls. A row must name the section that holds its value, or the flag would
    // stay true and the second check fail.
    const auto factory = [](C& c) { c.invalidateFactoryCalData(); };
    const auto external = [](C& c) { c.invalidateExternalCalData(); };
    const auto self = [](C& c) { c.invalidateSelfCalData(); };

    // A value that can be invalidated with its section and also by a narrower call has two rows,
    // such as timebase/section and timebase/value. Rows without a suffix are factory values, which
    // are invalidated here with their section.
    return {
        {"adc", setAdc, adc, factory},
        {"omicBw", setOmicBw, omicBw, factory},
        {"magnitude", setMagnitude, magnitude, factory},
        {"equalization", setEqualization, equalization, factory},
        {"moduleInfo", [](C& c) { c.setModuleInfo({0x8000000000000000u, 3786825600u}); },
         moduleInfo, factory},
        {"fifo", [](C& c) { c.setFifoCalSampleIndex(-3); }, fifo, factory},
        {"delay", [](C& c) { c.setExternalTriggerDelay(2.5e-9); }, delay, factory},
        {"memory", [](C& c) { c.setSoftwareLimitedMemorySize(256); }, memory, factory},
        {"level", [](C& c) { c.setSystemLevelHealthVoltageLevel(1, 3.3); }, level1, factory},
        {"enabled", [](C& c) { c.setSystemLevelHealthEnabled(2); }, enabled, factory},
        {"compensated/section", setCompensated, compensated, external},
        {"compensated/channel", setCompensated, compensated,
         [](C& c) { c.invalidateCompensatedAttenuation(1); }},
        {"dcReference/section", setDcReference, dcReference, external},
        {"dcReference/map", setDcReference, dcReference,
         [](C& c) { c.invalidateDcReference(0, 0); }},
        {"timebase/section", [](C& c) { c.setTimebaseOffset(4321); }, timebase, external},
        {"timebase/value", [](C& c) { c.setTimebaseOffset(4321); }, timebase,
         [](C& c) { c.invalidateTimebaseOffset(); }},
        {"dcGainOffset/section", setDcGainOffset, dcGainOffset, self},
        {"dcGainOffset/map", setDcGainOffset, dcGainOffset,
         [](C& c) { c.invalidateDcGainOffset(1, 1); }},
        {"phaseDac/section", [](C& c) { c.setPhaseDacCoefficients({100, 2}); }, phaseDac, self},
        {"phaseDac/value", [](C& c) { c.setPhaseDacCoefficients({100, 2}); }, phaseDac,
         [](C& c) { c.invalidatePhaseDacCoefficients(); }},
    };
}

TEST(CalDataQueries, SetMakesValidInvalidateKeepsValuesSetAgainRevalidates) {
    for (const Lifecycle& l : lifecycles()) {
        SCOPED_TRACE(l.name);
        // A new object for each row, so nothing set by an earlier row can satisfy the checks.
        GarnelCalData cal;
        l.set(cal);
        l.expectSetValues(cal, true);
        l.invalidate(cal);
        // The same numbers are expected as before and only the flag differs. Entries stay in their
        // maps, so a keyed getter still finds them after an invalidation and does not fail.
        l.expectSetValues(cal, false);
        l.set(cal);
        l.expectSetValues(cal, true);
    }
}

TEST(CalDataQueries, SetOfAnExistingKeyOverwritesTheEntry) {
    GarnelCalData cal;
    // Sixteen elements first, then one: the second set must leave nothing of the longer list
    // behind.
    cal.setEqualization(0, 0, 0, 0, 0, std::vector<double>(16, 1.0), 1.0);
    cal.setEqualization(0, 0, 0, 0, 0, {2.0}, 2.0);
    std::vector<double> filter;
    double delay = 0;
    bool valid = false;
    cal.getEqualization(0, 0, 0, 0, 0, filter, delay, valid);
    EXPECT_EQ(filter, std::vector<double>{2.0});
    EXPECT_EQ(delay, 2.0);
    // One entry, not two, because both sets used the same key.
    EXPECT_EQ(cal.factoryCalData().equalizationCalData.equalizationMap.size(), 1u);
}

TEST(CalDataQueries, MagnitudeResponseListsKeepTheirOwnLengths) {
    GarnelCalData cal;
    // Neither list takes its length from the other, and an empty one is accepted. The single 9
    // waiting in response has to be cleared by the getter.
    cal.setMagnitudeResponse(1, 0, 0, 9, {}, {1, 2, 3, 4, 5}, -1.0);
    std::vector<double> response{9}, frequencies;
    double base = 0;
    bool valid = false;
    cal.getMagnitudeResponse(1, 0, 0, 9, response, frequencies, base, valid);
    EXPECT_TRUE(response.empty());
    EXPECT_EQ(frequencies, (std::vector<double>{1, 2, 3, 4, 5}));
    EXPECT_TRUE(valid);
}

// Channel and impedance choose one of four maps; a set or an invalidation reaches only it.
TEST(CalDataQueries, PerChannelAndImpedanceMapsAreSeparate) {
    struct Case {
        std::uint32_t channel;
        std::uint16_t impedance;
        // Expected entry counts of the four maps. A case makes one set of each kind, so one count
        // is 1 and the other three are 0.
        std::size_t ohm50Ch0, ohm50Ch1, mohm1Ch0, mohm1Ch1;
    };
    const Case cases[] = {
        {0, 0, 1, 0, 0, 0},
        {1, 0, 0, 1, 0, 0},
        {0, 1, 0, 0, 1, 0},
        {1, 1, 0, 0, 0, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.channel) + "/" + std::to_string(c.impedance));
        GarnelCalData cal;
        // Cores 1, coupling 0 and range 3 stay fixed, so channel and impedance alone decide where
        // the entry lands: 0 selects a 50 Ohm map, 1 a 1 MOhm map.
        cal.setDcReference(c.channel, 1, c.impedance, 0, 3, 2.0, 4.0);
        cal.setDcGainOffset(c.channel, 1, c.impedance, 0, 3, 2.0, 4.0);
        const auto& e = cal.externalCalData();
        EXPECT_EQ(e.dcReferenceCalData_50ohm_ch0.dcReferenceMap.size(), c.ohm50Ch0);
        EXPECT_EQ(e.dcReferenceCalData_50ohm_ch1.dcReferenceMap.size(), c.ohm50Ch1);
        EXPECT_EQ(e.dcReferenceCalData_1Mohm_ch0.dcReferenceMap.size(), c.mohm1Ch0);
        EXPECT_EQ(e.dcReferenceCalData_1Mohm_ch1.dcReferenceMap.size(), c.mohm1Ch1);
        const auto& s = cal.selfCalData();
        EXPECT_EQ(s.dcGainOffsetCalData_50ohm_ch0.dcGainOffsetMap.size(), c.ohm50Ch0);
        EXPECT_EQ(s.dcGainOffsetCalData_50ohm_ch1.dcGainOffsetMap.size(), c.ohm50Ch1);
        EXPECT_EQ(s.dcGainOffsetCalData_1Mohm_ch0.dcGainOffsetMap.size(), c.mohm1Ch0);
        EXPECT_EQ(s.dcGainOffsetCalData_1Mohm_ch1.dcGainOffsetMap.size(), c.mohm1Ch1);
        // The same key fields with the other impedance reach another, empty map.
        double g = 0, o = 0;
        bool valid = false;
        expectNotFound([&] { cal.getDcReference(c.channel, 1, 1 - c.impedance, 0, 3, g, o, valid); });
        // This lookup switches the channel and keeps the impedance, so the pair of calls covers
        // both ways of ending up in a wrong map.
        expectNotFound([&] { cal.getDcGainOffset(1 - c.channel, 1, c.impedance, 0, 3, g, o, valid); });
    }

    GarnelCalData cal;
    // Fills the maps of both channels with valid entries, so an invalidation that reached too far
    // would show in a neighbouring map.
    cal.loadDefaults(true);
    cal.invalidateDcReference(1, 1);
    cal.invalidateDcGainOffset(0, 1);
    cal.invalidateCompensatedAttenuation(1);
    for (std::uint32_t ch = 0; ch <= 1; ++ch) {
        for (std::uint16_t imp = 0; imp <= 1; ++imp) {
            double g = 0, o = 0;
            bool valid = false;
            // One entry stands for its whole map, the one with cores, coupling and range 0. valid
            // is not reset between the calls, since each getter overwrites it.
            cal.getDcReference(ch, 0, imp, 0, 0, g, o, valid);
            // False just for channel 1 with impedance 1, the pair invalidated above. For the gain
            // offset below, the pair is channel 0 with impedance 1.
            EXPECT_EQ(valid, !(ch == 1 && imp == 1));
            cal.getDcGainOffset(ch, 0, imp, 0, 0, g, o, valid);
            EXPECT_EQ(valid, !(ch == 0 && imp == 1));
        }
        std::uint16_t dac = 0;
        bool valid = false;
        cal.getCompensatedAttenuation(ch, 0, dac, valid);
        EXPECT_EQ(valid, ch == 0);
    }
}

// Stored data may hold keys the system never builds: they are kept but no query finds them.
TEST(CalDataQueries, EntriesOutsideTheMapsKeyShapeAreKeptButNeverFound) {
    GarnelCalData cal;
    // Entries go straight into the map here, because the setters build their own keys and do not
    // produce keys like these.
    auto& map = cal.factoryCalData().adcCalData.gainOffsetMap;
    const tDeviceConfigurationKey attenuation1(0, 0, 1, 0, 0, 9, 1);
    // The final false marks the key itself as not valid. That is separate from the flag a getter
    // returns, which belongs to the record stored under the key.
    const tDeviceConfigurationKey invalid(0, 0, 1, 0, 0, 9, 2, false);
    map[attenuation1].gain = 11;
    map[invalid].gain = 22;

    std::uint16_t gain = 0;
    std::uint8_t offset = 0;
    bool negative = false, valid = false;
    // Both stored keys share their first six fields. One is missed for its attenuation, the other
    // for its valid flag, as a lookup needs the whole key to match.
    expectNotFound([&] { cal.getAdcCalData(0, 0, gain, offset, negative, valid); });
    // Adds a third entry beside the two and overwrites neither, which the gains 11 and 22 at the
    // end confirm.
    cal.setAdcCalData(0, 0, 33, 0, false);
    cal.getAdcCalData(0, 0, gain, offset, negative, valid);
    EXPECT_EQ(gain, 33);
    cal.invalidateFactoryCalData();
    // Invalidation removes nothing, so all three entries remain. This is asserted first because
    // at() throws on a missing key.
    ASSERT_EQ(map.size(), 3u);
    EXPECT_EQ(map.at(attenuation1).gain, 11);
    EXPECT_EQ(map.at(invalid).gain, 22);
}

// Key arguments are checked from the last to the first, before anything is touched.
TEST(CalDataQueries, LastBadArgumentIsReportedAndNothingChanges) {
    GarnelCalData cal;
    std::uint16_t u16 = 0;
    std::uint8_t u8 = 0;
    bool b = false;
    double x = 0, y = 0;
    std::vector<double> l1, l2;
    struct Case {
        const char* name;
        std::function<void()> call;
        // Text for the one argument that is reported. With several bad ones it names the last, so
        // the order of the checks is part of what is tested.
        const char* message;
    };
    // Channel, cores, impedance, bandwidth and coupling accept 0 and 1, and the vertical range 0
    // to 9. For (2, 5, 10) all three are bad and the range, checked first, is reported; for (2, 5,
    // 0) the range passes and the impedance comes next. What follows the key in a setter, such as
    // the final 1 in setOmicBwCalData(2, 5, 0, 1), is a value and not the cause of the refusal.
    const Case cases[] = {
        {"omicBw channel", [&] { cal.getOmicBwCalData(2, 0, 0, u8, b); }, "Invalid Channel"},
        {"omicBw range", [&] { cal.getOmicBwCalData(0, 0, 10, u8, b); },
         "Invalid Vertical Range Setting"},
        {"omicBw all bad", [&] { cal.getOmicBwCalData(2, 5, 10, u8, b); },
         "Invalid Vertical Range Setting"},
        {"omicBw channel and impedance", [&] { cal.setOmicBwCalData(2, 5, 0, 1); },
         "Invalid Impedance"},
        {"adc", [&] { cal.setAdcCalData(2, 2, 1, 1, true); }, "Invalid Adc Cores"},
        {"adc channel", [&] { cal.getAdcCalData(2, 1, u16, u8, b, b); }, "Invalid Channel"},
        {"magnitude", [&] { cal.setMagnitudeResponse(2, 2, 0, 0, {}, {}, 0); },
         "Invalid Adc Cores"},
        {"equalization", [&] { cal.getEqualization(2, 2, 2, 2, 0, l1, x, b); },
         "Invalid Bandwidth"},
        {"equalization impedance", [&] { cal.setEqualization(2, 2, 2, 0, 0, {}, 0); },
         "Invalid Impedance"},
        {"compensated", [&] { cal.setCompensatedAttenuation(2, 10, 1); },
         "Invalid Vertical Range Setting"},
        {"compensated channel", [&] { cal.getCompensatedAttenuation(2, 9, u16, b); },
         "Invalid Channel"},
        {"dcReference", [&] { cal.getDcReference(2, 0, 0, 0, 10, x, y, b); },
         "Invalid Vertical Range Setting"},
        {"dcReference coupling", [&] { cal.setDcReference(2, 2, 2, 2, 0, 1, 1); },
         "Invalid Coupling"},
        {"dcGainOffset impedance", [&] { cal.setDcGainOffset(2, 2, 2, 0, 0, 1, 1); },
         "Invalid Impedance"},
        {"invalidate dcReference", [&] { cal.invalidateDcReference(2, 5); }, "Invalid Impedance"},
        {"invalidate dcGainOffset", [&] { cal.invalidateDcGainOffset(2, 0); }, "Invalid Channel"},
        {"invalidate compensated", [&] { cal.invalidateCompensatedAttenuation(2); },
         "Invalid Channel"},
        {"health level", [&] { cal.setSystemLevelHealthVoltageLevel(2, 1.0); },
         "Invalid Channel"},
        {"health level get", [&] { cal.getSystemLevelHealthVoltageLevel(2, x, b); },
         "Invalid Channel"},
    };
    // The calls share one object, so the checks below cover everything that they might have left
    // in it.
    for (const Case& c : cases)
        expectInvalidParameter(c.call, c.message, c.name);

    // None of the refused sets left anything behind.
    const auto& f = cal.factoryCalData();
    // An entry here would mean that a setter had created its record, as operator[] does, before
    // checking the arguments.
    EXPECT_TRUE(f.adcCalData.gainOffsetMap.empty());
    EXPECT_TRUE(f.omicBwCalData.bandwidthMap.empty());
    EXPECT_TRUE(f.magnitudeResponseCalData.magnitudeResponseMap.empty());
    EXPECT_TRUE(f.equalizationCalData.equalizationMap.empty());
    EXPECT_FALSE(f.systemLevelHealthVoltageLevelCh0Valid || f.systemLevelHealthVoltageLevelCh1Valid);
    const auto& e = cal.externalCalData();
    // The maps of channel 1 are the ones to look at: a selection that took any channel but 0 for
    // channel 1 would have put the entries for channel 2 there. Likewise, impedance 2 taken for 1
    // would end up in a 1 MOhm map.
    EXPECT_TRUE(e.compensatedAttenuationCalData_ch1.compensatedAttenuationMap.empty());
    EXPECT_TRUE(e.dcReferenceCalData_50ohm_ch1.dcReferenceMap.empty());
    EXPECT_TRUE(e.dcReferenceCalData_1Mohm_ch1.dcReferenceMap.empty());
    EXPECT_TRUE(cal.selfCalData().dcGainOffsetCalData_50ohm_ch1.dcGainOffsetMap.empty());
}

} // namespace
