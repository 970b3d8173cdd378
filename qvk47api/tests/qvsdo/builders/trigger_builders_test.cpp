/*
 * Checks the builders that turn trigger attributes into device settings: trigger type, slope,
 * window mode, time limits counted in samples, and level codes. A test sets attributes and input
 * nodes, runs one builder through runBuilder, then reads the output nodes and the values coerced
 * back into the attributes. One test instead constructs two builders on a whole attribute group
 * and resolves them from a shared root. Output nodes are often filled beforehand with a value that
 * no case expects, which tells a written result from an untouched one and shows that a refusal
 * leaves the node as it was.
 */
#include <gtest/gtest.h>

#include <boost/optional.hpp>

#include <cmath>
#include <cstdint>
#include <vector>

#include "../../helpers/FakeHardwareInterface.h"
#include "../ScopeAttributeFixture.h"
#include "RuleTestSupport.h"
#include "qvsdo/attributes/TriggerAttributes.h"
#include "qvsdo/builders/TriggerBuilders.h"

namespace {

using namespace rule_test;
using qvsdo::DataTriggerTimeQualifier;
using qvsdo::GlitchCondition;
using qvsdo::GlitchPolarity;
using qvsdo::Interval;
using qvsdo::RuntPolarity;
using qvsdo::RuntTimeCondition;
using qvsdo::TriggerSlope;
using qvsdo::TriggerType;
using qvsdo::TriggerWindowMode;
using qvsdo::WidthCondition;
using qvsdo::WidthPolarity;

constexpr int32_t kInvalidValue = qverr::code(0xBFFA0010);
constexpr int32_t kInvalidAttributeValue = qverr::code(0xBFFA9126);
// An empty slope is a proper result: it is what trigger types without a slope give.
const boost::optional<TriggerSlope> kNone;

/// Answers the trigger types the simulated device supports, in its order.
class SimulatedTriggerTypes : public testing_hardware::FakeHardwareInterface {
public:
    void getSupportedTriggerTypes(std::vector<int32_t>& types) override {
        // The order is deliberately unsorted. The refusal below must list the valid values in just
        // this order, which a sorted or hard-coded list would not give.
        types.insert(types.end(), {6, 1, 1002, 1001, 1004, 1003});
    }
};

// The type node is the output of the type builder but an input of the slope and window mode
// builders, so their tests fill it directly and do not depend on the type builder.
class TriggerBuilders : public ::testing::Test {
protected:
    atat::AttributeRegistry registry = graph_test::makeRegistry();
    midt::IntermediateNode<TriggerType> typeNode{"Trigger Type"};
};

TEST_F(TriggerBuilders, TriggerTypeMustBeOneTheDeviceSupports) {
    SimulatedTriggerTypes device;
    ScopeAttribute<TriggerType> type(registry, 1250012, "", TriggerType::Edge);
    for (int supported : {6, 1, 1002, 1001, 1004, 1003}) {
        type.set(static_cast<TriggerType>(supported));
        runBuilder<qvsdo::TriggerTypeBuilder>(&device, type, typeNode);
        EXPECT_EQ(value(typeNode), static_cast<TriggerType>(supported));
    }

    // A known value in the node shows below that the refused type did not reach it.
    put(typeNode, TriggerType::Video);
    type.set(TriggerType::Width);
    const Refusal refused = refusal([&] { runBuilder<qvsdo::TriggerTypeBuilder>(&device, type, typeNode); });
    EXPECT_EQ(refused.code, kInvalidValue);
    // The text spells out the same number as kInvalidValue: 0x80000000 + 0x3FFA0000 + 0x10 =
    // 0xBFFA0010.
    EXPECT_EQ(refused.constant, "(((-2147483647L-1) + 0x3FFA0000L) + 0x10)");
    EXPECT_EQ(refused.translator, "mxlator_qvK47API");
    // Each entry ends in its value type. Enum values carry the number of their attribute there, so
    // 2:enum1250012 is a value of attribute 1250012.
    EXPECT_EQ(refused.entries, (Entries{"kUsageTypeAttributeIdentifier=1250012:uint32_t",
                                        "kUsageTypeInvalidValue=2:enum1250012",
                                        "kUsageTypeValidValues=[6,1,1002,1001,1004,1003]:enum1250012"}));
    EXPECT_EQ(value(typeNode), TriggerType::Video);
    EXPECT_EQ(type.coerced(), TriggerType::Width); // the attribute itself is not coerced here
}

TEST_F(TriggerBuilders, SlopeFromSlopeOrPolarityByTriggerType) {
    ScopeAttribute<TriggerSlope> slope(registry, 1250018, "", TriggerSlope::Positive);
    ScopeAttribute<GlitchPolarity> glitch(registry, 1250402, "", GlitchPolarity::Positive);
    ScopeAttribute<WidthPolarity> width(registry, 1250503, "", WidthPolarity::Positive);
    ScopeAttribute<RuntPolarity> runt(registry, 1250303, "", RuntPolarity::Positive);
    midt::IntermediateNode<boost::optional<TriggerSlope>> slopeNode("Trigger Slope");
    // Takes raw numbers because the table needs slopes such as 3, which a polarity can give
    // although the slope attribute itself accepts just 1 and 0.
    const auto S = [](int v) { return boost::optional<TriggerSlope>(static_cast<TriggerSlope>(v)); };
    // Each type reads one source: Edge, Hysteresis and Digital the slope attribute, Glitch, Width
    // and Runt their own polarity. Width polarity 2 becomes slope 0, while 1 and 3 keep their
    // number. The sources not in use often hold a different value, so reading the wrong one fails:
    // Width with slope 3 and polarity 2 must give 0. Video and Immediate hold numbers that are
    // refused where they are read, slope 3 and glitch polarity 4, and still give an empty slope.
    const struct {
        TriggerType type;
        int slope, glitch, width, runt;
        boost::optional<TriggerSlope> expected;
    } cases[] = {
        {TriggerType::Edge, 1, 1, 1, 1, S(1)},      {TriggerType::Edge, 0, 1, 1, 1, S(0)},
        {TriggerType::Hysteresis, 0, 1, 1, 1, S(0)}, {TriggerType::Digital, 0, 1, 1, 1, S(0)},
        {TriggerType::Width, 3, 1, 2, 1, S(0)},     {TriggerType::Width, 3, 1, 3, 1, S(3)},
        {TriggerType::Width, 3, 1, 1, 2, S(1)},     {TriggerType::Runt, 3, 1, 1, 2, S(0)},
        {TriggerType::Glitch, 3, 3, 1, 1, S(3)},    {TriggerType::Video, 3, 4, 4, 4, kNone},
        {TriggerType::Immediate, 3, 4, 4, 4, kNone}, {TriggerType::Window, 1, 1, 1, 1, kNone},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        put(typeNode, c.type);
        slope.set(static_cast<TriggerSlope>(c.slope));
        glitch.set(static_cast<GlitchPolarity>(c.glitch));
        width.set(static_cast<WidthPolarity>(c.width));
        runt.set(static_cast<RuntPolarity>(c.runt));
        // No row expects 7, so the builder has to write the node even when the result is empty.
        put(slopeNode, S(7));
        runBuilder<qvsdo::TriggerSlopeBuilder>(typeNode, slope, glitch, width, runt, slopeNode);
        // Compared inside EXPECT_TRUE because EXPECT_EQ would print the optionals on failure, and
        // Boost streams them only with its optional_io header.
        EXPECT_TRUE(value(slopeNode) == c.expected);
    }
}

// The refusal must name the attribute the value came from. Edge and Digital with slope 3 report
// 1250018; Glitch with polarity 4 reports 1250402, although its slope attribute holds a valid 1.
// Each comes with the valid values of that attribute, in that attribute's own order.
TEST_F(TriggerBuilders, SlopeOrPolarityWithoutASlopeIsRefused) {
    ScopeAttribute<TriggerSlope> slope(registry, 1250018, "", TriggerSlope::Positive);
    ScopeAttribute<GlitchPolarity> glitch(registry, 1250402, "", GlitchPolarity::Positive);
    ScopeAttribute<WidthPolarity> width(registry, 1250503, "", WidthPolarity::Positive);
    ScopeAttribute<RuntPolarity> runt(registry, 1250303, "", RuntPolarity::Positive);
    midt::IntermediateNode<boost::optional<TriggerSlope>> slopeNode("Trigger Slope");
    const struct {
        TriggerType type;
        int slope, glitch;
        Entries entries;
    } cases[] = {
        {TriggerType::Edge, 3, 1,
         {"kUsageTypeAttributeIdentifier=1250018:uint32_t", "kUsageTypeInvalidValue=3:enum1250018",
          "kUsageTypeValidValues=[1,0]:enum1250018"}},
        {TriggerType::Digital, 3, 1,
         {"kUsageTypeAttributeIdentifier=1250018:uint32_t", "kUsageTypeInvalidValue=3:enum1250018",
          "kUsageTypeValidValues=[1,0]:enum1250018"}},
        {TriggerType::Glitch, 1, 4,
         {"kUsageTypeAttributeIdentifier=1250402:uint32_t", "kUsageTypeInvalidValue=4:enum1250402",
          "kUsageTypeValidValues=[1,2,3]:enum1250402"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        put(typeNode, c.type);
        slope.set(static_cast<TriggerSlope>(c.slope));
        glitch.set(static_cast<GlitchPolarity>(c.glitch));
        put(slopeNode, boost::optional<TriggerSlope>(TriggerSlope::Positive));
        const Refusal refused = refusal(
            [&] { runBuilder<qvsdo::TriggerSlopeBuilder>(typeNode, slope, glitch, width, runt, slopeNode); });
        // This is not the code used for an unsupported trigger type: there it is kInvalidValue.
        EXPECT_EQ(refused.code, kInvalidAttributeValue);
        EXPECT_EQ(refused.constant, "qvmxl::kErrorInvalidAttributeValue");
        EXPECT_EQ(refused.entries, c.entries);
        EXPECT_TRUE(value(slopeNode) == TriggerSlope::Positive);
    }
}

TEST_F(TriggerBuilders, WindowModeOnlyForWindowTriggers) {
    ScopeAttribute<TriggerWindowMode> mode(registry, 1150012, "", TriggerWindowMode::Entering);
    midt::IntermediateNode<boost::optional<TriggerWindowMode>> modeNode("Window Mode");
    // Everything is captured by reference, so each call sees the mode and type set just before it.
    auto run = [&] { runBuilder<qvsdo::TriggerWindowModeBuilder>(mode, typeNode, modeNode); };

    put(typeNode, TriggerType::Window);
    for (int m : {0, 1, 2}) {
        mode.set(static_cast<TriggerWindowMode>(m));
        run();
        EXPECT_TRUE(value(modeNode) == static_cast<TriggerWindowMode>(m));
    }
    // The mode stays at this refused 3 for the loop below, so a builder that read it for another
    // trigger type would be refused there.
    mode.set(static_cast<TriggerWindowMode>(3));
    const Refusal refused = refusal(run);
    EXPECT_EQ(refused.code, kInvalidAttributeValue);
    EXPECT_EQ(refused.entries, (Entries{"kUsageTypeAttributeIdentifier=1150012:uint32_t",
                                        "kUsageTypeInvalidValue=3:enum1150012",
                                        "kUsageTypeValidValues=[0,1,2]:enum1150012"}));
    for (TriggerType other : {TriggerType::Video, TriggerType::Immediate, TriggerType::Edge}) {
        put(typeNode, other);
        run(); // the mode is not looked at
        // The node held a mode from the loop above, so the builder must have overwritten it with
        // an empty one.
        EXPECT_FALSE(value(modeNode));
    }
}

// The other tests pass attributes one by one; here the constructors pick them out of the group
// themselves, so a wrong pick shows as a wrong slope, condition or sample count.
TEST_F(TriggerBuilders, SlopeAndTimeQualifierBindTheTriggerAttributeGroup) {
    scope_fixture::SessionParts session;
    qvsdo::TriggerAttributes trigger(&session.registry, &session.strategies);
    midt::IntermediateNode<boost::optional<TriggerSlope>> slopeNode("Trigger Slope");
    midt::IntermediateNode<double> adcRate("ADC Sample Rate");
    midt::IntermediateNode<boost::optional<DataTriggerTimeQualifier>> condition(
        "Data trigger time qualifier condition");
    midt::IntermediateNode<std::uint64_t> minimum("Data trigger time qualifier minimum samples");
    midt::IntermediateNode<std::uint64_t> maximum("Data trigger time qualifier maximum samples");
    midt::Dependency root("Verify Root Node");
    // Constructing the builders only ties them to the root. The values set further down still
    // count, because both run in root.resolve().
    qvsdo::TriggerSlopeBuilder slopeBuilder(root, trigger, typeNode, slopeNode);
    qvsdo::TimeQualifiedTriggerBuilder timeBuilder(root, trigger, adcRate, condition, minimum, maximum);

    // The type is needed twice: the time builder is given no type node and finds the type in the
    // attribute group, while the slope builder is handed typeNode, which is filled below.
    trigger.triggerType.getAttributeObject().setValue(TriggerType::Runt);
    trigger.runtPolarity.getAttributeObject().setValue(RuntPolarity::Either);
    trigger.runtTimeCondition.getAttributeObject().setValue(RuntTimeCondition::Outside);
    trigger.runtTimeLowLimit.getAttributeObject().setValue(2e-9);
    trigger.runtTimeHighLimit.getAttributeObject().setValue(5e-9);
    put(typeNode, TriggerType::Runt);
    put(adcRate, 1e9);
    root.resolve();
    // Polarity Either gives slope 3 and condition Outside gives kind 4. At 1e9 samples per second
    // the limits of 2 ns and 5 ns become 2 and 5 samples.
    EXPECT_TRUE(value(slopeNode) == static_cast<TriggerSlope>(3));
    ASSERT_TRUE(value(condition));
    EXPECT_EQ(static_cast<int>(*value(condition)), 4);
    EXPECT_EQ(value(minimum), 2u);
    EXPECT_EQ(value(maximum), 5u);
}

// The trigger attributes a time-qualified trigger reads, at 1 GS/s.
class TimeQualifiedTrigger : public ::testing::Test {
protected:
    void run() {
        // Filled by position. The low and high limits are attributes of the same type next to each
        // other, so swapping them would compile and show only as swapped sample counts.
        const qvsdo::TimeQualifiedTriggerBuilder::Attributes attributes{
            type, glitchCondition, glitchWidth, widthCondition, widthLow, widthHigh,
            runtCondition, runtLow, runtHigh};
        runBuilder<qvsdo::TimeQualifiedTriggerBuilder>(attributes, adcRate, condition, minimum, maximum);
    }

    // Must stay ahead of the attributes: they are constructed with it, and members are destroyed
    // in reverse order, so it also outlives them.
    atat::AttributeRegistry registry = graph_test::makeRegistry();
    ScopeAttribute<TriggerType> type{registry, 1250012, "", TriggerType::Edge};
    ScopeAttribute<GlitchCondition> glitchCondition{registry, 1250403, "", GlitchCondition::LessThan};
    // At 1e9 samples per second this is 3.2 samples, chosen to fall between two counts so that the
    // rounding shows.
    ScopeAttribute<double> glitchWidth{registry, 1250401, "", 3.2e-9};
    ScopeAttribute<WidthCondition> widthCondition{registry, 1250504, "", WidthCondition::Within};
    ScopeAttribute<double> widthLow{registry, 1250501, "", 2e-9};
    ScopeAttribute<double> widthHigh{registry, 1250502, "", 5e-9};
    ScopeAttribute<RuntTimeCondition> runtCondition{registry, 1150132, "", RuntTimeCondition::None};
    ScopeAttribute<double> runtLow{registry, 1150133, "", 2e-9};
    ScopeAttribute<double> runtHigh{registry, 1150134, "", 5e-9};
    midt::IntermediateNode<double> adcRate{"ADC Sample Rate"};
    midt::IntermediateNode<boost::optional<DataTriggerTimeQualifier>> condition{
        "Data trigger time qualifier condition"};
    midt::IntermediateNode<std::uint64_t> minimum{"Data trigger time qualifier minimum samples"};
    midt::IntermediateNode<std::uint64_t> maximum{"Data trigger time qualifier maximum samples"};
};

TEST_F(TimeQualifiedTrigger, ConditionKindAndSampleCountsByTriggerType) {
    put(adcRate, 1e9);
    // A glitch has one width, so just one count is filled: Greater Than puts it in the maximum,
    // Less Than in the minimum, and the other is 0. The 3.2 samples round up to 4. Width and Runt
    // turn their conditions 1 and 2 into kinds 3 and 4 with both limits, 2 and 5. Runt condition
    // 0, Edge and Immediate give kind 0 with both counts 0.
    const struct {
        TriggerType type;
        int condition; // of the type's own condition attribute
        std::int32_t kind;
        std::uint64_t minimum, maximum;
    } cases[] = {
        {TriggerType::Glitch, 2, 1, 0, 4}, // Greater Than
        {TriggerType::Glitch, 1, 2, 4, 0}, // Less Than
        {TriggerType::Width, 1, 3, 2, 5},  {TriggerType::Width, 2, 4, 2, 5},
        {TriggerType::Runt, 0, 0, 0, 0},   {TriggerType::Runt, 1, 3, 2, 5},
        {TriggerType::Runt, 2, 4, 2, 5},   {TriggerType::Edge, 0, 0, 0, 0},
        {TriggerType::Immediate, 0, 0, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.type));
        type.set(c.type);
        // The same number goes into all three conditions although the type reads just its own. The
        // rows with 0 depend on that: 0 is no valid glitch condition, and Runt and Edge must not
        // stumble over it.
        glitchCondition.set(static_cast<GlitchCondition>(c.condition));
        widthCondition.set(static_cast<WidthCondition>(c.condition));
        runtCondition.set(static_cast<RuntTimeCondition>(c.condition));
        // No row expects 99, so the zeros in the table have to be written by the builder.
        put(minimum, std::uint64_t{99});
        put(maximum, std::uint64_t{99});
        run();
        // Types without a time limit also give a condition, of kind 0, and not an empty one. The
        // assert stops the test before the next line would dereference an empty optional.
        ASSERT_TRUE(value(condition));
        EXPECT_EQ(static_cast<std::int32_t>(*value(condition)), c.kind);
        EXPECT_EQ(value(minimum), c.minimum);
        EXPECT_EQ(value(maximum), c.maximum);
    }
    // The glitch width stands for both limits; it shows the time of the whole count.
    type.set(TriggerType::Glitch);
    glitchCondition.set(GlitchCondition::GreaterThan);
    run();
    // 3.2 ns was asked for, 4 samples are counted, so the attribute reads back 4 ns.
    EXPECT_DOUBLE_EQ(glitchWidth.coerced(), 4e-9);
}

// The valid values are listed as [2,1], in the builder's order and not by number. The condition
// node is new in each test, so finding it empty shows that the refusal came before any write.
TEST_F(TimeQualifiedTrigger, ConditionWithoutAKindIsRefused) {
    put(adcRate, 1e9);
    type.set(TriggerType::Glitch);
    glitchCondition.set(static_cast<GlitchCondition>(3));
    const Refusal refused = refusal([&] { run(); });
    EXPECT_EQ(refused.code, kInvalidAttributeValue);
    EXPECT_EQ(refused.entries, (Entries{"kUsageTypeAttributeIdentifier=1250403:uint32_t",
                                        "kUsageTypeInvalidValue=3:enum1250403",
                                        "kUsageTypeValidValues=[2,1]:enum1250403"}));
    EXPECT_FALSE(value(condition));
}

// The level builder over a trigger channel with a range and a resolution.
class AnalogTriggerLevel : public ::testing::Test {
protected:
    void run(TriggerType t, unsigned int bits, Interval r) {
        type.set(t);
        put(resolution, bits);
        put(range, r);
        // No expected code is -1, which keeps a written 0 apart from a node the builder left
        // alone.
        put(lowNode, -1);
        put(highNode, -1);
        // The band width is read from hysteresisInode. The hysteresis attribute in the levels
        // below is where the width in effect is reported back, so its own desired value does not
        // shape the codes.
        const qvsdo::AnalogTriggerLevelBuilder::Inputs inputs{type, slope, hysteresisInode, range,
                                                              resolution};
        const qvsdo::AnalogTriggerLevelBuilder::Levels levels{level,    hysteresis, windowLow,
                                                              windowHigh, runtLow,  runtHigh};
        runBuilder<qvsdo::AnalogTriggerLevelBuilder>(inputs, levels, lowNode, highNode);
    }
    // The nodes hold signed codes while the tables write bit patterns, so a pattern such as
    // 0xC0000000 stands for a negative code.
    static int code(std::uint32_t bits) { return static_cast<int>(bits); }

    atat::AttributeRegistry registry = graph_test::makeRegistry();
    ScopeAttribute<TriggerType> type{registry, 1250012, "", TriggerType::Edge};
    ScopeAttribute<TriggerSlope> slope{registry, 1250018, "", TriggerSlope::Positive};
    midt::IntermediateNode<double> hysteresisInode{"Trigger Hysteresis Inode"};
    midt::IntermediateNode<Interval> range{"Actual range for the trigger channel"};
    midt::IntermediateNode<unsigned int> resolution{"Resolution of trigger level in bits"};
    ScopeAttribute<double> level{registry, 1250017, "", 0.0};
    ScopeAttribute<double> hysteresis{registry, 1150006, "", 0.0};
    ScopeAttribute<double> windowLow{registry, 1150013, "", 0.0};
    ScopeAttribute<double> windowHigh{registry, 1150014, "", 0.0};
    ScopeAttribute<double> runtLow{registry, 1250302, "", 0.0};
    ScopeAttribute<double> runtHigh{registry, 1250301, "", 0.0};
    midt::IntermediateNode<int> lowNode{"Trigger Low Level Inode"};
    midt::IntermediateNode<int> highNode{"Trigger High Level Inode"};
};

// The distance from the range centre, divided by half the range, is scaled by 2^(bits-1), cut
// toward zero and shifted to the top of 32 bits. For 12 bits and 0.1 in -0.5 to 0.5: 0.2 * 2048 =
// 409.6, cut to 409 and shifted by 20. The attribute reads back 409 / 2048 * 0.5 = 0.099853515625.
TEST_F(AnalogTriggerLevel, LevelQuantisesTowardZeroIntoALeftJustifiedCode) {
    const struct {
        unsigned int bits;
        Interval range;
        double level;
        std::uint32_t code;
        double quantized;
    } cases[] = {
        {8, {-1, 1}, 0.5, 0x40000000, 0.5},
        {8, {-1, 1}, 0.504, 0x40000000, 0.5},
        {8, {-1, 1}, -0.504, 0xC0000000, -0.5},    // toward zero, not down
        {8, {-1, 1}, 2.0, 127u << 24, 0.9921875},  // saturates at 127/128
        {8, {-1, 1}, -2.0, 0x80000000, -1.0},
        {8, {0, 2}, 1.5, 0x40000000, 1.5},          // around the centre of the range
        {12, {-0.5, 0.5}, 0.1, 409u << 20, 0.099853515625},
        {31, {-1, 1}, 0.5, 0x40000000, 0.5},
    };
    // Width and Glitch have no hysteresis band, so this wish must be coerced to 0.
    hysteresis.set(0.3);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.level);
        // Both types compare against a single level, so the low and high nodes get the same code.
        for (TriggerType t : {TriggerType::Width, TriggerType::Glitch}) {
            level.set(c.level);
            run(t, c.bits, c.range);
            EXPECT_EQ(value(lowNode), code(c.code));
            EXPECT_EQ(value(highNode), code(c.code));
            EXPECT_DOUBLE_EQ(level.coerced(), c.quantized);
            EXPECT_EQ(hysteresis.coerced(), 0.0);
        }
    }
}

// The level is one edge of the band and the hysteresis sets the other. With 8 bits, 0.4 * 128 =
// 51.2 becomes 51 and 0.6 * 128 = 76.8 becomes 76. The hysteresis read back is the distance
// between the cut codes, so it can be more or less than the 0.1 asked for: (64 - 51) / 128 =
// 0.1015625, but (76 - 64) / 128 = 0.09375.
TEST_F(AnalogTriggerLevel, EdgeHysteresisBandSpansTheTwoCodes) {
    const struct {
        TriggerType type;
        TriggerSlope slope;
        std::uint32_t low, high;
        double coercedLevel, coercedHysteresis;
    } cases[] = {
        // Positive slope: the band lies below the level (0.4 truncates to 51/128).
        {TriggerType::Edge, TriggerSlope::Positive, 51u << 24, 0x40000000, 0.5, 0.1015625},
        {TriggerType::Hysteresis, TriggerSlope::Positive, 51u << 24, 0x40000000, 0.5, 0.1015625},
        // Negative slope: above it (0.6 truncates to 76/128).
        {TriggerType::Edge, TriggerSlope::Negative, 0x40000000, 76u << 24, 0.5, 0.09375},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.slope));
        slope.set(c.slope);
        level.set(0.5);
        put(hysteresisInode, 0.1);
        run(c.type, 8, {-1, 1});
        EXPECT_EQ(value(lowNode), code(c.low));
        EXPECT_EQ(value(highNode), code(c.high));
        EXPECT_DOUBLE_EQ(level.coerced(), c.coercedLevel);
        EXPECT_DOUBLE_EQ(hysteresis.coerced(), c.coercedHysteresis);
    }
}

TEST_F(AnalogTriggerLevel, RuntAndWindowQuantiseTheirOwnPair) {
    runtLow.set(-0.504);
    runtHigh.set(0.504);
    windowLow.set(-0.25);
    windowHigh.set(2.0);
    hysteresis.set(0.3);

    run(TriggerType::Runt, 8, {-1, 1});
    EXPECT_EQ(value(lowNode), code(0xC0000000));
    EXPECT_EQ(value(highNode), code(0x40000000));
    EXPECT_EQ(runtLow.coerced(), -0.5);
    EXPECT_EQ(runtHigh.coerced(), 0.5);
    EXPECT_EQ(windowLow.coerced(), -0.25); // untouched
    EXPECT_EQ(hysteresis.coerced(), 0.0);

    run(TriggerType::Window, 8, {-1, 1});
    EXPECT_EQ(value(lowNode), code(0xE0000000));
    EXPECT_EQ(value(highNode), code(127u << 24));
    EXPECT_EQ(windowLow.coerced(), -0.25);
    EXPECT_EQ(windowHigh.coerced(), 0.9921875);
}

TEST_F(AnalogTriggerLevel, ResolutionsBeyondTheCodeWord) {
    level.set(0.5);
    run(TriggerType::Width, 32, {-1, 1}); // the code has no room left in 32 bits
    // The code is 0 here although the level is not at the range centre; the attribute still reads
    // back 0.5.
    EXPECT_EQ(value(lowNode), 0);
    EXPECT_DOUBLE_EQ(level.coerced(), 0.5);

    // Both numbers are refused before a code is written, so the node keeps the -1 that run put
    // there.
    for (unsigned int bits : {0u, 65u}) {
        const Refusal refused = refusal([&] { run(TriggerType::Width, bits, {-1, 1}); });
        EXPECT_EQ(refused.code, qverr::code(0xBFFA9178));
        EXPECT_EQ(refused.entries, (Entries{"comment:Invalid trigger level resolution"}));
        EXPECT_EQ(value(lowNode), -1);
    }
}

// The codes are set to 0, not left at -1, and the hysteresis is coerced to 0, but the level keeps
// the value the user set.
TEST_F(AnalogTriggerLevel, OtherTypesHaveNoLevels) {
    level.set(0.5);
    hysteresis.set(0.3);
    for (TriggerType t : {TriggerType::Immediate, TriggerType::Digital, TriggerType::Video}) {
        run(t, 8, {-1, 1});
        EXPECT_EQ(value(lowNode), 0);
        EXPECT_EQ(value(highNode), 0);
        EXPECT_EQ(level.coerced(), 0.5);
        EXPECT_EQ(hysteresis.coerced(), 0.0);
    }
}

} // namespace
