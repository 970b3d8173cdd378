// Polynomial interpolation by Neville's algorithm.
#pragma once

#include <cstdint>

/// Value at x of the polynomial through the n points (xa[i], ya[i]), and the last
/// correction of the tableau as error estimate. The tableau starts from the point
/// nearest to x (the first one on ties). Returns 0, -20003 for n <= 0, -20001 without
/// memory for the two work arrays, -20049 for two equal abscissae (outputs unchanged).
std::int32_t dspNeville(const double* xa, const double* ya, std::int64_t n, double* value,
                        double* errorEstimate, double x);
