// Cascade-section filter held in a filter object (the family the measurements file as
// Bessel): prototype sections s + 1 (odd order) and s^2 + 2 zeta_k s + 1 with
// zeta_k = sqrt(1 - (1 - (2k + 1) / order)^2), mapped by the bilinear transform, run in
// direct form II with the state kept in the object between calls.
#pragma once

#include <cstdint>

/// One allocation: the header followed by its three arrays. Sections = (order + 1) / 2;
/// lowpass and highpass keep 2 denominator and 3 numerator coefficients per section
/// (a1 a2, b0 b1 b2), the band shapes 4 and 5; the state has one value per denominator
/// coefficient.
struct dspFilterObject {
    std::int64_t type;
    std::int64_t order;
    bool resetState; // set by creation and design: the next apply starts from zero state
    std::int64_t denominatorCount;
    double* denominator;
    std::int64_t numeratorCount;
    double* numerator;
    std::int64_t stateCount;
    double* state;
};

/// A filter object for type 0 to 3 (lowpass, highpass, bandpass, bandstop) and order
/// >= 1, state zero; null for any other type or order, or without memory.
dspFilterObject* dspFilterObjectCreate(std::int64_t type, std::int64_t order);
/// Frees the object (null allowed).
void dspFilterObjectFree(dspFilterObject* filter);

/// Computes the section coefficients for sampling frequency fs and edges f1 (the cutoff
/// of lowpass and highpass, whose f2 becomes (fs/2 + f1) / 2) and f2. Checks: order < 1
/// -20021; f1, f2 or fs not above 0, or f1 not below f2 -20023; f1 or f2 above fs / 2
/// -20020; arrays that do not fit the order, or no object, -20066.
std::int32_t dspFilterObjectDesign(dspFilterObject* filter, double fs, double f1, double f2);

/// Runs n samples through the sections (input and output may be the same array).
/// Checks: an object whose sizes do not fit its type and order (or none) -20066; then
/// the state is cleared when a reset is pending; n <= 0 -20003.
std::int32_t dspFilterObjectApply(const double* input, std::int64_t n, dspFilterObject* filter,
                                  double* output);
