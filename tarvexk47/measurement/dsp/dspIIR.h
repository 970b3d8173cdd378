// Butterworth and Chebyshev type I IIR filters (bilinear transform with pre-warping).
//
// Every routine copies the input to the output when they differ and filters the output
// in place (input and output may be the same array), section after section, each from
// zero state. Lowpass and highpass run a first-order section for an odd order, then one
// second-order section per pole pair; bandpass and bandstop run a second-order section
// for an odd order, then one fourth-order section per pole pair.
//
// Argument checks, first failure returned, nothing written on failure:
//   n < 1 -20003; order < 1 -20021; a frequency or fs not above 0 -20023;
//   Chebyshev only: ripple not above 0 -20024;
//   band shapes: low edge not below the high edge -20023;
//   a frequency (band shapes: the high edge) above fs / 2 -20020.
// A cutoff of exactly fs / 2 is accepted.
#pragma once

#include <cstdint>

std::int32_t dspButterworthLowpass(const double* input, std::int64_t n, std::int64_t order,
                                   double* output, double fs, double cutoff);
std::int32_t dspButterworthHighpass(const double* input, std::int64_t n, std::int64_t order,
                                    double* output, double fs, double cutoff);
std::int32_t dspButterworthBandpass(const double* input, std::int64_t n, std::int64_t order,
                                    double* output, double fs, double low, double high);
std::int32_t dspButterworthBandstop(const double* input, std::int64_t n, std::int64_t order,
                                    double* output, double fs, double low, double high);

/// Chebyshev type I with `ripple` dB in the passband; an even order is scaled by
/// 10^(-ripple/20) so that the passband lies between -ripple dB and 0 dB.
std::int32_t dspChebyshevLowpass(const double* input, std::int64_t n, std::int64_t order,
                                 double* output, double fs, double cutoff, double ripple);
std::int32_t dspChebyshevHighpass(const double* input, std::int64_t n, std::int64_t order,
                                  double* output, double fs, double cutoff, double ripple);
std::int32_t dspChebyshevBandpass(const double* input, std::int64_t n, std::int64_t order,
                                  double* output, double fs, double low, double high,
                                  double ripple);
std::int32_t dspChebyshevBandstop(const double* input, std::int64_t n, std::int64_t order,
                                  double* output, double fs, double low, double high,
                                  double ripple);
