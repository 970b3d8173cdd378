#include <gtest/gtest.h>

#include <vector>

#include "measurement/dsp/dspIntegral.h"

namespace {

// For a straight line every term (a + 4b + c) dt / 6 is the exact integral over one
// sample interval centred on b, so output i is the integral of the line from half an
// interval before s[0] to half an interval after s[i].
TEST(RunningIntegral, IsExactForAStraightLine) {
    const double dt = 0.25, slope = 3.0, offset = -1.0;
    auto line = [&](double t) { return offset + slope * t; };
    auto primitive = [&](double t) { return offset * t + slope * t * t / 2.0; };
    for (std::int64_t m : {1, 2, 7}) {
        // s[i] is the record's sample i + 1, at t = (i + 1) dt.
        std::vector<double> s(m);
        for (std::int64_t i = 0; i < m; ++i) s[i] = line((i + 1) * dt);
        std::vector<double> y(m);
        ASSERT_EQ(dspRunningIntegral(s.data(), m, y.data(), dt, line(0.0), line((m + 1) * dt)), 0);
        for (std::int64_t i = 0; i < m; ++i)
            EXPECT_NEAR(y[i], primitive((i + 1.5) * dt) - primitive(0.5 * dt), 1e-14) << "m " << m << " i " << i;
    }
}

// The last term takes the value after the samples, never a sample beyond them.
TEST(RunningIntegral, LastTermUsesTheValueAfter) {
    const double s[] = {1.0, 2.0, 99.0};
    double y[2];
    ASSERT_EQ(dspRunningIntegral(s, 2, y, 6.0, 0.0, 5.0), 0);
    EXPECT_DOUBLE_EQ(y[0], 0.0 + 4.0 + 2.0);
    EXPECT_DOUBLE_EQ(y[1], 6.0 + 1.0 + 8.0 + 5.0);
}

TEST(RunningIntegral, ChecksLengthThenInterval) {
    double s[] = {1.0}, y[] = {7.0};
    EXPECT_EQ(dspRunningIntegral(s, 0, y, 0.0, 0, 0), -20003);
    EXPECT_EQ(dspRunningIntegral(s, 1, y, 0.0, 0, 0), -20016);
    EXPECT_EQ(dspRunningIntegral(s, 1, y, -1.0, 0, 0), -20016);
    EXPECT_EQ(y[0], 7.0);
}

} // namespace
