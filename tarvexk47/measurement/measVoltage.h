// Voltage measurements computed from the samples themselves: extremes, averages and RMS
// (whole record and one period), area, integral, and the window-weighted DC and AC
// estimates.
#pragma once

#include "measurement/baseMeas.h"

/// Maximum (6). One pass finds both extremes; the minimum goes to the minimum (role 7)
/// by setValue, so whichever of the two is asked first serves both.
class measVoltageMax : public baseMeas {
public:
    /// Both start at the first sample; a strictly greater sample raises the maximum, a
    /// strictly smaller one lowers the minimum. count must not be 0.
    static void findExtremes(const double* samples, std::uint32_t count, double& minimum,
                             double& maximum);
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;

protected:
    /// The maximum or the minimum of the record; the other extreme goes to its
    /// measurement. No samples (a processing step left none) give 7.
    double bothExtremes(const double* samples, std::uint32_t count, bool maximum);
};

/// Minimum (7); hands the maximum to role 6.
class measVoltageMin : public measVoltageMax {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// Average (10): sum over count.
class measVoltageAverage : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// Average over the first period (17): period (role 3) / sample interval + 0.5
/// samples, truncated; fewer than one gives 12.
class measVoltageCycleAverage : public measVoltageAverage {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// RMS (4): square root of the mean square.
class measVoltageRMS : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// RMS over the first period (16), the period's samples counted as for 17.
class measVoltageCycleRMS : public measVoltageRMS {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// Area (1003), volt-seconds: average (role 10) x count x sample interval.
class measArea : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// Area of the first period (1004): cycle average (role 17) x its samples x sample
/// interval; a period shorter than half a sample interval gives 12.
class measCycleArea : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// Integral (1005), volt-seconds: composite Simpson rule over every full pair of
/// intervals, the last interval of an even count by the trapezoid rule (two samples:
/// the trapezoid alone). A single sample spans no interval: 0.
class measIntegral : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// DC level (1013) weighted by w_k = sin^2(k pi / n): 2/n x sum for k = 1..m of
/// w_k (x[k] + x[n-k]), m = n/2 - 1 (even n) or (n - 1)/2 (odd n); 0 when m is 0.
/// The sum leaves out the first sample (weight 0) and, in an even record, the middle
/// one (weight 1): a constant c gives c over an odd count but c (1 - 2/n) over an even
/// count n (0.75 c over 8 samples). That is the estimator's definition, kept as it is.
class measDCEstimate : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// AC RMS (1012) with the weights of the DC estimate (role 35): square root of
/// sum ((x[n-k] - dc) w_k)^2 + ((x[k] - dc) w_k)^2 over n, over 0.375 (the mean of w^2).
class measACEstimate : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};
