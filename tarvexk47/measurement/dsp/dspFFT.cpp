// Real-input split-radix FFT in the halfcomplex layout.
//
// The transform runs depth first: after a bit-reversal permutation, a transform of N
// values is the transform of its first half (the even samples), of its third quarter
// (samples 4m + 1) and of its last quarter (samples 4m + 3), each already in the
// halfcomplex layout in place, joined by one pass of L-shaped butterflies. Working depth
// first keeps every sub-transform that fits the cache inside it.
//
// Twiddle factors (the angles 2 pi k / n and their triples) come from tables built once
// for every size up to 2^14; up to 2^22 points a factor is the product of a table entry
// and a factor of a small table per size, so each is at most a couple of roundings away
// from the exact value; larger transforms compute every factor on its own. The butterfly
// loop runs on four lanes, as AVX2 code where the processor has it; so do the amplitudes
// and phases of the spectrum.
#include "measurement/dsp/dspFFT.h"

#include <atomic>
#include <cfloat>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <immintrin.h>
#include <numbers>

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

// The permutation works on tiles: an index is (a, b, c) with a and c of kTileLog bits,
// and its reverse is (rev c, rev b, rev a). A tile (all a and c for one b) maps onto the
// tile of rev b, and both touch only 2 x 2^kTileLog cache-line runs, so every line that
// is loaded is used in full.
constexpr int kTileLog = 4;
constexpr int kTile = 1 << kTileLog;

struct TileReversal {
    unsigned rev[kTile];
    TileReversal() {
        for (int i = 0; i < kTile; ++i) rev[i] = static_cast<unsigned>(reverseBits(i, kTileLog));
    }
};

const TileReversal& tileReversal() {
    static const TileReversal table;
    return table;
}

// Row r of the tile that receives `tile` under the permutation: element (a, c) of a
// tile goes to row rev c, column rev a of its partner tile.
inline void reversedRow(const double (&tile)[kTile][kTile], const unsigned* rev, int r,
                        double* out) {
    const unsigned column = rev[r];
    for (int c = 0; c < kTile; ++c) out[c] = tile[rev[c]][column];
}

void bitReverseInPlace(double* x, int bits) {
    const int64_t n = int64_t{1} << bits;
    if (bits < 2 * kTileLog) {
        for (int64_t i = 0; i < n; ++i) {
            const auto j = static_cast<int64_t>(reverseBits(static_cast<uint64_t>(i), bits));
            if (i < j) std::swap(x[i], x[j]);
        }
        return;
    }
    const unsigned* rev = tileReversal().rev;
    const int middle = bits - 2 * kTileLog;
    const int high = bits - kTileLog;
    const int64_t tiles = int64_t{1} << middle;
    double first[kTile][kTile], second[kTile][kTile];
    for (int64_t b = 0; b < tiles; ++b) {
        const auto rb = static_cast<int64_t>(reverseBits(static_cast<uint64_t>(b), middle));
        if (rb < b) continue;
        double* from = x + (b << kTileLog);
        double* to = x + (rb << kTileLog);
        for (int a = 0; a < kTile; ++a) {
            std::memcpy(first[a], from + (int64_t{a} << high), sizeof first[a]);
            if (rb != b) std::memcpy(second[a], to + (int64_t{a} << high), sizeof second[a]);
        }
        for (int r = 0; r < kTile; ++r) {
            reversedRow(first, rev, r, to + (int64_t{r} << high));
            if (rb != b) reversedRow(second, rev, r, from + (int64_t{r} << high));
        }
    }
}

// Copies src (count values, zeros beyond) into dst in bit-reversed order.
void bitReverseCopy(const double* src, int64_t count, double* dst, int bits) {
    const int64_t n = int64_t{1} << bits;
    if (bits < 2 * kTileLog) {
        for (int64_t i = 0; i < n; ++i)
            dst[reverseBits(static_cast<uint64_t>(i), bits)] = i < count ? src[i] : 0.0;
        return;
    }
    const unsigned* rev = tileReversal().rev;
    const int middle = bits - 2 * kTileLog;
    const int high = bits - kTileLog;
    const int64_t tiles = int64_t{1} << middle;
    double tile[kTile][kTile];
    for (int64_t b = 0; b < tiles; ++b) {
        const auto rb = static_cast<int64_t>(reverseBits(static_cast<uint64_t>(b), middle));
        const int64_t from = b << kTileLog;
        double* to = dst + (rb << kTileLog);
        for (int a = 0; a < kTile; ++a) {
            // Rows past the record are the padding.
            const int64_t row = from + (int64_t{a} << high);
            const int64_t held = count - row;
            if (held >= kTile) {
                std::memcpy(tile[a], src + row, sizeof tile[a]);
            } else {
                const int64_t copied = held > 0 ? held : 0;
                if (copied > 0) std::memcpy(tile[a], src + row, copied * sizeof(double));
                std::memset(tile[a] + copied, 0, (kTile - copied) * sizeof(double));
            }
        }
        for (int r = 0; r < kTile; ++r) reversedRow(tile, rev, r, to + (int64_t{r} << high));
    }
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
// Transforms up to 2^kSmallLog points are unrolled.
constexpr int kSmallLog = 5;

// The smallest size joined through the tables.
constexpr int64_t kTableFirst = int64_t{2} << kSmallLog;

// cos and sin of 2 pi k / s and of three times that, for k < s / 8, one run per size s
// from kTableFirst to kTableSize, each run starting at offset s / 8 - kTableFirst / 8.
struct TwiddleTable {
    static constexpr int64_t kCount = kTableSize / 4 - kTableFirst / 8;
    double c1[kCount], s1[kCount], c3[kCount], s3[kCount];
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

// --- butterflies ----------------------------------------------------------------------

// The L-shaped butterfly joins the halfcomplex transforms U (x[0, n/2)), Y (x[n/2, 3n/4))
// and Z (x[3n/4, n)) into the transform of n points, for the index pair k and n/4 - k,
// 0 < k < n/8, with w^k = c1 - i s1 and w^3k = c3 - i s3:
//   a = w^k Y_k, b = w^3k Z_k, T = a + b, S = a - b
//   X_k = U_k + T, X_{n/2-k} = conj(U_k - T), X_j = U_j - i conj(S),
//   X_{n/2-j} = conj(U_j + i conj(S)) for j = n/4 - k.
// Each step reads and writes the same eight places, listed in Places.
struct Places {
    double* a0; // +k  Re U_k  -> Re X_k
    double* a1; // -k  Im U_k  -> Re X_{n/2-k}
    double* a2; // -k  Re U_j  -> Re X_j
    double* a3; // +k  Im U_j  -> Re X_{n/4+k}
    double* a4; // +k  Re Y_k  -> Im X_{n/2-k}
    double* a5; // -k  Im Y_k  -> Im X_{n/4+k}
    double* a6; // +k  Re Z_k  -> Im X_j
    double* a7; // -k  Im Z_k  -> Im X_k
    Places(double* x, int64_t n)
        : a0(x), a1(x + n / 2), a2(x + n / 4), a3(x + n / 4), a4(x + n / 2),
          a5(x + 3 * (n / 4)), a6(x + 3 * (n / 4)), a7(x + n) {}
};

// Operands by reference: vector operands are never passed by value (ABI of the
// baseline build), and the function is always inlined into the lane loops.
template <class T>
[[gnu::always_inline]] inline void butterflyValues(const T& yr, const T& yi, const T& zr,
                                                   const T& zi, const T& ur, const T& ui,
                                                   const T& vr, const T& vi, const T& c1,
                                                   const T& s1, const T& c3, const T& s3,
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

[[gnu::always_inline]] inline void butterfly(const Places& p, int64_t k, double c1, double s1, double c3, double s3) {
    double out[8];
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

// Neighbouring k run in the lanes of one vector: the runs that go down are loaded
// W - 1 places lower and their lanes reversed. The loop is compiled twice, with two
// lanes for the baseline (SSE2) and with four for AVX2, chosen once at run time; both
// do the same IEEE operations in the same order, so results do not depend on the machine.
typedef double Lanes2 __attribute__((vector_size(16)));
typedef long long Index2 __attribute__((vector_size(16)));
typedef double Lanes4 __attribute__((vector_size(32)));
typedef long long Index4 __attribute__((vector_size(32)));

template <class V>
[[gnu::always_inline]] inline void loadUp(V& v, const double* p) {
    __builtin_memcpy(&v, p, sizeof v);
}
template <class V>
[[gnu::always_inline]] inline void storeUp(double* p, const V& v) {
    __builtin_memcpy(p, &v, sizeof v);
}
#if defined(__clang__)
[[gnu::always_inline]] inline void reverseLanes(Lanes2& v) { v = __builtin_shufflevector(v, v, 1, 0); }
[[gnu::always_inline]] inline void reverseLanes(Lanes4& v) {
    v = __builtin_shufflevector(v, v, 3, 2, 1, 0);
}
#else
[[gnu::always_inline]] inline void reverseLanes(Lanes2& v) { v = __builtin_shuffle(v, Index2{1, 0}); }
[[gnu::always_inline]] inline void reverseLanes(Lanes4& v) {
    v = __builtin_shuffle(v, Index4{3, 2, 1, 0});
}
#endif
template <class V>
[[gnu::always_inline]] inline void loadDown(V& v, const double* p) {
    constexpr int64_t w = sizeof(V) / sizeof(double);
    loadUp(v, p - (w - 1));
    reverseLanes(v);
}
template <class V>
[[gnu::always_inline]] inline void storeDown(double* p, const V& v) {
    constexpr int64_t w = sizeof(V) / sizeof(double);
    V r = v;
    reverseLanes(r);
    storeUp(p - (w - 1), r);
}

// Butterflies for k in [from, to) with the factors c1[k - base] ... s3[k - base]
// (an offset, not a pointer moved before an array's start).
template <class V>
[[gnu::always_inline]] inline void butterflyLanes(const Places& p, int64_t from, int64_t to,
                                                  int64_t base, const double* c1, const double* s1,
                                                  const double* c3, const double* s3) {
    constexpr int64_t w = sizeof(V) / sizeof(double);
    int64_t k = from;
    for (; k + w <= to; k += w) {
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
        storeUp(p.a0 + k, out[0]);
        storeDown(p.a1 - k, out[1]);
        storeDown(p.a2 - k, out[2]);
        storeUp(p.a3 + k, out[3]);
        storeUp(p.a4 + k, out[4]);
        storeDown(p.a5 - k, out[5]);
        storeUp(p.a6 + k, out[6]);
        storeDown(p.a7 - k, out[7]);
    }
    for (; k < to; ++k)
        butterfly(p, k, c1[k - base], s1[k - base], c3[k - base], s3[k - base]);
}

void butterflyRunBaseline(const Places& p, int64_t from, int64_t to, int64_t base,
                          const double* c1, const double* s1, const double* c3, const double* s3) {
    butterflyLanes<Lanes2>(p, from, to, base, c1, s1, c3, s3);
}

__attribute__((target("avx2"))) void butterflyRunAvx2(const Places& p, int64_t from, int64_t to,
                                                      int64_t base, const double* c1,
                                                      const double* s1, const double* c3,
                                                      const double* s3) {
    butterflyLanes<Lanes4>(p, from, to, base, c1, s1, c3, s3);
}

using ButterflyRun = void (*)(const Places&, int64_t, int64_t, int64_t, const double*,
                              const double*, const double*, const double*);

std::atomic<bool> baselineOnly{false};

ButterflyRun butterflyRun() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && !baselineOnly.load(std::memory_order_relaxed) ? butterflyRunAvx2
                                                                   : butterflyRunBaseline;
}

// --- phases ---------------------------------------------------------------------------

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

template <class V, class M>
[[gnu::always_inline]] inline void atan2Values(const V& y, const V& x, V& angle) {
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

// The lines k < n with real parts x[k] and imaginary parts y[k]: amplitude[k] =
// x^2 + y^2 (the caller takes the root) and phase[k] = atan2(y[k], x[k]) (phase may be
// y). The last lanes are filled up with ones, so every line goes through the same
// operations.
template <class V, class M>
[[gnu::always_inline]] inline void lineLanes(const double* x, const double* y, double* amplitude,
                                             double* phase, int64_t n) {
    constexpr int64_t w = sizeof(V) / sizeof(double);
    int64_t k = 0;
    // Two vectors at a time: the chain of one (two divisions and the polynomials) is
    // long, the lanes of two keep the units busy.
    for (; k + 2 * w <= n; k += 2 * w) {
        V vx, vy, angle, vx2, vy2, angle2;
        loadUp(vx, x + k);
        loadUp(vy, y + k);
        loadUp(vx2, x + k + w);
        loadUp(vy2, y + k + w);
        atan2Values<V, M>(vy, vx, angle);
        atan2Values<V, M>(vy2, vx2, angle2);
        storeUp(amplitude + k, vx * vx + vy * vy);
        storeUp(phase + k, angle);
        storeUp(amplitude + k + w, vx2 * vx2 + vy2 * vy2);
        storeUp(phase + k + w, angle2);
    }
    for (; k + w <= n; k += w) {
        V vx, vy, angle;
        loadUp(vx, x + k);
        loadUp(vy, y + k);
        atan2Values<V, M>(vy, vx, angle);
        storeUp(amplitude + k, vx * vx + vy * vy);
        storeUp(phase + k, angle);
    }
    if (k < n) {
        double px[w], py[w], pa[w], pp[w];
        for (int64_t i = 0; i < w; ++i) {
            px[i] = k + i < n ? x[k + i] : 1.0;
            py[i] = k + i < n ? y[k + i] : 1.0;
        }
        V vx, vy, angle;
        loadUp(vx, px);
        loadUp(vy, py);
        atan2Values<V, M>(vy, vx, angle);
        storeUp(pa, vx * vx + vy * vy);
        storeUp(pp, angle);
        for (int64_t i = 0; k + i < n; ++i) {
            amplitude[k + i] = pa[i];
            phase[k + i] = pp[i];
        }
    }
}

// The IEEE square root (as std::sqrt) times scale, in place.
void lineRunBaseline(const double* x, const double* y, double scale, double* amplitude,
                     double* phase, int64_t n) {
    lineLanes<Lanes2, Index2>(x, y, amplitude, phase, n);
    const __m128d factor = _mm_set1_pd(scale);
    int64_t k = 0;
    for (; k + 2 <= n; k += 2)
        _mm_storeu_pd(amplitude + k, _mm_mul_pd(_mm_sqrt_pd(_mm_loadu_pd(amplitude + k)), factor));
    for (; k < n; ++k) amplitude[k] = std::sqrt(amplitude[k]) * scale;
}

__attribute__((target("avx2"))) void lineRunAvx2(const double* x, const double* y, double scale,
                                                 double* amplitude, double* phase, int64_t n) {
    lineLanes<Lanes4, Index4>(x, y, amplitude, phase, n);
    const __m256d factor = _mm256_set1_pd(scale);
    int64_t k = 0;
    for (; k + 4 <= n; k += 4)
        _mm256_storeu_pd(amplitude + k,
                         _mm256_mul_pd(_mm256_sqrt_pd(_mm256_loadu_pd(amplitude + k)), factor));
    for (; k < n; ++k) amplitude[k] = std::sqrt(amplitude[k]) * scale;
}

using LineRun = void (*)(const double*, const double*, double, double*, double*, int64_t);

LineRun lineRun() {
    static const bool avx2 = __builtin_cpu_supports("avx2");
    return avx2 && !baselineOnly.load(std::memory_order_relaxed) ? lineRunAvx2 : lineRunBaseline;
}

// The two steps without general factors: k = 0 (U_0, U_{n/4}, Y_0, Z_0 real) and
// k = n/8 (Y and Z real at their own Nyquist line).
inline void joinEnds(double* x, int64_t n) {
    const int64_t h = n / 2;
    const int64_t q = n / 4;
    const int64_t e = n / 8;
    {
        const double t = x[h] + x[3 * q];
        const double s = x[h] - x[3 * q];
        const double u = x[0];
        x[0] = u + t;
        x[h] = u - t;
        x[3 * q] = -s;
    }
    if (e == 0) return;
    const double y = x[h + e], z = x[n - e];
    const double tr = (y - z) * (0.5 * std::numbers::sqrt2);
    const double ti = -(y + z) * (0.5 * std::numbers::sqrt2);
    const double ur = x[e], ui = x[3 * e];
    x[e] = ur + tr;
    x[n - e] = ui + ti;
    x[3 * e] = ur - tr;
    x[h + e] = ti - ui;
}

void join(double* x, int64_t n) {
    joinEnds(x, n);
    const int64_t e = n / 8;
    const Places p(x, n);
    const TwiddleTable& t = twiddles();
    if (n <= kTableSize) {
        const int64_t o = TwiddleTable::offset(n);
        butterflyRun()(p, 1, e, 0, t.c1 + o, t.s1 + o, t.c3 + o, t.s3 + o);
        return;
    }
    if (n > (int64_t{1} << kFineLastLog)) { // above 2^22 points: slow, but exact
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
    double c1[kMaxSpan], s1[kMaxSpan], c3[kMaxSpan], s3[kMaxSpan];
    const ButterflyRun run = butterflyRun();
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
        run(p, q == 0 ? 1 : k0, k0 + span, k0, c1, s1, c3, s3);
    }
}

// Transforms of up to 2^kSmallLog points, unrolled; input in bit-reversed order.
template <int64_t N>
inline void transformSmall(double* x) {
    if constexpr (N == 2) {
        const double a = x[0], b = x[1];
        x[0] = a + b;
        x[1] = a - b;
    } else if constexpr (N == 4) {
        // Input x0, x2, x1, x3.
        const double a = x[0], b = x[1], c = x[2], d = x[3];
        x[0] = a + b + c + d;
        x[1] = a - b;
        x[2] = a + b - c - d;
        x[3] = d - c;
    } else {
        transformSmall<N / 2>(x);
        transformSmall<N / 4>(x + N / 2);
        transformSmall<N / 4>(x + 3 * N / 4);
        joinEnds(x, N);
        if constexpr (N >= 16) {
            const Places p(x, N);
            for (int64_t k = 1; k < N / 8; ++k) {
                const double a = kTwoPi * static_cast<double>(k) / N;
                butterfly(p, k, std::cos(a), std::sin(a), std::cos(3.0 * a), std::sin(3.0 * a));
            }
        }
    }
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
    transformReversed(x, n / 2);
    transformReversed(x + n / 2, n / 4);
    transformReversed(x + 3 * n / 4, n / 4);
    join(x, n);
}

bool isPowerOfTwo(int64_t n) { return n > 0 && (n & (n - 1)) == 0; }

} // namespace

void dspInternal::useBaselineLanes(bool baseline) {
    baselineOnly.store(baseline, std::memory_order_relaxed);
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
    bitReverseCopy(samples, count < n ? count : n, work, static_cast<int>(dspLog2(n)));
    transformReversed(work, n);

    const std::int64_t lines = n / 2;
    const double scale = 1.0 / static_cast<double>(count);
    const double rmsScale = std::numbers::sqrt2 * scale;
    if (lines > 0) {
        amplitudes[0] = std::fabs(work[0]) * scale;
        phases[0] = work[0] >= 0.0 ? 0.0 : kPi;
    }
    // The imaginary parts run down from the end of the work array: they wait in the
    // phase array, whose lines then take the angles in one vector pass with the
    // amplitudes. A non-finite amplitude marks a line (or an overflow) for which the C
    // library's atan2 gives the angle.
    for (std::int64_t k = 1; k < lines; ++k) phases[k] = work[n - k];
    if (lines > 1) lineRun()(work + 1, phases + 1, rmsScale, amplitudes + 1, phases + 1, lines - 1);
    bool overflow = false;
    for (std::int64_t k = 1; k < lines; ++k) overflow |= !(amplitudes[k] <= DBL_MAX);
    if (overflow) {
        for (std::int64_t k = 1; k < lines; ++k)
            if (!(std::isfinite(work[k]) && std::isfinite(work[n - k])))
                phases[k] = std::atan2(work[n - k], work[k]);
    }
    std::free(owned);
    if (unwrap && lines > 0) dspUnwrapPhase(phases, lines);
    *frequencyStep = 1.0 / (static_cast<double>(n) * sampleInterval);
    return 0;
}

std::int32_t dspUnwrapPhase(double* phases, std::int64_t n) {
    if (n <= 0) return dspCode::kLengthNotPositive;
    if (n == 2) return 0;
    double offset = 0.0;
    double previous = phases[0];
    for (std::int64_t k = 1; k < n; ++k) {
        const double raw = phases[k];
        const double step = raw - previous;
        // Selected rather than branched on: the jumps of a noisy spectrum are random.
        offset += step > kPi ? -kTwoPi : step < -kPi ? kTwoPi : 0.0;
        phases[k] = raw + offset;
        previous = raw;
    }
    return 0;
}
