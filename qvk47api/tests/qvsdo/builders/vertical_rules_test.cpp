/*
 * Checks the rules that validate the probe attenuation and derive intervals, scaling and
 * normalization from the vertical settings. Each case builds a Harness, creates attributes and
 * nodes in it, attaches the rule with bind or own, and runs it with resolve. Results are read from
 * nodes with value and from attributes with coerced. A new Harness per case keeps identifiers and
 * old results from carrying over.
 */
#include <gtest/gtest.h>

#include <limits>
#include <vector>

#include "RuleHarness.h"
#include "midt/builders/FunctionBuilders.h"
#include "qvsdo/builders/VerticalBuilders.h"

namespace {

using rule_harness::coerced;
using rule_harness::Harness;
using rule_harness::refusal;
using rule_harness::value;
using Entries = std::vector<std::string>;

TEST(VerticalRules, ProbeAttenuationMustBeFiniteAndAboveZero) {
    // 1e-11 passes while 5e-13 is refused further down, so the bound is not a bare comparison with
    // zero: tiny positive values count as zero.
    for (double ok : {1.0, 10.0, 1e-11}) {
        Harness h;
        auto& probe = h.attribute<double>(1250004, "2", ok);
        auto& node = h.node<double>("Probe Attenuation Inode", -1);
        h.bind(&qvsdo::requireGreaterThanZero, probe, node);
        h.resolve();
        EXPECT_EQ(value(node), ok);
    }
    // NaN and infinity are refused with the same "greater than 0" message as zero and negative
    // values, although infinity is greater than zero.
    const std::pair<double, const char*> refused[] = {
        {0, "0.0"},
        {-1, "-1.0"},
        {std::numeric_limits<double>::quiet_NaN(), "NaN"},
        {std::numeric_limits<double>::infinity(), "Infinity"},
        {5e-13, "500.000000e-15"},
    };
    for (const auto& [v, text] : refused) {
        Harness h;
        auto& probe = h.attribute<double>(1250004, "2", v);
        auto& node = h.node<double>("Probe Attenuation Inode", -1);
        h.bind(&qvsdo::requireGreaterThanZero, probe, node);
        const auto r = refusal([&] { h.resolve(); });
        EXPECT_EQ(r.code, qverr::code(0xBFFA0010));
        EXPECT_EQ(r.file, "qvsdo/builders/GreaterThanZeroBuilder");
        EXPECT_EQ(r.line, 25);
        EXPECT_EQ(r.entries,
                  (Entries{"kUsageTypeAttributeIdentifier=1250004", "kUsageTypeChannelName=2",
                           std::string("kUsageTypeInvalidValue=") + text,
                           "kUsageTypeValMustBeGreaterThan=0"}));
        // The bound is reported as an integer, even though the attribute it applies to is a
        // double.
        EXPECT_EQ(r.valueTypes.back(), "int32_t");
        // The node keeps its initial -1, so a refused attenuation does not reach it.
        EXPECT_EQ(value(node), -1);
    }
}

TEST(VerticalRules, RangeAndOffsetGiveAnIntervalCentredOnTheOffset) {
    Harness h;
    auto& range = h.node<double>("VerticalRangeSetting", 2.0);
    auto& offset = h.node<double>("VerticalOffsetSetting", 0.5);
    auto& interval = h.node<qvsdo::Interval>("Nominal Range Inode");
    // The function takes two values and returns the interval, so it is wrapped in a builder
    // instead of going through bind. Half the range of 2.0 on either side of 0.5 gives -0.5 to
    // 1.5.
    h.own(new midt::BinaryFunctionBuilder<double, double, qvsdo::Interval>(
        h.root, &qvsdo::rangeToInterval, range, offset, interval));
    h.resolve();
    EXPECT_EQ(value(interval).lower, -0.5);
    EXPECT_EQ(value(interval).upper, 1.5);
}

TEST(VerticalRules, ScalingIsCodeSizeAndCentre) {
    struct Case {
        qvsdo::Interval range;
        int bits;
        double codeSize, centre;
    };
    // The code size is the width of the range divided by 2^bits: 4 / 65536 for the range 0 to 4 at
    // 16 bits, with the centre at 2. With 0 bits the divisor is 1 and the code size equals the
    // full width.
    for (const Case c : {Case{{-1, 1}, 14, 2.0 / 16384, 0}, Case{{-0.5, 1.5}, 0, 2.0, 0.5},
                         Case{{0, 4}, 16, 4.0 / 65536, 2}}) {
        Harness h;
        auto& range = h.node<qvsdo::Interval>("Actual Range Inode", c.range);
        auto& bits = h.attribute<int>(1150005, "", c.bits);
        auto& gain = h.attribute<double>(1150509, "0", 0.0);
        auto& offset = h.attribute<double>(1150510, "0", 0.0);
        h.bind(&qvsdo::computeScalingFromRange, range, bits, gain, offset);
        h.resolve();
        EXPECT_DOUBLE_EQ(coerced(gain), c.codeSize) << c.bits;
        EXPECT_DOUBLE_EQ(coerced(offset), c.centre) << c.bits;
    }
}

TEST(VerticalRules, NormalizationMapsTheActualOntoTheNominalRange) {
    struct Case {
        qvsdo::Interval actual, nominal;
        double gain, offset;
    };
    // The gain is the actual width over the nominal width, 4 / 2 = 2 in the last case. The offset
    // is the distance between the centres in codes: -0.1 divided by 2 / 16384 gives -819.2.
    for (const Case c : {Case{{-1, 1}, {-1, 1}, 1, 0}, Case{{-1.1, 0.9}, {-1, 1}, 1, -819.2},
                         Case{{-2, 2}, {-1, 1}, 2, 0}}) {
        Harness h;
        auto& actual = h.node<qvsdo::Interval>("Actual Range Inode", c.actual);
        auto& nominal = h.node<qvsdo::Interval>("Nominal User Range Inode", c.nominal);
        auto& bits = h.attribute<int>(1150005, "", 14);
        auto& gain = h.attribute<double>(1150507, "0", 0.0);
        auto& offset = h.attribute<double>(1150508, "0", 0.0);
        h.bind(&qvsdo::computeRangeNormalization, actual, nominal, bits, gain, offset);
        h.resolve();
        EXPECT_DOUBLE_EQ(coerced(gain), c.gain);
        // Limits such as -1.1 and 0.9 have no exact binary form, so the offset is compared with an
        // absolute margin.
        EXPECT_NEAR(coerced(offset), c.offset, 1e-9);
    }
}

} // namespace
