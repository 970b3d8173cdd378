#include <gtest/gtest.h>

#include <vector>

#include "measurement/helpers/MeasLibFixture.h"

namespace {

constexpr std::uint32_t kOvershoot = 18, kPreshoot = 19;

// Records whose extremes put the level histogram's bin centres on quarter volts (six
// bins of 0.25 V), so that the low level is 0 V, the high level 1 V and the amplitude
// 1 V; the reference levels are 0.1, 0.5 and 0.9 V.
class MeasShoot : public meastest::MeasLibFixture {
protected:
    MeasShoot() {
        lib_.settings.lastAcqHistogramSize = 6;
        levelsInVolts(0.1, 0.5, 0.9);
    }
};

TEST_F(MeasShoot, PulseWithRingingOnBothEdges) {
    // Rising edge between samples 5 and 6 overshooting to 1.375 V, a bump to 1.125 V
    // before the falling edge between samples 13 and 14, which undershoots to -0.125 V.
    load({0, 0, 0, 0, 0, 0, 1.375, 1, 1, 1, 1, 1, 1.125, 1, -0.125, 0, 0, 0, 0, 0});
    // Window from the edge half way to the next mid-level crossing: samples 5 to 8.
    EXPECT_DOUBLE_EQ(measure(kOvershoot), 37.5);
    // Window before the second edge, from half way between the edges: samples 9 to 13.
    EXPECT_DOUBLE_EQ(measure(kPreshoot), 12.5);
}

TEST_F(MeasShoot, SingleRisingEdge) {
    // A dip before the edge, an overshoot at the end of the record and no mid-level
    // crossing after the edge: the overshoot window runs to the end.
    load({0, 0, 0, 0, -0.125, 0, 1, 1, 1, 1, 1, 1, 1, 1.375});
    EXPECT_DOUBLE_EQ(measure(kOvershoot), 37.5);
    // Only one edge: the window runs from the start to the edge.
    EXPECT_DOUBLE_EQ(measure(kPreshoot), 12.5);
}

TEST_F(MeasShoot, FallingEdgeOvershootsDownwards) {
    // Bins from -0.375 V: the low level is 0 V and the high level 1 V again.
    load({1, 1, 1, 1, 1, 1, -0.375, 0, 0, 0, 0, 0, 0, 0, 1.125});
    EXPECT_DOUBLE_EQ(measure(kOvershoot), 37.5);
}

TEST_F(MeasShoot, NoCompleteEdgeGives3) {
    load({0.0, 0.5, 0.0, 0.5, 0.0, 0.6}); // the high level is never crossed
    EXPECT_EQ(measure(kOvershoot, 3), 0.0);
    EXPECT_EQ(measure(kPreshoot, 3), 0.0);
}

} // namespace
