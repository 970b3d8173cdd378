// Real-input split-radix FFT in the halfcomplex layout.
//
// A transform of N values is the transform of its first half (the even samples), of its
// third quarter (samples 4m + 1) and of its last quarter (samples 4m + 3), each in the
// halfcomplex layout in place after a bit-reversal permutation, joined by one pass of
// L-shaped butterflies. Every way of running it below does exactly these operations on
// exactly these operands, so the results do not depend on the machine or on the path:
//
// - The sub-transforms up to a size F (the frontier) run side by side, one per lane of a
//   vector (all sub-transforms of one size do the same operations): a batch of them is
//   transposed into a buffer, transformed there lane by lane and transposed back.
// - Above F the joins run with neighbouring butterflies in the lanes of a vector; where a
//   join and the joins of its three parts all lie above F they run as one pass, which
//   reads and writes each value once for two levels.
// - The work goes depth first in blocks that fit the cache.
//
// Twiddle factors (the angles 2 pi k / n and their triples) come from tables built once
// for every size up to 2^14; up to 2^22 points a factor is the product of a table entry
// and a factor of a small table per size, so each is at most a couple of roundings away
// from the exact value; 2^23 points read factors computed each on its own from a table
// made on first use, larger transforms compute them as they go. The kernels are compiled
// for the baseline (two lanes), AVX2 with FMA (four) and AVX-512 (eight), chosen once at
// run time; this file is compiled without contraction into fused multiply-adds, so the
// transforms and amplitudes of all of them round alike. The amplitudes and phases of the
// spectrum run on the same lanes; the angles use fused multiply-adds where the lanes
// have them, so the baseline's differ from the others' by a few ulps. Amplitudes alone
// come from the transform's last pass (up to 2^14 points its double join, above that its
// last join), while its values are in registers, which saves a pass over the transform;
// the AVX-512 kernels take part of their roots on the multiply-add units (rootOnProducts,
// the same correctly rounded root), so that the divider is not alone.
//
// The pieces, included here alone: dspFFTLanes.h (vector lanes), dspFFTTwiddles.h
// (factor tables), dspBitReversal.h, dspFFTJoins.h (butterflies and joins) and
// dspSpectrumLines.h (amplitudes, phases, unwrapping).
#include "measurement/dsp/dspFFT.h"

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <immintrin.h>
#include <numbers>

#include "measurement/dsp/dspBitReversal.h"
#include "measurement/dsp/dspFFTJoins.h"
#include "measurement/dsp/dspFFTLanes.h"
#include "measurement/dsp/dspFFTTwiddles.h"
#include "measurement/dsp/dspSpectrumLines.h"
#include "measurement/measCodes.h"

namespace dspFFTDetail {
namespace {

// --- kernels per instruction set ------------------------------------------------------

// The same kernels compiled for each instruction set; V is the vector of its lanes.
#define QV_FFT_KERNELS(Name, Target, Vector, Root, RootBeside, Fma)                        \
    struct Name {                                                                          \
        using V = Vector;                                                                  \
        Target static void sideBySide(V* x, int64_t n) {                                   \
            transformSideBySide<V, &Name::sideBySide>(x, n);                               \
        }                                                                                  \
        Target static void batch(double* const* nodes, int64_t n, V* buffer) {             \
            gatherNodes(buffer, nodes, n);                                                 \
            sideBySide(buffer, n);                                                         \
            scatterNodes(nodes, buffer, n);                                                \
        }                                                                                  \
        Target static void join(double* x, int64_t n) { joinLanes<V>(x, n); }              \
        Target static void joinAmplitudes(double* x, int64_t n, double* a, double scale) { \
            joinLanes<V>(x, n, LineAmplitudes<Name>{a, scale});                            \
        }                                                                                  \
        Target static void joinTwo(double* x, int64_t n) { joinTwoLevels<V>(x, n); }       \
        Target static void joinTwoAmplitudes(double* x, int64_t n, double* a, double scale) {\
            joinTwoLevels<V>(x, n, LineAmplitudes<Name>{a, scale});                        \
        }                                                                                  \
        Target static void amplitudes(const double* x, int64_t n, double scale, double* a) {\
            amplitudeLanes<V, Name>(x, n, scale, a);                                       \
        }                                                                                  \
        Target static void reverse(double* x, int bits) { reverseInPlace<V>(x, bits); }    \
        Target static void reverseInto(const double* src, int64_t count, double* dst, int bits) {\
            reverseCopy<V>(src, count, dst, bits);                                         \
        }                                                                                  \
        Target static bool phases(const double* x, int64_t n, double* p) {                 \
            return phaseLanes<V, Name, false>(x, n, p, nullptr, 0.0);                      \
        }                                                                                  \
        Target static bool amplitudesAndPhases(const double* x, int64_t n, double scale,   \
                                               double* a, double* p) {                     \
            return phaseLanes<V, Name, true>(x, n, p, a, scale);                           \
        }                                                                                  \
        /* Not always inlined: the shared templates call it before they are inlined. */    \
        Target static void root(V& v) { v = Root(v); }                                     \
        Target static void rootBeside(V& v) { v = RootBeside(v); }                         \
        Target static void fma(V& out, const V& a, const V& b, const V& c) {               \
            out = Fma(a, b, c);                                                            \
        }                                                                                  \
    };

#define QV_NO_TARGET
// The IEEE square root of the lanes.
#define QV_ROOT2(v) reinterpret_cast<Lanes2>(_mm_sqrt_pd(reinterpret_cast<__m128d>(v)))
#define QV_ROOT4(v) reinterpret_cast<Lanes4>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(v)))
#define QV_ROOT8(v)                                                                           \
    reinterpret_cast<Lanes8>(_mm512_maskz_sqrt_pd(0xFF, reinterpret_cast<__m512d>(v)))
// The same root on the multiply-add units, which run beside the divider.
#define QV_ROOT8_BESIDE(v) reinterpret_cast<Lanes8>(rootOnProducts(reinterpret_cast<__m512d>(v)))
// a b + c: rounded once where the instruction set has fused multiply-adds (the
// angles of the spectrum use it; the transform does not).
#define QV_FMA2(a, b, c) ((a) * (b) + (c))
#define QV_FMA4(a, b, c)                                                                      \
    reinterpret_cast<Lanes4>(_mm256_fmadd_pd(reinterpret_cast<__m256d>(a),                    \
                                             reinterpret_cast<__m256d>(b),                    \
                                             reinterpret_cast<__m256d>(c)))
#define QV_FMA8(a, b, c)                                                                      \
    reinterpret_cast<Lanes8>(_mm512_fmadd_pd(reinterpret_cast<__m512d>(a),                    \
                                             reinterpret_cast<__m512d>(b),                    \
                                             reinterpret_cast<__m512d>(c)))
QV_FFT_KERNELS(BaselineKernels, QV_NO_TARGET, Lanes2, QV_ROOT2, QV_ROOT2, QV_FMA2)
QV_FFT_KERNELS(Avx2Kernels, __attribute__((target("avx2,fma"))), Lanes4, QV_ROOT4, QV_ROOT4, QV_FMA4)
QV_FFT_KERNELS(Avx512Kernels, __attribute__((target("avx512f"))), Lanes8, QV_ROOT8, QV_ROOT8_BESIDE, QV_FMA8)


// --- the transform --------------------------------------------------------------------

// Blocks up to this size are transformed whole: frontier, then joins.
constexpr int64_t kBlock = kTableSize;
// The largest frontier: W times it is the batch buffer.
constexpr int64_t kMaxFrontier = 512;

// The transform of n >= kTableFirst points in bit-reversed order on the kernels K.
template <class K>
class Transform {
public:
    using V = typename K::V;
    static constexpr int64_t kW = kWidth<V>;

    explicit Transform(int64_t n) {
        // Small transforms have few nodes of any size: a larger frontier takes more of
        // them into the batches.
        frontier_ = n <= 2048 ? n / 8 : n / 32;
        if (frontier_ < 32) frontier_ = 32;
        if (frontier_ > kMaxFrontier) frontier_ = kMaxFrontier;
    }

    // The transform, with the amplitudes of its lines 1 ... n/2 - 1 (times `scale`) from
    // its last pass (a double join, or above kBlock a join): true when it gave them.
    bool runWithAmplitudes(double* x, int64_t n, double* amplitudes, double scale) {
        top_ = n;
        amplitudes_ = amplitudes;
        scale_ = scale;
        run(x, n);
        return amplitudesDone_;
    }

    void run(double* x, int64_t n) {
        if (n <= kBlock) {
            block(x, n);
            return;
        }
        run(x, n / 2);
        run(x + n / 2, n / 4);
        run(x + 3 * n / 4, n / 4);
        if (n == top_) {
            K::joinAmplitudes(x, n, amplitudes_, scale_);
            amplitudesDone_ = true;
        } else {
            K::join(x, n);
        }
    }

private:
    struct Pending {
        double* nodes[kW];
        int64_t count = 0;
    };

    // The frontier of a block (its nodes of frontier_ points and the quarters of
    // 2 frontier_ points) in batches, then its joins.
    void block(double* x, int64_t n) {
        collect(x, n);
        flush(whole_, frontier_);
        flush(quarters_, frontier_ / 2);
        joins(x, n);
    }

    void collect(double* x, int64_t n) {
        if (n > frontier_) {
            collect(x, n / 2);
            collect(x + n / 2, n / 4);
            collect(x + 3 * n / 4, n / 4);
            return;
        }
        Pending& p = n == frontier_ ? whole_ : quarters_;
        p.nodes[p.count++] = x;
        if (p.count == kW) flush(p, n);
    }

    // A partial batch repeats its first node in the spare lanes, which compute and
    // store the same values again.
    void flush(Pending& p, int64_t n) {
        if (p.count == 0) return;
        for (int64_t i = p.count; i < kW; ++i) p.nodes[i] = p.nodes[0];
        K::batch(p.nodes, n, buffer_);
        p.count = 0;
    }

    void joins(double* x, int64_t n) {
        if (n <= frontier_) return;
        if (n / 4 > frontier_ && n <= kTableSize && n >= kDoubleFirst) {
            const int64_t h = n / 2, q = n / 4, e = n / 8, s = n / 16;
            for (double* part : {x, x + h}) {
                const int64_t m = part == x ? h : q;
                joins(part, m / 2);
                joins(part + m / 2, m / 4);
                joins(part + 3 * m / 4, m / 4);
            }
            joins(x + 3 * q, e);
            joins(x + 3 * q + e, s);
            joins(x + 3 * q + e + s, s);
            if (n == top_) {
                K::joinTwoAmplitudes(x, n, amplitudes_, scale_);
                amplitudesDone_ = true;
            } else {
                K::joinTwo(x, n);
            }
            return;
        }
        joins(x, n / 2);
        joins(x + n / 2, n / 4);
        joins(x + 3 * n / 4, n / 4);
        K::join(x, n);
    }

    int64_t frontier_;
    // The size whose double join gives the amplitudes (none when 0).
    int64_t top_ = 0;
    double* amplitudes_ = nullptr;
    double scale_ = 0.0;
    bool amplitudesDone_ = false;
    Pending whole_, quarters_;
    alignas(64) V buffer_[kMaxFrontier];
};

enum class Kernels { kBaseline, kAvx2, kAvx512 };

std::atomic<int> laneLimit{static_cast<int>(dspInternal::Lanes::kNative)};

Kernels kernels() {
    static const bool avx2 = __builtin_cpu_supports("avx2") && __builtin_cpu_supports("fma");
    static const bool avx512 = __builtin_cpu_supports("avx512f");
    const auto limit = static_cast<dspInternal::Lanes>(laneLimit.load(std::memory_order_relaxed));
    if (limit == dspInternal::Lanes::kBaseline || !avx2) return Kernels::kBaseline;
    if (limit == dspInternal::Lanes::kAvx2 || !avx512) return Kernels::kAvx2;
    return Kernels::kAvx512;
}

template <class K>
void transformOn(double* x, int64_t n) {
    Transform<K> transform(n);
    transform.run(x, n);
}

// Transform of n points whose input is in bit-reversed order.
void transformReversed(double* x, int64_t n) {
    switch (n) {
    case 1: return;
    case 2: transformSmall<2>(x); return;
    case 4: transformSmall<4>(x); return;
    case 8: transformSmall<8>(x); return;
    case 16: transformSmall<16>(x); return;
    case 32: transformSmall<32>(x); return;
    default: break;
    }
    switch (kernels()) {
    case Kernels::kBaseline: transformOn<BaselineKernels>(x, n); break;
    case Kernels::kAvx2: transformOn<Avx2Kernels>(x, n); break;
    case Kernels::kAvx512: transformOn<Avx512Kernels>(x, n); break;
    }
}

template <class K>
bool transformWithAmplitudes(double* x, int64_t n, double* amplitudes, double scale) {
    Transform<K> transform(n);
    return transform.runWithAmplitudes(x, n, amplitudes, scale);
}

// transformReversed, with the amplitudes of the lines 1 ... n/2 - 1 times `scale` where
// its last pass can give them: true when it did.
bool transformReversedWithAmplitudes(double* x, int64_t n, double* amplitudes, double scale) {
    if (n < kDoubleFirst) {
        transformReversed(x, n);
        return false;
    }
    switch (kernels()) {
    case Kernels::kBaseline: return transformWithAmplitudes<BaselineKernels>(x, n, amplitudes, scale);
    case Kernels::kAvx2: return transformWithAmplitudes<Avx2Kernels>(x, n, amplitudes, scale);
    case Kernels::kAvx512: return transformWithAmplitudes<Avx512Kernels>(x, n, amplitudes, scale);
    }
    return false;
}

void amplitudesOf(const double* x, int64_t n, double scale, double* amplitude) {
    switch (kernels()) {
    case Kernels::kBaseline: BaselineKernels::amplitudes(x, n, scale, amplitude); break;
    case Kernels::kAvx2: Avx2Kernels::amplitudes(x, n, scale, amplitude); break;
    case Kernels::kAvx512: Avx512Kernels::amplitudes(x, n, scale, amplitude); break;
    }
}

void bitReverseInPlace(double* x, int bits) {
    switch (kernels()) {
    case Kernels::kBaseline: BaselineKernels::reverse(x, bits); break;
    case Kernels::kAvx2: Avx2Kernels::reverse(x, bits); break;
    case Kernels::kAvx512: Avx512Kernels::reverse(x, bits); break;
    }
}

void bitReverseCopy(const double* src, int64_t count, double* dst, int bits) {
    switch (kernels()) {
    case Kernels::kBaseline: BaselineKernels::reverseInto(src, count, dst, bits); break;
    case Kernels::kAvx2: Avx2Kernels::reverseInto(src, count, dst, bits); break;
    case Kernels::kAvx512: Avx512Kernels::reverseInto(src, count, dst, bits); break;
    }
}

bool phasesOf(const double* x, int64_t n, double* phase) {
    switch (kernels()) {
    case Kernels::kBaseline: return BaselineKernels::phases(x, n, phase);
    case Kernels::kAvx2: return Avx2Kernels::phases(x, n, phase);
    case Kernels::kAvx512: return Avx512Kernels::phases(x, n, phase);
    }
    return false;
}

bool amplitudesAndPhasesOf(const double* x, int64_t n, double scale, double* amplitude,
                           double* phase) {
    switch (kernels()) {
    case Kernels::kBaseline: return BaselineKernels::amplitudesAndPhases(x, n, scale, amplitude, phase);
    case Kernels::kAvx2: return Avx2Kernels::amplitudesAndPhases(x, n, scale, amplitude, phase);
    case Kernels::kAvx512: return Avx512Kernels::amplitudesAndPhases(x, n, scale, amplitude, phase);
    }
    return false;
}

// The lines whose angle the vector lanes leave to the C library: a non-finite part, or
// parts too large for the lanes' scaling (as atan2Values tests them).
void libraryAngles(const double* x, int64_t n, double* phase) {
    for (int64_t k = 1; k < n / 2; ++k)
        if (!std::isfinite(std::fabs(x[k]) * kPartScale + std::fabs(x[n - k]) * kPartScale))
            phase[k] = std::atan2(x[n - k], x[k]);
}

bool isPowerOfTwo(int64_t n) { return n > 0 && (n & (n - 1)) == 0; }

} // namespace
} // namespace dspFFTDetail

using namespace dspFFTDetail;

void dspInternal::useLanes(Lanes lanes) {
    laneLimit.store(static_cast<int>(lanes), std::memory_order_relaxed);
}

int dspInternal::laneWidth() {
    switch (kernels()) {
    case Kernels::kAvx512: return 8;
    case Kernels::kAvx2: return 4;
    default: return 2;
    }
}

std::int64_t dspLog2(std::int64_t n) {
    if (n <= 0) return -1;
    std::int64_t halvings = 0;
    while (n > 1) {
        n /= 2;
        ++halvings;
    }
    return halvings;
}

std::int32_t dspRealFFT(double* data, std::int64_t n, std::int64_t log2n) {
    if (n <= 0) return dspCode::kLengthNotPositive;
    if (!isPowerOfTwo(n) || log2n != dspLog2(n)) return dspCode::kNotPowerOfTwo;
    bitReverseInPlace(data, static_cast<int>(log2n));
    transformReversed(data, n);
    return 0;
}

std::int32_t dspRealFFTCopy(const double* samples, std::int64_t count, double* data,
                           std::int64_t n, std::int64_t log2n) {
    if (n <= 0) return dspCode::kLengthNotPositive;
    if (!isPowerOfTwo(n) || log2n != dspLog2(n)) return dspCode::kNotPowerOfTwo;
    bitReverseCopy(samples, count < 0 ? 0 : count < n ? count : n, data, static_cast<int>(log2n));
    transformReversed(data, n);
    return 0;
}

std::int32_t dspSpectrumPhases(const double* transform, std::int64_t n, bool unwrap,
                               double* phases) {
    if (n <= 0) return dspCode::kLengthNotPositive;
    if (!isPowerOfTwo(n)) return dspCode::kNotPowerOfTwo;
    const std::int64_t lines = n / 2;
    if (lines == 0) return 0;
    phases[0] = transform[0] >= 0.0 ? 0.0 : kPi;
    if (lines > 1 && phasesOf(transform, n, phases)) libraryAngles(transform, n, phases);
    if (unwrap) dspUnwrapPhase(phases, lines);
    return 0;
}

std::int32_t dspSpectrum(const double* samples, std::int64_t n, std::int64_t count, bool unwrap,
                         double* amplitudes, double* phases, double sampleInterval,
                         double* frequencyStep, double* work) {
    if (n <= 0) return dspCode::kLengthNotPositive;
    if (!isPowerOfTwo(n)) return dspCode::kNotPowerOfTwo;
    if (static_cast<std::uint64_t>(n) > SIZE_MAX / sizeof(double)) return dspCode::kOutOfMemory;
    double* owned = nullptr;
    if (work == nullptr) {
        owned = dspAllocateAligned(static_cast<std::size_t>(n));
        if (owned == nullptr) return dspCode::kOutOfMemory;
        work = owned;
    }

    // The copy the transform needs is made in bit-reversed order, padding included,
    // which saves the permutation pass and a padded copy of the record.
    bitReverseCopy(samples, count < n ? count : n, work, static_cast<int>(dspLog2(n)));
    const std::int64_t lines = n / 2;
    const double scale = 1.0 / static_cast<double>(count);
    // Amplitudes alone come from the transform's last pass where it can give them.
    bool amplitudesDone = false;
    if (phases == nullptr)
        amplitudesDone =
            transformReversedWithAmplitudes(work, n, amplitudes, std::numbers::sqrt2 * scale);
    else
        transformReversed(work, n);

    if (lines > 0) amplitudes[0] = std::fabs(work[0]) * scale;
    if (phases == nullptr) {
        if (lines > 1 && !amplitudesDone)
            amplitudesOf(work, n, std::numbers::sqrt2 * scale, amplitudes);
    } else if (lines > 0) {
        // Amplitudes and phases in one pass, then as dspSpectrumPhases.
        phases[0] = work[0] >= 0.0 ? 0.0 : kPi;
        if (lines > 1 &&
            amplitudesAndPhasesOf(work, n, std::numbers::sqrt2 * scale, amplitudes, phases))
            libraryAngles(work, n, phases);
        if (unwrap) dspUnwrapPhase(phases, lines);
    }
    dspFreeAligned(owned);
    *frequencyStep = 1.0 / (static_cast<double>(n) * sampleInterval);
    return 0;
}

std::int32_t dspUnwrapPhase(double* phases, std::int64_t n) {
    if (n <= 0) return dspCode::kLengthNotPositive;
    if (n == 2) return 0;
    if (kernels() == Kernels::kAvx512)
        unwrapAvx512(phases, n);
    else
        unwrapRun(phases, 1, n, phases[0], 0.0);
    return 0;
}
