// Time measurements: crossings of the mid reference level with hysteresis, period and
// frequency, pulse widths and duty cycles, rise and fall times with slew rates, and the
// delay and phase to a reference channel. Times count in seconds from the first sample
// of the record (its initial x is not added).
#pragma once

#include <cstdint>

#include "measurement/baseMeas.h"

/// One crossing of a level.
struct measCrossing {
    /// Seconds from the first sample.
    double time;
    /// 1 rising, 0 falling.
    std::uint8_t direction;
};

/// True when samples i and i + 1 lie on both sides of `level` or one lies on it.
inline bool measCrossesLevel(const double* x, std::uint32_t i, double level) {
    return (x[i] - level) * (x[i + 1] - level) <= 0.0;
}

/// True when the pair i, i + 1 crosses `level` and the signal moves there: a flat
/// pair on the level (a constant signal at the level) crosses nothing.
inline bool measMovesAcrossLevel(const double* x, std::uint32_t i, double level) {
    return x[i] != x[i + 1] && measCrossesLevel(x, i, level);
}

/// Time of the crossing of `level` between samples i and i + 1 by linear
/// interpolation; a flat pair (both samples on the level) gives sample i's time.
inline double measCrossingTime(const double* x, std::uint32_t i, double level, double dt) {
    double step = x[i] - x[i + 1];
    if (step == 0.0) step = 1.0;
    return (i + (x[i] - level) / step) * dt;
}

/// Period (3): t[2] - t[0] of the first three crossings of the mid level (role 22);
/// fewer give 1.
class measPeriod : public baseMeas {
public:
    /// Crossings of `level` with hysteresis: a crossing counts only after the signal has
    /// left the band level +- hysteresis, and only the first one after each excursion;
    /// its direction is the side the signal came from. Stops at maxCount crossings.
    static void findCrossings(const double* samples, std::uint32_t count,
                              measCrossing* crossings, std::uint32_t maxCount,
                              std::uint32_t& found, double xIncrement, double level,
                              double hysteresis);
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;

protected:
    /// Width of a positive or negative pulse from the first three crossings; hands the
    /// width of the other polarity, where the crossings give it, to that measurement.
    double pulseWidth(bool positive, const double* samples, std::uint32_t count, double dt);
};

/// Average period (1015) over up to 256 crossings: (t[2k] - t[0]) / k, k = (n - 1) / 2.
class measAvgPeriod : public measPeriod {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// Frequency (2 from the period, 1016 from the average period; both under role 3).
class measFrequency : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// Positive pulse width (12).
class measWidthPositive : public measPeriod {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// Negative pulse width (11).
class measWidthNegative : public measPeriod {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// Positive duty cycle (14), percent: positive width x 100 / period.
class measDutyCyclePositive : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// Negative duty cycle (13): 100 - the positive duty cycle.
class measDutyCycleNegative : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// Rise time (0: low to high reference level) and fall time (1: high to low): the
/// first transition from the first level (role 64) to the second (role 65), whatever
/// its direction; none gives 3.
class measRiseFallTime : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// Slew rate (1010 rising, 1011 falling): (level of role 64 - level of role 65) over
/// the transition time (role 66); a zero time gives 20.
class measSlewRate : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// Delay (1014) from the first mid-level crossing of this channel to the first crossing
/// of the reference channel (settings.otherChannel) in the same direction, the
/// reference's processed waveform crossed at its own mid level and hysteresis. No
/// reference gives 7, as a reference without samples does.
class measTimeDelay : public measPeriod {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// Phase (1018), degrees: time delay (role 37) / period (role 3) x 360.
class measPhaseDelay : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};
