// Overshoot and preshoot of the first edges, percent of the amplitude.
//
// An edge is complete once the low and the high reference level (in volts) have both
// been crossed; a low crossing marks it falling, a high crossing whose later sample lies
// above the low level marks it rising, so the crossing that completes a step decides.
#pragma once

#include "measurement/measVoltage.h"

/// Overshoot (18) after the first edge, up to the next mid-level crossing (the window
/// is half the way there): rising (maximum - high) x 100 / amplitude, falling
/// (low - minimum) x 100 / amplitude. No complete edge gives 3.
class measOvershoot : public measVoltageMax {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// Preshoot (19) before the second edge (from half way between the two edges to it),
/// or before the first edge when there is only one: rising (low - minimum) x 100 /
/// amplitude, falling (maximum - high) x 100 / amplitude. No complete edge gives 3.
class measPreshoot : public measVoltageMax {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};
