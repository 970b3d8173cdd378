/*
 * Feeds values one at a time to a running-statistics accumulator and checks the mean, sample
 * deviation, extremes and count it reports for several values, one value, and none after a reset.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>

#include "measurement/measStats.h"

namespace {

struct Summary {
    // No test expects -1, so a field that get() leaves unwritten fails its comparison.
    double mean = -1, stdev = -1, minimum = -1, maximum = -1;
    std::int32_t count = -1;
};

Summary summary(const measStats& s) {
    Summary r;
    s.get(r.mean, r.stdev, r.minimum, r.maximum, r.count);
    return r;
}

TEST(MeasStats, SampleStatisticsOfTheValues) {
    measStats s;
    for (double v : {4.0, 1.0, 3.0, 2.0}) s.add(v);
    const Summary r = summary(s);
    EXPECT_DOUBLE_EQ(r.mean, 2.5);
    // Sum of squared deviations 5 over n - 1 = 3.
    EXPECT_DOUBLE_EQ(r.stdev, std::sqrt(5.0 / 3.0));
    EXPECT_EQ(r.minimum, 1.0);
    EXPECT_EQ(r.maximum, 4.0);
    EXPECT_EQ(r.count, 4);
    EXPECT_EQ(s.getCount(), 4u);
}

TEST(MeasStats, SingleValueHasItselfAsMeanAndNoSpread) {
    measStats s;
    s.add(-7.5);
    const Summary r = summary(s);
    EXPECT_EQ(r.mean, -7.5);
    // With one value n - 1 is 0; the result must be 0, not the NaN of 0 / 0.
    EXPECT_EQ(r.stdev, 0.0);
    EXPECT_EQ(r.minimum, -7.5);
    EXPECT_EQ(r.maximum, -7.5);
}

TEST(MeasStats, ResetForgetsEverything) {
    measStats s;
    s.add(3.0);
    s.reset();
    const Summary r = summary(s);
    EXPECT_EQ(r.count, 0);
    EXPECT_EQ(r.mean, 0.0);
    EXPECT_EQ(r.stdev, 0.0);
    // Without values the minimum lies above the maximum, so check the count before using either.
    EXPECT_EQ(r.minimum, DBL_MAX);
    EXPECT_EQ(r.maximum, -DBL_MAX);
}

} // namespace
