#include <gtest/gtest.h>

#include <vector>

#include "measurement/helpers/MeasLibFixture.h"

namespace {

constexpr std::uint32_t kPeakToPeak = 5, kHigh = 8, kLow = 9, kAmplitude = 15, kLowRef = 1000,
                        kMidRef = 1001, kHighRef = 1002, kBase = 1006, kTop = 1007,
                        kBaseToTop = 1017;

class MeasLevels : public meastest::MeasLibFixture {
protected:
    // A square wave between 0 V and 1 V.
    void loadSquare() {
        std::vector<double> x;
        for (int i = 0; i < 64; ++i) x.push_back((i / 8) % 2 == 0 ? 0.0 : 1.0);
        load(x);
    }
};

// Every sample falls into bin 0 or, clamped, bin 255: low and high are those bin
// centres, and both bins are full enough to become base and top.
TEST_F(MeasLevels, SquareWaveLevelsAreTheOuterBinCentres) {
    loadSquare();
    EXPECT_EQ(measure(kLow), 1.0 / 512);
    EXPECT_EQ(measure(kHigh), 511.0 / 512);
    EXPECT_EQ(measure(kBase), 1.0 / 512);
    EXPECT_EQ(measure(kTop), 511.0 / 512);
    EXPECT_EQ(measure(kAmplitude), 510.0 / 512);
    EXPECT_EQ(measure(kBaseToTop), 510.0 / 512);
}

// The span and origin of each percentage method, on a square with one spike below
// and one above it: minimum -1 and maximum 2, low 0 and high 1.
TEST_F(MeasLevels, ReferenceLevelsFollowThePercentageMethod) {
    struct Case {
        std::int32_t method;
        double origin, span;
    };
    loadSquare();
    const double base = 1.0 / 512, top = 511.0 / 512;
    const Case square[] = {{2, base, top - base}, {1, 0.0, 1.0}, {0, base, top - base}};
    for (const Case& c : square) {
        lib_.settings.percentageMethod = c.method;
        SCOPED_TRACE(c.method);
        EXPECT_DOUBLE_EQ(measure(kLowRef), c.origin + 0.1 * c.span);
        EXPECT_DOUBLE_EQ(measure(kMidRef), c.origin + 0.5 * c.span);
        EXPECT_DOUBLE_EQ(measure(kHighRef), c.origin + 0.9 * c.span);
    }

    // 300 samples: bins of 3/256 V from -1 V; 0 V lands in bin 85, 1 V in bin 170.
    std::vector<double> x(300, 0.0);
    for (int i = 150; i < 300; ++i) x[i] = 1.0;
    x[10] = -1.0;
    x[200] = 2.0;
    load(x);
    const double w = 3.0 / 256, low = -1.0 + 85.5 * w, high = -1.0 + 170.5 * w;
    EXPECT_DOUBLE_EQ(measure(kLow), low);
    EXPECT_DOUBLE_EQ(measure(kHigh), high);
    const Case spiked[] = {{2, low, high - low}, {1, -1.0, 3.0}, {0, low, high - low}};
    lib_.settings.lowRef = 20.0;
    for (const Case& c : spiked) {
        lib_.settings.percentageMethod = c.method;
        SCOPED_TRACE(c.method);
        EXPECT_DOUBLE_EQ(measure(kLowRef), c.origin + 0.2 * c.span);
    }
}

// A ramp puts at most one sample into each bin: no bin is significant, so base and
// top are the extremes, while low and high still take the lowest and the highest of
// the equally full bins.
TEST_F(MeasLevels, WithoutASignificantBinBaseAndTopAreTheExtremes) {
    std::vector<double> ramp;
    for (int i = 0; i < 100; ++i) ramp.push_back(i);
    load(ramp);
    const double w = 99.0 / 256;
    EXPECT_DOUBLE_EQ(measure(kLow), 0.5 * w);
    EXPECT_DOUBLE_EQ(measure(kHigh), 255.5 * w);
    EXPECT_EQ(measure(kBase), 0.0);
    EXPECT_EQ(measure(kTop), 99.0);
    EXPECT_EQ(measure(kPeakToPeak), 99.0);
}

TEST_F(MeasLevels, LevelsInVoltsAreTheSetValues) {
    loadSquare();
    levelsInVolts(-3.0, 0.25, 7.0);
    EXPECT_EQ(measure(kLowRef), -3.0);
    EXPECT_EQ(measure(kMidRef), 0.25);
    EXPECT_EQ(measure(kHighRef), 7.0);
}

// A constant record has no histogram range: every level found from it fails with 2,
// and so do the reference levels in percent; in volts they need no histogram.
TEST_F(MeasLevels, ConstantRecordHasNoLevels) {
    load(std::vector<double>(16, 0.3));
    for (std::uint32_t id : {kHigh, kLow, kBase, kTop, kAmplitude, kBaseToTop, kLowRef, kMidRef,
                             kHighRef})
        EXPECT_EQ(measure(id, 2), 0.0);
    EXPECT_EQ(measure(kPeakToPeak), 0.0);
    levelsInVolts(0.0, 0.5, 1.0);
    EXPECT_EQ(measure(kMidRef), 0.5);
}

// Negative units and methods pass the settings check but name no conversion.
TEST_F(MeasLevels, UnknownUnitsOrMethodAreRefused) {
    loadSquare();
    lib_.settings.percentageMethod = -1;
    EXPECT_EQ(measure(kMidRef, 11), 0.0);
    lib_.settings.percentageMethod = 2;
    lib_.settings.refLevelUnits = -1;
    EXPECT_EQ(measure(kMidRef, 9), 0.0);
}

} // namespace
