#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "measurement/helpers/MeasLibFixture.h"
#include "measurement/helpers/References.h"

namespace {

constexpr std::uint32_t kInterpolate = 4011;

class MeasInterpolate : public meastest::MeasLibFixture {};

// Order 1 is numpy's linear interpolation; higher orders are the polynomials through the
// order + 1 samples centred on each point. 100 samples at order 1 and factor 5 give 500
// points from x0 to x0 + 99 dt.
TEST_F(MeasInterpolate, PointsFollowTheLocalPolynomials) {
    for (const measref::Record& r : measref::load("processing.txt", "interpolate")) {
        SCOPED_TRACE(r.describe());
        const auto order = static_cast<std::int32_t>(r.integer("order"));
        const double factor = r.number("factor");
        const auto n = static_cast<std::uint32_t>(r.integer("n"));
        const double dt = r.number("dt"), x0 = r.number("x0");
        lib_.settings.polynomialInterpolationOrder = order;
        lib_.settings.interpolationSamplingFactor = factor;
        load(measref::inputs(r.integer("seed"), n), dt, x0);
        const auto points = static_cast<std::uint32_t>(r.values.size());
        const double half = (order - 1) / 2.0;

        const ArrayResult all = array(kInterpolate, points + 2);
        ASSERT_EQ(all.code, 0u);
        EXPECT_EQ(all.count, points);
        EXPECT_DOUBLE_EQ(all.initialX, x0 + half * dt);
        EXPECT_DOUBLE_EQ(all.xIncrement, (n - 1 - 2 * half) * dt / (n * factor - 1));
        EXPECT_NEAR(all.initialX + (points - 1) * all.xIncrement, x0 + (n - 1 - half) * dt, 1e-12);
        EXPECT_TRUE(measref::near(all.values, r.values, 1e-12));

        const ArrayResult head = array(kInterpolate, 17);
        EXPECT_EQ(head.count, 17u);
        EXPECT_TRUE(measref::near(head.values, {r.values.begin(), r.values.begin() + 17}, 1e-12));
    }
}

// The polynomial needs more samples than the record has: its first point is not before
// its last.
TEST_F(MeasInterpolate, TooShortRecordGives21) {
    lib_.settings.polynomialInterpolationOrder = 4;
    load({1.0, 2.0, 3.0, 4.0});
    EXPECT_EQ(array(kInterpolate, 20).code, 21u);
    lib_.settings.polynomialInterpolationOrder = 3;
    const ArrayResult cubic = array(kInterpolate, 20);
    ASSERT_EQ(cubic.code, 0u);
    EXPECT_EQ(cubic.count, 20u);
    EXPECT_NEAR(cubic.values.back(), 3.0, 1e-14); // the line through the samples, at x0 + 2 dt
    lib_.settings.polynomialInterpolationOrder = 1;
    load({1.0});
    EXPECT_EQ(array(kInterpolate, 20).code, 21u);
}

} // namespace
