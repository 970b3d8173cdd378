// Vector lanes of the transform's kernels: the vector types of the baseline (two lanes of
// doubles), AVX2 (four) and AVX-512 (eight) written with the compilers' generic vectors,
// so that one template serves every instruction set; unaligned loads and stores, runs
// that go down, masks and the transposition of a square of vectors. Included by the
// transform (dspFFT.cpp) and the direct convolution (dspFir.cpp).
#pragma once

#include <cstdint>
#include <numbers>

// The kernels' helpers are forced inline, so that each instruction set's lane loop is
// one function on its target's vectors. The sanitizer build leaves inlining to the
// compiler (QV_DSP_INLINE_FREELY): forced, the instrumented loops took a minute to
// compile at -O0 and ten at -O1.
#ifdef QV_DSP_INLINE_FREELY
#define QV_DSP_FORCE_INLINE
#else
#define QV_DSP_FORCE_INLINE [[gnu::always_inline]]
#endif

namespace dspFFTDetail {

using std::int64_t;
using std::uint64_t;

inline constexpr double kPi = std::numbers::pi;
inline constexpr double kTwoPi = 2.0 * std::numbers::pi;
// The widest vector, in doubles.
inline constexpr int64_t kMaxWidth = 8;

inline uint64_t reverseBits(uint64_t v, int bits) {
    v = ((v >> 1) & 0x5555555555555555ULL) | ((v & 0x5555555555555555ULL) << 1);
    v = ((v >> 2) & 0x3333333333333333ULL) | ((v & 0x3333333333333333ULL) << 2);
    v = ((v >> 4) & 0x0F0F0F0F0F0F0F0FULL) | ((v & 0x0F0F0F0F0F0F0F0FULL) << 4);
    v = __builtin_bswap64(v);
    return bits == 0 ? 0 : v >> (64 - bits);
}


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
inline constexpr int64_t kWidth = sizeof(V) / sizeof(double);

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
QV_DSP_FORCE_INLINE inline void loadUp(V& v, const double* p) {
    v = *reinterpret_cast<const typename Unaligned<V>::type*>(p);
}
template <class V>
QV_DSP_FORCE_INLINE inline void storeUp(double* p, const V& v) {
    *reinterpret_cast<typename Unaligned<V>::type*>(p) = v;
}
QV_DSP_FORCE_INLINE inline void reverseLanes(Lanes2& v) { v = QV_SHUFFLE(Index2, v, v, 1, 0); }
QV_DSP_FORCE_INLINE inline void reverseLanes(Lanes4& v) {
    v = QV_SHUFFLE(Index4, v, v, 3, 2, 1, 0);
}
QV_DSP_FORCE_INLINE inline void reverseLanes(Lanes8& v) {
    v = QV_SHUFFLE(Index8, v, v, 7, 6, 5, 4, 3, 2, 1, 0);
}
template <class V>
QV_DSP_FORCE_INLINE inline void loadDown(V& v, const double* p) {
    loadUp(v, p - (kWidth<V> - 1));
    reverseLanes(v);
}
template <class V>
QV_DSP_FORCE_INLINE inline void storeDown(double* p, const V& v) {
    V r = v;
    reverseLanes(r);
    storeUp(p - (kWidth<V> - 1), r);
}

// Lanes l >= from set, the others clear.
QV_DSP_FORCE_INLINE inline void lanesFrom(Index2& m, int64_t from) { m = Index2{0, 1} >= from; }
QV_DSP_FORCE_INLINE inline void lanesFrom(Index4& m, int64_t from) {
    m = Index4{0, 1, 2, 3} >= from;
}
QV_DSP_FORCE_INLINE inline void lanesFrom(Index8& m, int64_t from) {
    m = Index8{0, 1, 2, 3, 4, 5, 6, 7} >= from;
}
// Transposes the square of vectors r: lane i of r[j] becomes lane j of r[i].
QV_DSP_FORCE_INLINE inline void transpose(Lanes2 (&r)[2]) {
    const Lanes2 a = QV_SHUFFLE(Index2, r[0], r[1], 0, 2);
    const Lanes2 b = QV_SHUFFLE(Index2, r[0], r[1], 1, 3);
    r[0] = a;
    r[1] = b;
}
QV_DSP_FORCE_INLINE inline void transpose(Lanes4 (&r)[4]) {
    const Lanes4 t0 = QV_SHUFFLE(Index4, r[0], r[1], 0, 4, 2, 6);
    const Lanes4 t1 = QV_SHUFFLE(Index4, r[0], r[1], 1, 5, 3, 7);
    const Lanes4 t2 = QV_SHUFFLE(Index4, r[2], r[3], 0, 4, 2, 6);
    const Lanes4 t3 = QV_SHUFFLE(Index4, r[2], r[3], 1, 5, 3, 7);
    r[0] = QV_SHUFFLE(Index4, t0, t2, 0, 1, 4, 5);
    r[1] = QV_SHUFFLE(Index4, t1, t3, 0, 1, 4, 5);
    r[2] = QV_SHUFFLE(Index4, t0, t2, 2, 3, 6, 7);
    r[3] = QV_SHUFFLE(Index4, t1, t3, 2, 3, 6, 7);
}
QV_DSP_FORCE_INLINE inline void transpose(Lanes8 (&r)[8]) {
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

} // namespace dspFFTDetail
