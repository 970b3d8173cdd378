/*
 * Turns a time-to-digital reading into a trigger time in seconds. The constructor checks the clock
 * inputs and derives two values from them, the start offset and the master clock period, which
 * computeTriggerTime then combines with each reading. Computing changes no state, so one object
 * can serve many readings taken with the same clocks.
 */
#include "qvftdc/FTDCMeasurementComputer.h"

#include "hardware/HardwareErrors.h"

namespace qvftdc {
namespace {

using qvK47API::kErrorInvalidParameter;

[[noreturn]] void refuse(const qverr_ErrorSite* site, const char* message) {
    qvK47API::raiseHardwareErrorWithMember(kErrorInvalidParameter.code, site,
                                           qvK47API::kFtdcMember, message);
}

#define QV_FTDC_SITE(line)                                                                         \
    QV_HARDWARE_SITE(qvK47API::kFtdcSource, line, kErrorInvalidParameter.constant)

} // namespace

FTDCMeasurementComputer::FTDCMeasurementComputer(std::uint64_t mclkMultiplier_,
                                                 std::uint64_t mclkDivisor_,
                                                 std::uint64_t startPulseCycles,
                                                 double mclkTimebaseRate_, double startClockRate)
    : mclkTimebaseRate(mclkTimebaseRate_), mclkMultiplier(mclkMultiplier_),
      mclkDivisor(mclkDivisor_) {
    if (mclkDivisor == 0) {
        refuse(QV_FTDC_SITE(qvK47API::kFtdcConstructorLine), qvK47API::kMessageNoMclkDivisor);
    }
    if (mclkMultiplier == 0) {
        refuse(QV_FTDC_SITE(qvK47API::kFtdcConstructorLine), qvK47API::kMessageNoMclkMultiplier);
    }
    // The comparison is negated so that NaN is refused too; a test for <= 0 would let it through.
    if (!(mclkTimebaseRate > 0.0)) {
        refuse(QV_FTDC_SITE(qvK47API::kFtdcConstructorLine),
               qvK47API::kMessageNoMclkTimebaseRate);
    }
    if (!(startClockRate > 0.0)) {
        refuse(QV_FTDC_SITE(qvK47API::kFtdcConstructorLine), qvK47API::kMessageNoStartClockRate);
    }
    // With startPulseCycles 3 and a 100 Hz start clock this is 8 / 100 = 0.08 s.
    startOffset = static_cast<double>(startPulseCycles + 5) / startClockRate;
    // A 100 MHz timebase with multiplier 20 and divisor 2 gives 2 / (1e8 x 20) = 1 ns. The checks
    // above keep the denominator from being zero.
    masterClockPeriod = static_cast<double>(mclkDivisor) /
                        (mclkTimebaseRate * static_cast<double>(mclkMultiplier));
}

double FTDCMeasurementComputer::computeTriggerTime(const FXP::Value& start, const FXP::Value& stop,
                                                   std::uint64_t count, double stopClockPeriod,
                                                   double stopPulsePeriod) const {
    if (!(stopClockPeriod > 0.0)) {
        refuse(QV_FTDC_SITE(qvK47API::kFtdcComputeLine), qvK47API::kMessageNoStopClockPeriod);
    }
    if (!(stopPulsePeriod > 0.0)) {
        refuse(QV_FTDC_SITE(qvK47API::kFtdcComputeLine), qvK47API::kMessageNoStopPulsePeriod);
    }
    const double x = static_cast<double>(count) * stopClockPeriod +
                     (start.toDouble() - stop.toDouble()) * masterClockPeriod + startOffset;
    // The count may lie up to two stop pulses off the edge the converter saw.
    for (int k = -2; k <= 2; ++k) {
        // Candidates rise with k, so the smallest positive one wins: x = 15 with a period of 10
        // gives -5, then 5, which is returned.
        const double candidate = x + k * stopPulsePeriod;
        if (candidate > 0.0) {
            return candidate;
        }
    }
    // Reached when even the largest shift is not positive, so the result can be negative: x = -25
    // with a period of 10 returns -5.
    return x + 2 * stopPulsePeriod;
}

} // namespace qvftdc
