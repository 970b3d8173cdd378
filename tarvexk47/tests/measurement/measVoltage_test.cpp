#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "measurement/helpers/MeasLibFixture.h"
#include "measurement/helpers/References.h"

namespace {

constexpr std::uint32_t kRMS = 4, kVoltagePeakToPeak = 5, kVoltageMax = 6, kVoltageMin = 7, kVoltageAverage = 10,
                        kVoltagePeriod = 3, kCycleRMS = 16, kCycleAverage = 17, kArea = 1003,
                        kCycleArea = 1004, kVoltageIntegral = 1005, kAC = 1012, kDC = 1013;

class MeasVoltage : public meastest::MeasLibFixture {};

// Whichever extreme is asked first finds both in one pass: the other one is then
// served from that pass, even after the samples changed without notice.
TEST_F(MeasVoltage, ExtremesComeFromOnePassWhicheverIsAskedFirst) {
    for (const bool maximumFirst : {true, false}) {
        SCOPED_TRACE(maximumFirst ? "maximum first" : "minimum first");
        load({0.0, 1.0, 1.0, 0.0});
        EXPECT_EQ(measure(maximumFirst ? kVoltageMax : kVoltageMin), maximumFirst ? 1.0 : 0.0);
        input_.data[0] = -5.0;
        input_.data[1] = 5.0;
        EXPECT_EQ(measure(maximumFirst ? kVoltageMin : kVoltageMax), maximumFirst ? 0.0 : 1.0);
        EXPECT_EQ(measure(kVoltagePeakToPeak), 1.0);
    }
}

// Sampled sines against numpy; the cycle forms cover the first period, found from the
// crossings of the level given in volts.
TEST_F(MeasVoltage, AveragesAndEstimatesOfSinesMatchNumpy) {
    for (const measref::Record& r : measref::load("voltage.txt", "sine")) {
        SCOPED_TRACE(r.describe());
        const double dt = r.number("dt");
        load(r.values, dt, 0.5);
        levelsInVolts(r.number("level") - 10.0, r.number("level"), r.number("level") + 10.0);
        lib_.settings.hysteresis = r.number("hysteresis");
        const auto near = [](double actual, double expected) {
            EXPECT_NEAR(actual, expected, 1e-12 * std::fmax(1.0, std::fabs(expected)));
        };
        near(measure(kVoltageAverage), r.number("average"));
        near(measure(kRMS), r.number("rms"));
        EXPECT_NEAR(measure(kVoltagePeriod), r.number("period"), 1e-9 * dt);
        near(measure(kCycleAverage), r.number("cycleaverage"));
        near(measure(kCycleRMS), r.number("cyclerms"));
        near(measure(kDC), r.number("dc"));
        near(measure(kAC), r.number("ac"));
        near(measure(kArea) / (r.values.size() * dt), r.number("average"));
        const double cycleSamples = std::trunc(r.number("period") / dt + 0.5);
        near(measure(kCycleArea) / (cycleSamples * dt), r.number("cycleaverage"));
    }
}

// Simpson over every pair of intervals, the last interval of an even count by the
// trapezoid rule: the worked examples, and scipy for longer records.
TEST_F(MeasVoltage, IntegralIsSimpsonWithATrapezoidForEvenCounts) {
    struct Case {
        std::vector<double> samples;
        double expected;
    };
    const Case cases[] = {
        {{1.0, 1.0, 1.0}, 2.0},
        {{1.0, 1.0, 1.0, 1.0}, 3.0},
        {{1.0, 1.0, 1.0, 1.0, 1.0}, 4.0}, // the last panel counts for every odd count
        {{1.0, 1.0, 1.0, 1.0, 1.0, 1.0, 1.0}, 6.0},
        {{1.0, 3.0}, 2.0},
        {{7.0}, 0.0}, // no interval
    };
    for (const Case& c : cases) {
        load(c.samples);
        EXPECT_DOUBLE_EQ(measure(kVoltageIntegral), c.expected) << c.samples.size() << " samples";
    }
    for (const measref::Record& r : measref::load("voltage.txt", "integral")) {
        SCOPED_TRACE(r.describe());
        load(measref::inputs(r.integer("seed"), r.integer("n")), r.number("dt"));
        EXPECT_NEAR(measure(kVoltageIntegral), r.values.at(0), 1e-13);
    }
}

// The first sample carries no weight, nor does the middle one of an even record: a
// constant c gives 0.75 c over 8 samples and c over an odd count.
TEST_F(MeasVoltage, DcEstimateOfAConstant) {
    load(std::vector<double>(8, 2.0));
    EXPECT_NEAR(measure(kDC), 1.5, 1e-15);
    load(std::vector<double>(7, 2.0));
    EXPECT_NEAR(measure(kDC), 2.0, 1e-15);
    EXPECT_NEAR(measure(kAC), 0.0, 1e-15);
    load({2.0, 2.0}); // no weighted pair
    EXPECT_EQ(measure(kDC), 0.0);
    EXPECT_DOUBLE_EQ(measure(kAC), 0.0);
}

TEST_F(MeasVoltage, CycleMeasurementsNeedAPeriod) {
    load({0.0, 1.0, 0.0, 0.0}); // two crossings
    for (std::uint32_t id : {kCycleAverage, kCycleRMS, kCycleArea}) EXPECT_EQ(measure(id, 1), 0.0);
}

} // namespace
