// Average over successive records (4016).
#pragma once

#include <cstdint>

#include "measurement/baseMeas.h"

/// Running average of the records measured since the last reset of its statistics, kept
/// in its own array (the first record's length and time axis). Each new record adds one,
/// once however often it is computed; the result is the number of records averaged. A
/// later record of another length updates only the samples both have.
class measArrayAverage : public baseArrayMeas {
public:
    double compute(const double* samples, std::uint32_t count, double xIncrement,
                   double initialX) override;
    /// The average's length once it has started, the record's before.
    std::uint32_t outputLength(std::uint32_t inputCount) override;
    /// Also restarts the average.
    void resetStatistics() override;
    bool carriesState() const override { return true; }
    std::uint32_t saveCarried(measCarried& into) const override;
    void restoreCarried(measCarried& from) override;

private:
    std::uint32_t records_ = 0;
};
