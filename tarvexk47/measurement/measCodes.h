// Result codes of the measurement library and of its numeric back end.
//
// The library never raises: the back-end routines return a negative code (0 success),
// the measurement objects write a small positive result code into their registry's
// status word and the library operations return it. The driver turns a non-zero result
// code into a driver error whose message it chooses by the code.
#pragma once

#include <cstdint>

/// Codes of the numeric back end (0 success).
namespace dspCode {
inline constexpr std::int32_t kOutOfMemory = -20001;
/// An array length of 0 or less.
inline constexpr std::int32_t kLengthNotPositive = -20003;
/// A transform length that is not a power of two.
inline constexpr std::int32_t kNotPowerOfTwo = -20009;
/// A sample interval of 0 or less.
inline constexpr std::int32_t kSampleIntervalNotPositive = -20016;
/// A frequency above half the sampling frequency.
inline constexpr std::int32_t kAboveNyquist = -20020;
/// A filter order or tap count below 1.
inline constexpr std::int32_t kOrderBelowOne = -20021;
/// A frequency or sampling frequency of 0 or less, or band edges not increasing.
inline constexpr std::int32_t kBadFrequency = -20023;
/// A ripple of 0 or less.
inline constexpr std::int32_t kRippleNotPositive = -20024;
/// An even tap count for a FIR highpass or bandstop.
inline constexpr std::int32_t kEvenTapsForHighpass = -20033;
/// Two equal abscissae in interpolation.
inline constexpr std::int32_t kEqualAbscissae = -20049;
/// A filter type outside lowpass, highpass, bandpass and bandstop.
inline constexpr std::int32_t kBadFilterType = -20061;
/// A filter object whose sizes do not fit its type and order.
inline constexpr std::int32_t kBadFilterObject = -20066;
} // namespace dspCode

/// Result codes of the measurements and of the library operations (0 success).
namespace measCode {
inline constexpr std::uint32_t kSuccess = 0;
/// Too few level crossings for a period, width, delay or duty cycle.
inline constexpr std::uint32_t kTooFewCrossings = 1;
/// A histogram with zero range or zero configured size.
inline constexpr std::uint32_t kHistogramEmptyRange = 2;
/// An edge or crossing needed by rise/fall time, overshoot or preshoot is missing.
inline constexpr std::uint32_t kEdgeMissing = 3;
inline constexpr std::uint32_t kOutOfMemory = 4;
/// Statistics requested before any exist, or a registry whose construction failed.
inline constexpr std::uint32_t kNoStatistics = 5;
/// A measurement id that no object is filed under.
inline constexpr std::uint32_t kUnknownMeasurement = 6;
/// No input samples.
inline constexpr std::uint32_t kNoSamples = 7;
/// Reference levels out of order or outside 0-100 %.
inline constexpr std::uint32_t kBadReferenceLevels = 8;
/// Reference level units out of range.
inline constexpr std::uint32_t kBadReferenceUnits = 9;
/// Sample interval 0 or less.
inline constexpr std::uint32_t kBadSampleInterval = 10;
/// Percentage method out of range.
inline constexpr std::uint32_t kBadPercentageMethod = 11;
/// The waveform holds no complete cycle.
inline constexpr std::uint32_t kNoCompleteCycle = 12;
/// Statistics mode other than 1.
inline constexpr std::uint32_t kBadStatisticsMode = 15;
/// A running histogram with fewer than 2 hits.
inline constexpr std::uint32_t kTooFewHits = 16;
/// Slew rate with a zero transition time.
inline constexpr std::uint32_t kZeroTransitionTime = 20;
/// Interpolation whose first point does not lie before the last.
inline constexpr std::uint32_t kInterpolationRange = 21;
/// dB conversion against a zero spectral amplitude.
inline constexpr std::uint32_t kZeroSpectralAmplitude = 26;
/// More than 100 processing steps.
inline constexpr std::uint32_t kTooManySteps = 30;
/// Transform length not a power of two.
inline constexpr std::uint32_t kNotPowerOfTwo = 31;
/// Filter order or tap count below 1 (also filter order 0 in the settings).
inline constexpr std::uint32_t kBadFilterOrder = 32;
/// A frequency above half the sampling frequency or band edges out of order.
inline constexpr std::uint32_t kBadFrequency = 33;
/// Ripple not positive; also an array gain or offset that is not finite (a processing
/// parameter out of range).
inline constexpr std::uint32_t kBadRipple = 34;
/// Filter type out of range.
inline constexpr std::uint32_t kBadFilterType = 35;
/// Filter taps 0, or even taps for a FIR highpass or bandstop.
inline constexpr std::uint32_t kBadFilterTaps = 36;
/// Filter object inconsistent.
inline constexpr std::uint32_t kBadFilterObject = 37;
/// Any other back-end or map failure.
inline constexpr std::uint32_t kAnalysisFailure = 38;
/// A histogram size of 0 or above the largest bin count.
inline constexpr std::uint32_t kZeroHistogramSize = 39;
/// A null result pointer.
inline constexpr std::uint32_t kNullPointer = 40;
/// Polynomial interpolation order 0.
inline constexpr std::uint32_t kZeroInterpolationOrder = 41;
/// Interpolation sampling factor 0 or less.
inline constexpr std::uint32_t kBadSamplingFactor = 42;
/// Filter transient percentage outside [0, 100).
inline constexpr std::uint32_t kBadTransientPercent = 43;
/// A running histogram whose low limit is not below its high limit.
inline constexpr std::uint32_t kBadHistogramLimits = 44;
/// A FIR window value outside the window table.
inline constexpr std::uint32_t kBadFirWindow = 45;
/// A two-channel measurement or step whose reference is the library itself.
inline constexpr std::uint32_t kReferenceIsSelf = 46;
/// A two-channel measurement or step whose reference has a two-channel step of its own.
inline constexpr std::uint32_t kReferenceBusy = 47;
/// A result that is NaN.
inline constexpr std::uint32_t kResultNaN = 48;
/// Spectrum of more than 2^31 or fewer than 2 samples, or fewer than 3 lines.
inline constexpr std::uint32_t kBadSpectrumLength = 49;
/// A sample of the waveform that is NaN or infinite.
inline constexpr std::uint32_t kNonFiniteSample = 50;
/// A reference level that is NaN or infinite (no order or range holds for it).
inline constexpr std::uint32_t kNonFiniteReferenceLevel = 51;
} // namespace measCode

/// The result code a back-end code becomes.
constexpr std::uint32_t measFromAnalysisCode(std::int32_t code) {
    switch (code) {
    case 0: return measCode::kSuccess;
    case dspCode::kOutOfMemory: return measCode::kOutOfMemory;
    case dspCode::kLengthNotPositive: return measCode::kNoSamples;
    case dspCode::kNotPowerOfTwo: return measCode::kNotPowerOfTwo;
    case dspCode::kSampleIntervalNotPositive: return measCode::kBadSampleInterval;
    case dspCode::kAboveNyquist:
    case dspCode::kBadFrequency: return measCode::kBadFrequency;
    case dspCode::kOrderBelowOne: return measCode::kBadFilterOrder;
    case dspCode::kRippleNotPositive: return measCode::kBadRipple;
    case dspCode::kEvenTapsForHighpass: return measCode::kBadFilterTaps;
    case dspCode::kBadFilterType: return measCode::kBadFilterType;
    case dspCode::kBadFilterObject: return measCode::kBadFilterObject;
    default: return measCode::kAnalysisFailure;
    }
}
