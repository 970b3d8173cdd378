/*
 * Tests the horizontal rules: how a requested rate or record time becomes a sample rate, a
 * decimation, a record length and the split of samples around the reference position. Small
 * structs bind one rule to a complete set of valid inputs, and a test changes just the inputs it
 * is about before calling resolve(). Outputs mostly start at values no rule would produce, such as
 * -1 or -5, which lets the refusal cases show that nothing was written. Many expectations compare
 * doubles exactly, so the order of arithmetic inside a rule matters too.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>
#include <vector>

#include "RuleHarness.h"
#include "qvsdo/builders/HorizontalBuilders.h"

namespace {

using rule_harness::coerced;
using rule_harness::Harness;
using rule_harness::refusal;
using rule_harness::value;
using Entries = std::vector<std::string>;

// NaN makes ordinary comparisons false, so a rule that refuses on "value <= 0" would let it
// through. These constants appear among the inputs to catch that.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// Inputs for coerceTimePerRecord. The defaults agree with each other, 1000 points / 1e-3 s = 1e6,
// so a test can tell which input won by whether it was set, not by its size.
struct TimePerRecord {
    Harness h;
    rule_harness::BoundAttribute<double>& minSampleRate = h.attribute<double>(1150009, "", 1e6);
    rule_harness::BoundAttribute<long>& minPoints = h.attribute<long>(1250009, "", 1000);
    rule_harness::BoundAttribute<double>& timePerRecord = h.attribute<double>(1250007, "", 1e-3);
    midt::IntermediateNode<double>& requested = h.node<double>("User Requested Sample Rate", -5);

    TimePerRecord() {
        h.bind(&qvsdo::coerceTimePerRecord, minSampleRate, minPoints, timePerRecord, requested);
    }
};

// The rate is set to the very value it has by default, so it is the act of setting that gives it
// priority. The requested 5.0 s is then replaced by 1000 / 1e6 = 1e-3 s.
TEST(HorizontalRules, MinSampleRateSetThroughTheApiWinsOverTimePerRecord) {
    TimePerRecord f;
    f.minSampleRate.wrapper().setValue(1e6);
    f.timePerRecord.wrapper().setValue(5.0);
    f.h.resolve();
    EXPECT_DOUBLE_EQ(coerced(f.timePerRecord), 1e-3);
    EXPECT_EQ(value(f.requested), 1e6);
}

// Nothing is set, so the rate is derived from points and time. The 1e-12 added to the time makes
// it about 999999.999, slightly under 1e6.
TEST(HorizontalRules, TimePerRecordWinsWhileMinSampleRateIsDefault) {
    TimePerRecord f;
    f.h.resolve();
    // Repeats the rule's arithmetic term by term, because EXPECT_EQ allows no rounding difference.
    EXPECT_EQ(value(f.requested), 1000 / (1e-3 + 1e-12));
    EXPECT_LT(value(f.requested), 1e6);
    EXPECT_EQ(coerced(f.timePerRecord), 1e-3);
}

// The rate is checked first, then the time, then the points. The first case has all three at zero
// and reports the rate; the fifth has a good rate with zero time and points, and reports the time.
// NaN and infinity are refused with the same greater-than-zero entry.
TEST(HorizontalRules, TimePerRecordInputsAreCheckedInOrderBeforeAnyWrite) {
    struct Case {
        double rate, time;
        long points;
        int line;
        Entries entries;
    };
    const Case cases[] = {
        {0,
         0,
         0,
         153,
         {"kUsageTypeAttributeIdentifier=1150009", "kUsageTypeInvalidValue=0.0",
          "kUsageTypeValMustBeGreaterThan=0.0"}},
        {-1,
         1e-3,
         1000,
         153,
         {"kUsageTypeAttributeIdentifier=1150009", "kUsageTypeInvalidValue=-1.0",
          "kUsageTypeValMustBeGreaterThan=0.0"}},
        {kNaN,
         1e-3,
         1000,
         153,
         {"kUsageTypeAttributeIdentifier=1150009", "kUsageTypeInvalidValue=NaN",
          "kUsageTypeValMustBeGreaterThan=0.0"}},
        {kInf,
         1e-3,
         1000,
         153,
         {"kUsageTypeAttributeIdentifier=1150009", "kUsageTypeInvalidValue=Infinity",
          "kUsageTypeValMustBeGreaterThan=0.0"}},
        {1e6,
         0,
         0,
         160,
         {"kUsageTypeAttributeIdentifier=1250007", "kUsageTypeInvalidValue=0.0",
          "kUsageTypeValMustBeGreaterThan=0.0"}},
        {1e6,
         1e-3,
         0,
         167,
         {"kUsageTypeAttributeIdentifier=1250009", "kUsageTypeInvalidValue=0",
          "kUsageTypeValMustBeGreaterThan=0"}},
    };
    for (const Case& c : cases) {
        TimePerRecord f;
        f.minSampleRate.wrapper().setValue(c.rate);
        f.timePerRecord.wrapper().setValue(c.time);
        f.minPoints.wrapper().setValue(c.points);
        // A marker in the coerced value: a rule that wrote the time before finishing its checks
        // would overwrite the 7.0.
        f.timePerRecord.wrapper().writeCoerced(7.0);
        const auto r = refusal([&] { f.h.resolve(); });
        EXPECT_EQ(r.code, qverr::code(0xBFFA0010));
        EXPECT_EQ(r.file, "qvsdo/builders/HorizontalBuilders");
        EXPECT_EQ(r.line, c.line) << c.rate;
        EXPECT_EQ(r.entries, c.entries) << c.rate;
        EXPECT_EQ(value(f.requested), -5);
        EXPECT_EQ(coerced(f.timePerRecord), 7.0);
    }
    // The points are a long, so the refused value has type int64_t, while the bound of 0 is an
    // int32_t.
    TimePerRecord f;
    f.minPoints.wrapper().setValue(0);
    EXPECT_EQ(refusal([&] { f.h.resolve(); }).valueTypes,
              (Entries{"uint32_t", "int64_t", "int32_t"}));
}

// Inputs for computeInternalDecimation with a 1e9 ADC rate. The requested rate has no starting
// value, so each test must set it before resolve().
struct Decimation {
    Harness h;
    midt::IntermediateNode<double>& requested = h.node<double>("User Requested Sample Rate");
    midt::IntermediateNode<int>& maximum = h.node<int>("Maximum Allowable Decimation", 1024);
    midt::IntermediateNode<bool>& external = h.node<bool>("External Sample Clock In Use", false);
    midt::IntermediateNode<double>& adcRate = h.node<double>("ADC Sample Rate", 1e9);
    midt::IntermediateNode<int>& decimation = h.node<int>("Internal Decimation Factor", -1);

    Decimation() {
        h.bind(&qvsdo::computeInternalDecimation, requested, maximum, external, adcRate,
               decimation);
    }
};

// The result is the ADC rate over the requested rate, rounded down and held between 1 and the
// maximum. For 3e8 the quotient 3.33 gives 3, since 4 would yield just 2.5e8; for 1e8 with a
// maximum of 2, 10 is cut to 2.
TEST(HorizontalRules, InternalDecimationIsTheLargestKeepingTheRequestedRate) {
    struct Case {
        double adc, requested;
        int maximum, decimation;
    };
    const Case cases[] = {
        {1e9, 1e9, 1024, 1},     {1e9, 2.5e8, 1024, 4},    {1e9, 3e8, 1024, 3},
        {1e9, 1e8, 2, 2},        {1e9, 1e8, 1024, 10},     {1e9, 1, 1024, 1024},
        {1e9, 1e-3, 1024, 1024}, {1.0, 1.0 + 1e-13, 8, 1}, // above the ADC rate by < 1e-12
        {1e9, 1e9 / 3, 1024, 3}, // an exact divisor decided by the tolerance
    };
    // A new harness for each case, so a decimation left by the previous one cannot satisfy the
    // check.
    for (const Case& c : cases) {
        Decimation f;
        rule_harness::set(f.adcRate, c.adc);
        rule_harness::set(f.requested, c.requested);
        rule_harness::set(f.maximum, c.maximum);
        f.h.resolve();
        EXPECT_EQ(value(f.decimation), c.decimation) << c.requested;
    }
}

// Zero, negative and non-finite rates are refused in the same way as one above the ADC rate, and
// the entries quote the ADC rate as the maximum.
TEST(HorizontalRules, InternalDecimationRefusesRatesAboveTheAdcAndSkipsExternalClocks) {
    for (double requested : {2e9, 0.0, -1.0, kNaN, kInf}) {
        Decimation f;
        rule_harness::set(f.requested, requested);
        const auto r = refusal([&] { f.h.resolve(); });
        EXPECT_EQ(r.line, 225);
        // The second entry, the offending value, differs from case to case and is left out of the
        // comparison. The size is asserted first so that the indexing stays in range.
        ASSERT_EQ(r.entries.size(), 3u);
        EXPECT_EQ(r.entries[0], "kUsageTypeAttributeIdentifier=1150009");
        EXPECT_EQ(r.entries[2], "kUsageTypeMaxValue=1.0e9");
        // This refusal reports the attribute identifier as int64_t, unlike the uint32_t seen for
        // the time-per-record rule.
        EXPECT_EQ(r.valueTypes[0], "int64_t");
        EXPECT_EQ(value(f.decimation), -1);
    }
    // With an external clock the same 2e9 is not refused, and the output is not written either: -1
    // stays.
    Decimation f;
    rule_harness::set(f.requested, 2e9);
    rule_harness::set(f.external, true);
    f.h.resolve();
    EXPECT_EQ(value(f.decimation), -1);
}

// Inputs for coerceActualRecordLength, where the actual rate is a quarter higher than the
// requested one. The length starts at -1 to expose a write.
struct RecordLength {
    Harness h;
    midt::IntermediateNode<bool>& external = h.node<bool>("External Sample Clock In Use", false);
    midt::IntermediateNode<double>& requested = h.node<double>("User Requested Sample Rate", 1e6);
    midt::IntermediateNode<double>& actual = h.node<double>("Actual Sample Rate", 1.25e6);
    rule_harness::BoundAttribute<long>& minPoints = h.attribute<long>(1250009, "", 1000);
    rule_harness::BoundAttribute<long>& length = h.attribute<long>(1250008, "", -1);

    RecordLength() {
        h.bind(&qvsdo::coerceActualRecordLength, external, requested, actual, minPoints, length);
    }
};

// 1000 points at 1e6 last 1 ms, and covering that at 1.25e6 takes 1000 * 1.25e6 / 1e6 = 1250
// samples. With an external clock the minimum points are taken as they are: 777, whatever the
// actual rate of 123.
TEST(HorizontalRules, ActualRecordLengthCoversTheRequestedTime) {
    RecordLength f;
    f.h.resolve();
    EXPECT_EQ(coerced(f.length), 1250);

    RecordLength ext;
    rule_harness::set(ext.external, true);
    rule_harness::set(ext.actual, 123.0);
    ext.minPoints.wrapper().setValue(777);
    ext.h.resolve();
    EXPECT_EQ(coerced(ext.length), 777);
}

// 1000 * 1e9 / 1e-10 is 1e22, printed as 10.0e21, far above the largest long; 0 / 0 gives NaN.
// Both must be caught while still a double, because converting such a value to long is undefined.
TEST(HorizontalRules, ActualRecordLengthBeyondSignedLongIsRefused) {
    struct Case {
        double requested, actual;
        const char* value;
    };
    for (const Case c : {Case{1e-10, 1e9, "10.0e21"}, Case{0.0, 0.0, "NaN"}}) {
        RecordLength f;
        rule_harness::set(f.requested, c.requested);
        rule_harness::set(f.actual, c.actual);
        const auto r = refusal([&] { f.h.resolve(); });
        EXPECT_EQ(r.line, 309);
        // The refusal names the minimum-points attribute the length is computed from, not the
        // record-length attribute that would have received it.
        EXPECT_EQ(r.entries, (Entries{"kUsageTypeAttributeIdentifier=1250009",
                                      std::string("kUsageTypeValue=") + c.value,
                                      "kUsageTypeMaxValue=9223372036854775807"}));
        EXPECT_EQ(coerced(f.length), -1);
    }
}

// The pretrigger share is rounded down and the rest goes after the trigger, so the two add up to
// the length: 50 % of 1001 is 500.5, giving 500 and 501. A position of -1e-13 counts as 0 instead
// of producing a negative count.
TEST(HorizontalRules, RecordSplitsAtTheReferencePosition) {
    struct Case {
        double position;
        long length;
        unsigned long pre, post;
    };
    for (const Case c : {Case{50, 1001, 500, 501}, Case{0, 1001, 0, 1001}, Case{100, 1001, 1001, 0},
                         Case{-1e-13, 1000, 0, 1000}}) {
        Harness h;
        auto& position = h.attribute<double>(1250011, "", c.position);
        auto& length = h.attribute<long>(1250008, "", c.length);
        auto& pre = h.node<unsigned long>("Number of pretrig samples inode");
        auto& post = h.node<unsigned long>("Number of posttrig samples inode");
        h.bind(&qvsdo::splitRecordAtReference, position, length, pre, post);
        h.resolve();
        EXPECT_EQ(value(pre), c.pre) << c.position;
        EXPECT_EQ(value(post), c.post) << c.position;
    }
}

// A position whose share of the record is no sample count is refused naming
// the position and the percentages it may take, whatever rule runs first.
TEST(HorizontalRules, APositionThatGivesNoSampleCountIsRefusedNamingIt) {
    // -100 % of 10 samples would be -10, which an unsigned count cannot hold, and NaN or infinity
    // gives no number of samples at all.
    const struct {
        double position;
        const char* value;
    } cases[] = {{-100.0, "-100.0"},
                 {std::numeric_limits<double>::quiet_NaN(), "NaN"},
                 {kInf, "Infinity"},
                 {-kInf, "-Infinity"}};
    for (const auto& c : cases) {
        Harness h;
        auto& position = h.attribute<double>(1250011, "", c.position);
        auto& length = h.attribute<long>(1250008, "", 10);
        auto& pre = h.node<unsigned long>("Number of pretrig samples inode");
        auto& post = h.node<unsigned long>("Number of posttrig samples inode");
        h.bind(&qvsdo::splitRecordAtReference, position, length, pre, post);
        const auto r = refusal([&] { h.resolve(); });
        EXPECT_EQ(r.line, 333) << c.position;
        EXPECT_EQ(r.entries, (Entries{"kUsageTypeAttributeIdentifier=1250011",
                                      std::string("kUsageTypeInvalidValue=") + c.value,
                                      "kUsageTypeMinValue=0.0", "kUsageTypeMaxValue=100.0"}))
            << c.position;
    }
}

// 100.0000000000001 exceeds the limit by about 1e-13 and passes as rounding error, while 100.1 is
// refused.
TEST(HorizontalRules, ReferencePositionIsAPercentageWithinTolerance) {
    for (double ok : {0.0, 100.0, 100.0000000000001}) {
        Harness h;
        auto& position = h.attribute<double>(1250011, "", ok);
        h.bind(&qvsdo::checkPercentage, position);
        EXPECT_NO_THROW(h.resolve()) << ok;
    }
    Harness h;
    auto& position = h.attribute<double>(1250011, "", 100.1);
    h.bind(&qvsdo::checkPercentage, position);
    const auto r = refusal([&] { h.resolve(); });
    EXPECT_EQ(r.entries,
              (Entries{"kUsageTypeAttributeIdentifier=1250011", "kUsageTypeInvalidValue=100.100000",
                       "kUsageTypeMinValue=0.0", "kUsageTypeMaxValue=100.0"}));
}

// The delay is turned into samples and rounded half up: 0.4 adds none, 0.5 adds one, 2.49 adds
// two. A sum of zero becomes 1, and that includes the largest 64-bit count plus 1, which wraps to
// zero first.
TEST(HorizontalRules, ResidualDelayAddsWholeSamplesHalfUpAndNeverLeavesZero) {
    struct Case {
        unsigned long post;
        double delaySamples;
        unsigned long out;
    };
    for (const Case c : {Case{0, 0, 1}, Case{100, 0.4, 100}, Case{100, 0.5, 101},
                         Case{100, 2.49, 102}, Case{0xFFFFFFFFFFFFFFFFul, 1.0, 1}}) {
        Harness h;
        auto& post = h.node<unsigned long>("Number of posttrig samples inode", c.post);
        auto& rate = h.node<double>("Actual Sample Rate", 1e9);
        // Divided by the same 1e9 that the rate node holds, so the rule's multiplication leads
        // back to delaySamples.
        auto& delay = h.node<double>("Residual delay in seconds", c.delaySamples / 1e9);
        auto& out = h.node<unsigned long>("Number of posttrig samples");
        h.bind(&qvsdo::addResidualDelaySamples, post, rate, delay, out);
        h.resolve();
        EXPECT_EQ(value(out), c.out) << c.post << " + " << c.delaySamples;
    }
}

// Powers of two stay as they are and 5 goes up to 8. 0 stays 0, and 0x80000001 also gives 0,
// because the next power, 2^32, does not fit in 32 bits.
TEST(HorizontalRules, InterleaveFactorRoundsUpToAPowerOfTwo) {
    const std::pair<unsigned int, unsigned int> cases[] = {
        {0, 0},          {1, 1}, {2, 2}, {3, 4}, {4, 4}, {5, 8}, {0x80000000u, 0x80000000u},
        {0x80000001u, 0}};
    for (const auto& [in, out] : cases) {
        Harness h;
        auto& channels = h.node<unsigned int>("enabled channels", in);
        // Starts at 99 so that an expected 0 proves the rule wrote it.
        auto& factor = h.node<unsigned int>("interleave factor", 99);
        h.bind(&qvsdo::roundUpToPowerOfTwo, channels, factor);
        h.resolve();
        EXPECT_EQ(value(factor), out) << in;
    }
}

// Two rules share one harness and the same rate node, and a single resolve() runs both: 1e9 / 4 =
// 2.5e8 and 1 / 1e9 = 1e-9. Neither needs the other's output.
TEST(HorizontalRules, DerivedRatesDivideAndInvert) {
    Harness h;
    auto& rate = h.node<double>("ADC Sample Rate", 1e9);
    auto& factor = h.node<int>("Decimation Factor", 4);
    auto& actual = h.node<double>("Actual Sample Rate");
    auto& period = h.node<double>("ADC sample period");
    h.bind(&qvsdo::divideByCount, rate, factor, actual);
    h.bind(&qvsdo::computeReciprocal, rate, period);
    h.resolve();
    EXPECT_EQ(value(actual), 2.5e8);
    EXPECT_EQ(value(period), 1e-9);
}

} // namespace
