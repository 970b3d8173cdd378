// The spectrum's lines in vector lanes: amplitudes (their squares; the kernel takes the
// root), phases by a vectorised atan2, and the unwrapping of the phases.
#pragma once

#include <cmath>
#include <cstdint>
#include <immintrin.h>

#include "measurement/dsp/dspFFTLanes.h"

namespace dspFFTDetail {

// atan2 on the lanes of a vector with one division: t = min(|x|, |y|) / max(|x|, |y|)
// in [0, 1], above tan(pi/8) reduced to u = (t - 1) / (t + 1) (the same division), so
// |u| <= tan(pi/8); atan u = u + u z P(z) with z = u^2 and P the minimax polynomial of
// degree 9 for the relative error of atan u (2^-54.6 on that interval). The octant and
// the signs of x and y give the angle as k pi/4 + s atan u, k in 0 ... 4 and s = +-1,
// rounded once at the end (signed zeros as atan2 places them). Within 2.2 ulps of the
// correctly rounded angle. Lanes with a non-finite part, or with (|x| + |y|) 2^54 past
// the largest double, give no angle of use: `odd` becomes NaN in them for the caller.
inline constexpr double kAtanPoly[] = {
    -3.33333333333301507e-01, 1.99999999990889438e-01,  -1.42857141952603545e-01,
    1.11111066535475284e-01,  -9.09078241151355382e-02, 7.69006828653367863e-02,
    -6.64112106257257057e-02, 5.69253827108942706e-02,  -4.35909303665437189e-02,
    2.12598156336238700e-02};
inline constexpr double kTanEighth = 0.41421356237309503;
inline constexpr double kPartScale = 0x1p+54;
// pi/4 as its double (whose products by 0 ... 4 are exact: it has 50 significant bits)
// and the rest.
inline constexpr double kQuarterPi = 0x1.921fb54442d18p-1;
inline constexpr double kQuarterPiRest = 0x1.1a62633145c07p-55;

template <class V, class K>
[[gnu::always_inline]] inline void atan2Values(const V& y, const V& x, V& angle, V& odd) {
    using M = MaskOf<V>;
    const V zero = V{};
    const M sign = M{} + (std::int64_t{1} << 63);
    const M xBits = __builtin_bit_cast(M, x), yBits = __builtin_bit_cast(M, y);
    const V ax = __builtin_bit_cast(V, xBits & ~sign), ay = __builtin_bit_cast(V, yBits & ~sign);
    const M steep = ay > ax;
    // Scaled up (exactly), so that the reduction's test is not rounded in the subnormal
    // range; parts that no longer add up to a finite sum go to the caller.
    const V hi = (steep ? ay : ax) * kPartScale, lo = (steep ? ax : ay) * kPartScale;
    const V sum = lo + hi;
    odd += sum - sum;
    const M reduced = lo > kTanEighth * hi;
    const V u = hi == zero ? zero : (reduced ? lo - hi : lo) / (reduced ? sum : hi);
    const V z = u * u;
    V p;
    K::fma(p, z, zero + kAtanPoly[9], zero + kAtanPoly[8]);
    for (int i = 7; i >= 0; --i) K::fma(p, p, z, zero + kAtanPoly[i]);
    V a;
    K::fma(a, u, z * p, u);
    const M negative = xBits < 0;
    const V kr = reduced ? zero + 1.0 : zero;
    const V k = steep ? (negative ? 2.0 + kr : 2.0 - kr) : (negative ? 4.0 - kr : kr);
    const V sa = __builtin_bit_cast(V, __builtin_bit_cast(M, a) ^ ((steep ^ negative) & sign));
    V rest;
    K::fma(rest, k, zero + kQuarterPiRest, sa);
    const V r = k * kQuarterPi + rest;
    angle = __builtin_bit_cast(V, __builtin_bit_cast(M, r) ^ (yBits & sign));
}

// Their amplitudes are sqrt(Re^2 + Im^2) (the IEEE root) times a scale; squares holds
// Re^2 + Im^2 of the lines k ... k + W - 1.
template <class V>
[[gnu::always_inline]] inline void squares(V& sum, const double* x, int64_t n, int64_t k) {
    V re, im;
    loadUp(re, x + k);
    loadDown(im, x + (n - k));
    sum = re * re + im * im;
}

// The amplitude K::root(Re^2 + Im^2) times scale of the lines in re and im, stored at a.
template <class K, class V>
[[gnu::always_inline]] inline void storeAmplitudes(double* a, const V& re, const V& im,
                                                   double scale) {
    V sum = re * re + im * im;
    K::root(sum);
    storeUp(a, sum * scale);
}

// Phase atan2(Im Xk, Re Xk) of the same lines, and with Amplitudes their amplitudes
// K::root(Re^2 + Im^2) times `scale` in the same pass (the square roots and the division
// share a unit that the polynomial leaves free). True when a line may have a non-finite
// part (the caller asks the C library for those).
template <class V, class K, bool Amplitudes>
[[gnu::always_inline]] inline bool phaseLanes(const double* x, int64_t n, double* phase,
                                              double* amplitude, double scale) {
    constexpr int64_t w = kWidth<V>;
    const int64_t lines = n / 2;
    V odd = V{};
    int64_t k = 1;
    // Several vectors at a time: the chain of one (a division and the polynomial) is
    // long, the lanes of several keep the units busy.
    constexpr int64_t kChains = 2;
    for (; k + kChains * w <= lines; k += kChains * w) {
        V re[kChains], im[kChains], angle[kChains];
        for (int64_t c = 0; c < kChains; ++c) {
            loadUp(re[c], x + k + c * w);
            loadDown(im[c], x + (n - k - c * w));
        }
        for (int64_t c = 0; c < kChains; ++c) atan2Values<V, K>(im[c], re[c], angle[c], odd);
        for (int64_t c = 0; c < kChains; ++c) storeUp(phase + k + c * w, angle[c]);
        if constexpr (Amplitudes) {
            for (int64_t c = 0; c < kChains; ++c)
                storeAmplitudes<K>(amplitude + k + c * w, re[c], im[c], scale);
        }
    }
    for (; k + w <= lines; k += w) {
        V re, im, angle;
        loadUp(re, x + k);
        loadDown(im, x + (n - k));
        atan2Values<V, K>(im, re, angle, odd);
        storeUp(phase + k, angle);
        if constexpr (Amplitudes) storeAmplitudes<K>(amplitude + k, re, im, scale);
    }
    if (k < lines) {
        // The last lanes are filled up with ones, so every line goes through the same
        // operations.
        double pr[kMaxWidth], pi[kMaxWidth], pp[kMaxWidth] = {}, pa[kMaxWidth] = {};
        for (int64_t i = 0; i < w; ++i) {
            pr[i] = k + i < lines ? x[k + i] : 1.0;
            pi[i] = k + i < lines ? x[n - k - i] : 1.0;
        }
        V re, im, angle;
        loadUp(re, pr);
        loadUp(im, pi);
        atan2Values<V, K>(im, re, angle, odd);
        storeUp(pp, angle);
        if constexpr (Amplitudes) storeAmplitudes<K>(pa, re, im, scale);
        for (int64_t i = 0; k + i < lines; ++i) {
            phase[k + i] = pp[i];
            if constexpr (Amplitudes) amplitude[k + i] = pa[i];
        }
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
