/*
 * Holds the values common to the family and computes the look-ups by range, impedance and
 * bandwidth. The constructor fills the fields once and the methods only read them, so calls need
 * no order. The default range and the maximum bandwidth are derived through other virtual queries;
 * the bandwidth list comes from the model class, so this class stays abstract. Ranges and
 * impedances are compared with a tolerance, because decimals such as 0.1 have no exact binary
 * form.
 */
#include "devcaps/GarnelDevCaps.h"

#include "devcaps/approximatelyEqual.h"

namespace qvK47API {

namespace {

constexpr double kFiftyOhm = 50.0;
constexpr double kOneMegaOhm = 1000000.0;

// Widens the bound by the tolerance, so a range that misses a limit only by rounding stays in the
// lower step: 0.400000005 still counts as at most 0.4. A NaN fails the test.
bool atMost(double x, double c) {
    return x <= c + kCapabilityTolerance;
}

/// Largest element by a scan from the first; the capability lists are never empty.
double largestOf(const std::vector<double>& values) {
    // front() is undefined on an empty vector, so a model must list at least one bandwidth.
    double largest = values.front();
    for (double v : values) {
        if (v > largest) {
            largest = v;
        }
    }
    return largest;
}

} // namespace

// The 50 Ω table equals the first eight entries of the 1 MΩ table, so one range index serves both;
// keep that when editing either. Inserting a range in the 1 MΩ table shifts the index of those
// after it. The size 0x20000000 is 536,870,912. Both external clock limits are 0, and the sample
// clock sources offer only NoSource and InternalTimebase.
GarnelDevCaps::GarnelDevCaps()
    : numberOfChannels(2), adcResolutionInBits(8),
      datapathResolutionInBits(18), allowedTriggerCouplings{qvsdo::TriggerCoupling::Dc,
                                                            qvsdo::TriggerCoupling::HfReject,
                                                            qvsdo::TriggerCoupling::LfReject},
      reservedCapability(1), allowedInputImpedances{kFiftyOhm, kOneMegaOhm},
      defaultInputImpedance(kOneMegaOhm), onboardMemorySize(0x20000000),
      sampleClockAdjustmentClockRate(3000000000.0), maximumExternalSampleClockRate(0.0),
      minimumExternalSampleClockRate(0.0),
      allowedReferenceClockSources{qvsdo::ClockingTerminal::NoSource,
                                   qvsdo::ClockingTerminal::PxiClk},
      allowedReferenceClockDestinations{qvsdo::ClockingTerminal::NoSource},
      allowedSampleClockSources{qvsdo::ClockingTerminal::NoSource,
                                qvsdo::ClockingTerminal::InternalTimebase},
      allowedSampleClockDestinations{qvsdo::ClockingTerminal::NoSource},
      allowedCableSenseModes{qvsdo::CableSenseMode::Disabled, qvsdo::CableSenseMode::OnDemand},
      triggerInterpolatorRearmTime(40), analogDelayForBandwidth(0.0),
      lastPretriggerSampleToReadyForReferenceTime(5), deadTimeBetweenRecords(18),
      minimumStartToReferenceHoldoff(0.0), maximumOffsetDacCode(0xFFFF), minimumOffsetDacCode(0),
      defaultTriggerHysteresisFraction(0.025),
      maximumNumberOfRecords(100000), oneMegaOhmRanges{0.04, 0.1, 0.2, 0.4, 1, 2, 4, 10, 20, 40},
      fiftyOhmRanges{0.04, 0.1, 0.2, 0.4, 1, 2, 4, 10} {}

GarnelDevCaps::~GarnelDevCaps() = default;

std::uint32_t GarnelDevCaps::getNumberOfChannels() const {
    return numberOfChannels;
}

std::uint32_t GarnelDevCaps::getAdcResolutionInBits() const {
    return adcResolutionInBits;
}

std::uint32_t GarnelDevCaps::getDatapathResolutionInBits() const {
    return datapathResolutionInBits;
}

double GarnelDevCaps::getMaximumOffset(double range, double impedance) const {
    // The limits are tested in rising order, so the first hit is the tightest: a range of 1 fails
    // 0.4, passes 4 and gives 20. The range need not be in the table; 3 gives 20 too.
    if (approximatelyEqual(impedance, kOneMegaOhm)) {
        if (atMost(range, 0.4)) {
            return 5.0;
        }
        if (atMost(range, 4.0)) {
            return 20.0;
        }
        if (atMost(range, 40.0)) {
            return 100.0;
        }
        return 0.0;
    }
    if (approximatelyEqual(impedance, kFiftyOhm)) {
        // Only 10 is singled out. A range of 40, which the 50 Ω table lacks, still gives 5, so a
        // nonzero result does not show that the range is allowed.
        return approximatelyEqual(range, 10.0) ? 2.0 : 5.0;
    }
    return 0.0;
}

std::vector<qvsdo::TriggerCoupling> GarnelDevCaps::getAllowedTriggerCouplings() const {
    return allowedTriggerCouplings;
}

std::uint32_t GarnelDevCaps::getReservedCapability() const {
    return reservedCapability;
}

std::vector<double> GarnelDevCaps::getAllowedInputImpedances() const {
    return allowedInputImpedances;
}

double GarnelDevCaps::getDefaultInputImpedance() const {
    return defaultInputImpedance;
}

std::vector<double> GarnelDevCaps::getAllowedVerticalRanges(double impedance) const {
    return approximatelyEqual(impedance, kFiftyOhm) ? fiftyOhmRanges : oneMegaOhmRanges;
}

double GarnelDevCaps::getDefaultVerticalRange() const {
    // The default impedance of 1 MΩ selects the ten-entry table, whose largest value is 40.
    return largestOf(getAllowedVerticalRanges(getDefaultInputImpedance()));
}

std::uint32_t GarnelDevCaps::getFrontEndGainCode(double range) const {
    // The ranges of one row are a factor of ten apart and share a gain code; the attenuation code
    // tells them apart. For example 0.2, 2 and 20 all have gain code 1, with attenuation codes 0,
    // 1 and 2.
    static const struct {
        double ranges[3];
        std::uint32_t code;
    } kGainCodes[] = {{{0.4, 4, 40}, 0}, {{0.2, 2, 20}, 1}, {{0.1, 1, 10}, 2}};
    for (const auto& entry : kGainCodes) {
        for (double r : entry.ranges) {
            if (approximatelyEqual(range, r)) {
                return entry.code;
            }
        }
    }
    // Of the table ranges only 0.04 arrives here, but an unlisted range gets the same code.
    return 3;
}

std::uint32_t GarnelDevCaps::getFrontEndAttenuationCode(double range) const {
    if (atMost(range, 0.4)) {
        return 0;
    }
    // There is no upper limit: 10, 20 and 40 give 2, and so does any larger value.
    return atMost(range, 4.0) ? 1 : 2;
}

std::uint32_t GarnelDevCaps::getVerticalRangeIndex(double range) const {
    // With ten entries this is 9. The loop stops before it because the fallback already returns
    // that index, so 40 needs no comparison.
    const std::uint32_t last = static_cast<std::uint32_t>(oneMegaOhmRanges.size() - 1);
    for (std::uint32_t i = 0; i < last; ++i) {
        // Neighbouring entries are at least 0.06 apart, far more than the tolerance, so at most
        // one can match; 0.4 gives 3.
        if (approximatelyEqual(range, oneMegaOhmRanges[i])) {
            return i;
        }
    }
    return last;
}

double GarnelDevCaps::getMaximumBandwidth() const {
    // The virtual call reaches the model's list, for example 350000000 for the K48. It must not
    // run in this class's constructor or destructor, where the model's override is not active.
    return largestOf(getAllowedBandwidths());
}

std::uint64_t GarnelDevCaps::getOnboardMemorySize() const {
    return onboardMemorySize;
}

double GarnelDevCaps::getSampleClockAdjustmentClockRate() const {
    return sampleClockAdjustmentClockRate;
}

double GarnelDevCaps::getMaximumExternalSampleClockRate() const {
    return maximumExternalSampleClockRate;
}

double GarnelDevCaps::getMinimumExternalSampleClockRate() const {
    return minimumExternalSampleClockRate;
}

std::vector<qvsdo::ClockingTerminal> GarnelDevCaps::getAllowedReferenceClockSources() const {
    return allowedReferenceClockSources;
}

std::vector<qvsdo::ClockingTerminal> GarnelDevCaps::getAllowedReferenceClockDestinations() const {
    return allowedReferenceClockDestinations;
}

std::vector<qvsdo::ClockingTerminal> GarnelDevCaps::getAllowedSampleClockSources() const {
    return allowedSampleClockSources;
}

std::vector<qvsdo::ClockingTerminal> GarnelDevCaps::getAllowedSampleClockDestinations() const {
    return allowedSampleClockDestinations;
}

std::vector<qvsdo::CableSenseMode> GarnelDevCaps::getAllowedCableSenseModes() const {
    return allowedCableSenseModes;
}

std::uint32_t GarnelDevCaps::getTriggerInterpolatorRearmTime() const {
    return triggerInterpolatorRearmTime;
}

double GarnelDevCaps::getAnalogDelayForBandwidth() const {
    return analogDelayForBandwidth;
}

std::uint32_t GarnelDevCaps::getLastPretriggerSampleToReadyForReferenceTime() const {
    return lastPretriggerSampleToReadyForReferenceTime;
}

std::uint32_t GarnelDevCaps::getDeadTimeBetweenRecords() const {
    return deadTimeBetweenRecords;
}

double GarnelDevCaps::getMinimumStartToReferenceHoldoff() const {
    return minimumStartToReferenceHoldoff;
}

std::uint16_t GarnelDevCaps::getMaximumOffsetDacCode() const {
    return maximumOffsetDacCode;
}

std::uint16_t GarnelDevCaps::getMinimumOffsetDacCode() const {
    return minimumOffsetDacCode;
}

double GarnelDevCaps::getDefaultTriggerHysteresisFraction() const {
    return defaultTriggerHysteresisFraction;
}

std::uint32_t GarnelDevCaps::getMaximumNumberOfRecords() const {
    return maximumNumberOfRecords;
}

} // namespace qvK47API
