#include "measurement/dsp/dspWindows.h"

#include <cmath>
#include <numbers>

#include "measurement/measCodes.h"

namespace {

// Scales data[0] by w(0) and data[k], data[n-k] by w(k) for 1 <= k <= ceil(n/2) - 1.
template <class Weight>
std::int32_t applySymmetric(double* data, std::int64_t n, Weight weight) {
    if (n <= 0) return dspCode::kLengthNotPositive;
    data[0] *= weight(0);
    const std::int64_t last = (n + 1) / 2 - 1;
    for (std::int64_t k = 1; k <= last; ++k) {
        const double w = weight(k);
        data[k] *= w;
        data[n - k] *= w;
    }
    return 0;
}

// cos(2 pi k / n)
double cosine(std::int64_t k, std::int64_t n) {
    return std::cos(2.0 * std::numbers::pi * static_cast<double>(k) / static_cast<double>(n));
}

} // namespace

std::int32_t dspHanningWindow(double* data, std::int64_t n) {
    return applySymmetric(data, n, [n](std::int64_t k) {
        const double s = std::sin(std::numbers::pi * static_cast<double>(k) / static_cast<double>(n));
        return s * s;
    });
}

std::int32_t dspHammingWindow(double* data, std::int64_t n) {
    return applySymmetric(data, n, [n](std::int64_t k) { return 0.54 - 0.46 * cosine(k, n); });
}

std::int32_t dspBlackmanWindow(double* data, std::int64_t n) {
    // cos 2t = 2c^2 - 1 with c = cos t: one cosine per value, and w[0] comes out as
    // (0.42 - 0.5) + 0.08 = -1.3877787807814457e-17 exactly.
    return applySymmetric(data, n, [n](std::int64_t k) {
        const double c = cosine(k, n);
        return 0.42 - 0.5 * c + 0.08 * (2.0 * c * c - 1.0);
    });
}

std::int32_t dspFlatTopWindow(double* data, std::int64_t n) {
    return applySymmetric(data, n, [n](std::int64_t k) {
        const double c = cosine(k, n);
        return 0.3960779326 * c * c - 0.5208971735 * c + 0.0830248939;
    });
}

std::int32_t dspTriangleWindow(double* data, std::int64_t n) {
    const double half = static_cast<double>(n / 2);
    // w[0] = 0 also for n = 1, where the formula would divide by 0.
    return applySymmetric(data, n, [half](std::int64_t k) {
        return k == 0 ? 0.0 : static_cast<double>(k) / half;
    });
}
