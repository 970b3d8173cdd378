#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "measurement/helpers/MeasLibFixture.h"
#include "measurement/helpers/References.h"
#include "measurement/measTime.h"

namespace {

constexpr std::uint32_t kRiseTime = 0, kFallTime = 1, kFrequency = 2, kPeriod = 3,
                        kNegativeWidth = 11, kPositiveWidth = 12, kNegativeDuty = 13,
                        kPositiveDuty = 14, kRisingSlew = 1010, kFallingSlew = 1011,
                        kTimeDelay = 1014, kAveragePeriod = 1015, kAverageFrequency = 1016,
                        kPhaseDelay = 1018;

std::vector<measCrossing> crossingsOf(const std::vector<double>& x, double level,
                                      double hysteresis, std::uint32_t limit = 16) {
    std::vector<measCrossing> c(limit);
    std::uint32_t found = 99;
    measPeriod::findCrossings(x.data(), static_cast<std::uint32_t>(x.size()), c.data(), limit,
                              found, 1.0, level, hysteresis);
    c.resize(found);
    return c;
}

// A record that starts inside the band has its first crossing only after it has left
// the band; the direction is the side the signal came from.
TEST(MeasCrossings, CountOnlyAfterLeavingTheBand) {
    const std::vector<measCrossing> c = crossingsOf({0.5, 0.5, 0.5, 0.0, 1.0, 0.0}, 0.5, 0.1);
    ASSERT_EQ(c.size(), 2u);
    EXPECT_EQ(c[0].time, 3.5);
    EXPECT_EQ(c[0].direction, 1);
    EXPECT_EQ(c[1].time, 4.5);
    EXPECT_EQ(c[1].direction, 0);
    // A square from 0 V: the first crossing is on the first rising edge.
    const std::vector<measCrossing> square = crossingsOf({0, 0, 1, 1, 0, 0, 1}, 0.5, 0.001);
    ASSERT_EQ(square.size(), 3u);
    EXPECT_EQ(square[0].time, 1.5);
    EXPECT_EQ(square[0].direction, 1);
}

// Without hysteresis a crossing still needs the signal to pass from the side it came
// from to the other: resting on the level or turning back from it crosses nothing.
TEST(MeasCrossings, RestingOnTheLevelIsNoCrossing) {
    EXPECT_TRUE(crossingsOf(std::vector<double>(1000, 0.5), 0.5, 0.0).empty());
    EXPECT_TRUE(crossingsOf(std::vector<double>(1000, 0.0), 0.0, 0.0).empty());
    const std::vector<measCrossing> c = crossingsOf({0.5, 0.5, 0.5, 1.0, 1.0, 0.0, 0.0}, 0.5, 0.0);
    ASSERT_EQ(c.size(), 1u);
    EXPECT_EQ(c[0].time, 4.5);
    EXPECT_EQ(c[0].direction, 0);
}

TEST(MeasCrossings, NoiseBelowTheHysteresisAddsNone) {
    const std::vector<double> noisyStep = {0.0, 0.52, 0.48, 0.52, 0.48, 1.0, 1.0};
    EXPECT_EQ(crossingsOf(noisyStep, 0.5, 0.05).size(), 1u);
    EXPECT_EQ(crossingsOf(noisyStep, 0.5, 0.01).size(), 5u);
}

TEST(MeasCrossings, StopAtTheLimit) {
    const std::vector<double> x = {0, 1, 0, 1, 0, 1, 0};
    EXPECT_EQ(crossingsOf(x, 0.5, 0.1, 4).size(), 4u);
    EXPECT_TRUE(crossingsOf(x, 0.5, 0.1, 0).empty());
    EXPECT_TRUE(crossingsOf({0.0}, 0.5, 0.1).empty());
}

class MeasTime : public meastest::MeasLibFixture {};

// Clean sines and squares against a port of the crossing rule; the last record has
// more than 256 crossings, so its average period spans t[254] - t[0] over 127 periods.
TEST_F(MeasTime, PeriodsWidthsAndDutyCyclesMatchTheReference) {
    for (const measref::Record& r : measref::load("time.txt", "wave")) {
        SCOPED_TRACE(r.describe());
        const double dt = r.number("dt");
        load(r.values, dt, -7.0);
        levelsInVolts(r.number("level") - 5.0, r.number("level"), r.number("level") + 5.0);
        lib_.settings.hysteresis = r.number("hysteresis");
        EXPECT_NEAR(measure(kPeriod), r.number("period"), 1e-9 * dt);
        EXPECT_NEAR(measure(kAveragePeriod), r.number("averageperiod"), 1e-9 * dt);
        EXPECT_NEAR(measure(kFrequency), r.number("frequency"), 1e-9 * r.number("frequency"));
        EXPECT_NEAR(measure(kAverageFrequency), r.number("averagefrequency"),
                    1e-9 * r.number("averagefrequency"));
        EXPECT_NEAR(measure(kPositiveWidth), r.number("positive"), 1e-9 * dt);
        EXPECT_NEAR(measure(kNegativeWidth), r.number("negative"), 1e-9 * dt);
        EXPECT_NEAR(measure(kPositiveDuty), r.number("positiveduty"), 1e-9);
        EXPECT_NEAR(measure(kNegativeDuty), r.number("negativeduty"), 1e-9);
    }
}

// Two crossings make no period, but a width when the record starts with that pulse.
TEST_F(MeasTime, TwoCrossingsGiveAWidthButNoPeriod) {
    load({0, 1, 1, 0, 0}, 0.5);
    EXPECT_EQ(measure(kPeriod, 1), 0.0);
    EXPECT_EQ(measure(kAveragePeriod, 1), 0.0);
    EXPECT_EQ(measure(kFrequency, 1), 0.0);
    EXPECT_EQ(measure(kPositiveDuty, 1), 0.0);
    EXPECT_DOUBLE_EQ(measure(kPositiveWidth), 1.0);
    EXPECT_EQ(measure(kNegativeWidth, 1), 0.0);
    load({0.0, 1.0}, 0.5);
    EXPECT_EQ(measure(kPositiveWidth, 1), 0.0);
}

// A step between two samples crosses both levels in one pair.
TEST_F(MeasTime, RiseAndFallTimeOfAStep) {
    levelsInVolts(0.1, 0.5, 0.9);
    load({0, 0, 1, 1}, 0.25);
    EXPECT_DOUBLE_EQ(measure(kRiseTime), 0.8 * 0.25);
    EXPECT_DOUBLE_EQ(measure(kRisingSlew), 0.8 / (0.8 * 0.25));
    load({1, 1, 1, 0.5, 0}, 0.25);
    EXPECT_DOUBLE_EQ(measure(kFallTime), 0.8 * 0.5);
    EXPECT_DOUBLE_EQ(measure(kFallingSlew), -0.8 / (0.8 * 0.5));
    // Never reaching the second level.
    load({0, 0.5, 0.7, 0.2}, 0.25);
    EXPECT_EQ(measure(kRiseTime, 3), 0.0);
    EXPECT_EQ(measure(kRisingSlew, 3), 0.0);
    // Equal levels: a transition of no time has no slew rate.
    levelsInVolts(0.5, 0.5, 0.5);
    load({0, 0, 1, 1}, 0.25);
    EXPECT_EQ(measure(kRiseTime), 0.0);
    EXPECT_EQ(measure(kRisingSlew, 20), 0.0);
}

// An idle line and a constant level, both exactly on every reference level and without
// hysteresis: nothing crosses, so neither a frequency nor a transition is found.
TEST_F(MeasTime, ConstantRecordsHaveNoCrossingsAndNoTransitions) {
    for (const double level : {0.0, 0.5}) {
        SCOPED_TRACE(level);
        levelsInVolts(level, level, level);
        lib_.settings.hysteresis = 0.0;
        load(std::vector<double>(1000, level), 1e-8);
        measure(kPeriod, 1);
        measure(kFrequency, 1);
        measure(kRiseTime, 3);
        measure(kFallTime, 3);
    }
}

// Delay and phase to a reference channel with its own record, time axis and levels.
class MeasDelay : public meastest::MeasLibFixture {
protected:
    MeasDelay() { lib_.settings.otherChannel = &reference_; }

    void loadReference(const std::vector<double>& samples, double dt, double x0) {
        meastest::fill(referenceInput_, samples, dt, x0);
        reference_.markNewData();
        lib_.markNewData(); // as the driver does after every fetch
    }

    static std::vector<double> square(std::size_t n, std::size_t shift) {
        std::vector<double> x(n);
        for (std::size_t i = 0; i < n; ++i) x[i] = ((i + 8 - shift) / 4) % 2 == 0 ? 0.0 : 1.0;
        return x;
    }

    measArray referenceInput_;
    measLib reference_{&referenceInput_};
};

// A copy shifted by two samples is two sample intervals late, whatever the initial x of
// either record; a quarter of the period is 90 degrees.
TEST_F(MeasDelay, ShiftedCopyIsLateByTheShift) {
    load(square(40, 0), 0.25, 5.0);
    loadReference(square(40, 2), 0.25, -3.0);
    EXPECT_DOUBLE_EQ(measure(kTimeDelay), 0.5);
    EXPECT_DOUBLE_EQ(measure(kPhaseDelay), 90.0);
}

// The reference's first crossing falls while this channel's rises: its second counts.
TEST_F(MeasDelay, CrossingOfTheSameDirectionCounts) {
    load({0, 0, 1, 1, 1, 0, 0, 0});
    loadReference({1, 1, 1, 0, 0, 0, 0, 1, 1}, 1.0, 0.0);
    EXPECT_DOUBLE_EQ(measure(kTimeDelay), 5.0);
    loadReference({1, 1, 1, 0, 0, 0}, 1.0, 0.0);
    EXPECT_EQ(measure(kTimeDelay, 1), 0.0);
}

// The reference interpolates 40 times (linearly): its processed waveform is 40 times
// its record, and the crossing that counts lies beyond the record's length into it. The
// first measurement, before anything ran the reference's chain, gives what the second
// gives: a linear interpolation keeps each crossing of a straight edge where it was,
// 20.5 s in the reference against 1.5 s here.
TEST_F(MeasDelay, ReferenceLengthenedByItsChainIsReadWhole) {
    constexpr std::uint32_t kInterpolate = 4011;
    std::vector<double> own(40, 0.0), theirs(40, 0.0);
    for (std::size_t i = 2; i < 40; ++i) own[i] = 1.0;
    for (std::size_t i = 21; i < 40; ++i) theirs[i] = 1.0;
    // Mid levels of 0.5 V on both channels.
    levelsInVolts(0.1, 0.5, 0.9);
    reference_.settings.refLevelUnits = 0;
    reference_.settings.lowRef = 0.1;
    reference_.settings.midRef = 0.5;
    reference_.settings.highRef = 0.9;
    reference_.settings.interpolationSamplingFactor = 40.0;
    ASSERT_EQ(reference_.addProcessingStep(kInterpolate), 0u);
    for (int record = 0; record < 2; ++record) {
        SCOPED_TRACE(testing::Message() << "record " << record);
        load(own);
        loadReference(theirs, 1.0, 0.0);
        EXPECT_NEAR(measure(kTimeDelay), 19.0, 1e-9);
        EXPECT_NEAR(measure(kTimeDelay), 19.0, 1e-9);
    }
}

TEST_F(MeasDelay, MissingReferenceOrCrossingsAreReported) {
    load({0, 0, 1, 1, 0});
    EXPECT_EQ(measure(kTimeDelay, 7), 0.0); // the reference holds no samples
    lib_.settings.otherChannel = nullptr;
    EXPECT_EQ(measure(kTimeDelay, 7), 0.0);
    lib_.settings.otherChannel = &reference_;
    loadReference({0, 0, 1, 1}, 1.0, 0.0);
    reference_.settings.hysteresis = 1.0; // a band wider than the record: no crossing
    EXPECT_EQ(measure(kTimeDelay, 1), 0.0);
    load(std::vector<double>(5, 0.0)); // this channel has no levels
    EXPECT_EQ(measure(kTimeDelay, 2), 0.0);
}

} // namespace
