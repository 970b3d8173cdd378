/*
 * Checks the rules that derive Synx settings such as pipeline depth, timebase period, duty cycle
 * ticks, record padding, holdoff and rounded rates. A test fills input nodes with put(), hands the
 * rule function and its nodes to runRule, and reads the outcome with value() for nodes or
 * coerced() for attributes. Inputs that must be rejected run inside refusal(), which returns the
 * code, the line and the payload entries for comparison. The argument order in runRule is that of
 * the rule function, so it has to change together with it.
 */
#include <gtest/gtest.h>

#include <string>

#include "RuleTestSupport.h"
#include "qvsdo/builders/SynxRules.h"

namespace {

using namespace rule_test;

constexpr int32_t kInvalidValue = qverr::code(0xBFFA0010);

// GoogleTest creates a new fixture object for each test, so attributes registered in one test are
// not seen by the next. The registry is a member and therefore outlives the attributes that tests
// declare as locals.
class SynxSettings : public ::testing::Test {
protected:
    atat::AttributeRegistry registry = graph_test::makeRegistry();
    midt::IntermediateNode<double> fpgaClock{"FPGA Clock Rate (Hz)"};
};

TEST_F(SynxSettings, PipelineDepthIsTheNextStepAboveOneAndAHalfDelays) {
    // The raw depth is ceil(1.5 * delay * clock rate), then raised to the next multiple of step
    // strictly above it, with 4 as the lower end. At 250 MHz a delay of 40 ns is 10 cycles, hence
    // 15, then 16; 32 ns is 8 cycles, hence 12, then 16 with a step of 4.
    const struct {
        double delay;
        unsigned int step, maximum;
        unsigned int depth; // coerced
        bool refused;
    } cases[] = {
        {40e-9, 1, 6250000, 16, false}, // ceil(15) = 15, next step 16
        {0.0, 1, 6250000, 4, false},    // no delay: the default
        {1e-9, 1, 6250000, 4, false},   // ceil(0.375) = 1 -> 2, below the default
        {32e-9, 4, 6250000, 16, false}, // 12 is a multiple of 4 and still moves up
        {40e-9, 1, 10, 16, true},       // coerced, then refused
    };
    midt::IntermediateNode<double> delay("Pipeline delay");
    put(fpgaClock, 250e6);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.delay);
        ScopeAttribute<unsigned int> step(registry, 6469, "", c.step);
        ScopeAttribute<unsigned int> maximum(registry, 6471, "", c.maximum);
        // Created anew for each case, so a depth coerced in one row cannot satisfy the next.
        ScopeAttribute<unsigned int> depth(registry, 6470, "", 4);
        put(delay, c.delay);
        auto run = [&] { runRule(&qvsdo::coerceSynxPipelineDepth, fpgaClock, delay, step, maximum, depth); };
        if (c.refused) {
            const Refusal refused = refusal(run);
            EXPECT_EQ(refused.code, kInvalidValue);
            EXPECT_EQ(refused.file, "qvsdo/builders/SynxBuilder");
            EXPECT_EQ(refused.line, "131");
            EXPECT_EQ(refused.entries, (Entries{"kUsageTypeAttributeIdentifier=6470:uint32_t",
                                                "kUsageTypeInvalidValue=16:uint32_t",
                                                "kUsageTypeMaxValue=10:uint32_t"}));
        } else {
            EXPECT_NO_THROW(run());
        }
        // Checked in the refused case as well: 16 exceeds the maximum of 10, but it has already
        // been written when the exception is thrown.
        EXPECT_EQ(depth.coerced(), c.depth);
    }
}

TEST_F(SynxSettings, TimebasePeriodOfTheOnboardRate) {
    ScopeAttribute<double> period(registry, 12380, "", 0.0);
    midt::IntermediateNode<double> onboard("Onboard Sample Clock Rate");
    // The period is the reciprocal of the rate: 1 / 1.25e9 = 8e-10 seconds.
    put(onboard, 1.25e9);
    runRule(&qvsdo::setSynxTimebasePeriod, onboard, period);
    EXPECT_DOUBLE_EQ(period.coerced(), 8e-10);
    // A rate as small as 1e-13 counts as zero and is refused instead of giving a huge period. This
    // refusal carries no entries.
    for (double zero : {0.0, 1e-13}) {
        put(onboard, zero);
        const Refusal refused = refusal([&] { runRule(&qvsdo::setSynxTimebasePeriod, onboard, period); });
        EXPECT_EQ(refused.code, kInvalidValue);
        EXPECT_EQ(refused.line, "217");
        EXPECT_TRUE(refused.entries.empty());
    }
    // The refused runs have left the period from the first run in place.
    EXPECT_DOUBLE_EQ(period.coerced(), 8e-10);
}

TEST_F(SynxSettings, SynxTriggerRequiresTheOnboardSampleClock) {
    ScopeAttribute<std::string> source(registry, 1150087, "", "VAL_CLK_IN");
    midt::IntermediateNode<bool> reference("Reference Trigger is Synxy");
    midt::IntermediateNode<bool> start("Start Trigger is Synxy");
    midt::IntermediateNode<bool> external("External Sample Clock In Use");
    // Runs through the eight combinations of the three flags. Refused are 5, 6 and 7, where the
    // external clock is in use together with at least one Synx trigger; an external clock alone
    // (4) passes.
    for (int bits = 0; bits < 8; ++bits) {
        const bool r = bits & 1, s = bits & 2, e = bits & 4;
        SCOPED_TRACE(bits);
        put(reference, r);
        put(start, s);
        put(external, e);
        auto run = [&] { runRule(&qvsdo::checkSynxSampleClockSource, reference, start, external, source); };
        if (!((r || s) && e)) {
            EXPECT_NO_THROW(run());
            continue;
        }
        const Refusal refused = refusal(run);
        EXPECT_EQ(refused.code, qverr::code(0xBFFA40B8));
        EXPECT_EQ(refused.constant, "((((-2147483647L-1) + 0x3FFA0000L) + 0x4000) + 184L)");
        EXPECT_EQ(refused.line, "385");
        // The refusal names the sample clock source attribute and its current text, not the
        // trigger that caused the conflict.
        EXPECT_EQ(refused.entries, (Entries{"kUsageTypeAttributeIdentifier=1150087:uint32_t",
                                            "kUsageTypeInvalidValue=VAL_CLK_IN:string"}));
    }
}

TEST_F(SynxSettings, DutyCycleSplitsThePeriodIntoTicks) {
    // Positive ticks are floor(dutyCycle * ticks) and negative ticks are the remainder, so the two
    // add up to ticks. Half of 5 is 2.5, which gives 2 and 3; 0.99 of a single tick gives 0 and 1.
    const struct {
        double dutyCycle;
        unsigned int ticks, positive, negative;
    } cases[] = {
        {0.25, 8, 2, 6},
        {0.5, 5, 2, 3},
        {0.99, 1, 0, 1},
        {0.0, 8, 0, 8},
        // Passes the tolerant range check; its floor is -1, which must not become
        // 0xFFFFFFFF ticks in the divider values.
        {-1e-13, 8, 0, 8},
    };
    midt::IntermediateNode<unsigned int> positive("Synx Positive Duty Cycle");
    midt::IntermediateNode<unsigned int> negative("Synx Negative Duty Cycle");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.dutyCycle);
        ScopeAttribute<unsigned int> ticks(registry, 8546, "", c.ticks);
        ScopeAttribute<double> dutyCycle(registry, 12226, "", c.dutyCycle);
        runRule(&qvsdo::computeSynxDutyCycle, ticks, dutyCycle, positive, negative);
        EXPECT_EQ(value(positive), c.positive);
        EXPECT_EQ(value(negative), c.negative);
    }

    ScopeAttribute<unsigned int> ticks(registry, 8546, "", 8);
    // Just above the largest accepted duty cycle of 0.99, which the payload reports in engineering
    // notation as 990.0e-3.
    ScopeAttribute<double> dutyCycle(registry, 12226, "", 0.995);
    const Refusal refused =
        refusal([&] { runRule(&qvsdo::computeSynxDutyCycle, ticks, dutyCycle, positive, negative); });
    EXPECT_EQ(refused.code, kInvalidValue);
    EXPECT_EQ(refused.entries.back(), "kUsageTypeMaxValue=990.0e-3:float");
}

TEST_F(SynxSettings, RecordPaddingOnlyForASynxReferenceTrigger) {
    midt::IntermediateNode<bool> synx("Reference Trigger is Synxy");
    midt::IntermediateNode<unsigned int> ticks("8546");
    midt::IntermediateNode<int> decimation("Decimation Factor");
    midt::IntermediateNode<int> samplesPerClock("Samples Per Fpga Clock Cycle Per Channel");
    midt::IntermediateNode<std::uint64_t> padding("Record Padding in Samples");
    // Padding is twice the integer quotient of ticks * samplesPerClock and decimation: 4 * 4 / 1 =
    // 16 gives 32. Without a Synx reference trigger it is 0 whatever the other inputs are.
    const struct {
        bool synx;
        unsigned int ticks;
        int decimation, samplesPerClock;
        std::uint64_t padding;
    } cases[] = {
        {false, 4, 1, 4, 0},
        {true, 4, 1, 4, 32},
        {true, 4, 3, 4, 10}, // 2 * (16 / 3)
        // A divisor of 0 is refused by the divisor check; until then it pads nothing
        // instead of dividing by zero.
        {true, 4, 0, 4, 0},
    };
    for (const auto& c : cases) {
        put(synx, c.synx);
        put(ticks, c.ticks);
        put(decimation, c.decimation);
        put(samplesPerClock, c.samplesPerClock);
        // A leftover that no row expects, so a rule that returned without writing its 0 would be
        // caught.
        put(padding, std::uint64_t{99});
        runRule(&qvsdo::computeRecordPadding, synx, ticks, decimation, samplesPerClock, padding);
        EXPECT_EQ(value(padding), c.padding);
    }
}

TEST_F(SynxSettings, StartToRefHoldoffCoversPretriggerAndReadyTime) {
    midt::IntermediateNode<double> sampleRate("Actual Sample Rate");
    midt::IntermediateNode<double> userHoldoff("Start To Ref Trigger Holdoff");
    midt::IntermediateNode<std::uint64_t> pretrigger("Number of Pre-Trig Samples For Synx");
    midt::IntermediateNode<unsigned int> ready("Last Pre Trig Sample To Ready For Ref Time In FPGA Cycles");
    ScopeAttribute<double> holdoff(registry, 8638, "", 0.0);
    put(sampleRate, 1e9);
    put(fpgaClock, 250e6);
    put(pretrigger, std::uint64_t{1000});
    put(ready, 20u);
    // The needed time is 1000 samples at 1 GHz (1 us) plus 20 cycles at 250 MHz (80 ns), in total
    // 1.08 us. A requested 1 us is raised to that, while 2 us is already long enough and stays.
    for (const auto& [user, expected] : {std::pair{1e-6, 1.08e-6}, std::pair{2e-6, 2e-6}}) {
        put(userHoldoff, user);
        runRule(&qvsdo::coerceSynxStartToRefHoldoff, sampleRate, fpgaClock, userHoldoff, pretrigger,
                ready, holdoff);
        EXPECT_DOUBLE_EQ(holdoff.coerced(), expected);
    }
}

TEST_F(SynxSettings, ConnectorAlignmentDelay) {
    midt::IntermediateNode<double> connector("IO Connector Analog Delay In Seconds");
    midt::IntermediateNode<unsigned int> stages("Number of Piplelined Stages");
    midt::IntermediateNode<double> bandwidth("Analog Delay For Bandwidth");
    ScopeAttribute<double> alignment(registry, 1150261, "", 0.0);
    put(connector, 2e-9);
    put(stages, 3u);
    put(fpgaClock, 250e6);
    put(bandwidth, 1e-9);
    runRule(&qvsdo::computeConnectorAlignmentDelay, connector, stages, fpgaClock, bandwidth, alignment);
    // The sum of 2 ns connector delay, 3 stages at 250 MHz (12 ns) and 1 ns for the bandwidth,
    // which is 15 ns.
    EXPECT_DOUBLE_EQ(alignment.coerced(), 1.5e-8);
}

TEST_F(SynxSettings, RoundedRatesFromTheAdcOrTheSynxTimebase) {
    midt::IntermediateNode<double> adcRate("ADC Sample Rate");
    midt::IntermediateNode<int> decimation("Decimation Factor");
    midt::IntermediateNode<double> timebase("10735");
    midt::IntermediateNode<double> referenceClock("Reference Clock Rate (Hz)");
    midt::IntermediateNode<bool> derive("1100145");
    ScopeAttribute<std::uint64_t> a10736(registry, 10736, "", 0);
    ScopeAttribute<std::uint64_t> a10737(registry, 10737, "", 0);
    ScopeAttribute<std::uint64_t> a8790(registry, 8790, "", 0);
    ScopeAttribute<std::uint64_t> a8791(registry, 8791, "", 0);
    put(decimation, 2);
    put(timebase, 125e6);
    put(referenceClock, 1e7);
    // With derive false, 10737 and 8790 take the rounded ADC rate and 8791 is twice the 10 MHz
    // reference clock. With derive true, 10736, 10737 and 8790 all take the 125 MHz timebase and
    // 8791 is the plain reference clock rate. Truncating 999999999.5 would give 999999999, so the
    // second row shows that the rules round.
    const struct {
        bool derive;
        double adcRate;
        std::uint64_t v10736, v10737, v8790, v8791;
    } cases[] = {
        {false, 1e9, 250000000, 1000000000, 1000000000, 20000000},
        {false, 999999999.5, 250000000, 1000000000, 1000000000, 20000000}, // rounds half up
        {true, 1e9, 125000000, 125000000, 125000000, 10000000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.adcRate);
        put(derive, c.derive);
        put(adcRate, c.adcRate);
        runRule(&qvsdo::computeSynxTimebaseRates, adcRate, decimation, timebase, derive, a10736, a10737);
        // This rule takes derive before timebase, the opposite of the call above.
        runRule(&qvsdo::computeSynxSampleClockRates, adcRate, decimation, referenceClock, derive,
                timebase, a8790, a8791);
        EXPECT_EQ(a10736.coerced(), c.v10736);
        EXPECT_EQ(a10737.coerced(), c.v10737);
        EXPECT_EQ(a8790.coerced(), c.v8790);
        EXPECT_EQ(a8791.coerced(), c.v8791);
    }
}

} // namespace
