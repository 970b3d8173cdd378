/*
 * Checks FIR coefficient design and convolution for values, error codes and untouched outputs.
 * Designs are held against stored references; convolution is held against a stored reference, a
 * plain double loop and its own two forms, the direct sum and the transform. Inputs are
 * regenerated from a seed and a length. Many output arrays are prefilled with a marker, so an
 * element left unwritten, or written by a refused call, shows up. The lane width is state that
 * outlasts a call, so the test that changes it sets it back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "measurement/dsp/dspFFT.h"
#include "measurement/dsp/dspFir.h"
#include "measurement/helpers/References.h"

namespace {

// scipy.signal.firwin with a boxcar window and no scaling: the ideal coefficients.
TEST(FirDesign, MatchesScipyIdealCoefficients) {
    for (const measref::Record& r : measref::load("fir.txt")) {
        SCOPED_TRACE(r.describe());
        const std::int64_t taps = r.integer("taps");
        std::vector<double> h(taps, -9.0);
        ASSERT_EQ(dspFirDesign(r.integer("shape"), taps, h.data(), r.number("fs"), r.number("f1"),
                               r.number("f2")),
                  0);
        EXPECT_TRUE(measref::near(h, r.values, 1e-15));
        // A linear-phase filter is symmetric about its middle tap, and equality is exact here, so
        // both halves must hold the same doubles and not merely close ones.
        for (std::int64_t k = 0; k < taps; ++k) EXPECT_EQ(h[k], h[taps - 1 - k]) << k;
    }
}

TEST(FirDesign, ChecksComeInOrder) {
    struct Case {
        const char* what;
        std::int64_t type, taps;
        double fs, f1, f2;
        std::int32_t code;
    };
    // Where a row breaks two rules, the code shows which check runs first: with 24 taps and a
    // highpass cutoff of 600 at fs 1000, 600 exceeds 500 and 24 is even, and -20020 wins over
    // -20033. Rows with code 0 pin what is allowed, such as an even tap count for a bandpass.
    const Case cases[] = {
        {"type before taps", 4, 0, 1000, 100, 0, -20061},
        {"negative type", -1, 25, 1000, 100, 0, -20061},
        {"taps before Nyquist", 0, 0, 1000, 600, 0, -20021},
        {"Nyquist before even taps", 1, 24, 1000, 600, 0, -20020},
        {"band edge above fs/2", 2, 25, 1000, 100, 501, -20020},
        {"even taps for a highpass", 1, 24, 1000, 100, 0, -20033},
        {"even taps for a bandstop before edge order", 3, 24, 1000, 300, 100, -20033},
        {"even taps for a bandpass", 2, 24, 1000, 100, 300, 0},
        {"zero cutoff", 0, 25, 1000, 0, 0, -20023},
        {"band edges not increasing", 2, 25, 1000, 300, 100, -20023},
        {"cutoff of exactly fs/2", 0, 25, 1000, 500, 0, 0},
    };
    for (const Case& c : cases) {
        // Zero taps still get one element, so the untouched-output check below has a marker to
        // look at.
        std::vector<double> h(c.taps > 0 ? c.taps : 1, -9.0);
        EXPECT_EQ(dspFirDesign(c.type, c.taps, h.data(), c.fs, c.f1, c.f2), c.code) << c.what;
        if (c.code != 0) {
            EXPECT_EQ(h, std::vector<double>(h.size(), -9.0)) << c.what;
        }
    }
}

TEST(Convolve, FullConvolutionMatchesNumpy) {
    const measref::Record r = measref::load("convolve.txt").front();
    const std::vector<double> x = measref::inputs(r.integer("xseed"), r.integer("n"));
    const std::vector<double> h = measref::inputs(r.integer("hseed"), r.integer("m"));
    std::vector<double> y(x.size() + h.size() - 1, 5.0);
    ASSERT_EQ(dspConvolve(x.data(), x.size(), h.data(), h.size(), y.data()), 0);
    EXPECT_TRUE(measref::near(y, r.values, 1e-15));
}

// Overlap-add through the transform against the direct sum, on random taps around the
// crossover, a length past a block and a filter longer than the record.
TEST(Convolve, TransformEqualsTheDirectForm) {
    // With up to 65 taps on 5000 samples dspConvolve takes the direct form, so its result there
    // repeats the first array; the rows with 1025 and 65537 taps are the ones where it takes the
    // transform.
    const struct {
        std::int64_t n, m;
    } cases[] = {{5000, 2},     {5000, 3},  {5000, 16},   {5000, 33}, {5000, 64},
                 {5000, 65},    {20000, 1025}, {3000, 65537}, {1, 200},  {2, 2}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " samples, " << c.m << " taps");
        const std::vector<double> x = measref::inputs(3, c.n), h = measref::inputs(4, c.m);
        std::vector<double> direct(c.n + c.m - 1, 7.0), transform(c.n + c.m - 1, 7.0),
            chosen(c.n + c.m - 1, 7.0);
        ASSERT_EQ(dspConvolveDirect(x.data(), c.n, h.data(), c.m, direct.data()), 0);
        ASSERT_EQ(dspConvolveTransform(x.data(), c.n, h.data(), c.m, transform.data()), 0);
        ASSERT_EQ(dspConvolve(x.data(), c.n, h.data(), c.m, chosen.data()), 0);
        // Transform rounding errors spread over a whole block in proportion to its larger values,
        // so the bound scales with the largest output and not with each one.
        const double largest = measref::maxAbs(direct);
        EXPECT_TRUE(measref::near(transform, direct, 1e-12 * largest));
        EXPECT_TRUE(measref::near(chosen, direct, 1e-12 * largest));
    }
}

// The direct form against the input-major sum y[j + k] += x[j] h[k] written plainly:
// the same bits (zeros' signs, infinities and NaNs included) with every vector width,
// on lengths around the vectors' blocks and filters longer than the record.
TEST(Convolve, DirectFormGivesTheBitsOfTheInputMajorSum) {
    // Each output starts at +0.0 and takes its products in order of rising j. Both matter for the
    // bits: rounding depends on the order of additions, and +0.0 plus a -0.0 product gives +0.0.
    const auto inputMajor = [](const std::vector<double>& x, const std::vector<double>& h) {
        std::vector<double> y(x.size() + h.size() - 1, 0.0);
        for (std::size_t j = 0; j < x.size(); ++j)
            for (std::size_t k = 0; k < h.size(); ++k) y[j + k] += x[j] * h[k];
        return y;
    };
    const std::int64_t lengths[] = {1, 2, 7, 31, 32, 33, 63, 100, 1000, 4099};
    const std::int64_t taps[] = {1, 2, 3, 4, 5, 8, 9, 16, 17, 31, 64, 200};
    for (const dspInternal::Lanes lanes :
         {dspInternal::Lanes::kNative, dspInternal::Lanes::kAvx2, dspInternal::Lanes::kBaseline}) {
        dspInternal::useLanes(lanes);
        for (const std::int64_t n : lengths) {
            for (const std::int64_t m : taps) {
                SCOPED_TRACE(testing::Message() << "width " << dspInternal::laneWidth() << ", "
                                                << n << " samples, " << m << " taps");
                std::vector<double> x = measref::inputs(8, n), h = measref::inputs(9, m);
                // Above 5 the two indices differ: a length of 7 puts the negative zero at 3 and
                // the infinity at 5, while a length of 5 would put both at 3.
                if (n > 5) {
                    x[3] = -0.0;
                    x[n - 2] = std::numeric_limits<double>::infinity();
                }
                // In records with an infinite sample this tap meets it at output n - 1, where
                // infinity times -0.0 makes a NaN.
                if (m > 3) h[1] = -0.0;
                const std::vector<double> expected = inputMajor(x, h);
                // A guard value past the outputs.
                std::vector<double> y(n + m, 99.0);
                ASSERT_EQ(dspConvolveDirect(x.data(), n, h.data(), m, y.data()), 0);
                EXPECT_EQ(y[n + m - 1], 99.0);
                // Bytes are compared because == takes 0.0 and -0.0 as equal and a NaN as unequal
                // to itself.
                EXPECT_EQ(std::memcmp(y.data(), expected.data(), expected.size() * sizeof(double)),
                          0);
            }
        }
    }
    dspInternal::useLanes(dspInternal::Lanes::kNative);
}

TEST(Convolve, EmptyInputsAreRefused) {
    double x[] = {1.0}, y[] = {3.0};
    EXPECT_EQ(dspConvolve(x, 0, x, 1, y), -20003);
    EXPECT_EQ(dspConvolve(x, 1, x, -1, y), -20003);
    EXPECT_EQ(dspConvolveTransform(x, 0, x, 1, y), -20003);
    EXPECT_EQ(y[0], 3.0);
}

// The direct sum up to 96 taps on records below 8,192 samples and up to 72 taps on longer
// ones (bench_measurement_fir's crossovers), and any filter on a record of up to 96
// samples; the transform past that.
TEST(Convolve, TransformPastTheMeasuredCrossover) {
    const struct {
        std::int64_t n, m;
        bool transform;
    } cases[] = {{1000, 1, false},  {1, 16, false},     {1000, 2, false},    {1000, 96, false},
                 {1000, 97, true},  {8191, 96, false},  {8192, 72, false},   {8192, 73, true},
                 {96, 5000, false}, {97, 5000, true},   {97, 97, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " samples, " << c.m << " taps");
        const std::vector<double> x = measref::inputs(6, c.n), h = measref::inputs(7, c.m);
        std::vector<double> form(c.n + c.m - 1), chosen(c.n + c.m - 1);
        ASSERT_EQ(c.transform ? dspConvolveTransform(x.data(), c.n, h.data(), c.m, form.data())
                              : dspConvolveDirect(x.data(), c.n, h.data(), c.m, form.data()),
                  0);
        ASSERT_EQ(dspConvolve(x.data(), c.n, h.data(), c.m, chosen.data()), 0);
        // Both forms agree to about 1e-12, so a tolerance could not tell which one ran; exact
        // equality with the form called by name can.
        EXPECT_EQ(chosen, form);
    }
}

} // namespace
