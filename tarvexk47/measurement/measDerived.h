// Results derived from other measurements: differences of two results, and results
// that another measurement computes and hands over.
#pragma once

#include "measurement/baseMeas.h"

/// Result of role 62 (minuend) minus that of role 63 (subtrahend), got in that order:
/// peak-to-peak (5), amplitude (15), base-to-top (1017) and the histogram spans (2002,
/// 3002).
class measDifference : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// A result that its producer (role 61) computes with its own and hands over by
/// setValue: getting it runs the producer, so both are cached together (histogram
/// statistics, the dominant spectral amplitude 1009).
class measExploiter : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// The own array of an array measurement (histograms, spectra), read directly by the
/// measurements that scan its bins or lines; null for a measurement that keeps none
/// (an unfiled id).
measArray* measArrayOf(baseMeas* m);

/// Gets the array measurement `m` and returns its own array; null when that left a
/// status, or (status 6) when `m` keeps no array.
measArray* measComputedArray(baseMeas* m);
