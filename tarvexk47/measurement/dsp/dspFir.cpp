#include "measurement/dsp/dspFir.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <numbers>

#include "measurement/dsp/dspFFT.h"
#include "measurement/dsp/dspFFTLanes.h"
#include "measurement/dsp/dspSection.h"
#include "measurement/measCodes.h"

std::int32_t dspFirDesign(std::int64_t type, std::int64_t taps, double* coefficients, double fs,
                          double f1, double f2) {
    if (type < kDspLowpass || type > kDspBandstop) return dspCode::kBadFilterType;
    const bool band = dspIsBandShape(type);
    if (!band) f2 = (fs / 2.0 + f1) / 2.0;
    if (taps < 1) return dspCode::kOrderBelowOne;
    if (f1 > fs / 2.0 || f2 > fs / 2.0) return dspCode::kAboveNyquist;
    if ((type == kDspHighpass || type == kDspBandstop) && taps % 2 == 0)
        return dspCode::kEvenTapsForHighpass;
    if (!(fs > 0.0) || !(f1 > 0.0) || !(f2 > 0.0) || (band && !(f1 < f2)))
        return dspCode::kBadFrequency;

    constexpr double pi = std::numbers::pi;
    const double w1 = 2.0 * pi * f1 / fs;
    const double w2 = 2.0 * pi * f2 / fs;
    const double middle = static_cast<double>(taps - 1) / 2.0;
    // The centre tap (odd counts) is the limit of the formula at t = 0.
    double centre = 0.0;
    switch (type) {
    case kDspLowpass: centre = w1 / pi; break;
    case kDspHighpass: centre = 1.0 - w1 / pi; break;
    case kDspBandpass: centre = (w2 - w1) / pi; break;
    default: centre = 1.0 - (w2 - w1) / pi; break;
    }
    for (std::int64_t k = 0; k <= (taps - 1) / 2; ++k) {
        const double t = static_cast<double>(k) - middle;
        double h = centre;
        if (t != 0.0) {
            switch (type) {
            case kDspLowpass: h = std::sin(w1 * t) / (pi * t); break;
            case kDspHighpass: h = -std::sin(w1 * t) / (pi * t); break;
            case kDspBandpass: h = (std::sin(w2 * t) - std::sin(w1 * t)) / (pi * t); break;
            default: h = (std::sin(w1 * t) - std::sin(w2 * t)) / (pi * t); break;
            }
        }
        coefficients[k] = h;
        coefficients[taps - 1 - k] = h;
    }
    return 0;
}

namespace {

std::int64_t nextPowerOfTwo(std::int64_t v) {
    std::int64_t p = 1;
    while (p < v) p <<= 1;
    return p;
}

// a = a x b for two halfcomplex spectra of l points.
void multiplySpectra(double* a, const double* b, std::int64_t l) {
    a[0] *= b[0];
    a[l / 2] *= b[l / 2];
    for (std::int64_t k = 1; k < l / 2; ++k) {
        const double ar = a[k], ai = a[l - k], br = b[k], bi = b[l - k];
        a[k] = ar * br - ai * bi;
        a[l - k] = ar * bi + ai * br;
    }
}

// Folds Re and Im of every line: (re, im) -> (re + im, re - im).
void foldLines(double* a, std::int64_t l) {
    for (std::int64_t k = 1; k < l / 2; ++k) {
        const double re = a[k], im = a[l - k];
        a[k] = re + im;
        a[l - k] = re - im;
    }
}

// l times the real sequence whose halfcomplex spectrum a holds, in place. With
// z_k = Re Y_k + Im Y_k the forward transform Z gives l y_n = Re Z_n + Im Z_n (the
// Hartley form of the inverse), so the forward routine serves both ways.
void inverseTransform(double* a, std::int64_t l, std::int64_t bits) {
    foldLines(a, l);
    dspRealFFT(a, l, bits);
    foldLines(a, l);
}

} // namespace

namespace {

using dspFFTDetail::kWidth;
using dspFFTDetail::Lanes2;
using dspFFTDetail::Lanes4;
using dspFFTDetail::Lanes8;

// One output as the defining sum builds it: from zero, x[j] h[i - j] for increasing j.
double directOutput(const double* x, std::int64_t n, const double* h, std::int64_t m,
                    std::int64_t i) {
    const std::int64_t first = i - m + 1 > 0 ? i - m + 1 : 0;
    const std::int64_t last = i < n - 1 ? i : n - 1;
    double sum = 0.0;
    for (std::int64_t j = first; j <= last; ++j) sum += x[j] * h[i - j];
    return sum;
}

// Outputs from..to-1 whose sums take every tap (m - 1 <= i <= n - 1), a vector of
// consecutive outputs at a time, in the same order of additions as directOutput. The sums
// stay in registers (no output is read back after it is written), four vectors side by
// side to keep the adders busy. Returns where it stopped: less than a vector before `to`.
template <class V>
QV_DSP_FORCE_INLINE inline std::int64_t directInterior(const double* x, const double* h,
                                                         std::int64_t m, double* y,
                                                         std::int64_t from, std::int64_t to) {
    constexpr std::int64_t w = kWidth<V>;
    std::int64_t i = from;
    for (; i + 4 * w <= to; i += 4 * w) {
        V s0{}, s1{}, s2{}, s3{};
        const double* p = x + i - (m - 1);
        for (std::int64_t k = m - 1; k >= 0; --k, ++p) {
            V v0, v1, v2, v3;
            dspFFTDetail::loadUp(v0, p);
            dspFFTDetail::loadUp(v1, p + w);
            dspFFTDetail::loadUp(v2, p + 2 * w);
            dspFFTDetail::loadUp(v3, p + 3 * w);
            const double c = h[k];
            s0 += v0 * c;
            s1 += v1 * c;
            s2 += v2 * c;
            s3 += v3 * c;
        }
        dspFFTDetail::storeUp(y + i, s0);
        dspFFTDetail::storeUp(y + i + w, s1);
        dspFFTDetail::storeUp(y + i + 2 * w, s2);
        dspFFTDetail::storeUp(y + i + 3 * w, s3);
    }
    for (; i + w <= to; i += w) {
        V s{};
        const double* p = x + i - (m - 1);
        for (std::int64_t k = m - 1; k >= 0; --k, ++p) {
            V v;
            dspFFTDetail::loadUp(v, p);
            s += v * h[k];
        }
        dspFFTDetail::storeUp(y + i, s);
    }
    return i;
}

std::int64_t directInteriorBaseline(const double* x, const double* h, std::int64_t m, double* y,
                                    std::int64_t from, std::int64_t to) {
    return directInterior<Lanes2>(x, h, m, y, from, to);
}
__attribute__((target("avx2"))) std::int64_t directInteriorAvx2(const double* x, const double* h,
                                                               std::int64_t m, double* y,
                                                               std::int64_t from,
                                                               std::int64_t to) {
    return directInterior<Lanes4>(x, h, m, y, from, to);
}
__attribute__((target("avx512f"))) std::int64_t directInteriorAvx512(
    const double* x, const double* h, std::int64_t m, double* y, std::int64_t from,
    std::int64_t to) {
    return directInterior<Lanes8>(x, h, m, y, from, to);
}

} // namespace

std::int32_t dspConvolveDirect(const double* x, std::int64_t n, const double* h, std::int64_t m,
                               double* output) {
    if (n <= 0 || m <= 0) return dspCode::kLengthNotPositive;
    const std::int64_t full = n + m - 1;
    // Output-major: each output is summed once and written once, in the order of the
    // input-major sum y[j + k] += x[j] h[k], so the two give the same bits.
    std::int64_t i = 0;
    const std::int64_t interiorEnd = n;  // outputs below it and from m - 1 take every tap
    if (m - 1 < interiorEnd) {
        for (; i < m - 1; ++i) output[i] = directOutput(x, n, h, m, i);
        switch (dspInternal::laneWidth()) {
        case 8: i = directInteriorAvx512(x, h, m, output, i, interiorEnd); break;
        case 4: i = directInteriorAvx2(x, h, m, output, i, interiorEnd); break;
        default: i = directInteriorBaseline(x, h, m, output, i, interiorEnd); break;
        }
    }
    for (; i < full; ++i) output[i] = directOutput(x, n, h, m, i);
    return 0;
}

namespace {
struct FreeArray {
    void operator()(double* p) const { dspFreeAligned(p); }
};
} // namespace

std::int32_t dspConvolveTransform(const double* x, std::int64_t n, const double* h,
                                  std::int64_t m, double* output) {
    if (n <= 0 || m <= 0) return dspCode::kLengthNotPositive;
    // Blocks of the record against the whole filter, added where they overlap: a
    // transform four times the filter's length (at least 2048 points, at most the
    // whole convolution) keeps the transforms per output sample few.
    const std::int64_t full = n + m - 1;
    std::int64_t l = nextPowerOfTwo(4 * m);
    if (l < 2048) l = 2048;
    if (l > nextPowerOfTwo(full)) l = nextPowerOfTwo(full);
    if (l < 2) l = 2;
    const std::int64_t bits = dspLog2(l);
    const std::int64_t block = l - m + 1;
    // On a cache line, where the transforms run fastest (both halves from eight points).
    std::unique_ptr<double, FreeArray> buffers(dspAllocateAligned(2 * static_cast<std::size_t>(l)));
    if (buffers == nullptr) return dspCode::kOutOfMemory;
    double* const filter = buffers.get();
    double* const work = filter + l;

    std::memcpy(filter, h, static_cast<std::size_t>(m) * sizeof(double));
    std::memset(filter + m, 0, static_cast<std::size_t>(l - m) * sizeof(double));
    dspRealFFT(filter, l, bits);

    std::memset(output, 0, static_cast<std::size_t>(full) * sizeof(double));
    const double scale = 1.0 / static_cast<double>(l);
    for (std::int64_t start = 0; start < n; start += block) {
        const std::int64_t length = n - start < block ? n - start : block;
        std::memcpy(work, x + start, static_cast<std::size_t>(length) * sizeof(double));
        std::memset(work + length, 0, static_cast<std::size_t>(l - length) * sizeof(double));
        dspRealFFT(work, l, bits);
        multiplySpectra(work, filter, l);
        inverseTransform(work, l, bits);
        const std::int64_t produced = length + m - 1;
        double* y = output + start;
        for (std::int64_t j = 0; j < produced; ++j) y[j] += work[j] * scale;
    }
    return 0;
}

std::int32_t dspConvolve(const double* x, std::int64_t n, const double* h, std::int64_t m,
                         double* output) {
    // The direct form costs n m products; above the crossover the transform is cheaper.
    const std::int64_t directTaps = n < kDspLongRecord ? kDspDirectTapsShort : kDspDirectTapsLong;
    if (n > kDspDirectTapsShort && m > directTaps)
        return dspConvolveTransform(x, n, h, m, output);
    return dspConvolveDirect(x, n, h, m, output);
}
