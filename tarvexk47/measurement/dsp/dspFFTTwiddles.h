// The transform's twiddle factors: cos and sin of 2 pi k / s and of three times that,
// from tables made once (per size up to 2^14, the fine tables of the sizes up to 2^22, and
// the factors of 2^23 points, each computed on its own, on first use).
#pragma once

#include <cmath>
#include <cstdint>
#include <memory>
#include <new>

#include "measurement/dsp/dspFFTLanes.h"

namespace dspFFTDetail {

// Transforms up to kTableSize points read their factors from one table per size.
inline constexpr int kTableLog = 14;
inline constexpr int64_t kTableSize = int64_t{1} << kTableLog;
// Above it, up to 2^kFineLastLog points, w^k for k = q x span + r is the table factor
// of q for the size n / span times the factor of r < span for the size n, kept per size
// in the fine table; span = max(kMinSpan, n / kTableSize), so that every run of
// butterflies is long enough for the vector lanes.
inline constexpr int kFineLastLog = kTableLog + 8;
inline constexpr int64_t kMinSpan = 64;
inline constexpr int64_t kMaxSpan = (int64_t{1} << kFineLastLog) / kTableSize;
constexpr int64_t spanOf(int64_t n) {
    return n / kTableSize > kMinSpan ? n / kTableSize : kMinSpan;
}
// Above 2^kFineLastLog every factor is computed on its own; those of 2^kKeptLog points
// are kept in a table made on first use (8 MiB per factor array).
inline constexpr int kKeptLog = kFineLastLog + 1;
// Transforms up to 2^kSmallLog points are unrolled.
inline constexpr int kSmallLog = 5;

// The smallest size joined through the tables.
inline constexpr int64_t kTableFirst = int64_t{2} << kSmallLog;
// The zeros after every run of factors that the last lane of the widest vector may read
// past the run's end (a lane whose result is thrown away).
inline constexpr int64_t kPad = kMaxWidth;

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

inline const TwiddleTable& twiddles() {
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

inline const FineTable& fineTwiddles() {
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

inline const KeptTable& keptTwiddles() {
    static const KeptTable table;
    return table;
}

} // namespace dspFFTDetail
