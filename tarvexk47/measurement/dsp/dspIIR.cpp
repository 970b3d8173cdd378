/*
 * Filters a whole record in one call, keeping no state between calls. The public functions only
 * pack their arguments into a Request; runFilter checks it, copies the input to the output,
 * derives the prototype poles and runs the sections one after another over the output. Butterworth
 * and Chebyshev share that path, differing only in the ellipse terms and the gain for even orders.
 */
#include "measurement/dsp/dspIIR.h"

#include <cmath>
#include <cstring>
#include <numbers>

#include "measurement/dsp/dspSection.h"
#include "measurement/measCodes.h"

namespace {

constexpr double kPi = std::numbers::pi;

// The argument checks in their order; `ripple` is checked for Chebyshev only.
struct Request {
    // The public functions fill this struct by position, so the field order must match their brace
    // lists.
    std::int64_t shape;
    std::int64_t n;
    std::int64_t order;
    double fs;
    double low;  // the cutoff for lowpass and highpass
    double high; // unused for lowpass and highpass
    bool chebyshev;
    double ripple;

    std::int32_t check() const {
        const bool band = dspIsBandShape(shape);
        if (n < 1) return dspCode::kLengthNotPositive;
        if (order < 1) return dspCode::kOrderBelowOne;
        // The negated comparisons also reject NaN, which a plain <= 0 test would let through.
        if (!(fs > 0.0) || !(low > 0.0) || (band && !(high > 0.0))) return dspCode::kBadFrequency;
        if (chebyshev && !(ripple > 0.0)) return dspCode::kRippleNotPositive;
        if (band && !(low < high)) return dspCode::kBadFrequency;
        // For a band the high edge is enough, since low < high has already been established.
        if ((band ? high : low) > fs / 2.0) return dspCode::kAboveNyquist;
        return 0;
    }
};

// Pole angle of pole pair k of the Butterworth prototype of `order`.
double poleAngle(std::int64_t order, std::int64_t k) {
    const double o = static_cast<double>(order);
    // For k below order / 2 the angle lies between pi / 2 and pi, so the poles have negative real
    // parts. Order 2 gives 3 pi / 4 for its one pair.
    return (kPi + kPi / o) / 2.0 + static_cast<double>(k) * kPi / o;
}

std::int32_t runFilter(const Request& r, const double* input, double* output) {
    if (const std::int32_t code = r.check(); code != 0) return code;
    // Comes after the check so a rejected request leaves the output untouched; memmove also copes
    // with partly overlapping arrays.
    if (input != output) std::memmove(output, input, static_cast<std::size_t>(r.n) * sizeof(double));

    // The tangent pre-warps the edge so that the bilinear transform puts it back at the requested
    // frequency.
    const double w1 = std::tan(kPi * r.low / r.fs);
    const double w2 = dspIsBandShape(r.shape) ? std::tan(kPi * r.high / r.fs) : 0.0;

    // Butterworth poles lie on the unit circle, Chebyshev poles on the ellipse with
    // semi-axes sinh(mu) and cosh(mu), beta = e^mu.
    double sinhTerm = 1.0, coshTerm = 1.0, evenGain = 1.0;
    if (r.chebyshev) {
        // With 3 dB and order 2, epsilon is 0.998 and beta 1.555, giving sinhTerm 0.456 and
        // coshTerm 1.099.
        const double epsilon = std::sqrt(std::pow(10.0, r.ripple / 10.0) - 1.0);
        const double beta =
            std::pow((1.0 + std::pow(10.0, r.ripple / 20.0)) / epsilon, 1.0 / static_cast<double>(r.order));
        sinhTerm = (beta - 1.0 / beta) / 2.0;
        coshTerm = (beta + 1.0 / beta) / 2.0;
        // The sections have unit gain at p = 0, where an even order sits at the bottom of its
        // ripple, so without this factor the peaks would rise above 0 dB; 3 dB gives 0.708.
        if (r.order % 2 == 0) evenGain = std::pow(10.0, -r.ripple / 20.0);
    }
    const bool foldGain = !dspIsBandShape(r.shape);
    bool first = true;
    auto run = [&](const double* num, const double* den, int degree) {
        dspSection s = dspMapSection(num, den, degree, r.shape, w1, w2);
        // Applied to one section only: scaling both sections of an order 4 filter would square the
        // factor.
        if (first && foldGain && evenGain != 1.0)
            for (double& b : s.b) b *= evenGain;
        first = false;
        dspRunSection(s, output, r.n);
    };

    if (r.order % 2 == 1) {
        // p + sinh(mu) over its value at p = 0 (Butterworth: p + 1).
        const double num[2] = {sinhTerm, 0.0};
        // Coefficients run from the constant term upwards, so this is sinhTerm + p.
        const double den[2] = {sinhTerm, 1.0};
        run(num, den, 1);
    }
    for (std::int64_t k = 0; k < r.order / 2; ++k) {
        const double theta = poleAngle(r.order, k);
        const double sigma = sinhTerm * std::cos(theta);
        const double omega = coshTerm * std::sin(theta);
        const double square = sigma * sigma + omega * omega;
        const double num[3] = {square, 0.0, 0.0};
        // The product of the conjugate pair, p^2 - 2 sigma p + sigma^2 + omega^2. Butterworth
        // order 2 has sigma = -0.707, hence 1, 1.414, 1.
        const double den[3] = {square, -2.0 * sigma, 1.0};
        run(num, den, 2);
    }
    // Band shapes take the even-order gain here, in a separate pass over the finished record.
    if (!foldGain && evenGain != 1.0)
        for (std::int64_t i = 0; i < r.n; ++i) output[i] *= evenGain;
    return 0;
}

} // namespace

std::int32_t dspButterworthLowpass(const double* input, std::int64_t n, std::int64_t order,
                                   double* output, double fs, double cutoff) {
    return runFilter({kDspLowpass, n, order, fs, cutoff, 0.0, false, 0.0}, input, output);
}

std::int32_t dspButterworthHighpass(const double* input, std::int64_t n, std::int64_t order,
                                    double* output, double fs, double cutoff) {
    return runFilter({kDspHighpass, n, order, fs, cutoff, 0.0, false, 0.0}, input, output);
}

std::int32_t dspButterworthBandpass(const double* input, std::int64_t n, std::int64_t order,
                                    double* output, double fs, double low, double high) {
    return runFilter({kDspBandpass, n, order, fs, low, high, false, 0.0}, input, output);
}

std::int32_t dspButterworthBandstop(const double* input, std::int64_t n, std::int64_t order,
                                    double* output, double fs, double low, double high) {
    return runFilter({kDspBandstop, n, order, fs, low, high, false, 0.0}, input, output);
}

std::int32_t dspChebyshevLowpass(const double* input, std::int64_t n, std::int64_t order,
                                 double* output, double fs, double cutoff, double ripple) {
    return runFilter({kDspLowpass, n, order, fs, cutoff, 0.0, true, ripple}, input, output);
}

std::int32_t dspChebyshevHighpass(const double* input, std::int64_t n, std::int64_t order,
                                  double* output, double fs, double cutoff, double ripple) {
    return runFilter({kDspHighpass, n, order, fs, cutoff, 0.0, true, ripple}, input, output);
}

std::int32_t dspChebyshevBandpass(const double* input, std::int64_t n, std::int64_t order,
                                  double* output, double fs, double low, double high,
                                  double ripple) {
    return runFilter({kDspBandpass, n, order, fs, low, high, true, ripple}, input, output);
}

std::int32_t dspChebyshevBandstop(const double* input, std::int64_t n, std::int64_t order,
                                  double* output, double fs, double low, double high,
                                  double ripple) {
    return runFilter({kDspBandstop, n, order, fs, low, high, true, ripple}, input, output);
}
