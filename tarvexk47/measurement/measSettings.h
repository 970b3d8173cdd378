// Measurement settings of one library, filled by the driver from its measurement
// attributes, copied by value into the registry and into every processing step.
#pragma once

#include <cstdint>

class measLib;

/// Values of firFilterWindow.
namespace measWindow {
inline constexpr std::int32_t kNone = 0;
inline constexpr std::int32_t kHanning = 409;
inline constexpr std::int32_t kFlatTop = 410;
inline constexpr std::int32_t kHamming = 420;
inline constexpr std::int32_t kTriangle = 423;
inline constexpr std::int32_t kBlackman = 424;
} // namespace measWindow

/// Largest bin count of a histogram (the range of the histogram size attributes).
inline constexpr std::int32_t kMeasMaxHistogramBins = 1 << 20;

struct measSettings {
    double lowRef;                        // percent or volts, by refLevelUnits
    double midRef;
    double highRef;
    std::int32_t percentageMethod;        // 0 low/high, 1 min/max, 2 base/top
    std::int32_t refLevelUnits;           // 0 volts, 1 percent
    double hysteresis;                    // volts
    measLib* otherChannel;                // reference library of two-channel measurements
    std::int32_t lastAcqHistogramSize;
    std::int32_t statisticsMode;
    std::int32_t voltageHistogramSize;
    double voltageHistogramLowVolts;
    double voltageHistogramHighVolts;
    std::int32_t timeHistogramSize;
    double timeHistogramLowTime;          // seconds
    double timeHistogramHighTime;         // seconds
    double timeHistogramLowVolts;
    double timeHistogramHighVolts;
    std::int32_t polynomialInterpolationOrder;
    double interpolationSamplingFactor;
    double filterCutoffFreq;              // Hz
    double filterCenterFreq;              // Hz
    double filterWidth;                   // Hz
    double filterRipple;                  // dB
    double filterTransientWaveformPercent;
    std::int32_t filterType;              // 0 lowpass, 1 highpass, 2 bandpass, 3 bandstop
    std::int32_t filterOrder;
    std::int32_t filterTaps;
    std::int32_t firFilterWindow;         // measWindow values
    double arrayOffset;
    double arrayGain;

    /// The defaults of a new library.
    void init();
    /// The first failing check's result code, else 0: a reference level not finite 51;
    /// reference levels in percent outside [0, 100] or out of order 8; filter order 0 32; interpolation order 0
    /// 41; filter type above 3 35; taps 0 36; sampling factor <= 0 42; transient
    /// percentage outside [0, 100) 43; percentage method above 2 11; units above 1 9; a
    /// histogram size 0 or above kMeasMaxHistogramBins 39; an array gain or offset that
    /// is not finite 34 (a processing parameter out of range).
    std::uint32_t validate() const;
    /// Field by field, the reference pointer included; doubles compare as numbers.
    bool equals(const measSettings& other) const;
    void copy(const measSettings& other) { *this = other; }
};
