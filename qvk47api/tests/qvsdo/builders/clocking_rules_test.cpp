/*
 * Runs clocking rules one by one against hand-filled inputs: a test puts values into nodes and
 * attributes, calls the rule through runRule, then reads back the output or the refusal. Refusals
 * are compared by code and, in most tests, by reported line and exact entry text, so a change to
 * the rules' layout or number formatting shows up here as well as a change of limits. Several
 * tests reuse the same nodes from case to case, so the order of the put, set and run calls decides
 * what a later expectation sees.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "RuleTestSupport.h"
#include "qvsdo/builders/ClockingRules.h"

namespace {

using namespace rule_test;
using qvsdo::ClockingTerminal;
using qvsdo::Interval;

// Shared by the refusals of a single out-of-range value or unsupported source; the clash between
// two clock sources has a code of its own.
constexpr int32_t kInvalidValue = qverr::code(0xBFFA0010);

// GoogleTest builds a new fixture object for each TEST_F, so no registry content or node value
// passes from one test to the next.
class ClockingChecks : public ::testing::Test {
protected:
    atat::AttributeRegistry registry = graph_test::makeRegistry();
    // Starts without a value here, so a test whose rule reads it has to put one first.
    midt::IntermediateNode<bool> external{"External Sample Clock In Use"};
};

// The source decides how the rate is treated. PxiClk turns a request of 5e6 into 1e7, NoSource
// keeps the requested 6e6 but yields 1e8 in the node, and the two ClkIn inputs accept 1e7 within a
// small tolerance.
TEST_F(ClockingChecks, ReferenceClockRateBySource) {
    // The number given here is what refusals report as kUsageTypeAttributeIdentifier, so it must
    // agree with the expected entries below.
    ScopeAttribute<double> rate(registry, 1150090, "", 1e7);
    midt::IntermediateNode<ClockingTerminal> source("Reference Clock Source");
    midt::IntermediateNode<double> rateHz("Reference Clock Rate (Hz)");
    const struct {
        ClockingTerminal source;
        double desired;
        // hz is expected in the output node and coerced in the attribute. They can differ: for
        // 10e6 + 1e-6 the node gets exactly 1e7 while the attribute keeps the request.
        double hz, coerced;
    } accepted[] = {
        {ClockingTerminal::PxiClk, 5e6, 1e7, 1e7},          // coerced whatever was asked
        {ClockingTerminal::NoSource, 6e6, 1e8, 6e6},        // not coerced
        {ClockingTerminal::ClkIn, 10e6 + 1e-6, 1e7, 10e6 + 1e-6},
        {ClockingTerminal::Aux0ClkIn, 1e7, 1e7, 1e7},
    };
    for (const auto& c : accepted) {
        SCOPED_TRACE(static_cast<int>(c.source));
        rate.set(c.desired);
        put(source, c.source);
        runRule(&qvsdo::coerceReferenceClockRate, source, rate, rateHz);
        EXPECT_EQ(value(rateHz), c.hz);
        EXPECT_EQ(rate.coerced(), c.coerced);
    }

    // Gives the output node a known value, so that the check after both refusal loops can tell
    // that none of the refused runs wrote to it.
    put(rateHz, 0.0);
    rate.set(20e6);
    for (ClockingTerminal terminal : {ClockingTerminal::ClkIn, ClockingTerminal::Aux0ClkIn}) {
        put(source, terminal);
        const Refusal refused = refusal([&] { runRule(&qvsdo::coerceReferenceClockRate, source, rate, rateHz); });
        EXPECT_EQ(refused.code, kInvalidValue);
        EXPECT_EQ(refused.file, "qvsdo/builders/ClockingBuilders");
        EXPECT_EQ(refused.line, "71");
        EXPECT_EQ(refused.entries, (Entries{"kUsageTypeAttributeIdentifier=1150090:uint32_t",
                                            "kUsageTypeInvalidValue=20.0e6:float",
                                            "kUsageTypeValidValues=10.0e6:float"}));
    }
    // The rate is still the unacceptable 20e6, yet these sources are refused for themselves:
    // another line is reported and no entries name a rate.
    for (int code : {0, 2, 5, 6, 8, 9}) {
        put(source, static_cast<ClockingTerminal>(code));
        const Refusal refused = refusal([&] { runRule(&qvsdo::coerceReferenceClockRate, source, rate, rateHz); });
        EXPECT_EQ(refused.code, kInvalidValue) << code;
        EXPECT_EQ(refused.line, "76");
        EXPECT_EQ(refused.translator, "mxlator_qvK47API");
        EXPECT_TRUE(refused.entries.empty());
    }
    EXPECT_EQ(value(rateHz), 0.0);
    // The 20e6 set before the refusals still reads back, not the 1e7 left by the last accepted
    // case.
    EXPECT_EQ(rate.coerced(), 20e6);
}

// With an external clock the limits depend on the source: InternalTimebase must equal the onboard
// rate, so minimum and maximum are both 1.25e9, while ClkIn may lie anywhere from 1e6 to 2e9.
// Without an external clock even 3e9 passes.
TEST_F(ClockingChecks, ExternalTimebaseRateMatchesItsSource) {
    ScopeAttribute<double> timebaseRate(registry, 1150088, "", 0.0);
    midt::IntermediateNode<ClockingTerminal> source("Sample Clock Source");
    midt::IntermediateNode<double> onboard("Onboard Sample Clock Rate");
    midt::IntermediateNode<Interval> externalRange("External Clock Rate Range");
    put(onboard, 1.25e9);
    put(externalRange, Interval{1e6, 2e9});
    const struct {
        bool external;
        ClockingTerminal source;
        double rate;
        const char* refusedMin; // nullptr: accepted
        const char* refusedMax;
    } cases[] = {
        {true, ClockingTerminal::InternalTimebase, 1.25e9, nullptr, nullptr},
        {true, ClockingTerminal::InternalTimebase, 1e9, "1.250000e9", "1.250000e9"},
        {true, ClockingTerminal::ClkIn, 5e8, nullptr, nullptr},
        {true, ClockingTerminal::ClkIn, 3e9, "1.0e6", "2.0e9"},
        {false, ClockingTerminal::ClkIn, 3e9, nullptr, nullptr},
        {false, ClockingTerminal::InternalTimebase, 1e9, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rate);
        put(external, c.external);
        put(source, c.source);
        timebaseRate.set(c.rate);
        auto run = [&] {
            runRule(&qvsdo::checkSampleClockTimebaseRate, external, source, onboard, externalRange,
                    timebaseRate);
        };
        // refusedMin alone marks an accepted case, so both bounds must be given together; building
        // a std::string from a null refusedMax is undefined.
        if (!c.refusedMin) {
            EXPECT_NO_THROW(run());
            continue;
        }
        const Refusal refused = refusal(run);
        EXPECT_EQ(refused.code, kInvalidValue);
        // ASSERT rather than EXPECT, because the test must stop before it indexes entries that are
        // not there.
        ASSERT_EQ(refused.entries.size(), 4u);
        EXPECT_EQ(refused.entries[2], std::string("kUsageTypeMinValue=") + c.refusedMin + ":float");
        EXPECT_EQ(refused.entries[3], std::string("kUsageTypeMaxValue=") + c.refusedMax + ":float");
    }
}

// While the external clock is in use, the divisor may run from 1 to the maximum in the node, both
// ends included, and the multiplier must be 1.
TEST_F(ClockingChecks, ExternalClockDivisorAndMultiplier) {
    ScopeAttribute<int> divisor(registry, 1150089, "", 1);
    ScopeAttribute<int> multiplier(registry, 1150367, "", 1);
    midt::IntermediateNode<int> maximum("Maximum Allowable Decimation");
    put(maximum, 65535);
    auto checkDivisor = [&] {
        runRule(&qvsdo::checkSampleClockTimebaseDivisor, external, maximum, divisor);
    };
    auto checkMultiplier = [&] {
        runRule(&qvsdo::checkSampleClockTimebaseMultiplier, external, multiplier);
    };

    put(external, true);
    for (int ok : {1, 65535}) {
        divisor.set(ok);
        EXPECT_NO_THROW(checkDivisor());
    }
    // One step outside either end of the range, 0 and 65536.
    for (int bad : {0, 65536}) {
        divisor.set(bad);
        const Refusal refused = refusal(checkDivisor);
        EXPECT_EQ(refused.line, "145");
        EXPECT_EQ(refused.entries, (Entries{"kUsageTypeAttributeIdentifier=1150089:uint32_t",
                                            "kUsageTypeInvalidValue=" + std::to_string(bad) + ":int32_t",
                                            "kUsageTypeMinValue=1:int32_t",
                                            "kUsageTypeMaxValue=65535:int32_t"}));
    }
    multiplier.set(2);
    const Refusal refused = refusal(checkMultiplier);
    EXPECT_EQ(refused.code, kInvalidValue);
    EXPECT_EQ(refused.line, "122");
    EXPECT_EQ(refused.entries, (Entries{"kUsageTypeAttributeIdentifier=1150367:uint32_t",
                                        "kUsageTypeInvalidValue=2:int32_t",
                                        "kUsageTypeValidValues=1:int32_t"}));

    // With the onboard clock neither is checked.
    put(external, false);
    // 0 was refused above and the multiplier still holds the refused 2, so passing now depends on
    // external alone.
    divisor.set(0);
    EXPECT_NO_THROW(checkDivisor());
    EXPECT_NO_THROW(checkMultiplier());
}

// The rule refuses when both inputs name a real source. Unrecognized counts as one, whereas
// NoSource and OnboardConfigurableRateClk do not.
TEST_F(ClockingChecks, TwoRealClockSourcesCannotBeCombined) {
    midt::IntermediateNode<ClockingTerminal> first("Reference Clock Source");
    graph_test::CountingSource<ClockingTerminal> second("Sample Clock Source", ClockingTerminal::ClkIn);
    const struct {
        ClockingTerminal first;
        bool refused;
    } cases[] = {
        {ClockingTerminal::PxiClk, true},
        {ClockingTerminal::ClkIn, true},
        {ClockingTerminal::Unrecognized, true},
        {ClockingTerminal::NoSource, false},
        {ClockingTerminal::OnboardConfigurableRateClk, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(static_cast<int>(c.first));
        put(first, c.first);
        // The read counter runs on through all cases, so it is compared with its value just before
        // this run.
        const int readsBefore = second.reads();
        auto run = [&] { runRule(&qvsdo::checkClockSourcePair, first, second); };
        if (!c.refused) {
            EXPECT_NO_THROW(run());
            EXPECT_EQ(second.reads(), readsBefore); // not a source: the second is not looked at
            continue;
        }
        const Refusal refused = refusal(run);
        EXPECT_EQ(refused.code, qverr::code(0xBFFA90B1));
        EXPECT_EQ(refused.constant, "qvmxl::kErrorInvalidRefClkSrcGivenSampClkSrc");
        EXPECT_EQ(refused.line, "158");
        EXPECT_TRUE(refused.entries.empty());
    }

    // The counting source stays at ClkIn, so a separate node supplies the onboard clock as the
    // second input. PxiClk, refused above, is then accepted.
    midt::IntermediateNode<ClockingTerminal> onboard("Sample Clock Source");
    put(onboard, ClockingTerminal::OnboardConfigurableRateClk);
    put(first, ClockingTerminal::PxiClk);
    EXPECT_NO_THROW(runRule(&qvsdo::checkClockSourcePair, first, onboard));
}

// Half a period at 1.25e9 Hz is 1 / (2 * 1.25e9) = 4e-10 s. Both ends are accepted, and 4.1e-10 is
// refused with the limits written as 400.0e-12.
TEST_F(ClockingChecks, SampleClockOffsetWithinHalfAnOnboardPeriod) {
    ScopeAttribute<double> offset(registry, 1150374, "", 0.0);
    midt::IntermediateNode<double> onboard("Onboard Sample Clock Rate");
    midt::IntermediateNode<double> seconds("Absolute Sample Clock Offset in Seconds");
    put(onboard, 1.25e9);
    // 0.0 must stay last: the final check of this test expects the node to hold the value of the
    // last accepted run.
    for (double ok : {4e-10, -4e-10, 0.0}) {
        offset.set(ok);
        runRule(&qvsdo::checkAbsoluteSampleClockOffset, onboard, offset, seconds);
        EXPECT_EQ(value(seconds), ok);
    }
    offset.set(4.1e-10);
    const Refusal refused =
        refusal([&] { runRule(&qvsdo::checkAbsoluteSampleClockOffset, onboard, offset, seconds); });
    EXPECT_EQ(refused.code, kInvalidValue);
    EXPECT_EQ(refused.entries, (Entries{"kUsageTypeAttributeIdentifier=1150374:uint32_t",
                                        "kUsageTypeInvalidValue=410.0e-12:float",
                                        "kUsageTypeMinValue=-400.0e-12:float",
                                        "kUsageTypeMaxValue=400.0e-12:float"}));
    EXPECT_EQ(value(seconds), 0.0);
}

} // namespace
