/*
 * Checks polynomial interpolation by dspNeville: its values against stored references, its error
 * estimate on a polynomial of lower degree than the points allow, and its refusals, which leave
 * both results untouched.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "measurement/dsp/dspNeville.h"
#include "measurement/helpers/References.h"

namespace {

// scipy's barycentric interpolation through the same 1 to 8 points.
TEST(Neville, MatchesBarycentricInterpolation) {
    for (const measref::Record& r : measref::load("neville.txt")) {
        SCOPED_TRACE(r.describe());
        const std::int64_t n = r.integer("n");
        // A record holds n abscissae, then n ordinates, then pairs of a position and its expected
        // value: with n = 3 the pairs start at index 6.
        const double* xs = r.values.data();
        const double* ys = xs + n;
        for (std::size_t i = 2 * n; i + 1 < r.values.size(); i += 2) {
            const double x = r.values[i], expected = r.values[i + 1];
            double value = 0.0, error = 0.0;
            ASSERT_EQ(dspNeville(xs, ys, n, &value, &error, x), 0);
            EXPECT_NEAR(value, expected, 1e-12 * std::fmax(1.0, std::fabs(expected))) << "x " << x;
        }
    }
}

TEST(Neville, ErrorEstimateIsTheLastCorrection) {
    // Four points of a quadratic: the cubic adds nothing, so the last correction is 0.
    const double xs[] = {0.0, 1.0, 2.5, 4.0};
    double ys[4];
    for (int i = 0; i < 4; ++i) ys[i] = 2.0 * xs[i] * xs[i] - xs[i] + 0.5;
    double value = 0.0, error = 1.0;
    ASSERT_EQ(dspNeville(xs, ys, 4, &value, &error, 1.7), 0);
    EXPECT_NEAR(value, 2.0 * 1.7 * 1.7 - 1.7 + 0.5, 1e-14);
    // The estimate starts at 1.0, so one that is never written fails here.
    EXPECT_NEAR(error, 0.0, 1e-14);
}

TEST(Neville, EqualAbscissaeAreRefused) {
    // Two points at 1.0 would make the scheme divide by their difference, 0.
    const double xs[] = {0.0, 1.0, 1.0}, ys[] = {1.0, 2.0, 3.0};
    double value = 11.0, error = 12.0;
    EXPECT_EQ(dspNeville(xs, ys, 3, &value, &error, 0.5), -20049);
    EXPECT_EQ(value, 11.0);
    EXPECT_EQ(error, 12.0);
    EXPECT_EQ(dspNeville(xs, ys, 0, &value, &error, 0.5), -20003);
}

} // namespace
