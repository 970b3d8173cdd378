// The real FFT of every size against an independent transform, in both directions, and
// its vector paths against one another.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstring>
#include <memory>
#include <numbers>
#include <vector>

#if QV_TEST_FFTW
#include <fftw3.h>
#endif

#include "measurement/dsp/dspFFT.h"
#include "measurement/helpers/References.h"

namespace {

using SpectrumLines = std::vector<std::complex<double>>;

// Agreement with the reference, relative to its largest value: the transform agrees with
// FFTW within 6.4e-16 of the largest line; this leaves room for FFTW's own rounding on
// another processor. The inverse is n times larger before its scaling.
constexpr double kForwardAgreement = 1e-15;
constexpr double kInverseAgreement = 1e-14;
// Sizes up to this one are checked against a direct transform.
constexpr std::int64_t kDirectLast = 512;

// SpectrumLines 0 ... n/2 of the halfcomplex layout of n values.
SpectrumLines linesOf(const double* h, std::int64_t n) {
    SpectrumLines lines(n / 2 + 1);
    lines[0] = h[0];
    for (std::int64_t k = 1; k < (n + 1) / 2; ++k) lines[k] = {h[k], h[n - k]};
    if (n > 1) lines[n / 2] = h[n / 2];
    return lines;
}

// The direct sum, in long double, angles reduced exactly (jk mod n).
SpectrumLines directLines(const std::vector<double>& x) {
    const auto n = static_cast<std::int64_t>(x.size());
    const long double step = -2.0L * std::numbers::pi_v<long double> / static_cast<long double>(n);
    SpectrumLines lines(n / 2 + 1);
    for (std::int64_t k = 0; k <= n / 2; ++k) {
        long double re = 0.0L, im = 0.0L;
        for (std::int64_t j = 0; j < n; ++j) {
            const long double a = step * static_cast<long double>(j * k % n);
            re += x[j] * std::cos(a);
            im += x[j] * std::sin(a);
        }
        lines[k] = {static_cast<double>(re), static_cast<double>(im)};
    }
    return lines;
}

#if QV_TEST_FFTW
// FFTW's real-to-complex transform with an estimated plan (no timing in tests).
SpectrumLines fftwLines(const std::vector<double>& x) {
    const auto n = static_cast<int>(x.size());
    double* in = fftw_alloc_real(n);
    fftw_complex* out = fftw_alloc_complex(n / 2 + 1);
    const fftw_plan plan = fftw_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE);
    std::memcpy(in, x.data(), x.size() * sizeof(double));
    fftw_execute(plan);
    SpectrumLines lines(n / 2 + 1);
    for (int k = 0; k <= n / 2; ++k) lines[k] = {out[k][0], out[k][1]};
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
    return lines;
}
#endif

// (re, im) of every line into (re + im, re - im), as the FIR filter's inverse does.
void foldLines(double* h, std::int64_t n) {
    for (std::int64_t k = 1; k < n / 2; ++k) {
        const double re = h[k], im = h[n - k];
        h[k] = re + im;
        h[n - k] = re - im;
    }
}

// The sequence of the lines through the forward transform (the Hartley form of the
// inverse): fold, transform, fold gives n x.
std::unique_ptr<double[]> inverseOf(const SpectrumLines& lines, std::int64_t n) {
    std::unique_ptr<double[]> h = measref::filledArray(static_cast<std::size_t>(n), 0.0);
    h[0] = lines[0].real();
    for (std::int64_t k = 1; k < (n + 1) / 2; ++k) {
        h[k] = lines[k].real();
        h[n - k] = lines[k].imag();
    }
    if (n > 1) h[n / 2] = lines[n / 2].real();
    foldLines(h.get(), n);
    EXPECT_EQ(dspRealFFT(h.get(), n, dspLog2(n)), 0);
    foldLines(h.get(), n);
    for (std::int64_t j = 0; j < n; ++j) h[j] /= static_cast<double>(n);
    return h;
}

// The largest distance between two sets of lines, over the largest line of the second.
double relativeDistance(const SpectrumLines& got, const SpectrumLines& reference) {
    double distance = 0.0, largest = 0.0;
    for (std::size_t k = 0; k < reference.size(); ++k) {
        distance = std::fmax(distance, std::abs(got[k] - reference[k]));
        largest = std::fmax(largest, std::abs(reference[k]));
    }
    return distance / largest;
}

// Every size from 2 to 2^23 points: the transform of a random record against the direct
// sum (small sizes) or FFTW, and that reference's lines back through the inverse the FIR
// filter runs, against the record.
TEST(RealFFTReference, EverySizeInBothDirections) {
    for (std::int64_t log2n = 1; log2n <= 23; ++log2n) {
        const std::int64_t n = std::int64_t{1} << log2n;
        SCOPED_TRACE(testing::Message() << "N 2^" << log2n);
        const std::vector<double> x = measref::inputs(static_cast<std::uint64_t>(100 + log2n), n);
        SpectrumLines reference;
        if (n <= kDirectLast) {
            reference = directLines(x);
        } else {
#if QV_TEST_FFTW
            reference = fftwLines(x);
#else
            GTEST_SKIP() << "FFTW (libfftw3-dev) is missing: sizes above " << kDirectLast
                         << " are not checked";
#endif
        }
        const std::unique_ptr<double[]> transform = measref::filledArray(static_cast<std::size_t>(n), 0.0);
        ASSERT_EQ(dspRealFFTCopy(x.data(), n, transform.get(), n, log2n), 0);
        EXPECT_LE(relativeDistance(linesOf(transform.get(), n), reference), kForwardAgreement);

        const std::unique_ptr<double[]> back = inverseOf(reference, n);
        double distance = 0.0;
        for (std::int64_t j = 0; j < n; ++j)
            distance = std::fmax(distance, std::fabs(back[j] - x[j]));
        EXPECT_LE(distance / measref::maxAbs(x), kInverseAgreement);
    }
}

// Equal values, NaNs of any payload equal to each other.
bool sameValues(const std::vector<double>& a, const std::vector<double>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (!(a[i] == b[i] || (std::isnan(a[i]) && std::isnan(b[i])))) return false;
    return true;
}

struct PathResults {
    std::vector<double> inPlace, copy, amplitudes, phases;
};

PathResults runPaths(const std::vector<double>& x, std::int64_t n, std::int64_t count) {
    PathResults r;
    r.inPlace.assign(x.begin(), x.begin() + count);
    r.inPlace.resize(n, 0.0);
    EXPECT_EQ(dspRealFFT(r.inPlace.data(), n, dspLog2(n)), 0);
    r.copy.assign(n, 3.0);
    EXPECT_EQ(dspRealFFTCopy(x.data(), count, r.copy.data(), n, dspLog2(n)), 0);
    r.amplitudes.assign(n / 2, 3.0);
    r.phases.assign(n / 2, 3.0);
    double step = 0.0;
    EXPECT_EQ(
        dspSpectrum(x.data(), n, count, true, r.amplitudes.data(), r.phases.data(), 1e-3, &step),
        0);
    return r;
}

// The baseline, AVX2 and widest kernels give the same bits for transforms in place and of
// padded copies and for amplitudes, on random records and on records with infinities and
// NaN. The phases: AVX2 and the widest kernels fuse the multiply-adds of the angles
// alike and give the same bits; the baseline rounds them apart, each within 2.2 ulps of
// the exact angle, so it stays within 5 ulps of the others (unwrapped alike).
TEST(RealFFTLanes, EveryInstructionSetGivesTheSameResults) {
    const dspInternal::Lanes others[] = {dspInternal::Lanes::kBaseline, dspInternal::Lanes::kAvx2};
    for (std::int64_t log2n = 1; log2n <= 17; ++log2n) {
        const std::int64_t n = std::int64_t{1} << log2n;
        std::vector<double> random = measref::inputs(static_cast<std::uint64_t>(300 + log2n), n);
        std::vector<double> odd = random;
        odd[n / 3] = INFINITY;
        odd[n - 1] = -INFINITY;
        odd[0] = NAN;
        for (const std::vector<double>* x : {&random, &odd}) {
            for (const std::int64_t count : {n, n / 2 + 1}) {
                SCOPED_TRACE(testing::Message()
                             << count << " of " << n << (x == &odd ? ", not finite" : ""));
                dspInternal::useLanes(dspInternal::Lanes::kNative);
                const int nativeWidth = dspInternal::laneWidth();
                const PathResults native = runPaths(*x, n, count);
                for (const dspInternal::Lanes lanes : others) {
                    dspInternal::useLanes(lanes);
                    const PathResults other = runPaths(*x, n, count);
                    EXPECT_TRUE(sameValues(other.inPlace, native.inPlace));
                    EXPECT_TRUE(sameValues(other.copy, native.copy));
                    EXPECT_TRUE(sameValues(other.amplitudes, native.amplitudes));
                    if (lanes == dspInternal::Lanes::kAvx2 || nativeWidth == 2) {
                        EXPECT_TRUE(sameValues(other.phases, native.phases));
                    } else {
                        const std::int64_t k = measref::firstFailing(0, n / 2, [&](std::int64_t i) {
                            return measref::withinUlps(other.phases[i], native.phases[i], 5.0);
                        });
                        ASSERT_EQ(k, n / 2) << "line " << k << ": " << other.phases[k]
                                            << " against " << native.phases[k];
                    }
                }
                dspInternal::useLanes(dspInternal::Lanes::kNative);
            }
        }
    }
}

} // namespace
