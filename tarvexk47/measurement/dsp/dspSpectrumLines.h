// The spectrum's lines in vector lanes: amplitudes (their squares; the kernel takes the
// root), phases by a vectorised atan2, and the unwrapping of the phases.
#pragma once

#include <cmath>
#include <cstdint>
#include <immintrin.h>

#include "measurement/dsp/dspFFTLanes.h"

namespace dspFFTDetail {

// atan2 on the lanes of a vector: t = min(|x|, |y|) / max(|x|, |y|) in [0, 1], atan t by
// the rational approximation of the Cephes library (reduced by pi/4 above 0.66; within
// 2.4e-16 relative of the C library's atan2 over 2e7 random pairs), then the octant and
// the signs of x and y as atan2 places them (signed zeros included). Non-finite
// operands are left to the caller.
inline constexpr double kAtanP[] = {-8.750608600031904122785E-1, -1.615753718733365076637E1,
                                    -7.500855792314704667340E1, -1.228866684490136173410E2,
                                    -6.485021904942025371773E1};
inline constexpr double kAtanQ[] = {2.485846490142306297962E1, 1.650270098316988542046E2,
                                    4.328810604912902668951E2, 4.853903996359136964868E2,
                                    1.945506571482613964425E2};
// pi/2 - its double, the part of the angle the rounded constants leave out.
inline constexpr double kMoreBits = 6.123233995736765886130E-17;

template <class V>
[[gnu::always_inline]] inline void atan2Values(const V& y, const V& x, V& angle) {
    using M = MaskOf<V>;
    const V zero = V{};
    const V ax = x < zero ? -x : x;
    const V ay = y < zero ? -y : y;
    const M steep = ay > ax;
    const V hi = steep ? ay : ax, lo = steep ? ax : ay;
    // t = lo / hi; above 0.66 the reduced (t - 1) / (t + 1), both in one division.
    const M reduced = lo > 0.66 * hi;
    const V u = hi == zero ? zero : (reduced ? lo - hi : lo) / (reduced ? lo + hi : hi);
    const V z = u * u;
    const V p = (((kAtanP[0] * z + kAtanP[1]) * z + kAtanP[2]) * z + kAtanP[3]) * z + kAtanP[4];
    const V q = ((((z + kAtanQ[0]) * z + kAtanQ[1]) * z + kAtanQ[2]) * z + kAtanQ[3]) * z +
                kAtanQ[4];
    V r = u * (z * p / q) + u;
    r = reduced ? (r + 0.5 * kMoreBits) + kPi / 4.0 : r;
    r = steep ? (kPi / 2.0 - r) + kMoreBits : r;
    r = reinterpret_cast<const M&>(x) < 0 ? (kPi - r) + 2.0 * kMoreBits : r;
    angle = reinterpret_cast<const M&>(y) < 0 ? -r : r;
}

// The lines 1 <= k < n/2 of the transform x of n values: Re Xk = x[k], Im Xk = x[n - k].
// Amplitude sqrt(Re^2 + Im^2) (the IEEE root) times scale.
// The lines 1 <= k < n/2 of the transform x of n values: Re Xk = x[k], Im Xk = x[n - k].
// Their amplitudes are sqrt(Re^2 + Im^2) (the IEEE root) times a scale; squares holds
// Re^2 + Im^2 of the lines k ... k + W - 1.
template <class V>
[[gnu::always_inline]] inline void squares(V& sum, const double* x, int64_t n, int64_t k) {
    V re, im;
    loadUp(re, x + k);
    loadDown(im, x + (n - k));
    sum = re * re + im * im;
}

// Makes the lanes of `odd` NaN where v is an infinity or a NaN (v - v is 0 for every
// finite value).
template <class V>
[[gnu::always_inline]] inline void markNonFinite(V& odd, const V& v) {
    odd += v - v;
}

// Phase atan2(Im Xk, Re Xk) of the same lines; true when a line has a non-finite part
// (the caller asks the C library for those).
template <class V>
[[gnu::always_inline]] inline bool phaseLanes(const double* x, int64_t n, double* phase) {
    constexpr int64_t w = kWidth<V>;
    const int64_t lines = n / 2;
    V odd = V{};
    int64_t k = 1;
    // Several vectors at a time: the chain of one (two divisions and the polynomials) is
    // long, the lanes of several keep the units busy.
    constexpr int64_t kChains = 4;
    for (; k + kChains * w <= lines; k += kChains * w) {
        V re[kChains], im[kChains], angle[kChains];
        for (int64_t c = 0; c < kChains; ++c) {
            loadUp(re[c], x + k + c * w);
            loadDown(im[c], x + (n - k - c * w));
            markNonFinite(odd, re[c]);
            markNonFinite(odd, im[c]);
        }
        for (int64_t c = 0; c < kChains; ++c) atan2Values(im[c], re[c], angle[c]);
        for (int64_t c = 0; c < kChains; ++c) storeUp(phase + k + c * w, angle[c]);
    }
    for (; k + w <= lines; k += w) {
        V re, im;
        loadUp(re, x + k);
        loadDown(im, x + (n - k));
        markNonFinite(odd, re);
        markNonFinite(odd, im);
        V angle;
        atan2Values(im, re, angle);
        storeUp(phase + k, angle);
    }
    if (k < lines) {
        // The last lanes are filled up with ones, so every line goes through the same
        // operations.
        double pr[kMaxWidth], pi[kMaxWidth], pp[kMaxWidth];
        for (int64_t i = 0; i < w; ++i) {
            pr[i] = k + i < lines ? x[k + i] : 1.0;
            pi[i] = k + i < lines ? x[n - k - i] : 1.0;
        }
        V re, im;
        loadUp(re, pr);
        loadUp(im, pi);
        markNonFinite(odd, re);
        markNonFinite(odd, im);
        V angle;
        atan2Values(im, re, angle);
        storeUp(pp, angle);
        for (int64_t i = 0; k + i < lines; ++i) phase[k + i] = pp[i];
    }
    bool any = false;
    for (int64_t i = 0; i < w; ++i) any |= odd[i] != odd[i];
    return any;
}


// Unwraps phases[from, n) in place: the raw phase before `from` is `previous`, the
// offset reached there `offset`; returns the offset at the end. Each step adds its
// correction (-2 pi, 0 or 2 pi) to the offset, in order, and the offset to the phase.
inline double unwrapRun(double* phases, int64_t from, int64_t n, double previous, double offset) {
    for (int64_t k = from; k < n; ++k) {
        const double raw = phases[k];
        const double step = raw - previous;
        // Selected rather than branched on: the jumps of a noisy spectrum are random.
        offset += step > kPi ? -kTwoPi : step < -kPi ? kTwoPi : 0.0;
        phases[k] = raw + offset;
        previous = raw;
    }
    return offset;
}

// The offset only changes where a phase jumps, and adding a zero correction leaves it as
// it is (it starts at +0 and never becomes -0): so the additions that must run in order
// are those of the jumps alone. In chunks, one pass finds the jumps of eight phases at a
// time and packs their corrections, a second adds them up in order, a third adds to each
// phase the offset of the last jump at or before it.
inline constexpr int64_t kUnwrapChunk = 1024;

// For each mask of eight lanes, lane l: the number of set lanes up to and including l.
struct JumpRanks {
    alignas(64) std::uint8_t rank[256][8];
    constexpr JumpRanks() : rank{} {
        for (int m = 0; m < 256; ++m) {
            int count = 0;
            for (int l = 0; l < 8; ++l) {
                count += (m >> l) & 1;
                rank[m][l] = static_cast<std::uint8_t>(count);
            }
        }
    }
};
inline constexpr JumpRanks kJumpRanks{};

inline __attribute__((target("avx512f"))) void unwrapAvx512(double* phases, int64_t n) {
    // offsets[0] is the offset before the chunk, offsets[1 + j] the one after jump j.
    alignas(64) double corrections[kUnwrapChunk + 8], offsets[kUnwrapChunk + 16];
    std::uint8_t masks[kUnwrapChunk / 8];
    const __m512d up = _mm512_set1_pd(kPi), down = _mm512_set1_pd(-kPi);
    const __m512d lower = _mm512_set1_pd(-kTwoPi), raise = _mm512_set1_pd(kTwoPi);
    double previous = phases[0];
    double offset = 0.0;
    int64_t k = 1;
    for (; k + 8 <= n; k += kUnwrapChunk) {
        const int64_t vectors = (n - k < kUnwrapChunk ? n - k : kUnwrapChunk) / 8;
        int64_t jumps = 0;
        for (int64_t v = 0; v < vectors; ++v) {
            const double* at = phases + k + 8 * v;
            const __m512d raw = _mm512_loadu_pd(at);
            __m512d before = _mm512_loadu_pd(at - 1);
            if (v == 0) before = _mm512_mask_mov_pd(before, 1, _mm512_set1_pd(previous));
            const __m512d step = _mm512_sub_pd(raw, before);
            const __mmask8 fall = _mm512_cmp_pd_mask(step, up, _CMP_GT_OS);
            const __mmask8 rise = _mm512_cmp_pd_mask(step, down, _CMP_LT_OS);
            const __mmask8 jump = fall | rise;
            // Packed in a register and stored whole (the lanes past the jumps are written
            // over by the next vector): a packing store to memory is slow.
            const __m512d signs = _mm512_mask_mov_pd(raise, fall, lower);
            _mm512_storeu_pd(corrections + jumps, _mm512_maskz_compress_pd(jump, signs));
            jumps += __builtin_popcount(jump);
            masks[v] = jump;
        }
        offsets[0] = offset;
        for (int64_t j = 0; j < jumps; ++j) {
            offset += corrections[j];
            offsets[1 + j] = offset;
        }
        // The windows below read up to 15 entries past the last jump.
        for (int64_t j = jumps + 1; j < jumps + 16; ++j) offsets[j] = 0.0;
        const double lastRaw = phases[k + 8 * vectors - 1];
        int64_t done = 0;
        for (int64_t v = 0; v < vectors; ++v) {
            double* at = phases + k + 8 * v;
            const __m128i ranks =
                _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kJumpRanks.rank[masks[v]]));
            const __m512i index = _mm512_maskz_cvtepu8_epi64(0xFF, ranks);
            const __m512d window = _mm512_permutex2var_pd(_mm512_loadu_pd(offsets + done), index,
                                                          _mm512_loadu_pd(offsets + done + 8));
            _mm512_storeu_pd(at, _mm512_add_pd(_mm512_loadu_pd(at), window));
            done += __builtin_popcount(masks[v]);
        }
        previous = lastRaw;
        if (vectors * 8 < kUnwrapChunk) {
            k += vectors * 8;
            break;
        }
    }
    unwrapRun(phases, k, n, previous, offset);
}

} // namespace dspFFTDetail
