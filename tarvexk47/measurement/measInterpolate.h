// Local polynomial interpolation of the waveform (4011).
#pragma once

#include <cstdint>

#include "measurement/baseMeas.h"

/// trunc(n F) points (F = interpolationSamplingFactor) evenly spread from
/// x0 + h dt to x0 + (n - 1 - h) dt, h = (N - 1) / 2, each the value of the polynomial
/// of order N = polynomialInterpolationOrder through the N + 1 samples centred on it
/// (the first and last N + 1 near the ends), by Neville's algorithm.
/// The first point not before the last gives 21; an order below 1 gives 41 and a factor
/// not above 0 gives 42 (a processing step's settings are not checked beforehand).
class measPolyInterpolate : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
    std::uint32_t outputLength(std::uint32_t inputCount) override;
};
