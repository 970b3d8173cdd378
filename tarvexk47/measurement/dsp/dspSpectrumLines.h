// The spectrum's lines in vector lanes: amplitudes (their squares; the kernel takes the
// root), phases by a vectorised atan2, and the unwrapping of the phases.
#pragma once

#include <cmath>
#include <cstdint>
#include <immintrin.h>
#include <type_traits>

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
QV_DSP_FORCE_INLINE inline void atan2Values(const V& y, const V& x, V& angle, V& odd) {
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

// atan2Values on eight lanes with mask registers: the same operations on the same
// operands (so the same bits), with the octant's multiple of pi/4 read from a table and
// the sign of the arctangent turned by a masked xor, which take fewer instructions than
// the selections of the generic vectors.
inline __attribute__((target("avx512f"))) void atan2Lanes8(const Lanes8& yLanes,
                                                          const Lanes8& xLanes, Lanes8& angle,
                                                          Lanes8& odd) {
    const __m512d y = reinterpret_cast<__m512d>(yLanes), x = reinterpret_cast<__m512d>(xLanes);
    const __m512d zero = _mm512_setzero_pd(), scale = _mm512_set1_pd(kPartScale);
    const __m512i sign = _mm512_set1_epi64(std::int64_t{1} << 63), none = _mm512_setzero_si512();
    const __m512i xBits = _mm512_castpd_si512(x), yBits = _mm512_castpd_si512(y);
    const __m512d ax = _mm512_castsi512_pd(_mm512_maskz_andnot_epi64(0xFF, sign, xBits));
    const __m512d ay = _mm512_castsi512_pd(_mm512_maskz_andnot_epi64(0xFF, sign, yBits));
    const __mmask8 steep = _mm512_cmp_pd_mask(ay, ax, _CMP_GT_OS);
    const __m512d hi = _mm512_mul_pd(_mm512_mask_blend_pd(steep, ax, ay), scale);
    const __m512d lo = _mm512_mul_pd(_mm512_mask_blend_pd(steep, ay, ax), scale);
    const __m512d sum = _mm512_add_pd(lo, hi);
    odd = reinterpret_cast<Lanes8>(
        _mm512_add_pd(reinterpret_cast<__m512d>(odd), _mm512_sub_pd(sum, sum)));
    const __mmask8 reduced =
        _mm512_cmp_pd_mask(lo, _mm512_mul_pd(_mm512_set1_pd(kTanEighth), hi), _CMP_GT_OS);
    const __mmask8 nonzero = _mm512_cmp_pd_mask(hi, zero, _CMP_NEQ_UQ);
    const __m512d u = _mm512_maskz_div_pd(nonzero, _mm512_mask_sub_pd(lo, reduced, lo, hi),
                                          _mm512_mask_mov_pd(hi, reduced, sum));
    const __m512d z = _mm512_mul_pd(u, u);
    __m512d p = _mm512_fmadd_pd(z, _mm512_set1_pd(kAtanPoly[9]), _mm512_set1_pd(kAtanPoly[8]));
    for (int i = 7; i >= 0; --i) p = _mm512_fmadd_pd(p, z, _mm512_set1_pd(kAtanPoly[i]));
    const __m512d a = _mm512_fmadd_pd(u, _mm512_mul_pd(z, p), u);
    const __mmask8 negative = _mm512_cmp_epi64_mask(xBits, none, _MM_CMPINT_LT);
    // k by steep, negative and reduced (index bits 4, 2, 1) as atan2Values selects it.
    const __m512d octants = _mm512_set_pd(3.0, 2.0, 1.0, 2.0, 3.0, 4.0, 1.0, 0.0);
    __m512i index = _mm512_maskz_mov_epi64(reduced, _mm512_set1_epi64(1));
    index = _mm512_mask_or_epi64(index, negative, index, _mm512_set1_epi64(2));
    index = _mm512_mask_or_epi64(index, steep, index, _mm512_set1_epi64(4));
    const __m512d k = _mm512_maskz_permutexvar_pd(0xFF, index, octants);
    const __m512d sa = _mm512_castsi512_pd(_mm512_mask_xor_epi64(
        _mm512_castpd_si512(a), static_cast<__mmask8>(steep ^ negative), _mm512_castpd_si512(a), sign));
    const __m512d rest = _mm512_fmadd_pd(k, _mm512_set1_pd(kQuarterPiRest), sa);
    const __m512d r = _mm512_add_pd(_mm512_mul_pd(k, _mm512_set1_pd(kQuarterPi)), rest);
    angle = reinterpret_cast<Lanes8>(
        _mm512_castsi512_pd(_mm512_ternarylogic_epi64(_mm512_castpd_si512(r), yBits, sign, 0x78)));
}

// The correctly rounded square root of eight lanes on the multiply-add units, which
// leave the divider (shared by roots and divisions, the slowest unit) free. From the
// estimate r0 of 1/sqrt(a) (relative error below 2^-14), g = a r0 and h = r0 / 2
// approach sqrt(a) and 1/(2 sqrt(a)) by one step of e = 1/2 - g h, g += g e, h += h e
// (errors then below 1.5 2^-28 + 2^-52), and g + h (a - g^2) lies within 0.43 2^-53 of
// sqrt(a), so less than half a spacing from it. Rounded down, it is y, the correctly
// rounded root or its predecessor, and one exact test picks: the root lies above
// y + ulp/2 (ulp the spacing above y) exactly when a > y (y + ulp) (a and that product
// are multiples of ulp^2 / 2, the square of the half spacing is below that, and a root
// is never halfway), and one fused multiply-add gives the sign of the difference. Lanes
// outside [2^-968, the largest double] (zero, tiny values whose difference would
// underflow, infinity, NaN) take the divider's root; one unsigned comparison of the
// bits finds them.
inline __attribute__((target("avx512f"))) __m512d rootOnProducts(__m512d a) {
    const __m512d half = _mm512_set1_pd(0.5), zero = _mm512_setzero_pd();
    const __m512d r0 = _mm512_maskz_rsqrt14_pd(0xFF, a);
    __m512d g = _mm512_mul_pd(a, r0), h = _mm512_mul_pd(r0, half);
    const __m512d e = _mm512_fnmadd_pd(g, h, half);
    g = _mm512_fmadd_pd(g, e, g);
    h = _mm512_fmadd_pd(h, e, h);
    __m512d y = _mm512_fmadd_round_pd(h, _mm512_fnmadd_pd(g, g, a), g,
                                      _MM_FROUND_TO_NEG_INF | _MM_FROUND_NO_EXC);
    const __m512d up =
        _mm512_castsi512_pd(_mm512_add_epi64(_mm512_castpd_si512(y), _mm512_set1_epi64(1)));
    y = _mm512_mask_mov_pd(y, _mm512_cmp_pd_mask(_mm512_fnmadd_pd(y, up, a), zero, _CMP_GT_OQ), up);
    constexpr std::int64_t kLowest = 0x0370000000000000; // the bits of 2^-968
    constexpr std::int64_t kSpan = 0x7FEFFFFFFFFFFFFF - kLowest;
    const __mmask8 inside = _mm512_cmp_epu64_mask(
        _mm512_sub_epi64(_mm512_castpd_si512(a), _mm512_set1_epi64(kLowest)),
        _mm512_set1_epi64(kSpan), _MM_CMPINT_LE);
    if (inside != 0xFF) y = _mm512_mask_sqrt_pd(y, static_cast<__mmask8>(~inside), a);
    return y;
}

// Their amplitudes are sqrt(Re^2 + Im^2) (the IEEE root) times a scale; squares holds
// Re^2 + Im^2 of the lines k ... k + W - 1.
template <class V>
QV_DSP_FORCE_INLINE inline void squares(V& sum, const double* x, int64_t n, int64_t k) {
    V re, im;
    loadUp(re, x + k);
    loadDown(im, x + (n - k));
    sum = re * re + im * im;
}

// The amplitudes of the lines 1 ... n/2 - 1, three vectors at a time: one takes the
// divider's root, two the root beside it (the same bits), so that both units work.
template <class V, class K>
QV_DSP_FORCE_INLINE inline void amplitudeLanes(const double* x, int64_t n, double scale,
                                                  double* a) {
    constexpr int64_t w = kWidth<V>;
    int64_t k = 1;
    for (; k + 3 * w <= n / 2; k += 3 * w) {
        V sum[3];
        for (int64_t c = 0; c < 3; ++c) squares(sum[c], x, n, k + c * w);
        K::root(sum[0]);
        K::rootBeside(sum[1]);
        K::rootBeside(sum[2]);
        for (int64_t c = 0; c < 3; ++c) storeUp(a + k + c * w, sum[c] * scale);
    }
    for (; k + w <= n / 2; k += w) {
        V sum;
        squares(sum, x, n, k);
        K::root(sum);
        storeUp(a + k, sum * scale);
    }
    for (; k < n / 2; ++k) a[k] = std::sqrt(x[k] * x[k] + x[n - k] * x[n - k]) * scale;
}

// The amplitude K::root(Re^2 + Im^2) times scale of the lines in re and im, stored at a.
template <class K, class V>
QV_DSP_FORCE_INLINE inline void storeAmplitudes(double* a, const V& re, const V& im,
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
QV_DSP_FORCE_INLINE inline bool phaseLanes(const double* x, int64_t n, double* phase,
                                              double* amplitude, double scale) {
    constexpr int64_t w = kWidth<V>;
    const int64_t lines = n / 2;
    V odd = V{};
    int64_t k = 1;
    // Several vectors at a time: the chain of one (a division and the polynomial) is
    // long, the lanes of several keep the units busy. With eight lanes the divider (a
    // division and a root per vector) is the busiest unit: one root in four is taken
    // beside it.
    constexpr int64_t kChains = kWidth<V> == 8 ? 4 : 2;
    for (; k + kChains * w <= lines; k += kChains * w) {
        V re[kChains], im[kChains], angle[kChains];
        for (int64_t c = 0; c < kChains; ++c) {
            loadUp(re[c], x + k + c * w);
            loadDown(im[c], x + (n - k - c * w));
        }
        for (int64_t c = 0; c < kChains; ++c) {
            if constexpr (std::is_same_v<V, Lanes8>)
                atan2Lanes8(im[c], re[c], angle[c], odd);
            else
                atan2Values<V, K>(im[c], re[c], angle[c], odd);
        }
        for (int64_t c = 0; c < kChains; ++c) storeUp(phase + k + c * w, angle[c]);
        if constexpr (Amplitudes) {
            for (int64_t c = 0; c < kChains; ++c) {
                V sum = re[c] * re[c] + im[c] * im[c];
                if (c == kChains - 1)
                    K::rootBeside(sum);
                else
                    K::root(sum);
                storeUp(amplitude + k + c * w, sum * scale);
            }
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

// Eight phases at a time: the offsets after their corrections (-2 pi, 0 or 2 pi, added
// one after another) are guessed as the offset before them plus the running sum of the
// corrections' signs times the step that adding 2 pi made last (2 pi rounded to the
// offset's spacing). The guess is kept where every lane equals its correction added to
// the lane before (then, by induction from the known offset, it is the sum in order,
// bit for bit); otherwise (where the offset crosses a power of two) the eight are added
// one by one. So the additions in order cost one vector operation's latency per eight
// phases instead of one addition's per jump.
// The running sums of the signs come from a table: lane i of entry m counts the set bits
// 0 ... i of m (the rises less the falls, small whole numbers, so exact).
struct PrefixCounts {
    alignas(64) double lanes[256][8];
    constexpr PrefixCounts() : lanes() {
        for (int m = 0; m < 256; ++m) {
            int count = 0;
            for (int i = 0; i < 8; ++i) {
                count += (m >> i) & 1;
                lanes[m][i] = count;
            }
        }
    }
};
inline constexpr PrefixCounts kPrefixCounts{};

// The lanes of v moved up by `lanes`, the top lanes of `from` below them.
#define QV_SHIFT_UP(v, from, lanes)                                                           \
    _mm512_castsi512_pd(                                                                      \
        _mm512_maskz_alignr_epi64(0xFF, _mm512_castpd_si512(v), _mm512_castpd_si512(from), 8 - (lanes)))

inline __attribute__((target("avx512f"))) void unwrapAvx512(double* phases, int64_t n) {
    const __m512d up = _mm512_set1_pd(kPi), down = _mm512_set1_pd(-kPi);
    const __m512d lower = _mm512_set1_pd(-kTwoPi), raise = _mm512_set1_pd(kTwoPi);
    const __m512i last = _mm512_set1_epi64(7);
    __m512d before = _mm512_setzero_pd(), step = raise;
    __m512d rawBefore = _mm512_set1_pd(phases[0]);
    int64_t k = 1;
    for (; k + 8 <= n; k += 8) {
        const __m512d raw = _mm512_loadu_pd(phases + k);
        const __m512d steps = _mm512_sub_pd(raw, QV_SHIFT_UP(raw, rawBefore, 1));
        rawBefore = raw;
        const __mmask8 fall = _mm512_cmp_pd_mask(steps, up, _CMP_GT_OS);
        const __mmask8 rise = _mm512_cmp_pd_mask(steps, down, _CMP_LT_OS);
        if ((fall | rise) == 0) {
            _mm512_storeu_pd(phases + k, _mm512_add_pd(raw, before));
            continue;
        }
        const __m512d c = _mm512_mask_mov_pd(_mm512_maskz_mov_pd(rise, raise), fall, lower);
        const __m512d sum = _mm512_sub_pd(_mm512_load_pd(kPrefixCounts.lanes[rise]),
                                          _mm512_load_pd(kPrefixCounts.lanes[fall]));
        __m512d offsets = _mm512_fmadd_pd(sum, step, before);
        if (_mm512_cmp_pd_mask(_mm512_add_pd(QV_SHIFT_UP(offsets, before, 1), c), offsets,
                               _CMP_EQ_OQ) != 0xFF) {
            alignas(64) double corrections[8], sums[8];
            _mm512_store_pd(corrections, c);
            double offset = _mm512_cvtsd_f64(before);
            for (int i = 0; i < 8; ++i) {
                offset += corrections[i];
                sums[i] = offset;
            }
            offsets = _mm512_load_pd(sums);
            step = _mm512_set1_pd((offset + kTwoPi) - offset);
        }
        _mm512_storeu_pd(phases + k, _mm512_add_pd(raw, offsets));
        before = _mm512_maskz_permutexvar_pd(0xFF, last, offsets);
    }
    unwrapRun(phases, k, n, _mm512_cvtsd_f64(_mm512_maskz_permutexvar_pd(0xFF, last, rawBefore)),
              _mm512_cvtsd_f64(before));
}
#undef QV_SHIFT_UP

} // namespace dspFFTDetail
