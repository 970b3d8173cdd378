/*
 * Checks the ordering of device configuration keys and the range checks on their fields. The
 * ordering cases compare hand-built keys in both directions. The map case then shows what that
 * ordering does to a container: all invalid keys share one slot, ahead of the valid ones. The
 * checker cases are independent of the keys and try each conversion function at the edges of its
 * valid range and of its argument type.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "CalDataTestSupport.h"
#include "calibration/qvgarnelCalData/DeviceConfiguration/keyCheckers.h"
#include "calibration/qvgarnelCalData/DeviceConfiguration/tDeviceConfigurationKey.h"

namespace {

using garnelCalData::tDeviceConfigurationKey;
using Key = tDeviceConfigurationKey;

TEST(DeviceConfigurationKey, DefaultKeyIsZeroAndInvalid) {
    const Key k;
    // Adding the seven fields checks them together: a single nonzero field is enough to make the
    // sum nonzero.
    EXPECT_EQ(k.channel + k.adcCores + k.impedance + k.bandwidth + k.coupling + k.verticalRange +
                  k.inputAttenuation,
              0u);
    EXPECT_FALSE(k.valid);
}

TEST(DeviceConfigurationKey, OrderPutsInvalidKeysFirstThenComparesFieldsUnsigned) {
    struct Case {
        const char* name;
        Key a, b;
        bool aLess, bLess;
    };
    // Where the eighth argument is left out the key is valid. In "first differing field decides",
    // channel 0 against 1 settles the order although every later field of the first key is larger.
    // In "unsigned comparison", 0x80000000 read as a signed number would be negative and would
    // sort before 1.
    const Case cases[] = {
        {"invalid before valid", Key(5, 5, 5, 5, 5, 5, 5, false), Key(0, 0, 0, 0, 0, 0, 0, true),
         true, false},
        {"invalid keys are equivalent", Key(1, 0, 0, 0, 0, 0, 2, false),
         Key(0, 1, 1, 1, 1, 9, 7, false), false, false},
        {"equal valid keys", Key(1, 1, 0, 1, 0, 3, 2), Key(1, 1, 0, 1, 0, 3, 2), false, false},
        {"first differing field decides", Key(0, 1, 1, 1, 1, 9, 9), Key(1, 0, 0, 0, 0, 0, 0), true,
         false},
        {"adcCores before impedance", Key(0, 0, 1, 0, 0, 0, 0), Key(0, 1, 0, 0, 0, 0, 0), true,
         false},
        {"bandwidth before coupling", Key(0, 0, 0, 0, 1, 0, 0), Key(0, 0, 0, 1, 0, 0, 0), true,
         false},
        {"coupling before verticalRange", Key(0, 0, 0, 0, 0, 9, 0), Key(0, 0, 0, 0, 1, 0, 0),
         true, false},
        {"inputAttenuation last", Key(0, 0, 1, 0, 0, 9, 1), Key(0, 0, 1, 0, 0, 9, 2), true, false},
        {"unsigned comparison", Key(1, 0, 0, 0, 0, 0, 0), Key(0x80000000u, 0, 0, 0, 0, 0, 0), true,
         false},
    };
    for (const Case& c : cases) {
        // Both directions are needed: a pair where neither side is less is equivalent, which a map
        // treats as the same key.
        EXPECT_EQ(c.a < c.b, c.aLess) << c.name;
        EXPECT_EQ(c.b < c.a, c.bLess) << c.name;
    }
}

TEST(DeviceConfigurationKey, MapHoldsAtMostOneInvalidKey) {
    std::map<Key, int> map;
    map.emplace(Key(0, 0, 0, 0, 0, 0, 0, false), 1);
    // Differs from the first key in every field, yet is equivalent to it, so emplace inserts
    // nothing and the entry keeps the value 1.
    map.emplace(Key(1, 1, 1, 1, 1, 9, 2, false), 2);
    map.emplace(Key(0, 0, 0, 0, 0, 0, 0, true), 3);
    // Differs from the previous valid key only in inputAttenuation, which is enough for an entry
    // of its own.
    map.emplace(Key(0, 0, 0, 0, 0, 0, 2, true), 4);
    ASSERT_EQ(map.size(), 3u);
    EXPECT_FALSE(map.begin()->first.valid);
    EXPECT_EQ(map.begin()->second, 1);
    // Any invalid key finds the one invalid entry.
    EXPECT_EQ(map.at(Key(7, 7, 7, 7, 7, 7, 7, false)), 1);
}

TEST(KeyCheckers, ValidValuesPassUnchangedAndOthersFailWithTheFieldsMessage) {
    struct Case {
        const char* name;
        std::function<std::uint32_t(std::uint32_t)> check;
        std::uint32_t largestValid;
        // Top of the checker's own argument type, so that the casts to 16 bits in the table lose
        // nothing.
        std::uint32_t largestArgument;
        const char* message;
    };
    const Case cases[] = {
        {"channel", [](std::uint32_t v) { return garnelCalData::toChannel(v); }, 1, 0xFFFFFFFFu,
         "Invalid Channel"},
        {"adcCores",
         [](std::uint32_t v) {
             return garnelCalData::toAdcCores(static_cast<std::uint16_t>(v));
         },
         1, 0xFFFF, "Invalid Adc Cores"},
        {"impedance",
         [](std::uint32_t v) {
             return garnelCalData::toImpedance(static_cast<std::uint16_t>(v));
         },
         1, 0xFFFF, "Invalid Impedance"},
        {"bandwidth",
         [](std::uint32_t v) {
             return garnelCalData::toBandwidth(static_cast<std::uint16_t>(v));
         },
         1, 0xFFFF, "Invalid Bandwidth"},
        {"coupling",
         [](std::uint32_t v) {
             return garnelCalData::toCoupling(static_cast<std::uint16_t>(v));
         },
         1, 0xFFFF, "Invalid Coupling"},
        {"verticalRange",
         [](std::uint32_t v) {
             return garnelCalData::toVerticalRange(static_cast<std::uint16_t>(v));
         },
         9, 0xFFFF, "Invalid Vertical Range Setting"},
    };
    for (const Case& c : cases) {
        for (std::uint32_t v = 0; v <= c.largestValid; ++v)
            EXPECT_EQ(c.check(v), v) << c.name;
        // The first value past the range, such as 2 for a channel or 10 for a vertical range.
        caldata_test::expectInvalidParameter([&] { c.check(c.largestValid + 1); }, c.message,
                                             c.name);
        // The other end: 0xFFFFFFFF taken as a signed -1 would slip through a plain "at most 1"
        // comparison.
        caldata_test::expectInvalidParameter([&] { c.check(c.largestArgument); }, c.message,
                                             c.name);
    }
}

} // namespace
