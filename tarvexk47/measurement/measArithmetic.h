// Waveforms computed sample by sample: inverse, offset, gain, and the unit impulse.
#pragma once

#include <cstdint>

#include "measurement/baseMeas.h"

/// 1 / x (4008); 0 where x is 0.
class measInverse : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// x + arrayOffset (4025).
class measArrayOffset : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// x x arrayGain (4026).
class measArrayGain : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// A unit impulse as long as the record (4027): 1 then zeros, x increment 1 from 0.
/// As a processing step it marks the registry's input as an impulse, so that a FIR
/// filter after it returns the filter's impulse response from its start.
class measImpulse : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
    bool isUnitImpulse() const override { return true; }
};
