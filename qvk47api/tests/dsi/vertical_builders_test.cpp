/*
 * Checks the rules that turn a desired vertical range, offset or bandwidth into the value to use,
 * and the tolerant search helpers beside them. Each fixture builds one rule in its own harness,
 * sets the inputs and leaves the resolve to the test. Outputs start with a marker such as -1, -99
 * or -7, so a refused value can be shown to have written nothing. The tests mostly walk tables of
 * cases, with a new fixture per case so that no result carries over.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "../qvsdo/builders/RuleHarness.h"
#include "dsi/builders/VerticalBuilders.h"

namespace {

using rule_harness::coerced;
using rule_harness::Harness;
using rule_harness::refusal;
using rule_harness::value;
using Entries = std::vector<std::string>;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
// In ascending order, so the first entry that is not below the request is also the smallest one
// that covers it.
const std::vector<double> kRanges{0.04, 0.1, 0.2, 0.4, 1, 2, 4, 10};

// Wires the range rule. The desired range is on the user's side of the probe; dividing it by the
// attenuation gives the range at the input. The harness must be declared first, because the other
// members are references to nodes it creates.
struct Range {
    Harness h;
    rule_harness::BoundAttribute<double>& range = h.attribute<double>(1250001, "0", 1.0);
    midt::IntermediateNode<std::vector<double>>& allowed =
        h.node<std::vector<double>>("Allowed vertical ranges", kRanges);
    midt::IntermediateNode<double>& probe = h.node<double>("Probe Attenuation Inode", 1.0);
    midt::IntermediateNode<double>& setting = h.node<double>("VerticalRangeSetting", -1);

    Range(double desired, double attenuation) {
        // The builder only needs its nodes here. It computes nothing until the harness resolves,
        // so the values set below still count.
        h.own(new dsi::VerticalRangeBuilder(h.root, range, allowed, probe, setting));
        rule_harness::set(probe, attenuation);
        range.wrapper().setValue(desired);
        // Presets the coerced value with -1, as the setting node is preset above. No entry of
        // kRanges is -1, so finding it later proves that the rule wrote nothing.
        range.wrapper().writeCoerced(-1);
    }
};

TEST(VerticalRangeBuilder, CoercesUpToTheNextRangeAtTheInput) {
    struct Case {
        double desired, probe, setting, coerced;
    };
    // With a probe of 10, a desired 3 is 0.3 at the input. The next range up is 0.4, which becomes
    // the setting, and 0.4 * 10 = 4 is what the user reads back. An excess of 1e-13 is within the
    // tolerance: it neither moves 0.4 up to 1 nor pushes 10 over the maximum.
    const Case cases[] = {
        {0.3, 1, 0.4, 0.4},
        {0.4, 1, 0.4, 0.4},
        {0.4 * (1 + 1e-13), 1, 0.4, 0.4},
        {10, 1, 10, 10},
        {0.001, 1, 0.04, 0.04},
        {3, 10, 0.4, 4},
        {10 * (1 + 1e-13), 1, 10, 10},
    };
    for (const Case& c : cases) {
        Range f(c.desired, c.probe);
        f.h.resolve();
        // The setting is the range at the input and the coerced value the one at the user's side;
        // they differ as soon as the probe is not 1.
        EXPECT_DOUBLE_EQ(value(f.setting), c.setting) << c.desired;
        EXPECT_DOUBLE_EQ(coerced(f.range), c.coerced) << c.desired;
    }
}

TEST(VerticalRangeBuilder, RefusalsWriteNothing) {
    struct Case {
        double desired, probe;
        std::int32_t code;
        const char* constant;
        Entries entries;
    };
    // Two kinds of refusal. Too large a range, such as 10.5, or 200 / 10 = 20 against a largest
    // range of 10, gives 0xBFFA4074 and names the maximum. Zero, negative values and NaN give
    // 0xBFFA9126, where of these cases just the finite -1 names a minimum.
    const Case cases[] = {
        {10.5,
         1,
         qverr::code(0xBFFA4074),
         "((((-2147483647L-1) + 0x3FFA0000L) + 0x4000) + 116L)",
         {"kUsageTypeInvalidValue=10.500000", "kUsageTypeMaxValue=10.0"}},
        {200,
         10,
         qverr::code(0xBFFA4074),
         "((((-2147483647L-1) + 0x3FFA0000L) + 0x4000) + 116L)",
         {"kUsageTypeInvalidValue=200.0", "kUsageTypeMaxValue=10.0"}},
        {0, 1, qverr::code(0xBFFA9126), "error", {"kUsageTypeInvalidValue=0.0"}},
        {-1,
         1,
         qverr::code(0xBFFA9126),
         "error",
         {"kUsageTypeInvalidValue=-1.0", "kUsageTypeMinValue=0"}},
        {kNaN, 1, qverr::code(0xBFFA9126), "error", {"kUsageTypeInvalidValue=NaN"}},
        {-kInf, 1, qverr::code(0xBFFA9126), "error", {"kUsageTypeInvalidValue=-Infinity"}},
    };
    for (const Case& c : cases) {
        Range f(c.desired, c.probe);
        const auto r = refusal([&] { f.h.resolve(); });
        EXPECT_EQ(r.code, c.code) << c.desired;
        EXPECT_EQ(r.constant, c.constant) << c.desired;
        // The identifier and the channel come first in each refusal, so the table lists only the
        // entries that follow them.
        Entries expected{"kUsageTypeAttributeIdentifier=1250001", "kUsageTypeChannelName=0"};
        expected.insert(expected.end(), c.entries.begin(), c.entries.end());
        EXPECT_EQ(r.entries, expected) << c.desired;
        // Both outputs must still hold their marker: a half-done refusal would leave the setting
        // and the value read back in disagreement.
        EXPECT_EQ(value(f.setting), -1) << c.desired;
        EXPECT_EQ(coerced(f.range), -1) << c.desired;
    }
}

// However close to 0, a positive range is a range below the smallest: never
// left unwritten, so nothing is acquired on a range other than the one read back.
TEST(VerticalRangeBuilder, APositiveRangeNearZeroCoercesToTheSmallestRange) {
    // 4.9e-324 is the smallest positive double, so the cases reach down to the last value above 0,
    // which itself is refused.
    for (double desired : {1e-12, 5e-13, 1e-300, 4.9e-324}) {
        Range f(desired, 1);
        EXPECT_NO_THROW(f.h.resolve());
        EXPECT_EQ(value(f.setting), 0.04) << desired;
        EXPECT_EQ(coerced(f.range), 0.04) << desired;
    }
}

TEST(VerticalRangeBuilder, EmptyRangeListIsAnInternalFault) {
    Range f(1, 1);
    // Empties the list before the first resolve. The code differs from both refusal codes for a
    // bad range, as the desired value 1 is not at fault.
    rule_harness::set(f.allowed, std::vector<double>{});
    EXPECT_EQ(refusal([&] { f.h.resolve(); }).code, qverr::code(0xBFFA9178));
}

// Wires the offset rule with a maximum of 5 at the input. Only the setting gets a marker, -99,
// because this rule leaves the attribute's coerced value alone.
struct Offset {
    Harness h;
    rule_harness::BoundAttribute<double>& offset = h.attribute<double>(1250002, "1", 0.0);
    midt::IntermediateNode<double>& maximum = h.node<double>("Maximum Offset Inode", 5.0);
    midt::IntermediateNode<double>& probe = h.node<double>("Probe Attenuation Inode", 1.0);
    midt::IntermediateNode<double>& setting = h.node<double>("VerticalOffsetSetting", -99);

    Offset(double desired, double attenuation) {
        h.own(new dsi::VerticalOffsetBuilder(h.root, offset, maximum, probe, setting));
        rule_harness::set(probe, attenuation);
        offset.wrapper().setValue(desired);
    }
};

TEST(VerticalOffsetBuilder, ChecksTheOffsetAtTheUserSideAndHandsOnTheInputOffset) {
    struct Case {
        double desired, probe;
        // An empty optional marks a case that must be refused; code and entries then matter, while
        // accepted cases leave them at their defaults.
        std::optional<double> setting;
        std::int32_t code = 0;
        Entries entries = {};
    };
    // The limit applies in both directions and follows the probe: 20 exceeds 5, but with an
    // attenuation of 10 it is 2 at the input and passes. A refusal names the limit that was
    // crossed, 5 or -5; NaN crosses neither and names none.
    const Case cases[] = {
        {5, 1, 5.0},
        {-5, 1, -5.0},
        {20, 10, 2.0},
        {5.000001,
         1,
         std::nullopt,
         qverr::code(0xBFFA4075),
         {"kUsageTypeInvalidValue=5.000001", "kUsageTypeMaxValue=5.0"}},
        {-6,
         1,
         std::nullopt,
         qverr::code(0xBFFA4075),
         {"kUsageTypeInvalidValue=-6.0", "kUsageTypeMinValue=-5.0"}},
        {kInf,
         1,
         std::nullopt,
         qverr::code(0xBFFA4075),
         {"kUsageTypeInvalidValue=Infinity", "kUsageTypeMaxValue=5.0"}},
        {kNaN, 1, std::nullopt, qverr::code(0xBFFA9126), {"kUsageTypeInvalidValue=NaN"}},
    };
    for (const Case& c : cases) {
        Offset f(c.desired, c.probe);
        if (c.setting) {
            f.h.resolve();
            EXPECT_DOUBLE_EQ(value(f.setting), *c.setting) << c.desired;
            EXPECT_EQ(coerced(f.offset), c.desired); // no coerced value written
            continue;
        }
        const auto r = refusal([&] { f.h.resolve(); });
        EXPECT_EQ(r.code, c.code) << c.desired;
        Entries expected{"kUsageTypeAttributeIdentifier=1250002", "kUsageTypeChannelName=1"};
        expected.insert(expected.end(), c.entries.begin(), c.entries.end());
        EXPECT_EQ(r.entries, expected) << c.desired;
        // A refused offset must not reach the setting node, which therefore still holds its
        // marker.
        EXPECT_EQ(value(f.setting), -99) << c.desired;
    }
}

// Wires the bandwidth rule, whose result goes to the attribute's coerced value and not to a
// separate setting node. The marker is -7 because -1 is a valid request here.
struct Bandwidth {
    Harness h;
    rule_harness::BoundAttribute<double>& bandwidth = h.attribute<double>(1250006, "0", 0.0);
    midt::IntermediateNode<std::vector<double>>& allowed =
        h.node<std::vector<double>>("Allowed Bandwidths", {20e6, 100e6});
    midt::IntermediateNode<double>& defaultBandwidth = h.node<double>("Default Bandwidth", 100e6);

    explicit Bandwidth(double desired) {
        h.own(new dsi::BandwidthBuilder(h.root, bandwidth, allowed, defaultBandwidth));
        bandwidth.wrapper().setValue(desired);
        bandwidth.wrapper().writeCoerced(-7);
    }
};

TEST(BandwidthBuilder, ZeroIsTheDefaultMinusOneTheWidestOthersCoerceUp) {
    // A request between two entries goes up: 1 gives 20e6 and 50e6 gives 100e6. 1e-13 counts as 0
    // and takes the default. A request 1e-13 above the widest entry is accepted and yields the
    // entry itself, which the exact comparison checks.
    const std::pair<double, double> cases[] = {
        {0, 100e6},
        {1e-13, 100e6},
        {-1, 100e6},
        {50e6, 100e6},
        {20e6, 20e6},
        {1, 20e6},
        {100e6 * (1 + 1e-13), 100e6},
    };
    for (const auto& [desired, result] : cases) {
        Bandwidth f(desired);
        f.h.resolve();
        EXPECT_EQ(coerced(f.bandwidth), result) << desired;
    }
    // In the table the default equals the widest bandwidth, so 100e6 for a request of 0 could come
    // from either. A default of 20e6 shows that 0 follows the default node.
    Bandwidth f(0);
    rule_harness::set(f.defaultBandwidth, 20e6);
    f.h.resolve();
    EXPECT_EQ(coerced(f.bandwidth), 20e6);
}

TEST(BandwidthBuilder, OutsideTheAvailableBandwidthsIsRefused) {
    // The limits reported are the same for each case, 0 and the widest entry, whichever side the
    // value is on. -1 is not among these cases, since it is a request with a meaning of its own.
    const std::pair<double, const char*> cases[] = {
        {150e6, "150.0e6"}, {-2, "-2.0"}, {kNaN, "NaN"}, {kInf, "Infinity"}};
    for (const auto& [desired, text] : cases) {
        Bandwidth f(desired);
        const auto r = refusal([&] { f.h.resolve(); });
        EXPECT_EQ(r.code, qverr::code(0xBFFA9126));
        EXPECT_EQ(r.constant, "qvmxl::kErrorInvalidAttributeValue");
        EXPECT_EQ(r.entries,
                  (Entries{"kUsageTypeAttributeIdentifier=1250006", "kUsageTypeChannelName=0",
                           std::string("kUsageTypeInvalidValue=") + text, "kUsageTypeMinValue=0.0",
                           "kUsageTypeMaxValue=100.0e6"}));
        EXPECT_EQ(coerced(f.bandwidth), -7);
    }
}

TEST(VerticalBuilders, TolerantSearchAndMaximum) {
    const std::vector<double> v{1, 2, 4};
    // Turns the returned pointer into an index; 3, the size of the list, means that no entry is
    // large enough.
    const auto at = [&](double x) {
        return dsi::lowerBoundTolerant(v.data(), v.data() + v.size(), x) - v.data();
    };
    EXPECT_EQ(at(0.5), 0);
    // An excess of 1e-13 still finds the 2 at index 1, while 1e-11 moves on to the 4 at index 2.
    // The relative tolerance therefore lies between the two.
    EXPECT_EQ(at(2 * (1 + 1e-13)), 1);
    EXPECT_EQ(at(2 * (1 + 1e-11)), 2);
    EXPECT_EQ(at(5), 3);
    // 3 * (1 + 1e-13) counts as equal to 3 and does not replace it, so the result is exactly 3. An
    // empty list has no maximum and gives NaN.
    EXPECT_EQ(dsi::largestTolerant({1, 3, 3 * (1 + 1e-13), 2}), 3);
    EXPECT_TRUE(std::isnan(dsi::largestTolerant({})));
}

// Needs no resolve, because the builders are linked to the root on construction. The offset rule's
// name is "OffsetBuilder", shorter than its class name.
TEST(VerticalBuilders, GraphNamesAreTheFamilyNames) {
    Range r(1, 1);
    Offset o(0, 1);
    Bandwidth b(0);
    // Builders hang under the root in creation order.
    EXPECT_EQ(r.h.root.getDependencies().at(0)->getName(), "VerticalRangeBuilder");
    EXPECT_EQ(o.h.root.getDependencies().at(0)->getName(), "OffsetBuilder");
    EXPECT_EQ(b.h.root.getDependencies().at(0)->getName(), "BandwidthBuilder");
}

} // namespace
