// Real-input FFT, amplitude and phase spectrum, phase unwrapping.
#pragma once

#include <cstddef>
#include <cstdint>

#include "measurement/dsp/dspArrays.h"

/// Number of halvings that take N to 1 (the floor of log2 N); -1 for N <= 0.
std::int64_t dspLog2(std::int64_t n);

/// Forward transform of N real values in place, N a power of two and log2N = dspLog2(N).
/// Output layout: data[0] = X0, data[k] = Re Xk for 1 <= k <= N/2 and data[N-k] = Im Xk
/// for 1 <= k < N/2, with Xk = sum of x[j] e^(-i 2 pi j k / N) (no scaling).
/// Returns 0, -20003 for N <= 0, -20009 for N not a power of two or a wrong log2N.
std::int32_t dspRealFFT(double* data, std::int64_t n, std::int64_t log2n);

/// The transform of dspRealFFT of the record `samples` (`count` values, zeros after
/// them up to N) into `data` (N values); `samples` is left unchanged. The copy is made
/// in the order the transform reads, so it costs no pass of its own. Codes as
/// dspRealFFT.
std::int32_t dspRealFFTCopy(const double* samples, std::int64_t count, double* data,
                           std::int64_t n, std::int64_t log2n);

/// Amplitude and phase spectrum of N / 2 lines of the record `samples` (`count` values)
/// padded with zeros to N values, a power of two (a count above N reads N values).
/// amplitudes[0] = |X0| / count and amplitudes[k] = sqrt(2) |Xk| / count (RMS);
/// the phases of dspSpectrumPhases, unless `phases` is null (amplitudes only, `unwrap`
/// unused); *frequencyStep = 1 / (N x sampleInterval).
/// `samples` is left unchanged. `work` (N values) holds the transform, and still does
/// on return; without one the routine allocates its own for the call (aligned). Returns 0, -20003
/// (N <= 0), -20009 (N not a power of two) or -20001 (no memory for the work copy).
std::int32_t dspSpectrum(const double* samples, std::int64_t n, std::int64_t count, bool unwrap,
                         double* amplitudes, double* phases, double sampleInterval,
                         double* frequencyStep, double* work = nullptr);

/// The N / 2 phases of the transform `transform` of N values (as dspRealFFT leaves it,
/// or the work array of dspSpectrum): phases[0] = 0 or pi by the sign of X0,
/// phases[k] = atan2(Im Xk, Re Xk) (within three ulps of the C library's), unwrapped when
/// `unwrap` is set. Returns 0, -20003 (N <= 0) or -20009 (N not a power of two).
std::int32_t dspSpectrumPhases(const double* transform, std::int64_t n, bool unwrap,
                               double* phases);

/// Removes the 2 pi jumps of n phases in place: from the second value on, a raw step
/// above pi lowers and one below -pi raises every following value by 2 pi. Exactly two
/// phases are left as they are. Returns 0, or -20003 for n <= 0.
std::int32_t dspUnwrapPhase(double* phases, std::int64_t n);

namespace dspInternal {
/// The widest vectors the transforms and spectra may use: kNative the machine's widest,
/// kAvx2 at most AVX2, kBaseline the baseline's. Tests cover every path with it (their
/// transforms, amplitudes and unwrapping are identical by construction; the baseline's
/// angles are rounded apart, within a few ulps).
enum class Lanes { kNative, kAvx2, kBaseline };
void useLanes(Lanes lanes);
/// The width in doubles (2, 4 or 8) of the vectors that the limit and the machine allow.
int laneWidth();
} // namespace dspInternal
