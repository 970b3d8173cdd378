// The split-radix transform's butterflies: the L-shaped butterfly and the steps without
// general factors, the unrolled small transforms, joins one butterfly at a time (also on
// vectors of independent transforms side by side), with neighbouring butterflies in the
// lanes of a vector, and two join levels in one pass.
#pragma once

#include <cmath>
#include <cstdint>
#include <numbers>

#include "measurement/dsp/dspFFT.h"
#include "measurement/dsp/dspFFTLanes.h"
#include "measurement/dsp/dspFFTTwiddles.h"

namespace dspFFTDetail {

// The L-shaped butterfly joins the halfcomplex transforms U (x[0, n/2)), Y (x[n/2, 3n/4))
// and Z (x[3n/4, n)) into the transform of n points, for the index pair k and n/4 - k,
// 0 < k < n/8, with w^k = c1 - i s1 and w^3k = c3 - i s3:
//   a = w^k Y_k, b = w^3k Z_k, T = a + b, S = a - b
//   X_k = U_k + T, X_{n/2-k} = conj(U_k - T), X_j = U_j - i conj(S),
//   X_{n/2-j} = conj(U_j + i conj(S)) for j = n/4 - k.
// Each step reads and writes the same eight places, listed in Places. T is a double,
// or a vector whose lanes hold the same place of independent transforms.

template <class T>
struct Places {
    T* a0; // +k  Re U_k  -> Re X_k
    T* a1; // -k  Im U_k  -> Re X_{n/2-k}
    T* a2; // -k  Re U_j  -> Re X_j
    T* a3; // +k  Im U_j  -> Re X_{n/4+k}
    T* a4; // +k  Re Y_k  -> Im X_{n/2-k}
    T* a5; // -k  Im Y_k  -> Im X_{n/4+k}
    T* a6; // +k  Re Z_k  -> Im X_j
    T* a7; // -k  Im Z_k  -> Im X_k
    Places(T* x, int64_t n)
        : a0(x), a1(x + n / 2), a2(x + n / 4), a3(x + n / 4), a4(x + n / 2),
          a5(x + 3 * (n / 4)), a6(x + 3 * (n / 4)), a7(x + n) {}
};

// Operands by reference: vector operands are never passed by value (ABI of the
// baseline build), and the function is always inlined into the lane loops. The factors
// are doubles or vectors (a double multiplies every lane).
template <class T, class F>
QV_DSP_FORCE_INLINE inline void butterflyValues(const T& yr, const T& yi, const T& zr,
                                                   const T& zi, const T& ur, const T& ui,
                                                   const T& vr, const T& vi, const F& c1,
                                                   const F& s1, const F& c3, const F& s3,
                                                   T out[8]) {
    const T ar = c1 * yr + s1 * yi, ai = c1 * yi - s1 * yr;
    const T br = c3 * zr + s3 * zi, bi = c3 * zi - s3 * zr;
    const T tr = ar + br, ti = ai + bi;
    const T sr = ar - br, si = ai - bi;
    out[0] = ur + tr;    // a0
    out[1] = ur - tr;    // a1
    out[2] = vr - si;    // a2
    out[3] = vr + si;    // a3
    out[4] = ti - ui;    // a4
    out[5] = -(vi + sr); // a5
    out[6] = vi - sr;    // a6
    out[7] = ui + ti;    // a7
}

// The butterfly of the eight places given in place order (a0 ... a7), results likewise.
template <class T, class F>
QV_DSP_FORCE_INLINE inline void butterflyOfPlaces(const T in[8], const F& c1, const F& s1,
                                                     const F& c3, const F& s3, T out[8]) {
    butterflyValues(in[4], in[5], in[6], in[7], in[0], in[1], in[2], in[3], c1, s1, c3, s3, out);
}

template <class T>
QV_DSP_FORCE_INLINE inline void butterfly(const Places<T>& p, int64_t k, double c1, double s1,
                                             double c3, double s3) {
    T out[8];
    butterflyValues(p.a4[k], p.a5[-k], p.a6[k], p.a7[-k], p.a0[k], p.a1[-k], p.a2[-k], p.a3[k],
                    c1, s1, c3, s3, out);
    p.a0[k] = out[0];
    p.a1[-k] = out[1];
    p.a2[-k] = out[2];
    p.a3[k] = out[3];
    p.a4[k] = out[4];
    p.a5[-k] = out[5];
    p.a6[k] = out[6];
    p.a7[-k] = out[7];
}

// The two steps without general factors: k = 0 (U_0, U_{n/4}, Y_0, Z_0 real) and
// k = n/8 (Y and Z real at their own Nyquist line).
template <class T>
QV_DSP_FORCE_INLINE inline void joinFirst(T* x, int64_t n) {
    const int64_t h = n / 2;
    const int64_t q = n / 4;
    const T t = x[h] + x[3 * q];
    const T s = x[h] - x[3 * q];
    const T u = x[0];
    x[0] = u + t;
    x[h] = u - t;
    x[3 * q] = -s;
}

template <class T>
QV_DSP_FORCE_INLINE inline void joinMiddle(T* x, int64_t n) {
    const int64_t h = n / 2;
    const int64_t e = n / 8;
    const T y = x[h + e], z = x[n - e];
    const T tr = (y - z) * (0.5 * std::numbers::sqrt2);
    const T ti = -(y + z) * (0.5 * std::numbers::sqrt2);
    const T ur = x[e], ui = x[3 * e];
    x[e] = ur + tr;
    x[n - e] = ui + ti;
    x[3 * e] = ur - tr;
    x[h + e] = ti - ui;
}

// Transforms of up to 2^kSmallLog points, unrolled; input in bit-reversed order.
template <int64_t N, class T>
QV_DSP_FORCE_INLINE inline void transformSmall(T* x) {
    if constexpr (N == 1) {
        return;
    } else if constexpr (N == 2) {
        const T a = x[0], b = x[1];
        x[0] = a + b;
        x[1] = a - b;
    } else if constexpr (N == 4) {
        // Input x0, x2, x1, x3.
        const T a = x[0], b = x[1], c = x[2], d = x[3];
        x[0] = a + b + c + d;
        x[1] = a - b;
        x[2] = a + b - c - d;
        x[3] = d - c;
    } else {
        transformSmall<N / 2>(x);
        transformSmall<N / 4>(x + N / 2);
        transformSmall<N / 4>(x + 3 * N / 4);
        joinFirst(x, N);
        joinMiddle(x, N);
        if constexpr (N >= 16) {
            const Places<T> p(x, N);
            for (int64_t k = 1; k < N / 8; ++k) {
                const double a = kTwoPi * static_cast<double>(k) / N;
                butterfly(p, k, std::cos(a), std::sin(a), std::cos(3.0 * a), std::sin(3.0 * a));
            }
        }
    }
}

// A join of n points, kTableFirst <= n <= kTableSize, one butterfly at a time (T a
// double or a vector of independent transforms).
template <class T>
QV_DSP_FORCE_INLINE inline void joinEach(T* x, int64_t n) {
    joinFirst(x, n);
    joinMiddle(x, n);
    const Places<T> p(x, n);
    const TwiddleTable& t = twiddles();
    const int64_t o = TwiddleTable::offset(n);
    for (int64_t k = 1; k < n / 8; ++k)
        butterfly(p, k, t.c1[o + k], t.s1[o + k], t.c3[o + k], t.s3[o + k]);
}


// Lane l of the run is x[at + Dir (k0 + l)]: Dir +1 runs up, -1 down.
template <int Dir, class V>
QV_DSP_FORCE_INLINE inline void loadRun(V& v, const double* x, int64_t at, int64_t k0) {
    if constexpr (Dir > 0)
        loadUp(v, x + (at + k0));
    else
        loadDown(v, x + (at - k0));
}
template <int Dir, class V>
QV_DSP_FORCE_INLINE inline void storeRun(double* x, int64_t at, int64_t k0, const V& v) {
    if constexpr (Dir > 0)
        storeUp(x + (at + k0), v);
    else
        storeDown(x + (at - k0), v);
}

// What the last pass does with the lines that it finishes: nothing, or (LineAmplitudes)
// their amplitudes sqrt(Re^2 + Im^2) times a scale, while the values are in registers
// and the divider is otherwise idle. A double join's outer step i and a join's vector
// of butterflies hold in places a0 ... a7 the lines t, N/2 - t, N/4 - t and N/4 + t
// (t = At + Dir k): Re in a0, a1, a2, a3 and Im in a7, a4, a6, a5.
template <int Dir, int64_t Off, int64_t N, int64_t At>
struct Step;

struct NoLines {
    template <class Step, class V>
    QV_DSP_FORCE_INLINE void step(Step, int64_t, const V*) const {}
    template <class V>
    QV_DSP_FORCE_INLINE void lanes(int64_t, int64_t, const V*) const {}
    void butterfly(const double*, int64_t, int64_t) const {}
    void line(const double*, int64_t, int64_t) const {}
};

template <class K>
struct LineAmplitudes {
    double* a;
    double scale;
    // The four runs of lines of an outer step or a butterfly vector, half of their roots
    // on the divider, half beside it.
    template <int Dir, class V>
    QV_DSP_FORCE_INLINE void runs(int64_t n, int64_t at, int64_t k0, const V* out) const {
        const int64_t h = n / 2, q = n / 4;
        V s[4] = {out[0] * out[0] + out[7] * out[7], out[1] * out[1] + out[4] * out[4],
                  out[2] * out[2] + out[6] * out[6], out[3] * out[3] + out[5] * out[5]};
        K::root(s[0]);
        K::rootBeside(s[1]);
        K::root(s[2]);
        K::rootBeside(s[3]);
        storeRun<Dir>(a, at, k0, s[0] * scale);
        storeRun<-Dir>(a, h - at, k0, s[1] * scale);
        storeRun<-Dir>(a, q - at, k0, s[2] * scale);
        storeRun<Dir>(a, q + at, k0, s[3] * scale);
    }
    template <int Dir, int64_t Off, int64_t N, int64_t At, class V>
    QV_DSP_FORCE_INLINE void step(Step<Dir, Off, N, At>, int64_t k0, const V* out) const {
        static_assert(Off == 0);
        runs<Dir>(N, At, k0, out);
    }
    // The vector of butterflies k ... k + W - 1 of a join of n points.
    template <class V>
    QV_DSP_FORCE_INLINE void lanes(int64_t n, int64_t k, const V* out) const {
        runs<1>(n, 0, k, out);
    }
    // Line t of the transform of N points at x, one at a time.
    void line(const double* x, int64_t N, int64_t t) const {
        a[t] = std::sqrt(x[t] * x[t] + x[N - t] * x[N - t]) * scale;
    }
    // The lines of butterfly k of a join of n points, one at a time.
    void butterfly(const double* x, int64_t n, int64_t k) const {
        for (const int64_t t : {k, n / 2 - k, n / 4 - k, n / 4 + k}) line(x, n, t);
    }
};

// The lines of a join's steps without general factors (k = 0 and n/8), once it is done.
template <class Lines>
inline void joinedLines(const double* x, int64_t n, const Lines& lines) {
    for (const int64_t t : {n / 4, n / 8, 3 * (n / 8)}) lines.line(x, n, t);
}

// Butterflies for k in [from, to) with the factors c1[k - base] ... s3[k - base]
// (an offset, not a pointer moved before an array's start), neighbouring k in the lanes
// of a vector: the runs that go down are loaded W - 1 places lower and their lanes
// reversed. A last partial vector leaves its spare lanes' places as they were (the
// factors must be readable W - 1 entries past to - base). Where the join is the last
// pass, `lines` takes the finished lines of each vector (below).
template <class V, class Lines>
QV_DSP_FORCE_INLINE inline void butterflyLanes(const Places<double>& p, int64_t from, int64_t to,
                                                  int64_t base, const double* c1, const double* s1,
                                                  const double* c3, const double* s3,
                                                  const Lines& lines) {
    constexpr int64_t w = kWidth<V>;
    const int64_t n = p.a7 - p.a0;
    for (int64_t k = from; k < to; k += w) {
        V yr, yi, zr, zi, ur, ui, vr, vi, wc1, ws1, wc3, ws3;
        loadUp(yr, p.a4 + k);
        loadDown(yi, p.a5 - k);
        loadUp(zr, p.a6 + k);
        loadDown(zi, p.a7 - k);
        loadUp(ur, p.a0 + k);
        loadDown(ui, p.a1 - k);
        loadDown(vr, p.a2 - k);
        loadUp(vi, p.a3 + k);
        loadUp(wc1, c1 + (k - base));
        loadUp(ws1, s1 + (k - base));
        loadUp(wc3, c3 + (k - base));
        loadUp(ws3, s3 + (k - base));
        V out[8];
        butterflyValues(yr, yi, zr, zi, ur, ui, vr, vi, wc1, ws1, wc3, ws3, out);
        if (k + w > to) {
            MaskOf<V> spare;
            lanesFrom(spare, to - k);
            out[0] = spare ? ur : out[0];
            out[1] = spare ? ui : out[1];
            out[2] = spare ? vr : out[2];
            out[3] = spare ? vi : out[3];
            out[4] = spare ? yr : out[4];
            out[5] = spare ? yi : out[5];
            out[6] = spare ? zr : out[6];
            out[7] = spare ? zi : out[7];
        }
        storeUp(p.a0 + k, out[0]);
        storeDown(p.a1 - k, out[1]);
        storeDown(p.a2 - k, out[2]);
        storeUp(p.a3 + k, out[3]);
        storeUp(p.a4 + k, out[4]);
        storeDown(p.a5 - k, out[5]);
        storeUp(p.a6 + k, out[6]);
        storeDown(p.a7 - k, out[7]);
        // The spare lanes' lines are not finished yet.
        if (k + w > to)
            for (int64_t j = k; j < to; ++j) lines.butterfly(p.a0, n, j);
        else
            lines.lanes(n, k, out);
    }
}

// The join of n >= kTableFirst points in place; with `lines` (the last pass) the lines
// it finishes also go there.
template <class V, class Lines = NoLines>
QV_DSP_FORCE_INLINE inline void joinLanes(double* x, int64_t n, const Lines& lines = {}) {
    joinFirst(x, n);
    joinMiddle(x, n);
    const int64_t e = n / 8;
    const Places<double> p(x, n);
    const TwiddleTable& t = twiddles();
    if (n <= kTableSize) {
        const int64_t o = TwiddleTable::offset(n);
        butterflyLanes<V>(p, 1, e, 0, t.c1 + o, t.s1 + o, t.c3 + o, t.s3 + o, lines);
        joinedLines(x, n, lines);
        return;
    }
    if (n > (int64_t{1} << kFineLastLog)) {
        if (n == (int64_t{1} << kKeptLog) && keptTwiddles().c1 != nullptr) {
            const KeptTable& kept = keptTwiddles();
            butterflyLanes<V>(p, 1, e, 0, kept.c1.get(), kept.s1.get(), kept.c3.get(),
                              kept.s3.get(), lines);
            joinedLines(x, n, lines);
            return;
        }
        const double step = kTwoPi / static_cast<double>(n);
        for (int64_t k = 1; k < e; ++k) {
            const double a = step * static_cast<double>(k);
            butterfly(p, k, std::cos(a), std::sin(a), std::cos(3.0 * a), std::sin(3.0 * a));
            lines.butterfly(x, n, k);
        }
        joinedLines(x, n, lines);
        return;
    }
    const int64_t span = spanOf(n);
    const FineTable& f = fineTwiddles();
    const int64_t fo = f.start[dspLog2(n)];
    const double *fc1 = f.c1 + fo, *fs1 = f.s1 + fo, *fc3 = f.c3 + fo, *fs3 = f.s3 + fo;
    const int64_t coarse = n / span;
    const int64_t o = TwiddleTable::offset(coarse);
    double c1[kMaxSpan + kPad] = {}, s1[kMaxSpan + kPad] = {}, c3[kMaxSpan + kPad] = {},
           s3[kMaxSpan + kPad] = {};
    for (int64_t q = 0; q < coarse / 8; ++q) {
        const double tc1 = t.c1[o + q], ts1 = t.s1[o + q];
        const double tc3 = t.c3[o + q], ts3 = t.s3[o + q];
        for (int64_t r = 0; r < span; ++r) {
            c1[r] = tc1 * fc1[r] - ts1 * fs1[r];
            s1[r] = ts1 * fc1[r] + tc1 * fs1[r];
            c3[r] = tc3 * fc3[r] - ts3 * fs3[r];
            s3[r] = ts3 * fc3[r] + tc3 * fs3[r];
        }
        // k = 0 is joined above.
        const int64_t k0 = q * span;
        butterflyLanes<V>(p, q == 0 ? 1 : k0, k0 + span, k0, c1, s1, c3, s3, lines);
    }
    joinedLines(x, n, lines);
}

// One butterfly in each lane: index t = At + Dir k (k = k0 + lane) of the transform of
// N points at x + Off. Place i is x[Off + offset i + sign i x t]. Sizes and offsets are
// constants, so that every place is a fixed distance from x + k0 or x - k0.
template <int Dir, int64_t Off, int64_t N, int64_t At>
struct Step {};

template <int Dir, int64_t Off, int64_t N, int64_t At, class V>
QV_DSP_FORCE_INLINE inline void loadStep(Step<Dir, Off, N, At>, const double* x, int64_t k0,
                                            V v[8]) {
    constexpr int64_t h = N / 2, q = N / 4;
    loadRun<Dir>(v[0], x, Off + At, k0);
    loadRun<-Dir>(v[1], x, Off + h - At, k0);
    loadRun<-Dir>(v[2], x, Off + q - At, k0);
    loadRun<Dir>(v[3], x, Off + q + At, k0);
    loadRun<Dir>(v[4], x, Off + h + At, k0);
    loadRun<-Dir>(v[5], x, Off + 3 * q - At, k0);
    loadRun<Dir>(v[6], x, Off + 3 * q + At, k0);
    loadRun<-Dir>(v[7], x, Off + N - At, k0);
}

template <int Dir, int64_t Off, int64_t N, int64_t At, class V>
QV_DSP_FORCE_INLINE inline void storeStep(Step<Dir, Off, N, At>, double* x, int64_t k0,
                                             const V v[8]) {
    constexpr int64_t h = N / 2, q = N / 4;
    storeRun<Dir>(x, Off + At, k0, v[0]);
    storeRun<-Dir>(x, Off + h - At, k0, v[1]);
    storeRun<-Dir>(x, Off + q - At, k0, v[2]);
    storeRun<Dir>(x, Off + q + At, k0, v[3]);
    storeRun<Dir>(x, Off + h + At, k0, v[4]);
    storeRun<-Dir>(x, Off + 3 * q - At, k0, v[5]);
    storeRun<Dir>(x, Off + 3 * q + At, k0, v[6]);
    storeRun<-Dir>(x, Off + N - At, k0, v[7]);
}

// The butterflies of a step, with the factors of its size (N <= kTableSize).
template <int Dir, int64_t Off, int64_t N, int64_t At, class V>
QV_DSP_FORCE_INLINE inline void computeStep(Step<Dir, Off, N, At>, const TwiddleTable& t,
                                               int64_t k0, const V in[8], V out[8]) {
    constexpr int64_t o = N / 8 - kTableFirst / 8; // TwiddleTable::offset(N)
    V c1, s1, c3, s3;
    loadRun<Dir>(c1, t.c1 + o, At, k0);
    loadRun<Dir>(s1, t.s1 + o, At, k0);
    loadRun<Dir>(c3, t.c3 + o, At, k0);
    loadRun<Dir>(s3, t.s3 + o, At, k0);
    butterflyOfPlaces(in, c1, s1, c3, s3, out);
}

// The places of the outer steps of a double join come from the inner ones: outer step j
// (at k, n/8 - k, n/16 - k, n/16 + k) takes its place i from place kOuterPlace[j][i] of
// the inner step kOuterStep[j][i] (0 Y at k, 1 Z at k, 2 U at k, 3 U at n/16 - k).
inline constexpr int kOuterStep[4][8] = {
    {2, 2, 2, 2, 0, 0, 1, 1},
    {2, 2, 2, 2, 0, 0, 1, 1},
    {3, 3, 3, 3, 0, 0, 1, 1},
    {3, 3, 3, 3, 0, 0, 1, 1}};
inline constexpr int kOuterPlace[4][8] = {
    {0, 7, 1, 4, 0, 7, 0, 7},
    {2, 6, 3, 5, 1, 4, 1, 4},
    {0, 7, 1, 4, 2, 6, 2, 6},
    {2, 6, 3, 5, 3, 5, 3, 5}};

template <int J, class V>
QV_DSP_FORCE_INLINE inline void outerOperands(V (&inner)[4][8], V operands[8]) {
    for (int i = 0; i < 8; ++i) operands[i] = inner[kOuterStep[J][i]][kOuterPlace[J][i]];
}

// The steps of a double join of N points (below): the inner ones Y, Z and U at k and U
// at N/16 - k, the outer ones at k, N/8 - k, N/16 - k and N/16 + k.
template <int64_t N>
struct DoubleJoin {
    static constexpr Step<1, N / 2, N / 4, 0> y{};
    static constexpr Step<1, 3 * (N / 4), N / 4, 0> z{};
    static constexpr Step<1, 0, N / 2, 0> u{};
    static constexpr Step<-1, 0, N / 2, N / 16> v{};
    static constexpr Step<1, 0, N, 0> whole{};
    static constexpr Step<-1, 0, N, N / 8> eighth{};
    static constexpr Step<-1, 0, N, N / 16> sixteenthDown{};
    static constexpr Step<1, 0, N, N / 16> sixteenthUp{};

    // The groups k0 ... k0 + W - 1, all below N / 32.
    template <class V, class Lines>
    QV_DSP_FORCE_INLINE static inline void groups(double* x, const TwiddleTable& t,
                                                     int64_t k0, const Lines& lines) {
        V in[8], half[8], mid[4][8], operands[8], out[8];
        // Every place is read before any is written: places N/16 apart (a multiple of
        // 4 KiB from 8192 points on) would make a read after a write wait for it.
        loadStep(y, x, k0, in);
        computeStep(y, t, k0, in, mid[0]);
        loadStep(z, x, k0, in);
        computeStep(z, t, k0, in, mid[1]);
        loadStep(v, x, k0, half);
        loadStep(u, x, k0, in);
        computeStep(u, t, k0, in, mid[2]);
        // The outer steps at k and N/8 - k need only Y, Z and U at k.
        outerOperands<0>(mid, operands);
        computeStep(whole, t, k0, operands, out);
        storeStep(whole, x, k0, out);
        lines.step(whole, k0, out);
        outerOperands<1>(mid, operands);
        computeStep(eighth, t, k0, operands, out);
        storeStep(eighth, x, k0, out);
        lines.step(eighth, k0, out);
        computeStep(v, t, k0, half, mid[3]);
        outerOperands<2>(mid, operands);
        computeStep(sixteenthDown, t, k0, operands, out);
        storeStep(sixteenthDown, x, k0, out);
        lines.step(sixteenthDown, k0, out);
        outerOperands<3>(mid, operands);
        computeStep(sixteenthUp, t, k0, operands, out);
        storeStep(sixteenthUp, x, k0, out);
        lines.step(sixteenthUp, k0, out);
    }

    // The last vector, whose lanes from `spare` on belong to k = N/32 (joined apart):
    // their places keep their values, which are final (so are their lines).
    template <class V, class Lines>
    QV_DSP_FORCE_INLINE static inline void lastGroups(double* x, const TwiddleTable& t,
                                                         int64_t k0, int64_t spare,
                                                         const Lines& lines) {
        V in[4][8], mid[4][8], operands[8], out[8], old[8];
        loadStep(y, x, k0, in[0]);
        loadStep(z, x, k0, in[1]);
        loadStep(u, x, k0, in[2]);
        loadStep(v, x, k0, in[3]);
        computeStep(y, t, k0, in[0], mid[0]);
        computeStep(z, t, k0, in[1], mid[1]);
        computeStep(u, t, k0, in[2], mid[2]);
        computeStep(v, t, k0, in[3], mid[3]);
        MaskOf<V> keep;
        lanesFrom(keep, spare);
        outerOperands<0>(mid, operands);
        computeStep(whole, t, k0, operands, out);
        outerOperands<0>(in, old);
        for (int i = 0; i < 8; ++i) out[i] = keep ? old[i] : out[i];
        storeStep(whole, x, k0, out);
        lines.step(whole, k0, out);
        outerOperands<1>(mid, operands);
        computeStep(eighth, t, k0, operands, out);
        outerOperands<1>(in, old);
        for (int i = 0; i < 8; ++i) out[i] = keep ? old[i] : out[i];
        storeStep(eighth, x, k0, out);
        lines.step(eighth, k0, out);
        outerOperands<2>(mid, operands);
        computeStep(sixteenthDown, t, k0, operands, out);
        outerOperands<2>(in, old);
        for (int i = 0; i < 8; ++i) out[i] = keep ? old[i] : out[i];
        storeStep(sixteenthDown, x, k0, out);
        lines.step(sixteenthDown, k0, out);
        outerOperands<3>(mid, operands);
        computeStep(sixteenthUp, t, k0, operands, out);
        outerOperands<3>(in, old);
        for (int i = 0; i < 8; ++i) out[i] = keep ? old[i] : out[i];
        storeStep(sixteenthUp, x, k0, out);
        lines.step(sixteenthUp, k0, out);
    }
};

// The join of N points together with the joins of its three parts (U of N/2, Y and Z
// of N/4), each value loaded and stored once. Butterfly k of the quarters, k and
// N/16 - k of the half and k, N/8 - k, N/16 - k, N/16 + k of the whole touch the same
// 32 places and no others, for 0 < k < N/32; k = 0 and k = N/32 hold the steps without
// general factors. Needs 32 W <= N <= kTableSize.
template <int64_t N, class V, class Lines>
QV_DSP_FORCE_INLINE inline void joinTwoLevels(double* x, const Lines& lines) {
    constexpr int64_t w = kWidth<V>;
    constexpr int64_t h = N / 2, q = N / 4, m = N / 32;
    const TwiddleTable& t = twiddles();
    {
        double* y = x + h;
        double* z = x + 3 * q;
        // k = 0 and k = N/32.
        joinFirst(y, q);
        joinFirst(z, q);
        joinFirst(x, h);
        joinMiddle(x, h);
        joinFirst(x, N);
        joinMiddle(x, N);
        const int64_t o = TwiddleTable::offset(N), oh = TwiddleTable::offset(h);
        butterfly(Places<double>(x, N), N / 16, t.c1[o + N / 16], t.s1[o + N / 16],
                  t.c3[o + N / 16], t.s3[o + N / 16]);
        joinMiddle(y, q);
        joinMiddle(z, q);
        butterfly(Places<double>(x, h), m, t.c1[oh + m], t.s1[oh + m], t.c3[oh + m], t.s3[oh + m]);
        butterfly(Places<double>(x, N), m, t.c1[o + m], t.s1[o + m], t.c3[o + m], t.s3[o + m]);
        butterfly(Places<double>(x, N), 3 * m, t.c1[o + 3 * m], t.s1[o + 3 * m],
                  t.c3[o + 3 * m], t.s3[o + 3 * m]);
    }
    int64_t k0 = 1;
    for (; k0 + w <= m; k0 += w) DoubleJoin<N>::template groups<V>(x, t, k0, lines);
    // The last vector's last lane is k = N/32.
    DoubleJoin<N>::template lastGroups<V>(x, t, k0, m - k0, lines);
    // The lines of the steps joined one at a time above (k = 0, N/8 and N/16).
    joinedLines(x, N, lines);
    for (const int64_t line : {N / 16, 3 * (N / 16)}) {
        lines.line(x, N, line);
        lines.line(x, N, h - line);
    }
}

// The smallest double join: its groups fill the widest vector once.
inline constexpr int64_t kDoubleFirst = 32 * kMaxWidth;

template <class V, class Lines = NoLines>
QV_DSP_FORCE_INLINE inline void joinTwoLevels(double* x, int64_t n, const Lines& lines = {}) {
    switch (n) {
    case kDoubleFirst: joinTwoLevels<kDoubleFirst, V>(x, lines); break;
    case 2 * kDoubleFirst: joinTwoLevels<2 * kDoubleFirst, V>(x, lines); break;
    case 4 * kDoubleFirst: joinTwoLevels<4 * kDoubleFirst, V>(x, lines); break;
    case 8 * kDoubleFirst: joinTwoLevels<8 * kDoubleFirst, V>(x, lines); break;
    case 16 * kDoubleFirst: joinTwoLevels<16 * kDoubleFirst, V>(x, lines); break;
    case 32 * kDoubleFirst: joinTwoLevels<32 * kDoubleFirst, V>(x, lines); break;
    case 64 * kDoubleFirst: joinTwoLevels<64 * kDoubleFirst, V>(x, lines); break;
    default: break;
    }
}
static_assert(64 * kDoubleFirst == kTableSize);


// The transforms of W nodes of n >= 16 points (one per lane) in the buffer of n
// vectors; Self is the kernel's own entry, for the parts.
template <class V, void (*Self)(V*, int64_t)>
QV_DSP_FORCE_INLINE inline void transformSideBySide(V* x, int64_t n) {
    switch (n) {
    case 16: transformSmall<16>(x); return;
    case 32: transformSmall<32>(x); return;
    default: break;
    }
    Self(x, n / 2);
    Self(x + n / 2, n / 4);
    Self(x + 3 * n / 4, n / 4);
    joinEach(x, n);
}

// The nodes of a batch into the lanes of the buffer and back.
template <class V>
QV_DSP_FORCE_INLINE inline void gatherNodes(V* buffer, double* const* nodes, int64_t n) {
    constexpr int64_t w = kWidth<V>;
    for (int64_t q = 0; q < n; q += w) {
        V r[w];
        for (int64_t i = 0; i < w; ++i) loadUp(r[i], nodes[i] + q);
        transpose(r);
        for (int64_t i = 0; i < w; ++i) buffer[q + i] = r[i];
    }
}

template <class V>
QV_DSP_FORCE_INLINE inline void scatterNodes(double* const* nodes, const V* buffer, int64_t n) {
    constexpr int64_t w = kWidth<V>;
    for (int64_t q = 0; q < n; q += w) {
        V r[w];
        for (int64_t i = 0; i < w; ++i) r[i] = buffer[q + i];
        transpose(r);
        for (int64_t i = 0; i < w; ++i) storeUp(nodes[i] + q, r[i]);
    }
}

} // namespace dspFFTDetail
