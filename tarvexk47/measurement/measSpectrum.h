// Spectra of the record: the one-sided RMS amplitude spectrum and the unwrapped phase
// spectrum of the record zero-padded to the next power of two P (P / 2 lines spaced
// 1 / (P dt) from 0 Hz, amplitudes scaled by the record's own length), the dominant
// line and the spectrum in dB relative to it.
#pragma once

#include <cstdint>

#include "measurement/baseMeas.h"
#include "measurement/measArray.h"

/// Amplitude spectrum (4003); sizes the phase array of the phase spectrum (role 30) too,
/// which it fills when the phase spectrum asks (fillPhases). Result: P. A record of more
/// than 2^31 samples or of a single sample gives 49.
class measAmpSpectrum : public baseArrayMeas {
public:
    measAmpSpectrum() { findsNonFiniteSamples_ = true; }
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
    std::uint32_t outputLength(std::uint32_t inputCount) override;
    /// The unwrapped phases of the spectrum last computed into the phase array, from
    /// its transform (once per computation).
    void fillPhases();

private:
    /// Status `code` (50 instead when the record, not yet scanned, holds a NaN or
    /// infinite sample); 1.0.
    double refuse(std::uint32_t code);

    // Work buffer of the transform; it holds the transform of the last record, from which
    // the phases are taken. Kept between records of about the same size only (the rule
    // of measArray::allocate), so a large spectrum is not held by the session after a
    // smaller one.
    measArray transform_;
    std::uint64_t points_ = 0;
    bool phasesFilled_ = false;
};

/// Phase spectrum (4002), radians: computed by the amplitude spectrum (role 29) into
/// this object's array, only when asked for. Result: P.
class measPhaseSpectrum : public measAmpSpectrum {
public:
    // Its record is scanned first: the amplitudes it reads may be those of earlier data.
    measPhaseSpectrum() { findsNonFiniteSamples_ = false; }
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// Frequency of the largest line of the amplitude spectrum (1008), the DC line left
/// out and the lowest of equal lines taken; its amplitude goes to 1009 (role 32).
/// Fewer than 3 lines give 49.
class measFFTFrequency : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// Amplitude spectrum in dB relative to the dominant line (4019), converted in the
/// destination; an empty destination gives 7, a zero dominant amplitude 26. Computed
/// on every request, as it works on the caller's buffer. Result: 1.0.
class measDbConversion : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
    std::uint32_t outputLength(std::uint32_t inputCount) override;
};
