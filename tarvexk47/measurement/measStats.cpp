/*
 * Folds every value into running totals and extremes, so get() derives mean and deviation without
 * any stored samples.
 */
#include "measurement/measStats.h"

#include <cfloat>
#include <cmath>

void measStats::add(double value) {
    if (value < minimum_) minimum_ = value;
    if (value > maximum_) maximum_ = value;
    sum_ += value;
    ++count_;
    sumOfSquares_ += value * value;
}

void measStats::get(double& mean, double& stdev, double& minimum, double& maximum,
                    std::int32_t& count) const {
    mean = count_ == 0 ? 0.0 : sum_ / count_;
    // Sum of squared deviations from the mean: values 1, 2, 3 give 14 - 6 x 2 = 2, hence a
    // deviation of 1.
    const double spread = sumOfSquares_ - sum_ * mean;
    stdev = spread > 0.0 && count_ >= 2 ? std::sqrt(spread / (count_ - 1)) : 0.0;
    minimum = minimum_;
    maximum = maximum_;
    count = static_cast<std::int32_t>(count_);
}

void measStats::reset() {
    count_ = 0;
    sum_ = 0.0;
    sumOfSquares_ = 0.0;
    minimum_ = DBL_MAX;
    maximum_ = -DBL_MAX;
}
