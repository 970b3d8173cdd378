// What the measurements that carry state from one record to the next hold after a
// series of records, recomputed from the records by their rules: the average over
// records (4016) weighs record k by 1 / (k + 1); a running histogram counts a position p
// into bin trunc((p - low) x (1 / width)) when that lies in [0, bins), the voltage
// histogram (4004) every sample, the time histogram (4005) the time of every sample that
// lies strictly between its two voltages.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "measurement/measSettings.h"

namespace meastest {

inline constexpr std::uint32_t kCarriedAverage = 4016;
inline constexpr std::uint32_t kCarriedVoltageHistogram = 4004;
inline constexpr std::uint32_t kCarriedTimeHistogram = 4005;

/// A record as a plain fetch gives it.
struct RawRecord {
    std::vector<double> x;
    double x0 = 0.0, dx = 0.0;
};

/// Settings whose histograms are those given, for a recomputation.
inline measSettings histogramSettings(std::int32_t voltageBins, double lowVolts, double highVolts,
                                      std::int32_t timeBins, double timeLowVolts,
                                      double timeHighVolts, double lowTime, double highTime) {
    measSettings s{};
    s.init();
    s.voltageHistogramSize = voltageBins;
    s.voltageHistogramLowVolts = lowVolts;
    s.voltageHistogramHighVolts = highVolts;
    s.timeHistogramSize = timeBins;
    s.timeHistogramLowVolts = timeLowVolts;
    s.timeHistogramHighVolts = timeHighVolts;
    s.timeHistogramLowTime = lowTime;
    s.timeHistogramHighTime = highTime;
    return s;
}

class CarriedReference {
public:
    /// Measurement `id` with the histogram settings of `s`.
    CarriedReference(std::uint32_t id, const measSettings& s) : id_(id), settings_(s) { clear(); }

    /// What a statistics clear leaves: the next record starts anew.
    void clear() {
        records_ = 0;
        average_.clear();
        const std::int32_t bins = id_ == kCarriedTimeHistogram ? settings_.timeHistogramSize
                                                               : settings_.voltageHistogramSize;
        bins_.assign(bins > 0 ? static_cast<std::size_t>(bins) : 0u, 0.0);
    }
    void add(const std::vector<double>& x, double dt, double x0) {
        if (id_ == kCarriedAverage) {
            if (records_ == 0)
                average_.assign(x.size(), 0.0);
            const double weight = 1.0 / (records_ + 1.0);
            for (std::size_t i = 0; i < x.size() && i < average_.size(); ++i)
                average_[i] += (x[i] - average_[i]) * weight;
        } else if (id_ == kCarriedVoltageHistogram) {
            for (double v : x)
                count(v, settings_.voltageHistogramLowVolts, settings_.voltageHistogramHighVolts);
        } else {
            for (std::size_t i = 0; i < x.size(); ++i)
                if (settings_.timeHistogramLowVolts < x[i] &&
                    x[i] < settings_.timeHistogramHighVolts)
                    count(static_cast<double>(i) * dt + x0, settings_.timeHistogramLowTime,
                          settings_.timeHistogramHighTime);
        }
        ++records_;
    }
    /// The average's samples or the histogram's counts.
    const std::vector<double>& values() const { return id_ == kCarriedAverage ? average_ : bins_; }
    int records() const { return records_; }

private:
    void count(double position, double low, double high) {
        const double width = (high - low) / static_cast<double>(bins_.size());
        const double bin = std::trunc((position - low) * (1.0 / width));
        if (bin >= 0.0 && bin < static_cast<double>(bins_.size()))
            bins_[static_cast<std::size_t>(bin)] += 1.0;
    }

    std::uint32_t id_;
    measSettings settings_;
    int records_ = 0;
    std::vector<double> average_;
    std::vector<double> bins_;
};

} // namespace meastest
