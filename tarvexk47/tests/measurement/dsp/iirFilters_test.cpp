/*
 * Runs the Butterworth and Chebyshev filters through one dispatcher, so the same loops cover
 * lowpass, highpass, bandpass and bandstop. Filtered records are held against stored references,
 * then filtered again in place to show that sharing the buffer changes nothing. Argument checks
 * are probed with calls that fail and must leave the output alone. The Chebyshev passband is
 * judged from the frequency response, obtained by filtering a unit impulse and transforming the
 * result.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "measurement/dsp/dspFFT.h"
#include "measurement/dsp/dspIIR.h"
#include "measurement/helpers/References.h"

namespace {

// One call shape for the eight routines: edges f1 (the cutoff) and f2, ripple ignored by
// Butterworth.
std::int32_t runFilter(bool chebyshev, int shape, const double* in, std::int64_t n,
                       std::int64_t order, double* out, double fs, double f1, double f2,
                       double ripple) {
    // Shapes 0 to 3 are lowpass, highpass, bandpass and bandstop; the default branch takes 3 and
    // any other value. The single-edge calls drop f2.
    if (!chebyshev) {
        switch (shape) {
        case 0: return dspButterworthLowpass(in, n, order, out, fs, f1);
        case 1: return dspButterworthHighpass(in, n, order, out, fs, f1);
        case 2: return dspButterworthBandpass(in, n, order, out, fs, f1, f2);
        default: return dspButterworthBandstop(in, n, order, out, fs, f1, f2);
        }
    }
    switch (shape) {
    case 0: return dspChebyshevLowpass(in, n, order, out, fs, f1, ripple);
    case 1: return dspChebyshevHighpass(in, n, order, out, fs, f1, ripple);
    case 2: return dspChebyshevBandpass(in, n, order, out, fs, f1, f2, ripple);
    default: return dspChebyshevBandstop(in, n, order, out, fs, f1, f2, ripple);
    }
}

// scipy.signal.butter / cheby1 run by sosfilt, orders 1 to 6, all four shapes, edges
// between 0.05 and 0.4 of fs; out of place and in place.
TEST(IirFilters, MatchScipy) {
    for (const measref::Record& r : measref::load("iir.txt")) {
        SCOPED_TRACE(r.describe());
        const bool chebyshev = r.kind == "chebyshev";
        const std::int64_t n = r.integer("n");
        const std::vector<double> x = measref::inputs(r.integer("seed"), n);
        const double tolerance = 1e-9 * measref::maxAbs(r.values);
        std::vector<double> y(n, 0.0);
        ASSERT_EQ(runFilter(chebyshev, r.integer("shape"), x.data(), n, r.integer("order"), y.data(),
                            r.number("fs"), r.number("f1"), r.number("f2"), r.number("ripple")),
                  0);
        EXPECT_TRUE(measref::near(y, r.values, tolerance));
        std::vector<double> inPlace = x;
        ASSERT_EQ(runFilter(chebyshev, r.integer("shape"), inPlace.data(), n, r.integer("order"),
                            inPlace.data(), r.number("fs"), r.number("f1"), r.number("f2"),
                            r.number("ripple")),
                  0);
        EXPECT_EQ(inPlace, y);
    }
}

struct CheckCase {
    const char* what;
    bool chebyshev;
    int shape;
    std::int64_t n, order;
    double fs, f1, f2, ripple;
    std::int32_t code;
};

// The checks in their order: each case breaks two rules, the earlier one is reported.
TEST(IirFilters, ArgumentChecksComeInOrder) {
    // Chebyshev filters check the ripple between the sign of the frequencies and the order of the
    // band edges: with edges 300 and 200 and ripple -1 the code is -20024, not -20023. The limit
    // itself is allowed, so at fs 1000 a cutoff of 500 passes and 500.5 gives -20020.
    const CheckCase cases[] = {
        {"no samples before order", false, 0, 0, 0, 1000, 100, 0, 0, -20003},
        {"order before frequency", false, 0, 8, 0, 0, 100, 0, 0, -20021},
        {"sampling frequency before Nyquist", false, 0, 8, 2, 0, 100, 0, 0, -20023},
        {"negative cutoff", false, 1, 8, 2, 1000, -5, 0, 0, -20023},
        {"cutoff above fs/2", false, 0, 8, 2, 1000, 500.5, 0, 0, -20020},
        {"cutoff of exactly fs/2", false, 0, 8, 2, 1000, 500, 0, 0, 0},
        {"band edges not increasing before Nyquist", false, 2, 8, 2, 1000, 700, 600, 0, -20023},
        {"equal band edges", false, 3, 8, 2, 1000, 100, 100, 0, -20023},
        {"high edge above fs/2", false, 2, 8, 2, 1000, 100, 501, 0, -20020},
        {"high edge of exactly fs/2", false, 3, 8, 2, 1000, 100, 500, 0, 0},
        {"frequency sign before ripple", true, 0, 8, 2, 0, 100, 0, 0, -20023},
        {"ripple before Nyquist", true, 0, 8, 2, 1000, 600, 0, 0, -20024},
        {"ripple before band edge order", true, 2, 8, 2, 1000, 300, 200, -1, -20024},
        {"band edge order before Nyquist", true, 3, 8, 2, 1000, 700, 600, 1, -20023},
        {"Chebyshev cutoff above fs/2", true, 1, 8, 2, 1000, 501, 0, 1, -20020},
        {"Chebyshev cutoff of exactly fs/2", true, 0, 8, 3, 1000, 500, 0, 1, 0},
    };
    for (const CheckCase& c : cases) {
        std::vector<double> in(8, 1.0), out(8, -7.0);
        const std::int32_t code = runFilter(c.chebyshev, c.shape, in.data(), c.n, c.order,
                                            out.data(), c.fs, c.f1, c.f2, c.ripple);
        EXPECT_EQ(code, c.code) << c.what;
        if (code != 0) {
            EXPECT_EQ(out, std::vector<double>(8, -7.0)) << c.what << ": output written";
        } else {
            // The accepted rows all put an edge at exactly fs/2, where the tangent in the usual
            // bilinear design has its pole, so a finite output is what has to be shown.
            for (double v : out) EXPECT_TRUE(std::isfinite(v)) << c.what;
        }
    }
}

// Magnitude response from a long impulse response: |H| on 4096 frequencies.
std::vector<double> magnitude(bool chebyshev, int shape, std::int64_t order, double f1, double f2,
                              double ripple) {
    constexpr std::int64_t n = 1 << 16;
    std::vector<double> h(n, 0.0);
    h[0] = 1.0;
    // One buffer holds in turn the impulse, its response and the halfcomplex spectrum, so these
    // calls must stay in this order. EXPECT is used because the fatal ASSERT macros need a
    // function returning void.
    EXPECT_EQ(runFilter(chebyshev, shape, h.data(), n, order, h.data(), 1000.0, f1, f2, ripple), 0);
    EXPECT_EQ(dspRealFFT(h.data(), n, dspLog2(n)), 0);
    std::vector<double> m(n / 2);
    m[0] = std::fabs(h[0]);
    // Line k has its real part at k and its imaginary part at n - k. With 65536 points at 1000 Hz
    // the n / 2 magnitudes lie about 0.0153 Hz apart, and the line at fs/2 is left out.
    for (std::int64_t k = 1; k < n / 2; ++k) m[k] = std::hypot(h[k], h[n - k]);
    return m;
}

// The ripple lies between -r dB and 0 dB: an even order starts at -r dB and peaks at
// 0 dB, an odd order starts at 0 dB.
TEST(IirFilters, ChebyshevPassbandPeaksAtZeroDecibels) {
    for (int shape : {0, 2}) {
        for (std::int64_t order : {2, 3, 4}) {
            SCOPED_TRACE(::testing::Message() << "shape " << shape << " order " << order);
            const double ripple = 1.0;
            const std::vector<double> m = magnitude(true, shape, order, 200.0, 300.0, ripple);
            double peak = 0.0;
            for (double v : m) peak = std::fmax(peak, v);
            // The true peak can fall between two lines, so the sampled one may lie up to 1e-4 low;
            // above 1 only rounding is allowed.
            EXPECT_NEAR(peak, 1.0, 1e-4);
            EXPECT_LE(peak, 1.0 + 1e-9);
            if (shape == 0) {
                // Only the lowpass has its passband at 0 Hz. For 1 dB an even order starts at
                // 10^(-1/20), about 0.891.
                EXPECT_NEAR(m[0], order % 2 == 0 ? std::pow(10.0, -ripple / 20.0) : 1.0, 1e-9);
            }
        }
    }
}

} // namespace
