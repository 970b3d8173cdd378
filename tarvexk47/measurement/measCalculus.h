// Running integral and derivative of the waveform. Both span three samples, so their
// n - 2 outputs sit on the inner samples: from x0 + dt, dt apart.
#pragma once

#include <cstdint>

#include "measurement/baseMeas.h"

/// Running integral (4006): output i = output i-1 + (x[i] + 4 x[i+1] + x[i+2]) dt / 6,
/// starting from 0, for every output written (the last one too reads x[i+2], which
/// exists since the output is 2 samples shorter than the record).
class measArrayIntegral : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
    std::uint32_t outputLength(std::uint32_t inputCount) override;
};

/// Central difference (4007): output i = (x[i+2] - x[i]) / (2 dt).
class measDerivative : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
    std::uint32_t outputLength(std::uint32_t inputCount) override;
};
