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

/// Where the convolution runs through the transform. bench_measurement_fir puts the
/// crossover of the vectorised direct sum at about 96 taps for records of 1,000 to 4,096
/// samples and about 72 taps from 16,384 samples on (up to 1,048,576): the direct sum
/// takes filters of up to kDspDirectTapsShort taps on records shorter than
/// kDspLongRecord samples, and of up to kDspDirectTapsLong taps on longer ones, and any
/// filter on a record of at most kDspDirectTapsShort samples.
inline constexpr std::int64_t kDspDirectTapsShort = 96;
inline constexpr std::int64_t kDspDirectTapsLong = 72;
inline constexpr std::int64_t kDspLongRecord = 8192;

/// y[j + k] += x[j] h[k] over n + m - 1 outputs (zeroed first); -20003 for n or m <= 0.
/// Directly within the bounds above, else by overlap-add through
/// the real FFT (equal to the direct form within rounding; -20001 without memory for
/// its two work blocks).
std::int32_t dspConvolve(const double* x, std::int64_t n, const double* h, std::int64_t m,
                         double* output);
/// The two forms of dspConvolve, whatever the lengths.
std::int32_t dspConvolveDirect(const double* x, std::int64_t n, const double* h, std::int64_t m,
                               double* output);
std::int32_t dspConvolveTransform(const double* x, std::int64_t n, const double* h,
                                  std::int64_t m, double* output);
