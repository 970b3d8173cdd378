#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "measurement/helpers/MeasLibFixture.h"
#include "measurement/helpers/References.h"

namespace {

constexpr std::uint32_t kLevelHistogram = 4001, kVoltageHistogram = 4004, kTimeHistogram = 4005;

// Statistics of a running histogram, by offset from 2000 (voltage) or 3000 (time).
enum Stat : std::uint32_t {
    kMean = 0, kStdev, kSpan, kMedian, kHits, kMaximum, kMinimum, kWithin1, kWithin2, kWithin3,
    kMode, kLastHits
};

class MeasHistograms : public meastest::MeasLibFixture {
protected:
    void voltageRange(double low, double high, std::int32_t bins) {
        lib_.settings.voltageHistogramLowVolts = low;
        lib_.settings.voltageHistogramHighVolts = high;
        lib_.settings.voltageHistogramSize = bins;
    }
    double voltage(Stat s, std::uint32_t code = 0) { return measure(2000 + s, code); }
};

// The maximum sample is clamped into the last bin of the level histogram; in the
// running histogram a sample at the high limit falls outside.
TEST_F(MeasHistograms, HighLimitIsClampedOnlyInTheLevelHistogram) {
    load({0.0, 0.25, 0.5, 1.0});
    lib_.settings.lastAcqHistogramSize = 4;
    voltageRange(0.0, 1.0, 4);
    const ArrayResult level = array(kLevelHistogram, 8);
    EXPECT_EQ(level.code, 0u);
    EXPECT_EQ(level.values, (std::vector<double>{1, 1, 1, 1}));
    EXPECT_EQ(level.initialX, 0.125);
    EXPECT_EQ(level.xIncrement, 0.25);
    EXPECT_EQ(measure(kLevelHistogram), 4.0);
    const ArrayResult running = array(kVoltageHistogram, 8);
    EXPECT_EQ(running.values, (std::vector<double>{1, 1, 1, 0}));
    EXPECT_EQ(running.initialX, 0.125);
    EXPECT_EQ(voltage(kLastHits), 3.0);
}

// One record counts once however often its statistics are asked for; the next record
// adds to it until the statistics of the histogram are cleared.
TEST_F(MeasHistograms, RecordsAccumulateUntilTheStatisticsAreCleared) {
    voltageRange(0.0, 5.0, 5);
    load({0.5, 1.5, 2.5});
    EXPECT_EQ(voltage(kHits), 3.0);
    EXPECT_EQ(voltage(kHits), 3.0);
    EXPECT_DOUBLE_EQ(voltage(kMean), 1.5);
    load({3.5, 4.5});
    EXPECT_EQ(voltage(kHits), 5.0);
    EXPECT_EQ(voltage(kLastHits), 2.0);
    EXPECT_EQ(array(kVoltageHistogram, 5).values, (std::vector<double>{1, 1, 1, 1, 1}));
    EXPECT_EQ(lib_.clearStatistics(kVoltageHistogram), 0u);
    // The size of a pending histogram is the configured one.
    lib_.settings.voltageHistogramSize = 10;
    EXPECT_EQ(array(kVoltageHistogram, 0).count, 10u);
    load({3.5, 4.5});
    EXPECT_EQ(voltage(kHits), 2.0);
    EXPECT_DOUBLE_EQ(voltage(kMean), (3.75 + 4.75) / 2);
}

// 10 hits in bins of 1 V: 2, 2, 1, 3, 2. The running count reaches (10 + 1) / 2 = 5 in
// the third bin; the fourth is the fullest.
TEST_F(MeasHistograms, MedianModeAndExtremesOfTheBins) {
    voltageRange(0.0, 5.0, 5);
    load({0.5, 0.5, 1.5, 1.7, 2.5, 3.5, 3.2, 3.9, 4.5, 4.5});
    EXPECT_EQ(voltage(kMedian), 2.5);
    EXPECT_EQ(voltage(kMode), 3.5);
    EXPECT_EQ(voltage(kMinimum), 0.5);
    EXPECT_EQ(voltage(kMaximum), 4.5);
    EXPECT_EQ(voltage(kSpan), 4.0);
    EXPECT_EQ(voltage(kHits), 10.0);
    // Of two equally full bins the mode is the lower.
    lib_.clearStatistics(measId::kAll);
    load({0.5, 3.5, 1.5, 3.5, 1.5});
    EXPECT_EQ(voltage(kMode), 1.5);
}

// Hits in one bin leave no spread, though its sum of squares rounds below the square of
// its sum: 3 x 0.1^2 - 0.3 x 0.1 is -3.5e-18 in doubles.
TEST_F(MeasHistograms, HitsInOneBinHaveNoSpread) {
    voltageRange(0.0, 0.2, 1);
    load({0.05, 0.1, 0.15});
    EXPECT_EQ(voltage(kStdev), 0.0);
    EXPECT_EQ(voltage(kMean), 0.1 * 3 / 3);
    EXPECT_EQ(voltage(kWithin1), 0.0); // the bands are strict
}

// Two records accumulated, against numpy's weighted mean, deviation and band shares.
TEST_F(MeasHistograms, StatisticsMatchNumpy) {
    for (const measref::Record& r : measref::load("histograms.txt")) {
        SCOPED_TRACE(r.describe());
        const bool time = r.kind == "time";
        const std::uint32_t base = time ? 3000 : 2000;
        const auto bins = static_cast<std::int32_t>(r.integer("bins"));
        lib_.clearStatistics(measId::kAll);
        if (time) {
            lib_.settings.timeHistogramLowTime = r.number("low");
            lib_.settings.timeHistogramHighTime = r.number("high");
            lib_.settings.timeHistogramSize = bins;
            lib_.settings.timeHistogramLowVolts = r.number("vlow");
            lib_.settings.timeHistogramHighVolts = r.number("vhigh");
        } else {
            voltageRange(r.number("low"), r.number("high"), bins);
        }
        for (const char* part : {"1", "2"}) {
            const std::uint64_t seed = r.integer(std::string("seed") + part);
            const auto n = static_cast<std::size_t>(r.integer(std::string("n") + part));
            std::vector<double> x = measref::inputs(seed, n);
            const std::vector<double> y = measref::inputs(seed + 1, n);
            for (std::size_t i = 0; i < n; ++i) x[i] += y[i];
            load(x, r.number("dt"), r.number("x0"));
            measure(base + kHits); // counts the record
        }
        const ArrayResult counts = array(time ? kTimeHistogram : kVoltageHistogram, bins);
        EXPECT_EQ(counts.values, r.values);
        const double scale = std::fabs(r.number("mean")) + r.number("stdev");
        EXPECT_NEAR(measure(base + kMean), r.number("mean"), 1e-12 * scale);
        EXPECT_NEAR(measure(base + kStdev), r.number("stdev"), 1e-12 * scale);
        for (const auto& [stat, key] : {std::pair{kWithin1, "within1"}, {kWithin2, "within2"},
                                        {kWithin3, "within3"}})
            EXPECT_NEAR(measure(base + stat), r.number(key), 1e-9) << key;
        for (const auto& [stat, key] : {std::pair{kMedian, "median"}, {kMode, "mode"},
                                        {kMinimum, "minimum"}, {kMaximum, "maximum"}})
            EXPECT_NEAR(measure(base + stat), r.number(key), 1e-12 * scale) << key;
        EXPECT_EQ(measure(base + kHits), r.number("hits"));
        EXPECT_EQ(measure(base + kLastHits), r.number("last"));
    }
}

// 2^20 bins is the largest histogram; a larger size is refused (39) before anything is
// allocated, INT32_MAX bins included.
TEST_F(MeasHistograms, BinCountsAboveTwoToTheTwentyAreRefused) {
    load(measref::inputs(5, 1000));
    lib_.settings.lastAcqHistogramSize = 1 << 20;
    EXPECT_EQ(measure(kLevelHistogram), 1000.0);
    EXPECT_EQ(array(kLevelHistogram, 0).count, 1u << 20);
    for (const std::int32_t bins : {(1 << 20) + 1, INT32_MAX}) {
        SCOPED_TRACE(bins);
        lib_.settings.lastAcqHistogramSize = 1 << 20;
        voltageRange(-1.0, 1.0, bins);
        EXPECT_EQ(measure(kVoltageHistogram, 39), 0.0);
        lib_.settings.voltageHistogramSize = 256;
        lib_.settings.lastAcqHistogramSize = bins;
        EXPECT_EQ(measure(kLevelHistogram, 39), 0.0);
    }
}

TEST_F(MeasHistograms, RefusedRangesAndTooFewHits) {
    load({0.5, 0.6});
    voltageRange(1.0, 1.0, 4);
    EXPECT_EQ(measure(kVoltageHistogram, 44), 0.0);
    EXPECT_EQ(voltage(kMean, 44), 0.0);
    voltageRange(0.0, 1.0, -4); // passes the settings check, holds no bins
    EXPECT_EQ(measure(kVoltageHistogram, 2), 0.0);
    voltageRange(0.55, 1.0, 40); // 0.5 V lies more than a bin below
    EXPECT_EQ(voltage(kMean, 16), 0.0);
    lib_.settings.timeHistogramLowVolts = lib_.settings.timeHistogramHighVolts;
    EXPECT_EQ(measure(kTimeHistogram, 44), 0.0);
    load({0.3, 0.3, 0.3});
    EXPECT_EQ(measure(kLevelHistogram, 2), 0.0);
}

} // namespace
