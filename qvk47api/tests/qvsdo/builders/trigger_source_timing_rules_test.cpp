/*
 * Runs the trigger rules of qvsdo one at a time on hand-built attributes and nodes and checks what
 * they write or refuse. Most tests fill the inputs with put or set, execute the rule through
 * runRule and read the result with value; the time qualifier is called directly through accessors.
 * Outputs are often preloaded with odd numbers such as 77 or 99, so an unwanted or missing write
 * shows up. Refusals are compared by code, and mostly also by reported file, line and entries, so
 * moving a refusing statement in the rules means updating the expected texts here.
 */
#include <gtest/gtest.h>

#include <boost/numeric/conversion/converter_policies.hpp>

#include <cmath>
#include <string>
#include <vector>

#include "RuleTestSupport.h"
#include "qvsdo/builders/MuxBuilder.h"
#include "qvsdo/builders/TriggerRules.h"

namespace {

using namespace rule_test;
using qvsdo::Interval;
using qvsdo::TriggerModifier;
using qvsdo::TriggerType;

constexpr int32_t kInvalidValue = qverr::code(0xBFFA0010);
// Largest time qualifier limit in samples; at 1 GS/s it corresponds to about 68.719477 s, the
// maximum quoted in the refusals below.
constexpr std::uint64_t M = qvsdo::kMaxTimeQualifierSamples;

class TriggerSourceTimingRules : public ::testing::Test {
protected:
    // GoogleTest builds a new fixture for each test, so the same attribute identifiers can be
    // registered again in the next one.
    atat::AttributeRegistry registry = graph_test::makeRegistry();
};

TEST_F(TriggerSourceTimingRules, TriggerTypeFromSourceAndRouteSourceOnlyForDigital) {
    // Names are matched with case: "val_immediate" is not the immediate keyword and therefore
    // counts as the name of a digital line, just like "PFI0".
    const struct {
        const char* source;
        TriggerType type;
    } cases[] = {
        {"", TriggerType::Immediate},
        {"VAL_IMMEDIATE", TriggerType::Immediate},
        {"VAL_NO_SOURCE", TriggerType::Immediate},
        {"VAL_SW_TRIG_FUNC", TriggerType::Software},
        {"PFI0", TriggerType::Digital},
        {"val_immediate", TriggerType::Digital},
    };
    ScopeAttribute<std::string> source(registry, 1150053, "", "");
    midt::IntermediateNode<TriggerType> type("Start Trigger Type");
    midt::IntermediateNode<std::string> routeSource("ImportedStartTrigger source");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        source.set(c.source);
        runRule(&qvsdo::triggerTypeFromSource, source, type);
        EXPECT_EQ(value(type), c.type);
        // The preload makes the empty result meaningful: for a type other than Digital the rule
        // has to overwrite the old text, not merely skip the node.
        put(routeSource, std::string("stale"));
        runRule(&qvsdo::digitalTriggerSource, source, type, routeSource);
        EXPECT_EQ(value(routeSource), c.type == TriggerType::Digital ? c.source : "");
    }
}

TEST_F(TriggerSourceTimingRules, TriggerChannelNumberOfSourceText) {
    // Zero doubles as the answer for text that is not a number, so it cannot be told apart from
    // channel 0. A minus sign wraps, giving 2^32 - 1 for "-1", while 4294967296 is one past the
    // 32-bit range and yields 0. A leading blank or a trailing letter spoils the whole text.
    const struct {
        const char* source;
        std::uint32_t channel;
    } cases[] = {
        {"1", 1}, {"+1", 1}, {"-1", 4294967295u}, {"4294967295", 4294967295u}, {"1a", 0},
        {"", 0},  {"VAL_EXTERNAL", 0}, {"4294967296", 0}, {" 1", 0}, {"-", 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qvsdo::triggerChannelNumber(c.source), c.channel) << c.source;
}

TEST_F(TriggerSourceTimingRules, AnalogTriggerChannelIsZeroUnlessTheSourceNamesAChannel) {
    midt::IntermediateNode<std::string> source("Trigger Source");
    midt::IntermediateNode<unsigned int> count("Number of channels");
    midt::IntermediateNode<unsigned int> channel("Analog trigger channel");
    // With four channels the valid numbers are 0 to 3, so "+3" is the last one accepted and "4"
    // already falls back to 0.
    put(count, 4u);
    const struct {
        const char* source;
        unsigned int channel;
    } cases[] = {{"0", 0}, {"1", 1}, {"+3", 3}, {"4", 0}, {"-1", 0}, {"VAL_EXTERNAL", 0}, {"", 0}};
    for (const auto& c : cases) {
        put(source, std::string(c.source));
        runRule(&qvsdo::parseAnalogTriggerChannel, source, count, channel);
        EXPECT_EQ(value(channel), c.channel) << c.source;
    }
}

// A digital trigger accepts any source text; a number past the last channel used to
// select a range input that does not exist.
TEST_F(TriggerSourceTimingRules, OutOfRangeChannelNumberStillSelectsAnExistingRange) {
    // Both builders below hang on this root, and resolving it runs them: the parser writes the
    // channel node that the mux then uses as its selector.
    midt::Dependency root("Verify Root Node");
    midt::IntermediateNode<std::string> source("Trigger Source");
    midt::IntermediateNode<unsigned int> count("Number of channels");
    midt::IntermediateNode<unsigned int> channel("Analog trigger channel");
    // The mux inputs are raw pointers, so this vector keeps the range nodes alive; it is declared
    // before the builders and thus destroyed after them.
    std::vector<std::unique_ptr<midt::IntermediateNode<Interval>>> ranges;
    qvsdo::MuxBuilder<Interval>::Inputs inputs;
    for (int i = 0; i < 4; ++i) {
        ranges.push_back(std::make_unique<midt::IntermediateNode<Interval>>("Nominal User Range Inode"));
        // Range i runs from -(1 + i) to 1 + i, so the upper limit alone tells which input was
        // selected.
        put(*ranges.back(), Interval{-1.0 - i, 1.0 + i});
        inputs.push_back(ranges.back().get());
    }
    midt::IntermediateNode<Interval> selected("Nominal range for the trigger channel");
    put(count, 4u);
    put(source, std::string("7"));
    std::unique_ptr<midt::BuilderBase> parse(
        qvsdo::createBuilderAdapter(root, &qvsdo::parseAnalogTriggerChannel, source, count, channel));
    qvsdo::MuxBuilder<Interval> mux(root, channel, inputs, selected);

    EXPECT_NO_THROW(root.resolve());
    // "7" is not below the count of 4, so the channel becomes 0 and the mux delivers the first
    // range, whose upper limit is 1.0.
    EXPECT_EQ(value(channel), 0u);
    EXPECT_EQ(value(selected).upper, 1.0);
}

TEST_F(TriggerSourceTimingRules, AutoTriggerNeedsOneRecord) {
    ScopeAttribute<TriggerModifier> modifier(registry, 1250102, "", TriggerModifier::None);
    // Starting at one record, the attribute first exercises the accepted combination; the change
    // to 2 is the smallest count that is refused.
    ScopeAttribute<long> records(registry, 1150001, "", 1);
    auto run = [&] { runRule(&qvsdo::checkAutoTriggerRecordCount, modifier, records); };

    modifier.set(TriggerModifier::AutoTrigger);
    EXPECT_NO_THROW(run());
    records.set(2);
    const Refusal refused = refusal(run);
    EXPECT_EQ(refused.code, kInvalidValue);
    EXPECT_EQ(refused.file, "qvsdo/builders/TriggerBuilders");
    EXPECT_EQ(refused.line, "527");
    // The refusal names both attributes that conflict, each followed by its value, and ends with
    // the largest record count allowed together with auto trigger.
    EXPECT_EQ(refused.entries, (Entries{"kUsageTypeAttributeIdentifier=1250102:uint32_t",
                                        "kUsageTypeInvalidValue=2:enum1250102",
                                        "kUsageTypeAttributeIdentifier=1150001:uint32_t",
                                        "kUsageTypeInvalidValue=2:int64_t",
                                        "kUsageTypeMaxValue=1:int32_t"}));
    // Without the auto trigger modifier the record count is not limited by this rule, so even 1000
    // records pass.
    modifier.set(TriggerModifier::None);
    records.set(1000);
    EXPECT_NO_THROW(run());
}

TEST_F(TriggerSourceTimingRules, TriggerDelaySplitsIntoClocksAndResidual) {
    ScopeAttribute<double> delay(registry, 1250015, "", 0.0);
    midt::IntermediateNode<std::uint64_t> clocks("Trigger Delay (fpga clocks)");
    midt::IntermediateNode<double> rate("FPGA Clock Rate (Hz)");
    midt::IntermediateNode<double> residual("Residual delay in seconds");
    put(rate, 1e8);
    auto run = [&] { runRule(&qvsdo::splitTriggerDelay, delay, clocks, rate, residual); };

    // At 100 MHz this is 123.4567 clocks: 123 whole ones, and the remaining 0.4567 clock of 10 ns
    // gives 4.567 ns.
    delay.set(1.234567e-6);
    run();
    EXPECT_EQ(value(clocks), 123u);
    EXPECT_NEAR(value(residual), 4.567e-9, 1e-18);

    delay.set(-1e-13); // within the tolerance of the lower bound
    run();
    EXPECT_EQ(value(clocks), 0u);
    // The small negative delay is not clamped; it passes unchanged into the residual while the
    // clock count stays at zero.
    EXPECT_DOUBLE_EQ(value(residual), -1e-13);

    // Recognisable old values, to prove further down that a refused delay leaves both outputs
    // untouched.
    put(clocks, std::uint64_t{77});
    put(residual, 7.0);
    // 2.3e7 s would need 2.3e15 clocks, more than the limit of 2^51 - 1 = 2251799813685247, which
    // is about 2.25e7 s at this rate.
    delay.set(2.3e7);
    const Refusal refused = refusal(run);
    EXPECT_EQ(refused.code, kInvalidValue);
    char max[32];
    // The expected text goes through the formatter with six digits, because the limit in seconds
    // depends on the clock rate.
    qverr::formatEngineering(max, sizeof max, 6, 2251799813685247.0 / 1e8);
    EXPECT_EQ(refused.entries.back(), std::string("kUsageTypeMaxValue=") + max + ":float");
    EXPECT_EQ(value(clocks), 77u);
    EXPECT_EQ(value(residual), 7.0);
}

TEST_F(TriggerSourceTimingRules, RefToRefHoldoffTakesRearmTimeOnlyWithHighResolution) {
    midt::IntermediateNode<bool> highResolution("High Resolution Trigger");
    midt::IntermediateNode<double> rate("FPGA Clock Rate (Hz)");
    midt::IntermediateNode<unsigned int> rearm("Trigger Interpolator Rearm Time In FPGA Cycles");
    midt::IntermediateNode<unsigned int> minimum("Minimum Ref To Ref Holdoff In FPGA Cycles");
    midt::IntermediateNode<double> holdoff("Minimum Ref to Ref Holdoff Time in Seconds");
    put(rate, 1e8);
    // One clock lasts 10 ns. Without high resolution the rearm time is ignored, so 20 clocks count
    // although rearm is 50. With it the larger of the two wins: 50 against 20 gives 500 ns, but 10
    // against 20 stays at 200 ns.
    const struct {
        bool highResolution;
        unsigned int rearm, minimum;
        double seconds;
    } cases[] = {{false, 50, 20, 20e-8}, {true, 50, 20, 50e-8}, {true, 10, 20, 20e-8}};
    for (const auto& c : cases) {
        put(highResolution, c.highResolution);
        put(rearm, c.rearm);
        put(minimum, c.minimum);
        runRule(&qvsdo::computeMinimumRefToRefHoldoff, highResolution, rate, rearm, minimum, holdoff);
        EXPECT_DOUBLE_EQ(value(holdoff), c.seconds);
    }
}

// Feeds two waits in seconds to the conversion rule at a 100 MHz clock. The counts start at 11 and
// 22 and are not reset between calls of run, so a test can tell which of them was written before
// an exception left the rule.
class AutoTriggerWait : public ::testing::Test {
protected:
    void SetUp() override {
        put(rate, 1e8);
        put(longCount, 11u);
        put(shortCount, 22u);
    }
    void run(double longWait, double shortWait) {
        put(longSeconds, longWait);
        put(shortSeconds, shortWait);
        runRule(&qvsdo::convertAutoTriggerWaitTimes, rate, longSeconds, shortSeconds, longCount,
                shortCount);
    }

    midt::IntermediateNode<double> rate{"FPGA Clock Rate (Hz)"};
    midt::IntermediateNode<double> longSeconds{"Auto Trigger Long Wait Time (seconds)"};
    midt::IntermediateNode<double> shortSeconds{"Auto Trigger Short Wait Time (seconds)"};
    midt::IntermediateNode<unsigned int> longCount{"Auto Trigger Long Wait Time"};
    midt::IntermediateNode<unsigned int> shortCount{"Auto Trigger Short Wait Time"};
};

TEST_F(AutoTriggerWait, WaitsRoundUpToWholeClocks) {
    run(5.0, 0.15);
    EXPECT_EQ(value(longCount), 500000000u);
    EXPECT_EQ(value(shortCount), 15000000u);
    // 1.5 ns is only 0.15 clock, yet it becomes one full clock, so a short wait never turns into
    // none. A wait of exactly zero stays zero.
    run(1.5e-9, 0.0);
    EXPECT_EQ(value(longCount), 1u);
    EXPECT_EQ(value(shortCount), 0u);
}

TEST_F(AutoTriggerWait, LongOverflowRaisedBeforeAnythingIsWritten) {
    // 50 s are 5e9 clocks, beyond the 4294967295 that a 32-bit count can hold; the limit lies near
    // 42.9 s.
    EXPECT_THROW(run(50.0, 0.15), boost::numeric::positive_overflow);
    EXPECT_EQ(value(longCount), 11u);
    EXPECT_EQ(value(shortCount), 22u);
}

TEST_F(AutoTriggerWait, ShortOverflowRaisedAfterTheLongCountWasWritten) {
    // The long wait is converted and stored before the short one is converted. The failure
    // therefore leaves a mixed state: the new long count of 1e8 beside the old short count of 22.
    EXPECT_THROW(run(1.0, 50.0), boost::numeric::positive_overflow);
    EXPECT_EQ(value(longCount), 100000000u);
    EXPECT_EQ(value(shortCount), 22u);
}

TEST_F(AutoTriggerWait, OverflowReachesTheCBoundaryAsAnInternalError) {
    qverr_Status status;
    qverr_Status_init(&status);
    try {
        run(50.0, 0.15);
    } catch (...) {
        // The translator is called inside the handler, while the exception is still the current
        // one. The status has to be initialised beforehand and released at the end.
        atat::translateException(&status);
    }
    EXPECT_EQ(status.code, qverr::code(0xBFFA4001));
    EXPECT_NE(testing_payload::Payload(status).member("std_exception_what"), "");
    qverr_Status_release(&status);
}

TEST_F(AutoTriggerWait, NegativeWaitIsANegativeOverflow) {
    // -1e-8 s is minus one clock, which an unsigned count cannot represent. The long wait is
    // converted first, so its old count survives.
    EXPECT_THROW(run(-1e-8, 0.15), boost::numeric::negative_overflow);
    EXPECT_EQ(value(longCount), 11u);
}

// The time qualifier over a minimum-time and a maximum-time attribute at 1 GS/s.
class TimeQualifier : public ::testing::Test {
protected:
    // One sample lasts 1 ns, so a time in nanoseconds reads directly as a number of samples.
    static constexpr double kRate = 1e9;
    static constexpr double kUnset = 7.0;

    void SetUp() override {
        // 99 matches no expected count in these tests, so finding it afterwards means the rule did
        // not write. One test calls SetUp again inside its loop to restore it.
        put(minimumSamples, std::uint64_t{99});
        put(maximumSamples, std::uint64_t{99});
    }
    void run(std::uint32_t kind, double a, double b) {
        minimumTime.set(a);
        maximumTime.set(b);
        qvsdo::coerceTimeQualifier(kind, minimumTimeAccessor, minimumSamplesAccessor,
                                   maximumTimeAccessor, maximumSamplesAccessor, kRate);
    }

    atat::AttributeRegistry registry = graph_test::makeRegistry();
    ScopeAttribute<double> minimumTime{registry, 1150133, "", kUnset};
    ScopeAttribute<double> maximumTime{registry, 1150134, "", kUnset};
    midt::IntermediateNode<std::uint64_t> minimumSamples{"Data trigger time qualifier minimum samples"};
    midt::IntermediateNode<std::uint64_t> maximumSamples{"Data trigger time qualifier maximum samples"};
    // Stands in for the builder that would own the accessors; only its address is used. Members
    // are initialised in declaration order, so it, the attributes and the sample nodes have to
    // precede the accessors bound to them.
    midt::IntermediateNode<int> rule{"Time Qualified Trigger Builder"};
    midt::AttributeCoercedWriterAccessor<double> minimumTimeAccessor{&rule, minimumTime};
    midt::CoercedWriterAccessor<std::uint64_t> minimumSamplesAccessor{&rule, minimumSamples};
    midt::AttributeCoercedWriterAccessor<double> maximumTimeAccessor{&rule, maximumTime};
    midt::CoercedWriterAccessor<std::uint64_t> maximumSamplesAccessor{&rule, maximumSamples};
};

TEST_F(TimeQualifier, AcceptedLimitsBecomeSampleCountsAndTheirTimes) {
    // The kind decides which limits count: 2 the minimum, 1 the maximum, 3 and 4 both. Times round
    // up to whole samples and the coerced time is computed back from the count: 3.2 ns becomes 4
    // samples and thus 4 ns. The limit that is not used gets the count 0.
    const struct {
        std::uint32_t kind;
        double a, b;
        std::uint64_t minimum, maximum;
        double coercedA, coercedB;
    } cases[] = {
        {2, 1.5e-9, 0.0, 2, 0, 2e-9, 0.0},   // minimum only, rounded up
        {1, 0.0, 3.2e-9, 0, 4, 0.0, 4e-9},   // maximum only
        {3, 2e-9, 5e-9, 2, 5, 2e-9, 5e-9},   // both, strictly ordered
        {4, 5e-9, 5e-9, 5, 5, 5e-9, 5e-9},   // both, equal allowed
        {4, 0.0, 5e-9, 0, 5, 0.0, 5e-9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        run(c.kind, c.a, c.b);
        EXPECT_EQ(value(minimumSamples), c.minimum);
        EXPECT_EQ(value(maximumSamples), c.maximum);
        EXPECT_DOUBLE_EQ(minimumTime.coerced(), c.coercedA);
        EXPECT_DOUBLE_EQ(maximumTime.coerced(), c.coercedB);
    }
}

TEST_F(TimeQualifier, NoConditionWritesZeroCountsAndLeavesTheTimes) {
    run(0, 1e-6, 2e-6);
    EXPECT_EQ(value(minimumSamples), 0u);
    EXPECT_EQ(value(maximumSamples), 0u);
    EXPECT_EQ(minimumTime.coerced(), 1e-6); // as set, not coerced by the rule
    EXPECT_EQ(maximumTime.coerced(), 2e-6);
}

TEST_F(TimeQualifier, LimitsThatBoundNothingOrCrossAreRefused) {
    // The time of exactly M samples. It passes the range check, but as a maximum it excludes
    // nothing.
    const double top = static_cast<double>(M) / kRate;
    const std::string a = "kUsageTypeAttributeIdentifier=1150133:uint32_t";
    const std::string b = "kUsageTypeAttributeIdentifier=1150134:uint32_t";
    // In order: a minimum of zero, a maximum at the limit, equal limits where kind 3 wants them
    // strictly ordered, a minimum above the maximum, and a pair spanning the whole range. A fault
    // of one limit reports one attribute, a fault of the pair reports both.
    const struct {
        std::uint32_t kind;
        double a, b;
        const char* line;
        Entries entries;
    } cases[] = {
        {2, 0.0, 0.0, "649", {a, "kUsageTypeInvalidValue=0.0:float"}},
        {1, 0.0, top, "637", {b, "kUsageTypeInvalidValue=68.719477:float"}},
        {3, 5e-9, 5e-9, "663",
         {a, "kUsageTypeInvalidValue=5.0e-9:float", b, "kUsageTypeInvalidValue=5.0e-9:float"}},
        {4, 6e-9, 5e-9, "677",
         {a, "kUsageTypeInvalidValue=6.0e-9:float", b, "kUsageTypeInvalidValue=5.0e-9:float"}},
        {4, 0.0, top, "686",
         {a, "kUsageTypeInvalidValue=0.0:float", b, "kUsageTypeInvalidValue=68.719477:float"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.line);
        SetUp();
        const Refusal refused = refusal([&] { run(c.kind, c.a, c.b); });
        EXPECT_EQ(refused.code, kInvalidValue);
        EXPECT_EQ(refused.file, "qvsdo/builders/TriggerBuilders");
        EXPECT_EQ(refused.line, c.line);
        EXPECT_EQ(refused.entries, c.entries);
        // Nothing written, nothing coerced.
        EXPECT_EQ(value(minimumSamples), 99u);
        EXPECT_EQ(value(maximumSamples), 99u);
        EXPECT_EQ(minimumTime.coerced(), c.a);
        EXPECT_EQ(maximumTime.coerced(), c.b);
    }
}

TEST_F(TimeQualifier, TimesOutsideTheSampleLimitFailTheRangeCheck) {
    // One value lies a sample below zero, the other at twice the limit. Both are stopped by the
    // range check in the utilities, before the limits are compared with each other.
    for (double bad : {-1e-9, 2 * static_cast<double>(M) / kRate}) {
        const Refusal refused = refusal([&] { run(3, bad, 1e-6); });
        EXPECT_EQ(refused.code, kInvalidValue);
        EXPECT_EQ(refused.file, "qvsdo/builders/utilities");
        ASSERT_EQ(refused.entries.size(), 4u);
        EXPECT_EQ(refused.entries[0], "kUsageTypeAttributeIdentifier=1150133:uint32_t");
        EXPECT_EQ(refused.entries[3], "kUsageTypeMaxValue=68.719477:float");
    }
}

TEST_F(TimeQualifier, UnknownConditionIsASoftwareFault) {
    // 5 is the first number after the known conditions 0 to 4. The error code differs from that of
    // a bad attribute value, since the times themselves are acceptable here.
    for (std::uint32_t kind : {5u, 42u}) {
        const Refusal refused = refusal([&] { run(kind, 1e-9, 2e-9); });
        EXPECT_EQ(refused.code, qverr::code(0xBFFA9178));
        EXPECT_EQ(refused.constant, "qvmxl::kErrorSoftwareFault");
        EXPECT_EQ(refused.line, "693");
        EXPECT_EQ(refused.entries, (Entries{"comment:Invalid time qualifier condition"}));
    }
}

TEST_F(TimeQualifier, OneAttributeAsBothLimitsEndsAsTheMaximum) {
    // One accessor serves as both limits, so the minimum and the maximum share a single coerced
    // value. The time left at the end has to be that of the maximum, 3.2 ns rounded up to 4
    // samples or 4 ns; a later write for the unused minimum would destroy it.
    midt::AttributeCoercedWriterAccessor<double> width{&rule, minimumTime};
    minimumTime.set(3.2e-9);
    qvsdo::coerceTimeQualifier(1, width, minimumSamplesAccessor, width, maximumSamplesAccessor, kRate);
    EXPECT_EQ(value(minimumSamples), 0u);
    EXPECT_EQ(value(maximumSamples), 4u);
    EXPECT_DOUBLE_EQ(minimumTime.coerced(), 4e-9);
}

} // namespace
