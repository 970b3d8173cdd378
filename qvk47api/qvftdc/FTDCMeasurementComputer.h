// Trigger time of a time-to-digital converter reading: the converter counts whole stop
// clock cycles and measures the start and stop edges in master clock periods.
#pragma once

#include <cstdint>

#include "support/fxp.h"

namespace qvftdc {

class FTDCMeasurementComputer {
public:
    /// The master clock runs at mclkTimebaseRate x mclkMultiplier / mclkDivisor; the start
    /// edge lies startPulseCycles + 5 start clock cycles before the measurement. A zero
    /// divisor or multiplier, or a rate not greater than 0, raises -52005.
    FTDCMeasurementComputer(std::uint64_t mclkMultiplier, std::uint64_t mclkDivisor,
                            std::uint64_t startPulseCycles, double mclkTimebaseRate,
                            double startClockRate);
    virtual ~FTDCMeasurementComputer() = default;

    /// Seconds: count x stopClockPeriod + (start - stop) x master clock period + start
    /// offset, moved by the first of -2 to 2 stop pulse periods that makes it positive (by
    /// 2 when none does). Periods not greater than 0 raise -52005.
    double computeTriggerTime(const FXP::Value& start, const FXP::Value& stop,
                              std::uint64_t count, double stopClockPeriod,
                              double stopPulsePeriod) const;

    double getMasterClockPeriod() const { return masterClockPeriod; }
    double getStartOffset() const { return startOffset; }

private:
    double mclkTimebaseRate;
    std::uint64_t mclkMultiplier;
    std::uint64_t mclkDivisor;
    double startOffset;
    double masterClockPeriod;
};

} // namespace qvftdc
