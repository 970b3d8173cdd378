// Histograms of sample values and times: the level histogram of the record (which the
// high and low levels read), the voltage and time histograms that accumulate over
// records, and their statistics. Bins live in the own array: one count per bin,
// xIncrement the bin width, initialX the centre of the first bin.
#pragma once

#include <cstdint>

#include "measurement/baseMeas.h"

/// Level histogram (4001): lastAcqHistogramSize bins from the minimum (role 7) over the
/// peak-to-peak (role 5), the maximum clamped into the last bin. Result: the number of
/// samples. A constant record (no range) gives 2.
class measHistogram : public baseArrayMeas {
public:
    /// Lower limit of the first bin.
    double lowerLimit = 0.0;

    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
    std::uint32_t outputLength(std::uint32_t inputCount) override;
};

/// Voltage histogram (4004) accumulated over records until its statistics are reset:
/// voltageHistogramSize bins from voltageHistogramLowVolts to voltageHistogramHighVolts;
/// samples outside are dropped (one at the high limit too). Each record counts once,
/// however often it is computed. Result: the hits this record added, also handed to
/// role 68.
class measRunVoltageHistogram : public measHistogram {
public:
    /// The next computation starts a fresh histogram.
    bool resetPending = true;

    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
    std::uint32_t outputLength(std::uint32_t inputCount) override;
    void resetStatistics() override;
    bool carriesState() const override { return true; }
    std::uint32_t saveCarried(measCarried& into) const override;
    void restoreCarried(measCarried& from) override;

protected:
    /// Empty bins over the configured range and size: 0, 44 (limits not increasing), 2
    /// (no bins) or 4. The histogram stays pending until this succeeds.
    std::uint32_t prepare();
    /// Bins of a fresh histogram.
    virtual std::int32_t configuredSize() const;
    /// Limits of a fresh histogram; 44 when they do not increase.
    virtual std::uint32_t setRange(double& low, double& high) const;
    /// Counts the record into the bins; returns the hits.
    virtual std::uint32_t accumulate(const double* samples, std::uint32_t count, double dt,
                                     double initialX);

private:
    /// The hits the record counted last added.
    std::uint32_t lastHits_ = 0;
};

/// Time histogram (4005): timeHistogramSize bins from timeHistogramLowTime to
/// timeHistogramHighTime over the sample times (initial x included) of the samples that
/// lie strictly between timeHistogramLowVolts and timeHistogramHighVolts.
class measRunTimeHistogram : public measRunVoltageHistogram {
protected:
    std::int32_t configuredSize() const override;
    std::uint32_t setRange(double& low, double& high) const override;
    std::uint32_t accumulate(const double* samples, std::uint32_t count, double dt,
                             double initialX) override;
};

/// Mean of a running histogram (2000 voltage, 3000 time; histogram under role 57),
/// handing over the standard deviation (51), the centres of the first and last
/// occupied bins (56, 55), the hits (54) and the centre of the fullest bin, the lower of
/// equals (69). Fewer than 2 hits give 16.
class measHistogramMean : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};

/// Percent of the hits whose bin centre lies strictly within mean +- 1 standard
/// deviation (2007, 3007); hands over the shares within 2 and 3 deviations (59, 60) and
/// the median (53), the first bin at which the running count reaches (hits + 1) / 2.
class measHistogramMeanPlusStdev : public baseMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
};
