#include "measurement/dsp/dspFir.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "measurement/dsp/dspSection.h"
#include "measurement/measCodes.h"

std::int32_t dspFirDesign(std::int64_t type, std::int64_t taps, double* coefficients, double fs,
                          double f1, double f2) {
    if (type < kDspLowpass || type > kDspBandstop) return dspCode::kBadFilterType;
    const bool band = dspIsBandShape(type);
    if (!band) f2 = (fs / 2.0 + f1) / 2.0;
    if (taps < 1) return dspCode::kOrderBelowOne;
    if (f1 > fs / 2.0 || f2 > fs / 2.0) return dspCode::kAboveNyquist;
    if ((type == kDspHighpass || type == kDspBandstop) && taps % 2 == 0)
        return dspCode::kEvenTapsForHighpass;
    if (!(fs > 0.0) || !(f1 > 0.0) || !(f2 > 0.0) || (band && !(f1 < f2)))
        return dspCode::kBadFrequency;

    constexpr double pi = std::numbers::pi;
    const double w1 = 2.0 * pi * f1 / fs;
    const double w2 = 2.0 * pi * f2 / fs;
    const double middle = static_cast<double>(taps - 1) / 2.0;
    // The centre tap (odd counts) is the limit of the formula at t = 0.
    double centre = 0.0;
    switch (type) {
    case kDspLowpass: centre = w1 / pi; break;
    case kDspHighpass: centre = 1.0 - w1 / pi; break;
    case kDspBandpass: centre = (w2 - w1) / pi; break;
    default: centre = 1.0 - (w2 - w1) / pi; break;
    }
    for (std::int64_t k = 0; k <= (taps - 1) / 2; ++k) {
        const double t = static_cast<double>(k) - middle;
        double h = centre;
        if (t != 0.0) {
            switch (type) {
            case kDspLowpass: h = std::sin(w1 * t) / (pi * t); break;
            case kDspHighpass: h = -std::sin(w1 * t) / (pi * t); break;
            case kDspBandpass: h = (std::sin(w2 * t) - std::sin(w1 * t)) / (pi * t); break;
            default: h = (std::sin(w1 * t) - std::sin(w2 * t)) / (pi * t); break;
            }
        }
        coefficients[k] = h;
        coefficients[taps - 1 - k] = h;
    }
    return 0;
}

std::int32_t dspConvolve(const double* x, std::int64_t n, const double* h, std::int64_t m,
                         double* output) {
    if (n <= 0 || m <= 0) return dspCode::kLengthNotPositive;
    std::memset(output, 0, static_cast<std::size_t>(n + m - 1) * sizeof(double));
    for (std::int64_t j = 0; j < n; ++j) {
        const double xj = x[j];
        double* y = output + j;
        for (std::int64_t k = 0; k < m; ++k) y[k] += xj * h[k];
    }
    return 0;
}
