// The bit-reversal permutation of the transform's input, by tiles transposed in vector
// lanes, as a copy (zeros past the record) and in place.
#pragma once

#include <cstdint>
#include <cstring>
#include <immintrin.h>
#include <utility>

#include "measurement/dsp/dspFFTLanes.h"

namespace dspFFTDetail {

// An index of 2^bits points is (a, b, c) with a and c of T bits, and its reverse is
// (rev c, rev b, rev a). The values of one b, a tile of 2^T rows a of 2^T columns c,
// land in the tile of rev b: element (a, c) in row rev c, column rev a. Read with its
// rows in the order rev a, a tile is transposed into place, in W x W blocks in the
// lanes of vectors. Small transforms move tiles of one cache line square straight into
// place; larger ones move tiles of 2^kWideLog square through a buffer, whose rows are
// then written whole (far fewer cache and page misses).
inline constexpr int kNarrowLog = 3;
inline constexpr int kWideLog = 6;
// The tiles of in-place reversals, two of which are buffered at once.
inline constexpr int kSwapLog = 5;
// From this many bits on the copy uses wide tiles.
inline constexpr int kWideBits = 13;
// From this many bits on (inputs of 2 MiB and more, no longer held by a core's
// second-level cache) the copy asks for the rows of its next tile ahead.
inline constexpr int kPrefetchBits = 18;

// from[p] is row rev p of a tile of 2^T square, to[c] the place of its row rev c (each
// row `stride` doubles after the one before).
template <class V, int T>
QV_DSP_FORCE_INLINE inline void reverseTile(const double* const* from, double* to,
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
QV_DSP_FORCE_INLINE inline void reverseCopyTiles(const double* src, int64_t count, double* dst,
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
            // The rows of the next tile lie far apart, a few cache lines each: asked for
            // now, they arrive while this tile is moved.
            if (bits >= kPrefetchBits && b + 1 < tiles) {
                for (int64_t p = 0; p < rows; ++p) {
                    const int64_t row = (rev[p] << high) + ((b + 1) << T);
                    if (row >= count) continue;
                    const char* line = reinterpret_cast<const char*>(src + row);
                    for (int64_t c = 0; c < rows * int64_t{sizeof(double)}; c += 64)
                        _mm_prefetch(line + c, _MM_HINT_T1);
                }
            }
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
QV_DSP_FORCE_INLINE inline void reverseCopy(const double* src, int64_t count, double* dst,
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
QV_DSP_FORCE_INLINE inline void reverseInPlace(double* x, int bits) {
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

} // namespace dspFFTDetail
