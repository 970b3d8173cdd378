#include <gtest/gtest.h>

#include <vector>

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
        const double largest = measref::maxAbs(direct);
        EXPECT_TRUE(measref::near(transform, direct, 1e-12 * largest));
        EXPECT_TRUE(measref::near(chosen, direct, 1e-12 * largest));
    }
}

TEST(Convolve, EmptyInputsAreRefused) {
    double x[] = {1.0}, y[] = {3.0};
    EXPECT_EQ(dspConvolve(x, 0, x, 1, y), -20003);
    EXPECT_EQ(dspConvolve(x, 1, x, -1, y), -20003);
    EXPECT_EQ(dspConvolveTransform(x, 0, x, 1, y), -20003);
    EXPECT_EQ(y[0], 3.0);
}

// The transform is the faster from two taps on (bench_measurement_fir): a filter of one
// tap, or a record of one sample, runs the direct sum, anything longer the transform.
TEST(Convolve, TransformFromTwoTapsOn) {
    const struct {
        std::int64_t n, m;
        bool transform;
    } cases[] = {{1000, 1, false}, {1, 16, false}, {1000, 2, true}, {2, 2, true}, {1000, 31, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.n << " samples, " << c.m << " taps");
        const std::vector<double> x = measref::inputs(6, c.n), h = measref::inputs(7, c.m);
        std::vector<double> form(c.n + c.m - 1), chosen(c.n + c.m - 1);
        ASSERT_EQ(c.transform ? dspConvolveTransform(x.data(), c.n, h.data(), c.m, form.data())
                              : dspConvolveDirect(x.data(), c.n, h.data(), c.m, form.data()),
                  0);
        ASSERT_EQ(dspConvolve(x.data(), c.n, h.data(), c.m, chosen.data()), 0);
        EXPECT_EQ(chosen, form);
    }
}

} // namespace
