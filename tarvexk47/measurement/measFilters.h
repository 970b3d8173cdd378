// Filtered waveforms: IIR filters of three families and the windowed-sinc FIR filter.
//
// Settings: filterType (0 lowpass, 1 highpass at filterCutoffFreq; 2 bandpass, 3
// bandstop between filterCenterFreq -+ filterWidth / 2), filterOrder, filterRipple
// (Chebyshev), filterTransientWaveformPercent (IIR), filterTaps and firFilterWindow
// (FIR). The sampling frequency is 1 / the input's sample interval.
#pragma once

#include <cstdint>

#include "measurement/baseMeas.h"

/// Butterworth IIR filter (4017). The whole record is filtered from zero state and the
/// first filterTransientWaveformPercent of it, where the filter settles, is dropped:
/// len = trunc(n (1 - transient / 100)) samples. A destination of K < len samples
/// receives the last K, and its initial x names the first of them: x0 + (n - K) dt.
/// A transient percentage outside [0, 100) gives 43, a filter type outside 0-3 35.
class measButterworthFilter : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
    std::uint32_t outputLength(std::uint32_t inputCount) override;

protected:
    /// Filters n samples of `input` into `output` (possibly the same array) with the
    /// current settings; returns the result code.
    virtual std::uint32_t filter(const double* input, std::int64_t n, double* output, double fs);
};

/// Chebyshev type I IIR filter (4018): as 4017, with filterRipple dB in the passband.
class measChebyshevFilter : public measButterworthFilter {
protected:
    std::uint32_t filter(const double* input, std::int64_t n, double* output, double fs) override;
};

/// Cascade-section IIR filter (4022, filed as Bessel): as 4017, through a filter object
/// designed for the settings. A filter type outside 0-3 gives 35 and an order below 1
/// gives 32, as the other families report them; 4 only when the object cannot be had.
class measBesselFilter : public measButterworthFilter {
protected:
    std::uint32_t filter(const double* input, std::int64_t n, double* output, double fs) override;
};

/// Windowed-sinc FIR filter (4021) of filterTaps taps T: the coefficients times a window
/// symmetric over T points, convolved with the record; the n - T + 1 samples where the
/// filter covers the record are kept (from x0 + (T - 1) dt). After an impulse input
/// (4027) the result starts at the impulse itself instead.
/// More taps than samples + 1 give 7 (no samples to keep); a window outside the table 45.
class measFIRFilter : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
    std::uint32_t outputLength(std::uint32_t inputCount) override;
};
