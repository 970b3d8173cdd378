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
// for the baseline (two lanes), AVX2 (four) and AVX-512 (eight), chosen once at run
// time; this file is compiled without contraction into fused multiply-adds, so all of
// them round alike. The amplitudes and phases of the spectrum run on the same lanes.
#include "measurement/dsp/dspFFT.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <immintrin.h>
#include <memory>
#include <new>
#include <numbers>
#include <type_traits>

#include "measurement/measCodes.h"

namespace {

using std::int64_t;
using std::uint64_t;

constexpr double kPi = std::numbers::pi;
constexpr double kTwoPi = 2.0 * std::numbers::pi;

// --- bit reversal ---------------------------------------------------------------------

uint64_t reverseBits(uint64_t v, int bits) {
    v = ((v >> 1) & 0x5555555555555555ULL) | ((v & 0x5555555555555555ULL) << 1);
    v = ((v >> 2) & 0x3333333333333333ULL) | ((v & 0x3333333333333333ULL) << 2);
    v = ((v >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((v & 0x0F0F0F0F0F0F0F0FULL) << 4);
    v = __builtin_bswap64(v);
    return bits == 0 ? 0 : v >> (64 - bits);
}

// --- twiddle factors ------------------------------------------------------------------

// Transforms up to kTableSize points read their factors from one table per size.
constexpr int kTableLog = 14;
constexpr int64_t kTableSize = int64_t{1} << kTableLog;
// Above it, up to 2^kFineLastLog points, w^k for k = q x span + r is the table factor
// of q for the size n / span times the factor of r < span for the size n, kept per size
// in the fine table; span = max(kMinSpan, n / kTableSize), so that every run of
// butterflies is long enough for the vector lanes.
constexpr int kFineLastLog = kTableLog + 8;
constexpr int64_t kMinSpan = 64;
constexpr int64_t kMaxSpan = (int64_t{1} << kFineLastLog) / kTableSize;
constexpr int64_t spanOf(int64_t n) {
    return n / kTableSize > kMinSpan ? n / kTableSize : kMinSpan;
}
// Above 2^kFineLastLog every factor is computed on its own; those of 2^kKeptLog points
// are kept in a table made on first use (8 MiB per factor array).
constexpr int kKeptLog = kFineLastLog + 1;
// Transforms up to 2^kSmallLog points are unrolled.
constexpr int kSmallLog = 5;

// The smallest size joined through the tables.
constexpr int64_t kTableFirst = int64_t{2} << kSmallLog;
// The widest vector, and the zeros after every run of factors that its last lane may
// read past the run's end (a lane whose result is thrown away).
constexpr int64_t kMaxWidth = 8;
constexpr int64_t kPad = kMaxWidth;

// cos and sin of 2 pi k / s and of three times that, for k < s / 8, one run per size s
// from kTableFirst to kTableSize, each run starting at offset s / 8 - kTableFirst / 8.
struct TwiddleTable {
    static constexpr int64_t kCount = kTableSize / 4 - kTableFirst / 8;
    double c1[kCount + kPad] = {}, s1[kCount + kPad] = {}, c3[kCount + kPad] = {},
           s3[kCount + kPad] = {};
    TwiddleTable() {
        for (int64_t s = kTableFirst; s <= kTableSize; s *= 2) {
            const int64_t base = offset(s);
            for (int64_t k = 0; k < s / 8; ++k) {
                const double a = kTwoPi * static_cast<double>(k) / static_cast<double>(s);
                c1[base + k] = std::cos(a);
                s1[base + k] = std::sin(a);
                c3[base + k] = std::cos(3.0 * a);
                s3[base + k] = std::sin(3.0 * a);
            }
        }
    }
    static int64_t offset(int64_t s) { return s / 8 - kTableFirst / 8; }
};

const TwiddleTable& twiddles() {
    static const TwiddleTable table;
    return table;
}

// cos and sin of 2 pi r / n and of three times that, for r < spanOf(n), one run per size
// n from 2 kTableSize to 2^kFineLastLog.
constexpr int64_t fineCount() {
    int64_t total = 0;
    for (int log = kTableLog + 1; log <= kFineLastLog; ++log) total += spanOf(int64_t{1} << log);
    return total;
}

struct FineTable {
    static constexpr int64_t kCount = fineCount();
    double c1[kCount], s1[kCount], c3[kCount], s3[kCount];
    int64_t start[kFineLastLog + 1] = {};
    FineTable() {
        int64_t base = 0;
        for (int log = kTableLog + 1; log <= kFineLastLog; ++log) {
            const int64_t n = int64_t{1} << log;
            start[log] = base;
            for (int64_t r = 0; r < spanOf(n); ++r) {
                const double a = kTwoPi * static_cast<double>(r) / static_cast<double>(n);
                c1[base + r] = std::cos(a);
                s1[base + r] = std::sin(a);
                c3[base + r] = std::cos(3.0 * a);
                s3[base + r] = std::sin(3.0 * a);
            }
            base += spanOf(n);
        }
    }
};

const FineTable& fineTwiddles() {
    static const FineTable table;
    return table;
}

// The factors of 2^kKeptLog points, each computed on its own as the transforms above
// 2^kFineLastLog do; null arrays when there was no memory for them.
struct KeptTable {
    static constexpr int64_t kCount = (int64_t{1} << kKeptLog) / 8;
    std::unique_ptr<double[]> c1, s1, c3, s3;
    KeptTable() {
        for (auto* array : {&c1, &s1, &c3, &s3}) {
            array->reset(new (std::nothrow) double[kCount + kPad]());
            if (*array == nullptr) {
                c1.reset();
                return;
            }
        }
        const double step = kTwoPi / static_cast<double>(int64_t{1} << kKeptLog);
        for (int64_t k = 0; k < kCount; ++k) {
            const double a = step * static_cast<double>(k);
            c1[k] = std::cos(a);
            s1[k] = std::sin(a);
            c3[k] = std::cos(3.0 * a);
            s3[k] = std::sin(3.0 * a);
        }
    }
};

const KeptTable& keptTwiddles() {
    static const KeptTable table;
    return table;
}

// --- butterflies ----------------------------------------------------------------------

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
[[gnu::always_inline]] inline void butterflyValues(const T& yr, const T& yi, const T& zr,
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
[[gnu::always_inline]] inline void butterflyOfPlaces(const T in[8], const F& c1, const F& s1,
                                                     const F& c3, const F& s3, T out[8]) {
    butterflyValues(in[4], in[5], in[6], in[7], in[0], in[1], in[2], in[3], c1, s1, c3, s3, out);
}

template <class T>
[[gnu::always_inline]] inline void butterfly(const Places<T>& p, int64_t k, double c1, double s1,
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
[[gnu::always_inline]] inline void joinFirst(T* x, int64_t n) {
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
[[gnu::always_inline]] inline void joinMiddle(T* x, int64_t n) {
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
[[gnu::always_inline]] inline void transformSmall(T* x) {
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
[[gnu::always_inline]] inline void joinEach(T* x, int64_t n) {
    joinFirst(x, n);
    joinMiddle(x, n);
    const Places<T> p(x, n);
    const TwiddleTable& t = twiddles();
    const int64_t o = TwiddleTable::offset(n);
    for (int64_t k = 1; k < n / 8; ++k)
        butterfly(p, k, t.c1[o + k], t.s1[o + k], t.c3[o + k], t.s3[o + k]);
}

// --- vector lanes ---------------------------------------------------------------------

typedef double Lanes2 __attribute__((vector_size(16)));
typedef double Lanes4 __attribute__((vector_size(32)));
typedef double Lanes8 __attribute__((vector_size(64)));
// The integer lanes that comparisons give (masks, and lane indices of shuffles).
template <class V>
using MaskOf = decltype(V{} < V{});
using Index2 = MaskOf<Lanes2>;
using Index4 = MaskOf<Lanes4>;
using Index8 = MaskOf<Lanes8>;

template <class V>
constexpr int64_t kWidth = sizeof(V) / sizeof(double);

#if defined(__clang__)
#define QV_SHUFFLE(I, a, b, ...) __builtin_shufflevector(a, b, __VA_ARGS__)
#else
#define QV_SHUFFLE(I, a, b, ...) __builtin_shuffle(a, b, I{__VA_ARGS__})
#endif

// Vectors at any double's address: one unaligned load or store each.
template <class V>
struct Unaligned;
template <>
struct Unaligned<double> {
    typedef double type;
};
template <>
struct Unaligned<Lanes2> {
    typedef double type __attribute__((vector_size(16), aligned(8), may_alias));
};
template <>
struct Unaligned<Lanes4> {
    typedef double type __attribute__((vector_size(32), aligned(8), may_alias));
};
template <>
struct Unaligned<Lanes8> {
    typedef double type __attribute__((vector_size(64), aligned(8), may_alias));
};

template <class V>
[[gnu::always_inline]] inline void loadUp(V& v, const double* p) {
    v = *reinterpret_cast<const typename Unaligned<V>::type*>(p);
}
template <class V>
[[gnu::always_inline]] inline void storeUp(double* p, const V& v) {
    *reinterpret_cast<typename Unaligned<V>::type*>(p) = v;
}
[[gnu::always_inline]] inline void reverseLanes(Lanes2& v) { v = QV_SHUFFLE(Index2, v, v, 1, 0); }
[[gnu::always_inline]] inline void reverseLanes(Lanes4& v) {
    v = QV_SHUFFLE(Index4, v, v, 3, 2, 1, 0);
}
[[gnu::always_inline]] inline void reverseLanes(Lanes8& v) {
    v = QV_SHUFFLE(Index8, v, v, 7, 6, 5, 4, 3, 2, 1, 0);
}
template <class V>
[[gnu::always_inline]] inline void loadDown(V& v, const double* p) {
    loadUp(v, p - (kWidth<V> - 1));
    reverseLanes(v);
}
template <class V>
[[gnu::always_inline]] inline void storeDown(double* p, const V& v) {
    V r = v;
    reverseLanes(r);
    storeUp(p - (kWidth<V> - 1), r);
}

// Lanes l >= from set, the others clear.
[[gnu::always_inline]] inline void lanesFrom(Index2& m, int64_t from) { m = Index2{0, 1} >= from; }
[[gnu::always_inline]] inline void lanesFrom(Index4& m, int64_t from) {
    m = Index4{0, 1, 2, 3} >= from;
}
[[gnu::always_inline]] inline void lanesFrom(Index8& m, int64_t from) {
    m = Index8{0, 1, 2, 3, 4, 5, 6, 7} >= from;
}
// Transposes the square of vectors r: lane i of r[j] becomes lane j of r[i].
[[gnu::always_inline]] inline void transpose(Lanes2 (&r)[2]) {
    const Lanes2 a = QV_SHUFFLE(Index2, r[0], r[1], 0, 2);
    const Lanes2 b = QV_SHUFFLE(Index2, r[0], r[1], 1, 3);
    r[0] = a;
    r[1] = b;
}
[[gnu::always_inline]] inline void transpose(Lanes4 (&r)[4]) {
    const Lanes4 t0 = QV_SHUFFLE(Index4, r[0], r[1], 0, 4, 2, 6);
    const Lanes4 t1 = QV_SHUFFLE(Index4, r[0], r[1], 1, 5, 3, 7);
    const Lanes4 t2 = QV_SHUFFLE(Index4, r[2], r[3], 0, 4, 2, 6);
    const Lanes4 t3 = QV_SHUFFLE(Index4, r[2], r[3], 1, 5, 3, 7);
    r[0] = QV_SHUFFLE(Index4, t0, t2, 0, 1, 4, 5);
    r[1] = QV_SHUFFLE(Index4, t1, t3, 0, 1, 4, 5);
    r[2] = QV_SHUFFLE(Index4, t0, t2, 2, 3, 6, 7);
    r[3] = QV_SHUFFLE(Index4, t1, t3, 2, 3, 6, 7);
}
[[gnu::always_inline]] inline void transpose(Lanes8 (&r)[8]) {
    Lanes8 a[8], b[8];
    for (int i = 0; i < 8; i += 2) {
        a[i] = QV_SHUFFLE(Index8, r[i], r[i + 1], 0, 8, 2, 10, 4, 12, 6, 14);
        a[i + 1] = QV_SHUFFLE(Index8, r[i], r[i + 1], 1, 9, 3, 11, 5, 13, 7, 15);
    }
    for (int i = 0; i < 8; i += 4) {
        for (int j = 0; j < 2; ++j) {
            b[i + j] = QV_SHUFFLE(Index8, a[i + j], a[i + j + 2], 0, 1, 8, 9, 4, 5, 12, 13);
            b[i + j + 2] = QV_SHUFFLE(Index8, a[i + j], a[i + j + 2], 2, 3, 10, 11, 6, 7, 14, 15);
        }
    }
    for (int j = 0; j < 4; ++j) {
        r[j] = QV_SHUFFLE(Index8, b[j], b[j + 4], 0, 1, 2, 3, 8, 9, 10, 11);
        r[j + 4] = QV_SHUFFLE(Index8, b[j], b[j + 4], 4, 5, 6, 7, 12, 13, 14, 15);
    }
}

// --- bit reversal in tiles -----------------------------------------------------------

// An index of 2^bits points is (a, b, c) with a and c of T bits, and its reverse is
// (rev c, rev b, rev a). The values of one b, a tile of 2^T rows a of 2^T columns c,
// land in the tile of rev b: element (a, c) in row rev c, column rev a. Read with its
// rows in the order rev a, a tile is transposed into place, in W x W blocks in the
// lanes of vectors. Small transforms move tiles of one cache line square straight into
// place; larger ones move tiles of 2^kWideLog square through a buffer, whose rows are
// then written whole (far fewer cache and page misses).
constexpr int kNarrowLog = 3;
constexpr int kWideLog = 6;
// The tiles of in-place reversals, two of which are buffered at once.
constexpr int kSwapLog = 5;
// From this many bits on the copy uses wide tiles.
constexpr int kWideBits = 13;

// from[p] is row rev p of a tile of 2^T square, to[c] the place of its row rev c (each
// row `stride` doubles after the one before).
template <class V, int T>
[[gnu::always_inline]] inline void reverseTile(const double* const* from, double* to,
                                               int64_t stride) {
    constexpr int64_t w = kWidth<V>;
    constexpr int64_t rows = int64_t{1} << T;
    for (int64_t i = 0; i < rows; i += w) {
        for (int64_t j = 0; j < rows; j += w) {
            V r[w];
            for (int64_t l = 0; l < w; ++l) loadUp(r[l], from[i + l] + j);
            transpose(r);
            for (int64_t l = 0; l < w; ++l) storeUp(to + (j + l) * stride + i, r[l]);
        }
    }
}

template <int T>
struct RowReversal {
    int64_t rev[int64_t{1} << T];
    RowReversal() {
        for (int64_t i = 0; i < (int64_t{1} << T); ++i)
            rev[i] = static_cast<int64_t>(reverseBits(static_cast<uint64_t>(i), T));
    }
};

template <int T>
const int64_t* rowReversal() {
    static const RowReversal<T> table;
    return table.rev;
}

// Copies src (count values, zeros beyond) into dst in bit-reversed order, in tiles of
// 2^T square; a tile of 2^kWideLog goes through `buffer`.
template <class V, int T>
[[gnu::always_inline]] inline void reverseCopyTiles(const double* src, int64_t count, double* dst,
                                                    int bits, double* buffer) {
    constexpr int64_t rows = int64_t{1} << T;
    const int64_t* rev = rowReversal<T>();
    const int middle = bits - 2 * T;
    const int high = bits - T;
    const int64_t tiles = int64_t{1} << middle;
    // Rows past the record read zeros; the one row the record ends in is padded.
    alignas(64) double zeros[rows] = {}, padded[rows];
    for (int64_t b = 0; b < tiles; ++b) {
        const auto rb = static_cast<int64_t>(reverseBits(static_cast<uint64_t>(b), middle));
        const double* from[rows];
        for (int64_t p = 0; p < rows; ++p) {
            const int64_t row = (rev[p] << high) + (b << T);
            if (count - row >= rows) {
                from[p] = src + row;
            } else if (count <= row) {
                from[p] = zeros;
            } else {
                for (int64_t c = 0; c < rows; ++c) padded[c] = row + c < count ? src[row + c] : 0.0;
                from[p] = padded;
            }
        }
        if constexpr (T == kWideLog) {
            reverseTile<V, T>(from, buffer, rows);
            for (int64_t c = 0; c < rows; ++c)
                std::memcpy(dst + (rev[c] << high) + (rb << T), buffer + c * rows, sizeof zeros);
        } else {
            // Rows rev c of the destination tile are 2^high apart: row c of the
            // transposed tile goes to row rev c through the order of `from`.
            double* to[rows];
            for (int64_t c = 0; c < rows; ++c) to[c] = dst + (rev[c] << high) + (rb << T);
            for (int64_t i = 0; i < rows; i += kWidth<V>) {
                for (int64_t j = 0; j < rows; j += kWidth<V>) {
                    V r[kWidth<V>];
                    for (int64_t l = 0; l < kWidth<V>; ++l) loadUp(r[l], from[i + l] + j);
                    transpose(r);
                    for (int64_t l = 0; l < kWidth<V>; ++l) storeUp(to[j + l] + i, r[l]);
                }
            }
        }
    }
}

template <class V>
[[gnu::always_inline]] inline void reverseCopy(const double* src, int64_t count, double* dst,
                                               int bits) {
    const int64_t n = int64_t{1} << bits;
    if (bits < 2 * kNarrowLog) {
        for (int64_t i = 0; i < n; ++i)
            dst[reverseBits(static_cast<uint64_t>(i), bits)] = i < count ? src[i] : 0.0;
    } else if (bits < kWideBits) {
        reverseCopyTiles<V, kNarrowLog>(src, count, dst, bits, nullptr);
    } else {
        alignas(64) double buffer[int64_t{1} << (2 * kWideLog)];
        reverseCopyTiles<V, kWideLog>(src, count, dst, bits, buffer);
    }
}

template <class V>
[[gnu::always_inline]] inline void reverseInPlace(double* x, int bits) {
    const int64_t n = int64_t{1} << bits;
    if (bits < 2 * kSwapLog) {
        for (int64_t i = 0; i < n; ++i) {
            const auto j = static_cast<int64_t>(reverseBits(static_cast<uint64_t>(i), bits));
            if (i < j) std::swap(x[i], x[j]);
        }
        return;
    }
    constexpr int64_t rows = int64_t{1} << kSwapLog;
    const int64_t* rev = rowReversal<kSwapLog>();
    const int middle = bits - 2 * kSwapLog;
    const int high = bits - kSwapLog;
    const int64_t tiles = int64_t{1} << middle;
    alignas(64) double first[rows * rows], second[rows * rows];
    for (int64_t b = 0; b < tiles; ++b) {
        const auto rb = static_cast<int64_t>(reverseBits(static_cast<uint64_t>(b), middle));
        if (rb < b) continue;
        // Both tiles are read before either is written.
        const double* from[rows];
        for (int64_t p = 0; p < rows; ++p) from[p] = x + (rev[p] << high) + (b << kSwapLog);
        reverseTile<V, kSwapLog>(from, first, rows);
        if (rb != b) {
            for (int64_t p = 0; p < rows; ++p) from[p] = x + (rev[p] << high) + (rb << kSwapLog);
            reverseTile<V, kSwapLog>(from, second, rows);
        }
        for (int64_t c = 0; c < rows; ++c) {
            std::memcpy(x + (rev[c] << high) + (rb << kSwapLog), first + c * rows,
                        rows * sizeof(double));
            if (rb != b)
                std::memcpy(x + (rev[c] << high) + (b << kSwapLog), second + c * rows,
                            rows * sizeof(double));
        }
    }
}

// --- joins in the standard layout -----------------------------------------------------

// Butterflies for k in [from, to) with the factors c1[k - base] ... s3[k - base]
// (an offset, not a pointer moved before an array's start), neighbouring k in the lanes
// of a vector: the runs that go down are loaded W - 1 places lower and their lanes
// reversed. A last partial vector leaves its spare lanes' places as they were (the
// factors must be readable W - 1 entries past to - base).
template <class V>
[[gnu::always_inline]] inline void butterflyLanes(const Places<double>& p, int64_t from, int64_t to,
                                                  int64_t base, const double* c1, const double* s1,
                                                  const double* c3, const double* s3) {
    constexpr int64_t w = kWidth<V>;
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
    }
}

// The join of n >= kTableFirst points in place.
template <class V>
[[gnu::always_inline]] inline void joinLanes(double* x, int64_t n) {
    joinFirst(x, n);
    joinMiddle(x, n);
    const int64_t e = n / 8;
    const Places<double> p(x, n);
    const TwiddleTable& t = twiddles();
    if (n <= kTableSize) {
        const int64_t o = TwiddleTable::offset(n);
        butterflyLanes<V>(p, 1, e, 0, t.c1 + o, t.s1 + o, t.c3 + o, t.s3 + o);
        return;
    }
    if (n > (int64_t{1} << kFineLastLog)) {
        if (n == (int64_t{1} << kKeptLog) && keptTwiddles().c1 != nullptr) {
            const KeptTable& kept = keptTwiddles();
            butterflyLanes<V>(p, 1, e, 0, kept.c1.get(), kept.s1.get(), kept.c3.get(),
                              kept.s3.get());
            return;
        }
        const double step = kTwoPi / static_cast<double>(n);
        for (int64_t k = 1; k < e; ++k) {
            const double a = step * static_cast<double>(k);
            butterfly(p, k, std::cos(a), std::sin(a), std::cos(3.0 * a), std::sin(3.0 * a));
        }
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
        butterflyLanes<V>(p, q == 0 ? 1 : k0, k0 + span, k0, c1, s1, c3, s3);
    }
}

// Lane l of the run is x[at + Dir (k0 + l)]: Dir +1 runs up, -1 down.
template <int Dir, class V>
[[gnu::always_inline]] inline void loadRun(V& v, const double* x, int64_t at, int64_t k0) {
    if constexpr (Dir > 0)
        loadUp(v, x + (at + k0));
    else
        loadDown(v, x + (at - k0));
}
template <int Dir, class V>
[[gnu::always_inline]] inline void storeRun(double* x, int64_t at, int64_t k0, const V& v) {
    if constexpr (Dir > 0)
        storeUp(x + (at + k0), v);
    else
        storeDown(x + (at - k0), v);
}

// One butterfly in each lane: index t = At + Dir k (k = k0 + lane) of the transform of
// N points at x + Off. Place i is x[Off + offset i + sign i x t]. Sizes and offsets are
// constants, so that every place is a fixed distance from x + k0 or x - k0.
template <int Dir, int64_t Off, int64_t N, int64_t At>
struct Step {};

template <int Dir, int64_t Off, int64_t N, int64_t At, class V>
[[gnu::always_inline]] inline void loadStep(Step<Dir, Off, N, At>, const double* x, int64_t k0,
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
[[gnu::always_inline]] inline void storeStep(Step<Dir, Off, N, At>, double* x, int64_t k0,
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
[[gnu::always_inline]] inline void computeStep(Step<Dir, Off, N, At>, const TwiddleTable& t,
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
constexpr int kOuterStep[4][8] = {
    {2, 2, 2, 2, 0, 0, 1, 1}, {2, 2, 2, 2, 0, 0, 1, 1}, {3, 3, 3, 3, 0, 0, 1, 1}, {3, 3, 3, 3, 0, 0, 1, 1}};
constexpr int kOuterPlace[4][8] = {
    {0, 7, 1, 4, 0, 7, 0, 7}, {2, 6, 3, 5, 1, 4, 1, 4}, {0, 7, 1, 4, 2, 6, 2, 6}, {2, 6, 3, 5, 3, 5, 3, 5}};

template <int J, class V>
[[gnu::always_inline]] inline void outerOperands(V (&inner)[4][8], V operands[8]) {
    for (int i = 0; i < 8; ++i) operands[i] = inner[kOuterStep[J][i]][kOuterPlace[J][i]];
}

// Where a transform's last join also gives the spectrum's amplitudes: the array
// (indexed by line) and the scale, sqrt(2) / count.
struct AmplitudeOut {
    double* amplitude;
    double scale;
};

// The amplitudes of the four lines an outer step (index t = At + Dir k) of the last join
// completes: t (Re from place 0, Im from place 7), N/2 - t (1, 4), N/4 - t (2, 6) and
// N/4 + t (3, 5). K::root is the kernel's square root, its own instruction.
template <class K, class V>
[[gnu::always_inline]] inline void stepAmplitudes(const V out[8], double scale, V line[4]) {
    line[0] = out[0] * out[0] + out[7] * out[7];
    line[1] = out[1] * out[1] + out[4] * out[4];
    line[2] = out[2] * out[2] + out[6] * out[6];
    line[3] = out[3] * out[3] + out[5] * out[5];
    for (int i = 0; i < 4; ++i) {
        K::root(line[i]);
        line[i] = line[i] * scale;
    }
}

// Stored after the step's places: a line's amplitude lies as many lines from the array's
// start as its values from the transform's, and a read of a place after a write of an
// amplitude a multiple of 4 KiB away would wait for it.
template <int Dir, int64_t N, int64_t At, class V>
[[gnu::always_inline]] inline void storeAmplitudes(Step<Dir, 0, N, At>, const V line[4],
                                                   double* amplitude, int64_t k0) {
    storeRun<Dir>(amplitude, At, k0, line[0]);
    storeRun<-Dir>(amplitude, N / 2 - At, k0, line[1]);
    storeRun<-Dir>(amplitude, N / 4 - At, k0, line[2]);
    storeRun<Dir>(amplitude, N / 4 + At, k0, line[3]);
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

    // The groups k0 ... k0 + W - 1, all below N / 32; with Amplitudes the lines they
    // complete into a.
    template <class V, class K, bool Amplitudes>
    [[gnu::always_inline]] static inline void groups(double* x, const TwiddleTable& t, int64_t k0,
                                                     const AmplitudeOut& a) {
        V in[8], half[8], mid[4][8], operands[8], out[8], lines[4][4];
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
        if constexpr (Amplitudes) stepAmplitudes<K>(out, a.scale, lines[0]);
        outerOperands<1>(mid, operands);
        computeStep(eighth, t, k0, operands, out);
        storeStep(eighth, x, k0, out);
        if constexpr (Amplitudes) stepAmplitudes<K>(out, a.scale, lines[1]);
        computeStep(v, t, k0, half, mid[3]);
        outerOperands<2>(mid, operands);
        computeStep(sixteenthDown, t, k0, operands, out);
        storeStep(sixteenthDown, x, k0, out);
        if constexpr (Amplitudes) stepAmplitudes<K>(out, a.scale, lines[2]);
        outerOperands<3>(mid, operands);
        computeStep(sixteenthUp, t, k0, operands, out);
        storeStep(sixteenthUp, x, k0, out);
        if constexpr (Amplitudes) {
            stepAmplitudes<K>(out, a.scale, lines[3]);
            storeAmplitudes(whole, lines[0], a.amplitude, k0);
            storeAmplitudes(eighth, lines[1], a.amplitude, k0);
            storeAmplitudes(sixteenthDown, lines[2], a.amplitude, k0);
            storeAmplitudes(sixteenthUp, lines[3], a.amplitude, k0);
        }
    }

    // The last vector, whose lanes from `spare` on belong to k = N/32 (joined apart):
    // their places keep their values. (Their amplitudes are of no line of theirs; the
    // lines of k = N/32 are taken afterwards.)
    template <class V, class K, bool Amplitudes>
    [[gnu::always_inline]] static inline void lastGroups(double* x, const TwiddleTable& t,
                                                         int64_t k0, int64_t spare,
                                                         const AmplitudeOut& a) {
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
        if constexpr (Amplitudes) {
            V lines[4];
            stepAmplitudes<K>(out, a.scale, lines);
            storeAmplitudes(whole, lines, a.amplitude, k0);
        }
        outerOperands<0>(in, old);
        for (int i = 0; i < 8; ++i) out[i] = keep ? old[i] : out[i];
        storeStep(whole, x, k0, out);
        outerOperands<1>(mid, operands);
        computeStep(eighth, t, k0, operands, out);
        if constexpr (Amplitudes) {
            V lines[4];
            stepAmplitudes<K>(out, a.scale, lines);
            storeAmplitudes(eighth, lines, a.amplitude, k0);
        }
        outerOperands<1>(in, old);
        for (int i = 0; i < 8; ++i) out[i] = keep ? old[i] : out[i];
        storeStep(eighth, x, k0, out);
        outerOperands<2>(mid, operands);
        computeStep(sixteenthDown, t, k0, operands, out);
        if constexpr (Amplitudes) {
            V lines[4];
            stepAmplitudes<K>(out, a.scale, lines);
            storeAmplitudes(sixteenthDown, lines, a.amplitude, k0);
        }
        outerOperands<2>(in, old);
        for (int i = 0; i < 8; ++i) out[i] = keep ? old[i] : out[i];
        storeStep(sixteenthDown, x, k0, out);
        outerOperands<3>(mid, operands);
        computeStep(sixteenthUp, t, k0, operands, out);
        if constexpr (Amplitudes) {
            V lines[4];
            stepAmplitudes<K>(out, a.scale, lines);
            storeAmplitudes(sixteenthUp, lines, a.amplitude, k0);
        }
        outerOperands<3>(in, old);
        for (int i = 0; i < 8; ++i) out[i] = keep ? old[i] : out[i];
        storeStep(sixteenthUp, x, k0, out);
    }
};

// The join of N points together with the joins of its three parts (U of N/2, Y and Z
// of N/4), each value loaded and stored once. Butterfly k of the quarters, k and
// N/16 - k of the half and k, N/8 - k, N/16 - k, N/16 + k of the whole touch the same
// 32 places and no others, for 0 < k < N/32; k = 0 and k = N/32 hold the steps without
// general factors. Needs 32 W <= N <= kTableSize. With Amplitudes (the transform's last
// join) it also gives the amplitudes of the lines 1 ... N/2 - 1.
template <int64_t N, class V, class K, bool Amplitudes>
[[gnu::always_inline]] inline void joinTwoLevels(double* x, const AmplitudeOut& a) {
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
    for (; k0 + w <= m; k0 += w) DoubleJoin<N>::template groups<V, K, Amplitudes>(x, t, k0, a);
    // The last vector's last lane is k = N/32.
    DoubleJoin<N>::template lastGroups<V, K, Amplitudes>(x, t, k0, m - k0, a);
    if constexpr (Amplitudes) {
        // The lines of the steps k = 0 and k = N/32: t = N/16, N/8, N/32 and 3N/32 (and
        // N/4 of t = 0), each with N/2 - t, N/4 - t and N/4 + t.
        for (const int64_t line : {N / 16, N / 8, m, 3 * m}) {
            for (const int64_t l : {line, h - line, q - line, q + line})
                a.amplitude[l] = std::sqrt(x[l] * x[l] + x[N - l] * x[N - l]) * a.scale;
        }
        a.amplitude[q] = std::sqrt(x[q] * x[q] + x[N - q] * x[N - q]) * a.scale;
    }
}

// The smallest double join: its groups fill the widest vector once.
constexpr int64_t kDoubleFirst = 32 * kMaxWidth;

template <class V, class K, bool Amplitudes>
[[gnu::always_inline]] inline void joinTwoLevels(double* x, int64_t n, const AmplitudeOut& a) {
    switch (n) {
    case kDoubleFirst: joinTwoLevels<kDoubleFirst, V, K, Amplitudes>(x, a); break;
    case 2 * kDoubleFirst: joinTwoLevels<2 * kDoubleFirst, V, K, Amplitudes>(x, a); break;
    case 4 * kDoubleFirst: joinTwoLevels<4 * kDoubleFirst, V, K, Amplitudes>(x, a); break;
    case 8 * kDoubleFirst: joinTwoLevels<8 * kDoubleFirst, V, K, Amplitudes>(x, a); break;
    case 16 * kDoubleFirst: joinTwoLevels<16 * kDoubleFirst, V, K, Amplitudes>(x, a); break;
    case 32 * kDoubleFirst: joinTwoLevels<32 * kDoubleFirst, V, K, Amplitudes>(x, a); break;
    case 64 * kDoubleFirst: joinTwoLevels<64 * kDoubleFirst, V, K, Amplitudes>(x, a); break;
    default: break;
    }
}
static_assert(64 * kDoubleFirst == kTableSize);

// --- transforms side by side ----------------------------------------------------------

// The transforms of W nodes of n >= 16 points (one per lane) in the buffer of n
// vectors; Self is the kernel's own entry, for the parts.
template <class V, void (*Self)(V*, int64_t)>
[[gnu::always_inline]] inline void transformSideBySide(V* x, int64_t n) {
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
[[gnu::always_inline]] inline void gatherNodes(V* buffer, double* const* nodes, int64_t n) {
    constexpr int64_t w = kWidth<V>;
    for (int64_t q = 0; q < n; q += w) {
        V r[w];
        for (int64_t i = 0; i < w; ++i) loadUp(r[i], nodes[i] + q);
        transpose(r);
        for (int64_t i = 0; i < w; ++i) buffer[q + i] = r[i];
    }
}

template <class V>
[[gnu::always_inline]] inline void scatterNodes(double* const* nodes, const V* buffer, int64_t n) {
    constexpr int64_t w = kWidth<V>;
    for (int64_t q = 0; q < n; q += w) {
        V r[w];
        for (int64_t i = 0; i < w; ++i) r[i] = buffer[q + i];
        transpose(r);
        for (int64_t i = 0; i < w; ++i) storeUp(nodes[i] + q, r[i]);
    }
}

// --- spectrum lines -------------------------------------------------------------------

// atan2 on the lanes of a vector: t = min(|x|, |y|) / max(|x|, |y|) in [0, 1], atan t by
// the rational approximation of the Cephes library (reduced by pi/4 above 0.66; within
// 2.4e-16 relative of the C library's atan2 over 2e7 random pairs), then the octant and
// the signs of x and y as atan2 places them (signed zeros included). Non-finite
// operands are left to the caller.
constexpr double kAtanP[] = {-8.750608600031904122785E-1, -1.615753718733365076637E1,
                             -7.500855792314704667340E1, -1.228866684490136173410E2,
                             -6.485021904942025371773E1};
constexpr double kAtanQ[] = {2.485846490142306297962E1, 1.650270098316988542046E2,
                             4.328810604912902668951E2, 4.853903996359136964868E2,
                             1.945506571482613964425E2};
// pi/2 - its double, the part of the angle the rounded constants leave out.
constexpr double kMoreBits = 6.123233995736765886130E-17;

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

// --- kernels per instruction set ------------------------------------------------------

// The same kernels compiled for each instruction set; V is the vector of its lanes.
#define QV_FFT_KERNELS(Name, Target, Vector, Root)                                             \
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
        Target static void joinTwo(double* x, int64_t n) {                                 \
            joinTwoLevels<V, Name, false>(x, n, AmplitudeOut{});                           \
        }                                                                                  \
        Target static void joinTwoAmplitudes(double* x, int64_t n, const AmplitudeOut& a) {\
            joinTwoLevels<V, Name, true>(x, n, a);                                         \
        }                                                                                  \
        /* Not always inlined, so that the shared templates may call it. */                \
        Target static void root(V& v) { v = Root(v); }                                     \
        Target static void amplitudes(const double* x, int64_t n, double scale, double* a) {\
            int64_t k = 1;                                                                 \
            for (; k + kWidth<V> <= n / 2; k += kWidth<V>) {                               \
                V sum;                                                                     \
                squares(sum, x, n, k);                                                     \
                storeUp(a + k, Root(sum) * scale);                                         \
            }                                                                              \
            for (; k < n / 2; ++k) a[k] = std::sqrt(x[k] * x[k] + x[n - k] * x[n - k]) * scale;\
        }                                                                                  \
        Target static void reverse(double* x, int bits) { reverseInPlace<V>(x, bits); }    \
        Target static void reverseInto(const double* src, int64_t count, double* dst, int bits) {\
            reverseCopy<V>(src, count, dst, bits);                                         \
        }                                                                                  \
        Target static bool phases(const double* x, int64_t n, double* p) {                 \
            return phaseLanes<V>(x, n, p);                                                 \
        }                                                                                  \
    };

#define QV_NO_TARGET
// The IEEE square root of the lanes.
#define QV_ROOT2(v) reinterpret_cast<Lanes2>(_mm_sqrt_pd(reinterpret_cast<__m128d>(v)))
#define QV_ROOT4(v) reinterpret_cast<Lanes4>(_mm256_sqrt_pd(reinterpret_cast<__m256d>(v)))
#define QV_ROOT8(v) reinterpret_cast<Lanes8>(_mm512_maskz_sqrt_pd(0xFF, reinterpret_cast<__m512d>(v)))
QV_FFT_KERNELS(BaselineKernels, QV_NO_TARGET, Lanes2, QV_ROOT2)
QV_FFT_KERNELS(Avx2Kernels, __attribute__((target("avx2"))), Lanes4, QV_ROOT4)
QV_FFT_KERNELS(Avx512Kernels, __attribute__((target("avx512f"))), Lanes8, QV_ROOT8)

// --- phase unwrapping -----------------------------------------------------------------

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
constexpr int64_t kUnwrapChunk = 1024;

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
constexpr JumpRanks kJumpRanks{};

__attribute__((target("avx512f"))) void unwrapAvx512(double* phases, int64_t n) {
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
            _mm512_storeu_pd(corrections + jumps,
                             _mm512_maskz_compress_pd(jump, _mm512_mask_mov_pd(raise, fall, lower)));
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
            const __m128i ranks = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(kJumpRanks.rank[masks[v]]));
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

    // With a.amplitude set, the last join gives the amplitudes too where it can
    // (amplitudesDone).
    Transform(int64_t n, const AmplitudeOut& a) : size_(n), amplitudes_(a) {
        // Small transforms have few nodes of any size: a larger frontier takes more of
        // them into the batches.
        frontier_ = n <= 2048 ? n / 8 : n / 32;
        if (frontier_ < 32) frontier_ = 32;
        if (frontier_ > kMaxFrontier) frontier_ = kMaxFrontier;
    }

    void run(double* x, int64_t n) {
        if (n <= kBlock) {
            block(x, n);
            return;
        }
        run(x, n / 2);
        run(x + n / 2, n / 4);
        run(x + 3 * n / 4, n / 4);
        K::join(x, n);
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
            if (n == size_ && amplitudes_.amplitude != nullptr) {
                K::joinTwoAmplitudes(x, n, amplitudes_);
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

public:
    bool amplitudesDone() const { return amplitudesDone_; }

private:
    int64_t frontier_;
    int64_t size_;
    AmplitudeOut amplitudes_;
    bool amplitudesDone_ = false;
    Pending whole_, quarters_;
    alignas(64) V buffer_[kMaxFrontier];
};

enum class Kernels { kBaseline, kAvx2, kAvx512 };

std::atomic<int> laneLimit{static_cast<int>(dspInternal::Lanes::kNative)};

Kernels kernels() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    static const bool avx512 = __builtin_cpu_supports("avx512f");
    const auto limit = static_cast<dspInternal::Lanes>(laneLimit.load(std::memory_order_relaxed));
    if (limit == dspInternal::Lanes::kBaseline || !avx2) return Kernels::kBaseline;
    if (limit == dspInternal::Lanes::kAvx2 || !avx512) return Kernels::kAvx2;
    return Kernels::kAvx512;
}

template <class K>
bool transformOn(double* x, int64_t n, const AmplitudeOut& a) {
    Transform<K> transform(n, a);
    transform.run(x, n);
    return transform.amplitudesDone();
}

// Transform of n points whose input is in bit-reversed order. With a.amplitude set the
// last join may give the amplitudes of the lines 1 ... n/2 - 1 too: true if it did.
bool transformReversed(double* x, int64_t n, const AmplitudeOut& a = AmplitudeOut{}) {
    switch (n) {
    case 1: return false;
    case 2: transformSmall<2>(x); return false;
    case 4: transformSmall<4>(x); return false;
    case 8: transformSmall<8>(x); return false;
    case 16: transformSmall<16>(x); return false;
    case 32: transformSmall<32>(x); return false;
    default: break;
    }
    switch (kernels()) {
    case Kernels::kBaseline: return transformOn<BaselineKernels>(x, n, a);
    case Kernels::kAvx2: return transformOn<Avx2Kernels>(x, n, a);
    case Kernels::kAvx512: return transformOn<Avx512Kernels>(x, n, a);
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

bool isPowerOfTwo(int64_t n) { return n > 0 && (n & (n - 1)) == 0; }

} // namespace

void dspInternal::useLanes(Lanes lanes) {
    laneLimit.store(static_cast<int>(lanes), std::memory_order_relaxed);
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
    // A line with an infinite or NaN part takes its angle from the C library.
    if (lines > 1 && phasesOf(transform, n, phases)) {
        for (std::int64_t k = 1; k < lines; ++k)
            if (!(std::isfinite(transform[k]) && std::isfinite(transform[n - k])))
                phases[k] = std::atan2(transform[n - k], transform[k]);
    }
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
        owned = static_cast<double*>(std::malloc(static_cast<std::size_t>(n) * sizeof(double)));
        if (owned == nullptr) return dspCode::kOutOfMemory;
        work = owned;
    }

    // The copy the transform needs is made in bit-reversed order, padding included,
    // which saves the permutation pass and a padded copy of the record.
    const std::int64_t lines = n / 2;
    const double scale = 1.0 / static_cast<double>(count);
    const AmplitudeOut rms{amplitudes, std::numbers::sqrt2 * scale};
    bitReverseCopy(samples, count < n ? count : n, work, static_cast<int>(dspLog2(n)));
    // The last join gives the amplitudes where it can: their square roots then overlap
    // its arithmetic.
    if (!transformReversed(work, n, rms) && lines > 1) amplitudesOf(work, n, rms.scale, amplitudes);
    if (lines > 0) amplitudes[0] = std::fabs(work[0]) * scale;
    if (phases != nullptr) dspSpectrumPhases(work, n, unwrap, phases);
    std::free(owned);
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
