// Running statistics of one scalar measurement.
#pragma once

#include <cstdint>

class measStats {
public:
    measStats() { reset(); }
    virtual ~measStats() = default;

    /// Adds one value.
    virtual void add(double value);
    /// Mean (0 without values), sample standard deviation (0 below two values or when
    /// the spread rounds to 0 or less), minimum, maximum and count.
    virtual void get(double& mean, double& stdev, double& minimum, double& maximum,
                     std::int32_t& count) const;
    /// No values: minimum the largest double, maximum its negative.
    virtual void reset();
    virtual std::uint32_t getCount() const { return count_; }

private:
    std::uint32_t count_ = 0;
    double sum_ = 0.0;
    double sumOfSquares_ = 0.0;
    double minimum_ = 0.0;
    double maximum_ = 0.0;
};
