#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>
#include <memory>
#include <numbers>
#include <utility>
#include <vector>

#include "measurement/dsp/dspFFT.h"
#include "measurement/dsp/dspSpectrumLines.h"
#include "measurement/helpers/References.h"

namespace {

constexpr double kPi = std::numbers::pi;

// Runs every test body on the baseline kernels, on the AVX2 ones and on the machine's
// widest (where the processor lacks AVX2 the second runs the baseline again).
class RealFFT : public ::testing::TestWithParam<dspInternal::Lanes> {
protected:
    void SetUp() override { dspInternal::useLanes(GetParam()); }
    void TearDown() override { dspInternal::useLanes(dspInternal::Lanes::kNative); }
};

INSTANTIATE_TEST_SUITE_P(Lanes, RealFFT,
                         ::testing::Values(dspInternal::Lanes::kBaseline, dspInternal::Lanes::kAvx2,
                                           dspInternal::Lanes::kNative),
                         [](const auto& info) {
                             switch (info.param) {
                             case dspInternal::Lanes::kBaseline: return "Baseline";
                             case dspInternal::Lanes::kAvx2: return "Avx2";
                             default: return "Native";
                             }
                         });

TEST_P(RealFFT, FourPointsInHalfcomplexLayout) {
    const double x0 = 0.5, x1 = -1.25, x2 = 2.0, x3 = 3.5;
    double data[] = {x0, x1, x2, x3};
    ASSERT_EQ(dspRealFFT(data, 4, 2), 0);
    EXPECT_DOUBLE_EQ(data[0], x0 + x1 + x2 + x3);
    EXPECT_DOUBLE_EQ(data[1], x0 - x2);
    EXPECT_DOUBLE_EQ(data[2], x0 - x1 + x2 - x3);
    EXPECT_DOUBLE_EQ(data[3], x3 - x1);
}

// numpy.fft.rfft of generated inputs for every power of two from 2 to 2^16.
TEST_P(RealFFT, MatchesNumpyForEveryPowerOfTwo) {
    for (const measref::Record& r : measref::load("fft.txt")) {
        SCOPED_TRACE(r.describe());
        const std::int64_t n = r.integer("n");
        std::vector<double> x = measref::inputs(r.integer("seed"), n);
        ASSERT_EQ(dspRealFFT(x.data(), n, dspLog2(n)), 0);
        auto re = [&](std::int64_t k) { return x[k]; };
        auto im = [&](std::int64_t k) { return k == 0 || k == n / 2 ? 0.0 : x[n - k]; };
        if (r.kind == "rfft") {
            const std::int64_t lines = n / 2 + 1;
            const std::vector<double> reRef(r.values.begin(), r.values.begin() + lines);
            const std::vector<double> imRef(r.values.begin() + lines, r.values.end());
            double maxAbs = 0.0;
            for (std::int64_t k = 0; k < lines; ++k)
                maxAbs = std::fmax(maxAbs, std::hypot(reRef[k], imRef[k]));
            std::vector<double> reGot(lines), imGot(lines);
            for (std::int64_t k = 0; k < lines; ++k) {
                reGot[k] = re(k);
                imGot[k] = im(k);
            }
            EXPECT_TRUE(measref::near(reGot, reRef, 1e-12 * maxAbs));
            EXPECT_TRUE(measref::near(imGot, imRef, 1e-12 * maxAbs));
        } else {
            const double tolerance = 1e-12 * r.number("maxabs");
            double maxAbs = 0.0;
            for (std::int64_t k = 0; k <= n / 2; ++k) maxAbs = std::fmax(maxAbs, std::hypot(re(k), im(k)));
            EXPECT_NEAR(maxAbs, r.number("maxabs"), tolerance);
            for (std::size_t i = 0; i < r.values.size(); i += 3) {
                const auto k = static_cast<std::int64_t>(r.values[i]);
                EXPECT_NEAR(re(k), r.values[i + 1], tolerance) << "bin " << k;
                EXPECT_NEAR(im(k), r.values[i + 2], tolerance) << "bin " << k;
            }
        }
    }
}

// Above 2^22 points every twiddle factor is computed on its own: a cosine and a sine on
// two lines give N/2 times their amplitudes there (the sine on the imaginary part, with
// its sign turned) and nothing elsewhere.
TEST(RealFFTChecks, TransformAbove4MiPointsKeepsTonesOnTheirLines) {
    const std::int64_t n = std::int64_t{1} << 23;
    const std::int64_t k1 = 1234567, k2 = 3000001;
    const std::unique_ptr<double[]> x = measref::filledArray(static_cast<std::size_t>(n), 0.0);
    for (std::int64_t j = 0; j < n; ++j) {
        const double t = 2.0 * kPi / static_cast<double>(n);
        x[j] = 2.0 * std::cos(t * static_cast<double>(k1 * j % n)) +
               0.5 * std::sin(t * static_cast<double>(k2 * j % n));
    }
    ASSERT_EQ(dspRealFFT(x.get(), n, 23), 0);
    const double tolerance = 1e-12 * n;
    EXPECT_NEAR(x[k1], 2.0 * n / 2, tolerance);
    EXPECT_NEAR(x[n - k2], -0.5 * n / 2, tolerance);
    double largestElsewhere = 0.0;
    for (std::int64_t i = 0; i < n; ++i)
        if (i != k1 && i != n - k2) largestElsewhere = std::fmax(largestElsewhere, std::fabs(x[i]));
    EXPECT_LT(largestElsewhere, tolerance);
}

// The transform of a copy (the record padded with zeros) is the in-place transform of
// the padded record, value for value, and leaves the record as it was.
TEST(RealFFTChecks, CopyTransformEqualsTheInPlaceOne) {
    for (const std::int64_t n : {1, 2, 8, 64, 256, 4096, 65536}) {
        for (const std::int64_t count : {n, n - 3, n / 2 + 1}) {
            if (count <= 0) continue;
            SCOPED_TRACE(testing::Message() << count << " of " << n);
            const std::vector<double> record = measref::inputs(9, count);
            std::vector<double> padded = record;
            padded.resize(n, 0.0);
            ASSERT_EQ(dspRealFFT(padded.data(), n, dspLog2(n)), 0);
            std::vector<double> copy(n, 5.0);
            ASSERT_EQ(dspRealFFTCopy(record.data(), count, copy.data(), n, dspLog2(n)), 0);
            EXPECT_EQ(copy, padded);
            EXPECT_EQ(record, measref::inputs(9, count));
        }
    }
    double x[4] = {1, 2, 3, 4}, y[4];
    EXPECT_EQ(dspRealFFTCopy(x, 4, y, 0, 0), -20003);
    EXPECT_EQ(dspRealFFTCopy(x, 4, y, 3, 1), -20009);
}

// The vector atan2 is within 2.2 ulps of the exact angle (its polynomial's relative
// error is 2^-54.6, the division and the reduction round a few times) and the C
// library's within about half an ulp: so within 3 ulps of the library's, in units of the
// angle itself (the error is relative down to the smallest angles, so no absolute bound
// near 0 is needed).
constexpr double kAngleUlps = 3.0;

// The phases of the spectrum against the C library's atan2 of the same lines: within
// kAngleUlps on a random record; exactly for the signed zeros of a constant record and
// for lines made infinite or NaN by an infinite sample.
TEST_P(RealFFT, SpectrumPhasesAreTheAtan2OfTheLines) {
    const std::int64_t n = 4096;
    std::vector<double> random = measref::inputs(21, 4001);
    std::vector<double> infinite = measref::inputs(22, 100);
    infinite[7] = INFINITY;
    const std::vector<double> records[] = {random, std::vector<double>(n, -0.25), infinite};
    for (const std::vector<double>& x : records) {
        const auto count = static_cast<std::int64_t>(x.size());
        std::vector<double> lines(n);
        ASSERT_EQ(dspRealFFTCopy(x.data(), count, lines.data(), n, dspLog2(n)), 0);
        std::vector<double> amp(n / 2), phase(n / 2);
        double step = 0.0;
        ASSERT_EQ(dspSpectrum(x.data(), n, count, false, amp.data(), phase.data(), 1.0, &step), 0);
        for (std::int64_t k = 1; k < n / 2; ++k) {
            const double expected = std::atan2(lines[n - k], lines[k]);
            if (&x == &records[0]) {
                EXPECT_TRUE(measref::withinUlps(phase[k], expected, kAngleUlps))
                    << "line " << k << ": " << phase[k] << " against " << expected;
            } else if (std::isnan(expected)) {
                EXPECT_TRUE(std::isnan(phase[k])) << "line " << k;
            } else {
                EXPECT_EQ(phase[k], expected) << "line " << k;
                EXPECT_EQ(std::signbit(phase[k]), std::signbit(expected)) << "line " << k;
            }
        }
    }
}

// The angle of one line (Re, Im) as dspSpectrumPhases gives it, in the first line of a
// transform of 8 points whose other lines are ones, and in the last (the lanes' tail).
std::pair<double, double> angleOfLine(double re, double im) {
    std::vector<double> x(8, 1.0);
    x[1] = re;
    x[7] = im;
    x[3] = re;
    x[5] = im;
    std::vector<double> phase(4, 9.0);
    EXPECT_EQ(dspSpectrumPhases(x.data(), 8, false, phase.data()), 0);
    return {phase[1], phase[3]};
}

// Lines on the axes, the diagonals and the octants' borders, signed zeros, angles next
// to +-pi, subnormal and huge parts, infinities and NaN: the C library's atan2 exactly
// where it is a zero, +-pi/4, +-pi/2, 3pi/4 or +-pi (and NaN where it is NaN),
// within kAngleUlps elsewhere.
TEST_P(RealFFT, AnglesOfEdgeLines) {
    const double tiny = std::numeric_limits<double>::denorm_min();
    const double big = std::numeric_limits<double>::max();
    struct Case {
        double re, im;
        bool exact;
    };
    const Case cases[] = {
        {0.0, 0.0, true},       {-0.0, 0.0, true},       {0.0, -0.0, true},
        {-0.0, -0.0, true},     {2.5, 0.0, true},        {2.5, -0.0, true},
        {-2.5, 0.0, true},      {-2.5, -0.0, true},      {0.0, 3.0, true},
        {-0.0, -3.0, true},     {tiny, 0.0, true},       {-tiny, -0.0, true},
        {1.5, 1.5, true},       {-1.5, 1.5, true},       {1.5, -1.5, true},
        {-1.5, -1.5, true},     {tiny, tiny, true},      {big, big, true},
        {-big, -big, true},     {-1.0, 1e-300, false},   {-1.0, -1e-300, false},
        {-1.0, tiny, false},    {-1.0, -tiny, false},    {-1.0, 1e-17, false},
        {-1.0, -1e-17, false},  {1.0, 1e-300, false},    {1.0, -tiny, false},
        {1.0, 0.41421356237309503, false},               {1.0, 0.41421356237309498, false},
        {-1.0, 0.41421356237309509, false},              {0.41421356237309503, -1.0, false},
        {1.0, 1.0000000000000002, false},                {-1.0, -0.99999999999999989, false},
        {2 * tiny, -tiny, false}, {3 * tiny, 7 * tiny, false}, {1e-310, 1e-300, false},
        {big, 1.0, false},      {-big, big / 3, false},  {big / 4, -big / 2, false},
        {1e300, 1e-300, false}, {-1e-300, 1e300, false}, {0x1p969, 0x1p969, true},
        // Parts whose magnitudes add up past the largest double.
        {big, 0.8 * big, false}, {-0.7 * big, big, false},
        {INFINITY, 1.0, true},  {1.0, INFINITY, true},   {-INFINITY, -INFINITY, true},
        {-INFINITY, 2.0, true}, {NAN, 1.0, true},        {1.0, NAN, true},
        {INFINITY, NAN, true},
    };
    for (const Case& c : cases) {
        const double expected = std::atan2(c.im, c.re);
        const auto [first, last] = angleOfLine(c.re, c.im);
        for (const double got : {first, last}) {
            if (c.exact) {
                EXPECT_TRUE(got == expected || (std::isnan(got) && std::isnan(expected)))
                    << c.re << ", " << c.im << ": " << got << " against " << expected;
                EXPECT_EQ(std::signbit(got), std::signbit(expected)) << c.re << ", " << c.im;
            } else {
                EXPECT_TRUE(measref::withinUlps(got, expected, kAngleUlps))
                    << c.re << ", " << c.im << ": " << got << " against " << expected;
            }
        }
    }
}

// Parts of every magnitude from the subnormals to the largest doubles, with ratios over
// the whole range: within kAngleUlps of the C library's atan2.
TEST_P(RealFFT, AnglesOverEveryMagnitude) {
    const std::int64_t n = 1 << 16;
    std::vector<double> x(n), phase(n / 2);
    const std::vector<double> mantissas = measref::inputs(61, n);
    const std::vector<double> exponents = measref::inputs(62, n);
    for (std::int64_t k = 0; k < n; ++k) {
        // Exponents -1074 ... 1023 for the real parts, the imaginary parts within 2^+-60
        // of them half of the time.
        const int e = static_cast<int>(std::floor((exponents[k] + 1.0) * 1048.5)) - 1074;
        const int near = k % 2 == 0 ? e : e + static_cast<int>(exponents[n - 1 - k] * 60.0);
        x[k] = std::ldexp(mantissas[k], k < n / 2 ? e : std::min(near, 1023));
    }
    ASSERT_EQ(dspSpectrumPhases(x.data(), n, false, phase.data()), 0);
    const std::int64_t k = measref::firstFailing(1, n / 2, [&](std::int64_t i) {
        return measref::withinUlps(phase[i], std::atan2(x[n - i], x[i]), kAngleUlps);
    });
    ASSERT_EQ(k, n / 2) << x[k] << ", " << x[n - k] << ": " << phase[k] << " against "
                        << std::atan2(x[n - k], x[k]);
}

// Amplitudes alone (no phase array) are those of the full spectrum, each the RMS scaled
// root of its line in the transform left in the work array (whether the transform's last
// join gives them or a pass of their own), and the phases taken afterwards from that
// transform are the spectrum's phases.
TEST_P(RealFFT, AmplitudesWithoutPhasesAndPhasesFromTheTransform) {
    for (const std::int64_t n : {2, 4, 64, 256, 1024, 4096, 8192, 16384, 65536}) {
        for (const std::int64_t count : {n, n / 2 + 1}) {
            for (const bool unwrap : {false, true}) {
                SCOPED_TRACE(testing::Message()
                             << count << " of " << n << (unwrap ? " unwrapped" : ""));
                const std::vector<double> x = measref::inputs(41, count);
                std::vector<double> amp(n / 2), phase(n / 2), ampAlone(n / 2, 7.0), work(n);
                double step = 0.0, stepAlone = 0.0;
                ASSERT_EQ(dspSpectrum(x.data(), n, count, unwrap, amp.data(), phase.data(), 1e-3,
                                      &step),
                          0);
                ASSERT_EQ(dspSpectrum(x.data(), n, count, unwrap, ampAlone.data(), nullptr, 1e-3,
                                      &stepAlone, work.data()),
                          0);
                EXPECT_EQ(ampAlone, amp);
                EXPECT_EQ(stepAlone, step);
                const double scale = 1.0 / static_cast<double>(count);
                std::vector<double> roots(n / 2);
                roots[0] = std::fabs(work[0]) * scale;
                for (std::int64_t k = 1; k < n / 2; ++k)
                    roots[k] = std::sqrt(work[k] * work[k] + work[n - k] * work[n - k]) *
                               (std::numbers::sqrt2 * scale);
                EXPECT_EQ(amp, roots);
                std::vector<double> later(n / 2, 7.0);
                ASSERT_EQ(dspSpectrumPhases(work.data(), n, unwrap, later.data()), 0);
                EXPECT_EQ(later, phase);
            }
        }
    }
    double p[1] = {};
    EXPECT_EQ(dspSpectrumPhases(p, 0, true, p), -20003);
    EXPECT_EQ(dspSpectrumPhases(p, 6, true, p), -20009);
}

// Amplitudes alone of records whose lines are zeros, subnormal, near 2^-968 in square
// (where the root on the multiply-add units hands lines to the divider), huge (squares
// past the largest double), infinite or NaN: each line's scaled root, bit for bit,
// whether the last double join gives them (256 ... 16384 points), the last join (its
// factors from the table, the fine tables, the kept table or computed one by one) or
// their own pass. The largest sizes (their lanes' roots are those of the smaller ones)
// take the random record alone.
TEST_P(RealFFT, AmplitudesAloneOfExtremeLinesAreTheirRoots) {
    // Random, huge, NaN, constant (every line but the first exactly zero; no factor),
    // subnormal, near 2^-968 in square, infinite.
    constexpr double kFactors[] = {1.0, 1e300, 1.0, 0.0, 1e-310, 0x1p-540, 0x1p-490, 0x1p-484, 1.0};
    constexpr int kAll = 9, kFew = 1;
    const struct {
        std::int64_t n;
        int records;
    } sizes[] = {{64, kAll},      {256, kAll},     {1024, kAll},    {2048, kAll},
                 {16384, kAll},   {32768, kAll},   {65536, kAll},   {131072, kAll},
                 {1 << 22, kFew}, {1 << 23, kFew}, {1 << 24, kFew}};
    for (const auto& size : sizes) {
        const std::int64_t n = size.n;
        std::vector<double> random = measref::inputs(51, n);
        for (int record = 0; record < size.records; ++record) {
            // The last record takes the inputs themselves: no copy of the largest ones.
            std::vector<double> x;
            if (record + 1 < size.records)
                x = random;
            else
                x = std::move(random);
            double* const v = x.data();
            for (std::int64_t i = 0; i < n; ++i) v[i] = record == 3 ? 0.25 : v[i] * kFactors[record];
            if (record == 2) x[3] = NAN;
            if (record == 8) x[n / 5] = INFINITY;
            SCOPED_TRACE(testing::Message() << "N " << n << " record " << record);
            const auto size = static_cast<std::size_t>(n);
            const std::unique_ptr<double[]> lines = measref::filledArray(size, 0.0),
                                            amp = measref::filledArray(size / 2 + 2, 7.0),
                                            work = measref::filledArray(size, 0.0);
            ASSERT_EQ(dspRealFFTCopy(x.data(), n, lines.get(), n, dspLog2(n)), 0);
            double step = 0.0;
            ASSERT_EQ(dspSpectrum(x.data(), n, n, false, amp.get(), nullptr, 1.0, &step,
                                  work.get()),
                      0);
            const double scale = std::numbers::sqrt2 / static_cast<double>(n);
            const auto root = [&](std::int64_t k) {
                return std::sqrt(lines[k] * lines[k] + lines[n - k] * lines[n - k]) * scale;
            };
            const std::int64_t k = measref::firstFailing(1, n / 2, [&](std::int64_t i) {
                const double r = root(i);
                return amp[i] == r || (std::isnan(amp[i]) && std::isnan(r));
            });
            ASSERT_EQ(k, n / 2) << "line " << k << ": " << amp[k] << " against " << root(k);
            EXPECT_EQ(amp[n / 2], 7.0);
            EXPECT_EQ(amp[n / 2 + 1], 7.0);
        }
    }
}

// The root of eight lanes on the multiply-add units (the AVX-512 kernels' amplitudes)
// against the C library's correctly rounded std::sqrt, bit for bit: random bit patterns
// of every positive double (infinity and NaN among them), random values near 1, values
// next to y^2 and y (y + ulp) (roots next to a double and next to a halfway point, the
// hardest to round), sums of two squares, and every power of two with its neighbours,
// the subnormals' first hundred thousand and the range limits.
__attribute__((target("avx512f"))) std::int64_t rootsOffTheLibrary(const std::vector<double>& a) {
    std::int64_t off = 0;
    for (std::size_t i = 0; i + 8 <= a.size(); i += 8) {
        alignas(64) double roots[8];
        _mm512_store_pd(roots, dspFFTDetail::rootOnProducts(_mm512_loadu_pd(a.data() + i)));
        for (std::size_t j = 0; j < 8; ++j) {
            const double expected = std::sqrt(a[i + j]);
            if (!(roots[j] == expected || (std::isnan(roots[j]) && std::isnan(expected))) ||
                std::signbit(roots[j]) != std::signbit(expected))
                ++off;
        }
    }
    return off;
}

TEST(RealFFTChecks, RootOnProductsIsTheCorrectlyRoundedRoot) {
    if (!__builtin_cpu_supports("avx512f")) GTEST_SKIP() << "no AVX-512 on this processor";
    constexpr std::int64_t kPerKind = std::int64_t{1} << 19;
    constexpr std::int64_t kBlock = std::int64_t{1} << 16;
    std::uint64_t state = 0x9E3779B97F4A7C15ULL;
    const auto next = [&] {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        return state;
    };
    const auto fromBits = [](std::uint64_t b) { return std::bit_cast<double>(b); };
    std::vector<double> a(kBlock);
    for (int kind = 0; kind < 4; ++kind) {
        std::int64_t off = 0;
        for (std::int64_t done = 0; done < kPerKind; done += kBlock) {
            for (double& v : a) {
                const std::uint64_t r = next();
                switch (kind) {
                case 0: v = fromBits(r >> 1); break;
                case 1: v = fromBits((r >> 12) | ((1003 + (r & 31)) << 52)); break;
                case 2: {
                    // y over the exponents whose squares stay normal.
                    const double y = fromBits((r >> 12) | ((540 + next() % 968) << 52));
                    const double square = r & 1 ? y * y : y * std::nextafter(y, INFINITY);
                    v = fromBits(std::bit_cast<std::uint64_t>(square) + next() % 7 - 3);
                    break;
                }
                default: {
                    const double re = fromBits(r >> 2), im = fromBits(next() >> 2);
                    v = std::fabs(re * re + im * im);
                    break;
                }
                }
            }
            off += rootsOffTheLibrary(a);
        }
        EXPECT_EQ(off, 0) << "kind " << kind;
    }
    std::vector<double> edges = {0.0, 0x1p-968, std::nextafter(0x1p-968, 0.0),
                                 std::numeric_limits<double>::max(), INFINITY, NAN};
    for (int e = -1074; e <= 1023; ++e) {
        const double p = std::ldexp(1.0, e);
        edges.insert(edges.end(), {p, std::nextafter(p, 0.0), std::nextafter(p, INFINITY)});
    }
    for (std::uint64_t m = 1; m <= 100000; ++m) edges.push_back(fromBits(m));
    while (edges.size() % 8 != 0) edges.push_back(1.0);
    EXPECT_EQ(rootsOffTheLibrary(edges), 0);
}

TEST(RealFFTChecks, LengthCodes) {
    struct Case {
        std::int64_t n, log2n;
        std::int32_t code;
    };
    const Case cases[] = {
        {0, 0, -20003}, {-8, 3, -20003}, {3, 1, -20009}, {6, 2, -20009}, {1000, 9, -20009},
        {8, 2, -20009}, // log2 N that does not belong to N
        {1, 0, 0},      {8, 3, 0},
    };
    for (const Case& c : cases) {
        std::vector<double> data(c.n > 0 ? c.n : 1, 1.0);
        EXPECT_EQ(dspRealFFT(data.data(), c.n, c.log2n), c.code) << "N " << c.n;
        if (c.log2n == dspLog2(c.n) || c.n <= 0) {
            std::vector<double> amp(data.size()), phase(data.size());
            double step = 0.0;
            EXPECT_EQ(dspSpectrum(data.data(), c.n, c.n, false, amp.data(), phase.data(), 1.0, &step),
                      c.code)
                << "spectrum N " << c.n;
        }
    }
}

TEST(RealFFTChecks, Log2CountsHalvings) {
    const std::pair<std::int64_t, std::int64_t> cases[] = {
        {-4, -1}, {0, -1}, {1, 0}, {2, 1}, {3, 1}, {1024, 10}, {1025, 10}, {std::int64_t{1} << 40, 40}};
    for (auto [n, expected] : cases) EXPECT_EQ(dspLog2(n), expected) << n;
}

// A cosine of amplitude A on line k has the RMS amplitude A / sqrt(2) and phase 0 there;
// a sine has phase -pi/2.
TEST(Spectrum, ToneOnALineGivesItsRmsAmplitudeAndPhase) {
    struct Case {
        std::int64_t n, line;
        double amplitude;
    };
    for (const Case c : {Case{8, 1, 1.0}, Case{64, 5, 2.5}, Case{1024, 200, 0.75},
                         Case{65536, 12345, 3.0}}) {
        for (const bool sine : {false, true}) {
            SCOPED_TRACE(::testing::Message() << "N " << c.n << " line " << c.line << (sine ? " sine" : " cosine"));
            std::vector<double> x(c.n);
            for (std::int64_t j = 0; j < c.n; ++j) {
                const double a = 2.0 * kPi * static_cast<double>(c.line * j % c.n) / static_cast<double>(c.n);
                x[j] = c.amplitude * (sine ? std::sin(a) : std::cos(a));
            }
            std::vector<double> amp(c.n / 2), phase(c.n / 2);
            double step = 0.0;
            ASSERT_EQ(dspSpectrum(x.data(), c.n, c.n, false, amp.data(), phase.data(), 1e-3, &step), 0);
            EXPECT_NEAR(amp[c.line], c.amplitude / std::numbers::sqrt2, 1e-12 * c.amplitude);
            EXPECT_NEAR(phase[c.line], sine ? -kPi / 2 : 0.0, 1e-12);
            EXPECT_DOUBLE_EQ(step, 1.0 / (static_cast<double>(c.n) * 1e-3));
            for (std::int64_t k = 0; k < c.n / 2; ++k)
                if (k != c.line) {
                    EXPECT_NEAR(amp[k], 0.0, 1e-12 * c.amplitude) << "line " << k;
                }
        }
    }
}

TEST(Spectrum, DirectCurrentLineIsScaledByCountWithPhaseOfItsSign) {
    std::vector<double> x(16, -2.0);
    std::vector<double> amp(8), phase(8);
    double step = 0.0;
    // 10 samples padded to 16: the mean of the record, not of the padded array.
    std::fill(x.begin() + 10, x.end(), 0.0);
    ASSERT_EQ(dspSpectrum(x.data(), 16, 10, false, amp.data(), phase.data(), 0.5, &step), 0);
    EXPECT_DOUBLE_EQ(amp[0], 2.0);
    EXPECT_DOUBLE_EQ(phase[0], kPi);
}

// 1000 samples padded to 1024: numpy's amplitudes, angles and unwrapped angles.
TEST(Spectrum, MatchesNumpyOnAPaddedRecord) {
    for (const measref::Record& r : measref::load("spectrum.txt")) {
        SCOPED_TRACE(r.describe());
        const std::int64_t n = r.integer("n");
        const std::int64_t count = r.integer("count");
        std::vector<double> x = measref::inputs(r.integer("seed"), count);
        x.resize(n, 0.0);
        const std::vector<double> before = x;
        std::vector<double> amp(n / 2), phase(n / 2);
        double step = 0.0;
        ASSERT_EQ(dspSpectrum(x.data(), n, count, r.integer("unwrap") != 0, amp.data(), phase.data(),
                              r.number("dt"), &step),
                  0);
        EXPECT_EQ(x, before);
        const std::vector<double> ampRef(r.values.begin(), r.values.begin() + n / 2);
        const std::vector<double> phaseRef(r.values.begin() + n / 2, r.values.end());
        EXPECT_TRUE(measref::near(amp, ampRef, 1e-12 * measref::maxAbs(ampRef)));
        EXPECT_TRUE(measref::near(phase, phaseRef, 1e-9));
        EXPECT_DOUBLE_EQ(step, 1.0 / (1024 * 1e-6));
    }
}

TEST(UnwrapPhase, RemovesJumpsOfTwoPi) {
    double p[] = {kPi - 0.1, -kPi + 0.1, -kPi + 0.2, kPi - 0.2, 0.5};
    ASSERT_EQ(dspUnwrapPhase(p, 5), 0);
    EXPECT_DOUBLE_EQ(p[0], kPi - 0.1);
    EXPECT_NEAR(p[1], kPi + 0.1, 1e-15);
    EXPECT_NEAR(p[2], kPi + 0.2, 1e-15);
    // Back down across -pi: the offset returns to 0.
    EXPECT_NEAR(p[3], kPi - 0.2, 1e-15);
    EXPECT_NEAR(p[4], 0.5, 1e-15);
}

// The unwrapping as the back end defines it, one step after another.
std::vector<double> unwrappedStepByStep(const std::vector<double>& raw) {
    std::vector<double> p = raw;
    if (p.size() == 2) return p;
    double offset = 0.0;
    for (std::size_t k = 1; k < p.size(); ++k) {
        const double step = raw[k] - raw[k - 1];
        if (step > kPi) offset -= 2.0 * kPi;
        if (step < -kPi) offset += 2.0 * kPi;
        p[k] += offset;
    }
    return p;
}

// Random phases (a jump at about every fourth step, offsets that grow far enough for their
// sums to round) of lengths around the vectors and chunks of the fast paths, and a record
// with NaN and infinite phases: the same values as step by step.
TEST_P(RealFFT, UnwrappingEqualsTheStepByStepDefinition) {
    for (const std::size_t n : {1, 3, 7, 8, 9, 17, 1023, 1024, 1025, 1031, 2049, 5000}) {
        for (const double drift : {0.0, 2.5}) {
            SCOPED_TRACE(testing::Message() << n << " phases, drift " << drift);
            std::vector<double> raw = measref::inputs(n + 17, n);
            for (std::size_t k = 0; k < n; ++k)
                raw[k] = std::remainder(raw[k] * kPi + drift * static_cast<double>(k), 2.0 * kPi);
            std::vector<double> p = raw;
            ASSERT_EQ(dspUnwrapPhase(p.data(), static_cast<std::int64_t>(n)), 0);
            EXPECT_EQ(p, unwrappedStepByStep(raw));
        }
    }
    std::vector<double> odd = measref::inputs(5, 40);
    for (double& v : odd) v *= 3.0;
    odd[9] = NAN;
    odd[20] = INFINITY;
    std::vector<double> p = odd;
    ASSERT_EQ(dspUnwrapPhase(p.data(), 40), 0);
    const std::vector<double> expected = unwrappedStepByStep(odd);
    for (std::size_t k = 0; k < p.size(); ++k)
        EXPECT_TRUE(p[k] == expected[k] || (std::isnan(p[k]) && std::isnan(expected[k]))) << k;
}

// Today's phases were the C library's angles (within two ulps) unwrapped step by step:
// the unwrapped phases of the spectrum stay within kAngleUlps + 1 ulps of those (the
// same jumps, so the same offsets; the angle's error and the rounding of the sum), on
// noise (a random walk of offsets) and on a delayed impulse (offsets of thousands of
// radians).
TEST_P(RealFFT, UnwrappedPhasesAgreeWithTheLibraryAnglesUnwrappedStepByStep) {
    for (const std::int64_t n : {std::int64_t{8192}, std::int64_t{65536}}) {
        std::vector<double> noise = measref::inputs(71, n);
        std::vector<double> delayed = measref::inputs(72, n);
        for (double& v : delayed) v *= 1e-3;
        delayed[n / 3] += 1.0;
        for (const std::vector<double>* x : {&noise, &delayed}) {
            SCOPED_TRACE(testing::Message() << n << (x == &noise ? " noise" : " delayed"));
            std::vector<double> amp(n / 2), phase(n / 2), work(n);
            double step = 0.0;
            ASSERT_EQ(dspSpectrum(x->data(), n, n, true, amp.data(), phase.data(), 1.0, &step,
                                  work.data()),
                      0);
            std::vector<double> raw(n / 2);
            raw[0] = work[0] >= 0.0 ? 0.0 : kPi;
            for (std::int64_t k = 1; k < n / 2; ++k) raw[k] = std::atan2(work[n - k], work[k]);
            const std::vector<double> expected = unwrappedStepByStep(raw);
            const std::int64_t k = measref::firstFailing(0, n / 2, [&](std::int64_t i) {
                return measref::withinUlps(phase[i], expected[i], kAngleUlps + 1.0);
            });
            ASSERT_EQ(k, n / 2) << "line " << k << ": " << phase[k] << " against " << expected[k];
        }
    }
}

// numpy's angles and numpy.unwrap (unwrap.txt). numpy adds up its corrections of
// (remainder - step), each within two ulps of 2 pi of a multiple of 2 pi, and the
// unwrapping here adds up the double nearest 2 pi: with J jumps up to a phase the two
// drift apart by at most about J (2 ulps(2 pi) + 2.5e-16 + one ulp of the offset), so
// the bound is (J + 1) 4 ulps of the larger of the phase and 2 pi. The raw angles of
// the lines: within kAngleUlps of numpy.angle.
std::size_t jumpsUpTo(const std::vector<double>& raw, std::size_t k) {
    std::size_t jumps = 0;
    for (std::size_t i = 1; i <= k; ++i) jumps += std::fabs(raw[i] - raw[i - 1]) > kPi;
    return jumps;
}

::testing::AssertionResult unwrappedLikeNumpy(const std::vector<double>& got,
                                              const std::vector<double>& raw,
                                              const std::vector<double>& numpy) {
    std::size_t jumps = 0;
    for (std::size_t k = 0; k < got.size(); ++k) {
        if (k > 0) jumps += std::fabs(raw[k] - raw[k - 1]) > kPi;
        const double bound = static_cast<double>(jumps + 1) * 4.0 *
                             measref::ulpOf(std::fmax(std::fabs(numpy[k]), 2.0 * kPi));
        if (!(std::fabs(got[k] - numpy[k]) <= bound))
            return ::testing::AssertionFailure() << "phase " << k << ": " << got[k] << " against "
                                                 << numpy[k] << " (" << jumps << " jumps)";
    }
    return ::testing::AssertionSuccess();
}

TEST_P(RealFFT, PhasesAndUnwrappingMatchNumpy) {
    std::size_t lineRecords = 0, sequences = 0;
    for (const measref::Record& r : measref::load("unwrap.txt")) {
        SCOPED_TRACE(r.describe());
        if (r.kind == "lines") {
            ++lineRecords;
            const std::int64_t n = r.integer("points"), lines = n / 2;
            ASSERT_EQ(r.values.size(), static_cast<std::size_t>(4 * lines));
            const auto part = [&](std::int64_t i) {
                return std::vector<double>(r.values.begin() + i * lines,
                                           r.values.begin() + (i + 1) * lines);
            };
            const std::vector<double> re = part(0), im = part(1), angle = part(2), unwrapped = part(3);
            std::vector<double> x(n, 0.0);
            x[0] = re[0];
            for (std::int64_t k = 1; k < lines; ++k) {
                x[k] = re[k];
                x[n - k] = im[k];
            }
            std::vector<double> phase(lines);
            ASSERT_EQ(dspSpectrumPhases(x.data(), n, false, phase.data()), 0);
            const std::int64_t k = measref::firstFailing(0, lines, [&](std::int64_t i) {
                return measref::withinUlps(phase[i], angle[i], kAngleUlps);
            });
            ASSERT_EQ(k, lines) << "line " << k << ": " << phase[k] << " against " << angle[k];
            ASSERT_EQ(dspSpectrumPhases(x.data(), n, true, phase.data()), 0);
            EXPECT_TRUE(unwrappedLikeNumpy(phase, angle, unwrapped));
            std::vector<double> numpyAngles = angle;
            ASSERT_EQ(dspUnwrapPhase(numpyAngles.data(), lines), 0);
            EXPECT_TRUE(unwrappedLikeNumpy(numpyAngles, angle, unwrapped));
            // The records reach past a few jumps and offsets of a few turns.
            EXPECT_GT(jumpsUpTo(angle, static_cast<std::size_t>(lines - 1)), 100u);
        } else {
            ++sequences;
            const auto count = static_cast<std::size_t>(r.integer("count"));
            ASSERT_EQ(r.values.size(), 2 * count);
            const std::vector<double> raw(r.values.begin(), r.values.begin() + count);
            const std::vector<double> numpy(r.values.begin() + count, r.values.end());
            std::vector<double> p = raw;
            ASSERT_EQ(dspUnwrapPhase(p.data(), static_cast<std::int64_t>(count)), 0);
            EXPECT_TRUE(unwrappedLikeNumpy(p, raw, numpy));
        }
    }
    EXPECT_EQ(lineRecords, 2u);
    EXPECT_EQ(sequences, 3u);
}

TEST(UnwrapPhase, TwoValuesAloneStayAsTheyAre) {
    double p[] = {kPi - 0.1, -kPi + 0.1};
    ASSERT_EQ(dspUnwrapPhase(p, 2), 0);
    EXPECT_DOUBLE_EQ(p[1], -kPi + 0.1);
}

TEST(UnwrapPhase, EmptyArrayIsRefused) {
    double p[] = {1.0};
    EXPECT_EQ(dspUnwrapPhase(p, 0), -20003);
    EXPECT_EQ(dspUnwrapPhase(p, -1), -20003);
}

} // namespace
