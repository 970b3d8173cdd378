// Digital filter sections made from analog prototype sections.
//
// A prototype section is num(p) / den(p) in the normalised variable p (degree 1 or 2).
// The filter shape substitutes p by a function of s (lowpass s / W, highpass W / s,
// bandpass (s^2 + W1 W2) / (s (W2 - W1)), bandstop its inverse, with the pre-warped
// edges W = tan(pi f / fs)), and the bilinear transform s = (1 - z^-1) / (1 + z^-1) gives
// the digital section. Shared by the Butterworth and Chebyshev routines and the cascade
// filter object.
#pragma once

#include <cstdint>

/// Filter shapes (the filter type codes).
enum dspFilterShape : std::int64_t {
    kDspLowpass = 0,
    kDspHighpass = 1,
    kDspBandpass = 2,
    kDspBandstop = 3,
};

/// y[i] = b0 x[i] + ... + bm x[i-m] - a1 y[i-1] - ... - am y[i-m], m = order <= 4.
struct dspSection {
    int order = 0;
    double b[5] = {};
    double a[5] = {}; // a[0] = 1
};

/// The digital section of the prototype num / den (coefficients from p^0 up, `degree`
/// 1 or 2, num padded with zeros) for `shape` with the pre-warped edges w1 (and w2 for
/// the band shapes).
dspSection dspMapSection(const double* num, const double* den, int degree, std::int64_t shape,
                         double w1, double w2);

/// True for bandpass and bandstop.
inline bool dspIsBandShape(std::int64_t shape) {
    return shape == kDspBandpass || shape == kDspBandstop;
}

/// Filters n samples in place through one section, from zero state.
void dspRunSection(const dspSection& section, double* data, std::int64_t n);
