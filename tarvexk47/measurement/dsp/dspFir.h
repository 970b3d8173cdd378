// Windowed-sinc FIR design and full convolution.
#pragma once

#include <cstdint>

/// Ideal (unwindowed) FIR coefficients of `taps` taps for type 0 to 3 (lowpass,
/// highpass, bandpass, bandstop) at sampling frequency fs, cutoff f1 (lowpass and
/// highpass, whose f2 becomes (fs/2 + f1) / 2) or band edges f1 < f2. The coefficients
/// are symmetric: h[k] = h[taps - 1 - k].
/// Checks in order: type outside 0-3 -20061; taps < 1 -20021; f1 or f2 above fs / 2
/// -20020; an even tap count for highpass or bandstop -20033; a frequency or fs not
/// above 0, or band edges not increasing, -20023.
std::int32_t dspFirDesign(std::int64_t type, std::int64_t taps, double* coefficients, double fs,
                          double f1, double f2);

/// Record and filter lengths above which the convolution runs through the transform.
/// bench_measurement_fir puts the crossover of the vectorised direct sum at 96-112 taps
/// for records of 1,000 to 1,048,576 samples (about 96 from 16,384 samples on, about 112
/// below); one bound in the middle costs at most a few per cent on either side.
inline constexpr std::int64_t kDspConvolveCrossover = 100;

/// y[j + k] += x[j] h[k] over n + m - 1 outputs (zeroed first); -20003 for n or m <= 0.
/// Directly while n or m is at most kDspConvolveCrossover, else by overlap-add through
/// the real FFT (equal to the direct form within rounding; -20001 without memory for
/// its two work blocks).
std::int32_t dspConvolve(const double* x, std::int64_t n, const double* h, std::int64_t m,
                         double* output);
/// The two forms of dspConvolve, whatever the lengths.
std::int32_t dspConvolveDirect(const double* x, std::int64_t n, const double* h, std::int64_t m,
                               double* output);
std::int32_t dspConvolveTransform(const double* x, std::int64_t n, const double* h,
                                  std::int64_t m, double* output);
