/*
 * Checks the rule functions around trigger levels: levels within the channel range, room for the
 * hysteresis, the order of level pairs, a user code in place of the computed one, and the high
 * resolution switch. A test fills the type and range nodes, sets attributes and calls one function
 * through runRule, which either refuses, writes its result or does nothing. The trigger type
 * decides in nearly all of them, so most tests also run a rule with a type it must ignore, usually
 * while a refusable value is still set.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "RuleTestSupport.h"
#include "qvsdo/builders/TriggerRules.h"

namespace {

using namespace rule_test;
using qvsdo::Interval;
using qvsdo::TriggerSlope;
using qvsdo::TriggerType;

constexpr int32_t kInvalidValue = qverr::code(0xBFFA0010);

class TriggerLevelRules : public ::testing::Test {
protected:
    atat::AttributeRegistry registry = graph_test::makeRegistry();
    midt::IntermediateNode<TriggerType> type{"Trigger Type"};
    midt::IntermediateNode<TriggerSlope> slope{"Trigger Slope"};
    midt::IntermediateNode<Interval> range{"Nominal range for the trigger channel"};
};

using LevelRule = void (*)(midt::CoercedReaderAccessor<TriggerType>&,
                           midt::CoercedReaderAccessor<Interval>&,
                           midt::AttributeDesiredReaderAccessor<double>&);

TEST_F(TriggerLevelRules, EachLevelRuleChecksOnlyItsOwnTriggerType) {
    // The runt and window rules appear twice, once for each attribute of their pair. The number in
    // the refusal must follow the attribute passed in, as the rule itself is the same.
    const struct {
        LevelRule rule;
        TriggerType own;
        int32_t attributeId;
    } rules[] = {
        {&qvsdo::checkEdgeTriggerLevel, TriggerType::Edge, 1250017},
        {&qvsdo::checkWidthTriggerLevel, TriggerType::Width, 1250017},
        {&qvsdo::checkRuntTriggerThreshold, TriggerType::Runt, 1250302},
        {&qvsdo::checkRuntTriggerThreshold, TriggerType::Runt, 1250301},
        {&qvsdo::checkGlitchTriggerLevel, TriggerType::Glitch, 1250017},
        {&qvsdo::checkHysteresisTriggerLevel, TriggerType::Hysteresis, 1250017},
        {&qvsdo::checkWindowTriggerLevel, TriggerType::Window, 1150013},
        {&qvsdo::checkWindowTriggerLevel, TriggerType::Window, 1150014},
    };
    put(range, Interval{-1.0, 1.0});
    for (const auto& r : rules) {
        SCOPED_TRACE(r.attributeId);
        ScopeAttribute<double> level(registry, r.attributeId, "", 0.0);
        put(type, r.own);
        // Both range ends are allowed, and so is an excess of 1e-13, which leaves room for
        // rounding; 1.01 is refused below. The inner parentheses keep the comma from splitting the
        // macro argument.
        for (double ok : {1.0, -1.0, 1.0000000000001, 0.25})
            EXPECT_NO_THROW((level.set(ok), runRule(r.rule, type, range, level)));

        level.set(1.01);
        const Refusal refused = refusal([&] { runRule(r.rule, type, range, level); });
        EXPECT_EQ(refused.code, kInvalidValue);
        // The same file and line are expected from all of these rules, so they belong to the
        // tested result.
        EXPECT_EQ(refused.file, "qvsdo/builders/utilities");
        EXPECT_EQ(refused.line, "28");
        EXPECT_EQ(refused.entries,
                  (Entries{"kUsageTypeAttributeIdentifier=" + std::to_string(r.attributeId) + ":uint32_t",
                           "kUsageTypeInvalidValue=1.010000:float", "kUsageTypeMinValue=-1.0:float",
                           "kUsageTypeMaxValue=1.0:float"}));

        // Any other type, the trigger not comparing this level, is not checked.
        put(type, r.own == TriggerType::Edge ? TriggerType::Immediate : TriggerType::Edge);
        // The level is still 1.01, which the rule has just refused, so passing here shows that the
        // type is what stops the check.
        EXPECT_NO_THROW(runRule(r.rule, type, range, level));
    }
}

// The band must stay inside the range on the side the slope selects. From level 0.5 in -1 to 1, a
// positive slope leaves 0.5 - (-1) = 1.5 below the level and a negative one 1 - 0.5 = 0.5 above
// it. Both limits and 0 itself are accepted; -0.1 is refused with the same maximum of 1.5.
TEST_F(TriggerLevelRules, HysteresisMustFitBetweenLevelAndRangeEnd) {
    ScopeAttribute<double> level(registry, 1250017, "", 0.5);
    ScopeAttribute<double> hysteresis(registry, 1150006, "", 0.0);
    put(range, Interval{-1.0, 1.0});
    put(type, TriggerType::Hysteresis);
    const struct {
        TriggerSlope slope;
        double hysteresis;
        double refusedMax; // NaN: accepted
    } cases[] = {
        {TriggerSlope::Positive, 1.5, NAN},  {TriggerSlope::Positive, 1.6, 1.5},
        {TriggerSlope::Negative, 0.5, NAN},  {TriggerSlope::Negative, 0.6, 0.5},
        {TriggerSlope::Positive, 0.0, NAN},  {TriggerSlope::Positive, -0.1, 1.5},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.hysteresis);
        put(slope, c.slope);
        hysteresis.set(c.hysteresis);
        auto run = [&] { runRule(&qvsdo::checkTriggerHysteresis, type, slope, range, level, hysteresis); };
        // NaN compares unequal even to itself, so the marker has to be found with isnan.
        if (std::isnan(c.refusedMax)) {
            EXPECT_NO_THROW(run());
            continue;
        }
        const Refusal refused = refusal(run);
        EXPECT_EQ(refused.code, kInvalidValue);
        ASSERT_EQ(refused.entries.size(), 4u);
        EXPECT_EQ(refused.entries[0], "kUsageTypeAttributeIdentifier=1150006:uint32_t");
        EXPECT_EQ(refused.entries[2], "kUsageTypeMinValue=0.0:float");
        char max[32];
        // The expected maximum goes through the formatter itself, so the comparison does not
        // depend on how it writes numbers.
        qverr::formatEngineering(max, sizeof max, 6, c.refusedMax);
        EXPECT_EQ(refused.entries[3], std::string("kUsageTypeMaxValue=") + max + ":float");
    }
    // Only hysteresis triggers are checked.
    put(type, TriggerType::Edge);
    // 5.0 is wider than the whole range of 2, so it could not pass if the check ran for Edge.
    hysteresis.set(5.0);
    EXPECT_NO_THROW(runRule(&qvsdo::checkTriggerHysteresis, type, slope, range, level, hysteresis));
}

TEST_F(TriggerLevelRules, HysteresisInodeByTriggerType) {
    ScopeAttribute<double> hysteresis(registry, 1150006, "", 0.3);
    midt::IntermediateNode<double> inode("Trigger Hysteresis Inode");
    midt::IntermediateNode<double> fraction("Default Trigger Hysteresis As Percentage Of Vertical Range");
    put(range, Interval{-1.0, 1.0});
    put(fraction, 0.01);
    // Edge, Glitch and Width take the default share of the range width: 0.01 * (1 - (-1)) = 0.02.
    // The node is named a percentage, but its value is used as a plain fraction. Only Hysteresis
    // takes the 0.3 from the attribute.
    const struct {
        TriggerType type;
        double expected; // NaN: not written
    } cases[] = {
        {TriggerType::Edge, 0.02},  {TriggerType::Glitch, 0.02}, {TriggerType::Width, 0.02},
        {TriggerType::Hysteresis, 0.3}, {TriggerType::Digital, NAN}, {TriggerType::Window, NAN},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        // Stays in the node for Digital and Window, where the rule must not write at all.
        put(inode, -7.0);
        put(type, c.type);
        runRule(&qvsdo::computeTriggerHysteresis, type, range, hysteresis, inode, fraction);
        EXPECT_DOUBLE_EQ(value(inode), std::isnan(c.expected) ? -7.0 : c.expected);
    }
}

// Equal runt thresholds are refused, equal window levels are not. A runt refusal lists both
// attributes with their values, a window refusal just the low one.
TEST_F(TriggerLevelRules, RuntThresholdsStrictlyOrderedWindowLevelsNotReversed) {
    ScopeAttribute<double> runtLow(registry, 1250302, "", 0.0);
    ScopeAttribute<double> runtHigh(registry, 1250301, "", 0.0);
    ScopeAttribute<double> windowLow(registry, 1150013, "", 0.0);
    ScopeAttribute<double> windowHigh(registry, 1150014, "", 0.0);
    auto set = [](ScopeAttribute<double>& l, ScopeAttribute<double>& u, double lv, double uv) {
        l.set(lv);
        u.set(uv);
    };
    auto runt = [&] { runRule(&qvsdo::checkRuntThresholdsOrdered, type, runtLow, runtHigh); };
    auto window = [&] { runRule(&qvsdo::checkWindowLevelsOrdered, type, windowLow, windowHigh); };

    put(type, TriggerType::Runt);
    set(runtLow, runtHigh, 0.1, 0.2);
    EXPECT_NO_THROW(runt());
    set(runtLow, runtHigh, NAN, 0.2);
    // Comparisons with NaN are false, so the rule has to refuse on low >= high. Written as not
    // (low < high) it would refuse this pair.
    EXPECT_NO_THROW(runt());
    set(runtLow, runtHigh, 0.2, 0.2);
    Refusal refused = refusal(runt);
    EXPECT_EQ(refused.code, kInvalidValue);
    EXPECT_EQ(refused.file, "qvsdo/builders/TriggerBuilders");
    EXPECT_EQ(refused.line, "120");
    EXPECT_EQ(refused.entries, (Entries{"kUsageTypeAttributeIdentifier=1250302:uint32_t",
                                        "kUsageTypeInvalidValue=200.0e-3:float",
                                        "kUsageTypeAttributeIdentifier=1250301:uint32_t",
                                        "kUsageTypeInvalidValue=200.0e-3:float"}));
    put(type, TriggerType::Window);
    // The thresholds are still 0.2 and 0.2, refused a moment ago; only the type has changed.
    EXPECT_NO_THROW(runt());

    set(windowLow, windowHigh, 0.2, 0.2);
    EXPECT_NO_THROW(window());
    set(windowLow, windowHigh, 0.3, 0.2);
    refused = refusal(window);
    EXPECT_EQ(refused.line, "100");
    EXPECT_EQ(refused.entries, (Entries{"kUsageTypeAttributeIdentifier=1150013:uint32_t",
                                        "kUsageTypeInvalidValue=300.0e-3:float"}));
    put(type, TriggerType::Runt);
    // The window levels are still reversed, 0.3 over 0.2, and pass because the type is now Runt.
    EXPECT_NO_THROW(window());
}

TEST_F(TriggerLevelRules, ComparatorCodeSetThroughTheApiOverridesTheComputedOne) {
    ScopeAttribute<int> lowDac(registry, 1150227, "", 0);
    midt::IntermediateNode<int> computed("Trigger Low Level Inode");
    midt::IntermediateNode<int> used("Trigger Low Level");

    // Nothing has been set through the attribute yet, and its default of 0 must not count as a
    // user code.
    put(computed, 0x40000000);
    runRule(&qvsdo::applyUserOverride, lowDac, computed, used);
    EXPECT_EQ(value(used), 0x40000000);
    EXPECT_EQ(lowDac.coerced(), 0x40000000); // reads the code in use

    // The first run coerced the attribute to 0x40000000. That must not pass for a user setting, or
    // the old code would stick when the computed one changes.
    put(computed, 0x20000000);
    runRule(&qvsdo::applyUserOverride, lowDac, computed, used);
    EXPECT_EQ(lowDac.coerced(), 0x20000000);

    // From this call on the attribute counts as set, so 1234 wins over the newly computed
    // 0x10000000.
    lowDac.set(1234);
    put(computed, 0x10000000);
    runRule(&qvsdo::applyUserOverride, lowDac, computed, used);
    EXPECT_EQ(value(used), 1234);
    EXPECT_EQ(lowDac.coerced(), 1234); // its own coerced value, left alone
}

TEST_F(TriggerLevelRules, HighResolutionTriggerOnlyForAnalogLevelTypes) {
    ScopeAttribute<bool> enableTdc(registry, 1150096, "", false);
    midt::IntermediateNode<bool> highResolution("High Resolution Trigger");
    // Wanting it is not enough: Digital, Software, Immediate and Video turn it off. The last row
    // shows that the rule never turns it on unasked.
    const struct {
        TriggerType type;
        bool desired, expected;
    } cases[] = {
        {TriggerType::Edge, true, true},       {TriggerType::Hysteresis, true, true},
        {TriggerType::Window, true, true},     {TriggerType::Glitch, true, true},
        {TriggerType::Width, true, true},      {TriggerType::Runt, true, true},
        {TriggerType::Digital, true, false},   {TriggerType::Software, true, false},
        {TriggerType::Immediate, true, false}, {TriggerType::Video, true, false},
        {TriggerType::Edge, false, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        enableTdc.set(c.desired);
        put(type, c.type);
        runRule(&qvsdo::coerceHighResolutionTrigger, enableTdc, type, highResolution);
        // The coerced attribute and the node must agree, so the user reads back what is in use.
        EXPECT_EQ(enableTdc.coerced(), c.expected);
        EXPECT_EQ(value(highResolution), c.expected);
    }
}

} // namespace
