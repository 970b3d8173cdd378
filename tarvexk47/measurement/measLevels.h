// Levels of a waveform: high and low from the level histogram, top and base, and the
// low, mid and high reference levels in volts that the time measurements cross.
#pragma once

#include "measurement/baseMeas.h"

/// High level (8): centre of the fullest bin in the upper 40 % of the level histogram
/// (role 20), the highest of equally full bins. A bin holding more than 5 % of the
/// samples also becomes the top (role 28).
class measVoltageHi : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// Low level (9): centre of the fullest bin in the lower 40 % (bin 0 when that share
/// holds no bin), the lowest of equally full bins; a significant bin becomes the base
/// (role 27).
class measVoltageLo : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// Top (1007): the high level when its bin is significant, else the maximum.
class measVoltageTop : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// Base (1006): the low level when its bin is significant, else the minimum.
class measVoltageBase : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// Low reference level in volts (1000). The set level as it stands for volts; in
/// percent, origin + level % of span by the percentage method: base and base-to-top
/// (2), minimum and peak-to-peak (1), low and amplitude (0).
class measLowRefVolts : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;

protected:
    /// The level as set, in volts. Units or a method outside the known values (the
    /// settings check lets negative ones pass) give 9 or 11.
    double levelVolts(double level);
};

/// Mid reference level in volts (1001).
class measMidRefVolts : public measLowRefVolts {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// High reference level in volts (1002).
class measHighRefVolts : public measLowRefVolts {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};
