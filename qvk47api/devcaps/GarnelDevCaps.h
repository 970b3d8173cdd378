// Capabilities shared by every model of the family: the values that are the same
// for all three models, the two vertical-range tables and the look-ups computed
// from them. The model classes add the eleven values that differ.
#pragma once

#include <cstdint>
#include <vector>

#include "devcaps/DevCapsInterface.h"

namespace qvK47API {

class GarnelDevCaps : public DevCapsInterface {
public:
    GarnelDevCaps();
    ~GarnelDevCaps() override;

    std::uint32_t getNumberOfChannels() const override;
    std::uint32_t getAdcResolutionInBits() const override;
    std::uint32_t getDatapathResolutionInBits() const override;
    /// 1 MΩ: 5 up to 0.4, 20 up to 4, 100 up to 40, else 0; 50 Ω: 2 at 10, else 5;
    /// any other impedance 0.
    double getMaximumOffset(double range, double impedance) const override;
    std::vector<qvsdo::TriggerCoupling> getAllowedTriggerCouplings() const override;
    std::uint32_t getReservedCapability() const override;
    std::vector<double> getAllowedInputImpedances() const override;
    double getDefaultInputImpedance() const override;
    /// The 50 Ω table for 50 Ω, the 1 MΩ table for every other impedance.
    std::vector<double> getAllowedVerticalRanges(double impedance) const override;
    double getDefaultVerticalRange() const override;
    /// 0 for 0.4, 4, 40; 1 for 0.2, 2, 20; 2 for 0.1, 1, 10; 3 otherwise.
    std::uint32_t getFrontEndGainCode(double range) const override;
    /// 0 up to 0.4, 1 up to 4, 2 above.
    std::uint32_t getFrontEndAttenuationCode(double range) const override;
    /// Position in the 1 MΩ table; 9 for 40 and for every range not in it.
    std::uint32_t getVerticalRangeIndex(double range) const override;
    double getMaximumBandwidth() const override;
    std::uint64_t getOnboardMemorySize() const override;
    double getSampleClockAdjustmentClockRate() const override;
    double getMaximumExternalSampleClockRate() const override;
    double getMinimumExternalSampleClockRate() const override;
    std::vector<qvsdo::ClockingTerminal> getAllowedReferenceClockSources() const override;
    std::vector<qvsdo::ClockingTerminal> getAllowedReferenceClockDestinations() const override;
    std::vector<qvsdo::ClockingTerminal> getAllowedSampleClockSources() const override;
    std::vector<qvsdo::ClockingTerminal> getAllowedSampleClockDestinations() const override;
    std::vector<qvsdo::CableSenseMode> getAllowedCableSenseModes() const override;
    std::uint32_t getTriggerInterpolatorRearmTime() const override;
    double getAnalogDelayForBandwidth() const override;
    std::uint32_t getLastPretriggerSampleToReadyForReferenceTime() const override;
    std::uint32_t getDeadTimeBetweenRecords() const override;
    double getMinimumStartToReferenceHoldoff() const override;
    std::uint16_t getMaximumOffsetDacCode() const override;
    std::uint16_t getMinimumOffsetDacCode() const override;
    double getDefaultTriggerHysteresisFraction() const override;
    std::uint32_t getMaximumNumberOfRecords() const override;

private:
    std::uint32_t numberOfChannels;
    std::uint32_t adcResolutionInBits;
    std::uint32_t datapathResolutionInBits;
    std::vector<qvsdo::TriggerCoupling> allowedTriggerCouplings;
    std::uint32_t reservedCapability;
    std::vector<double> allowedInputImpedances;
    double defaultInputImpedance;
    std::uint64_t onboardMemorySize;
    double sampleClockAdjustmentClockRate;
    double maximumExternalSampleClockRate;
    double minimumExternalSampleClockRate;
    std::vector<qvsdo::ClockingTerminal> allowedReferenceClockSources;
    std::vector<qvsdo::ClockingTerminal> allowedReferenceClockDestinations;
    std::vector<qvsdo::ClockingTerminal> allowedSampleClockSources;
    std::vector<qvsdo::ClockingTerminal> allowedSampleClockDestinations;
    std::vector<qvsdo::CableSenseMode> allowedCableSenseModes;
    std::uint32_t triggerInterpolatorRearmTime;
    double analogDelayForBandwidth;
    std::uint32_t lastPretriggerSampleToReadyForReferenceTime;
    std::uint32_t deadTimeBetweenRecords;
    double minimumStartToReferenceHoldoff;
    std::uint16_t maximumOffsetDacCode;
    std::uint16_t minimumOffsetDacCode;
    double defaultTriggerHysteresisFraction;
    std::uint32_t maximumNumberOfRecords;
    std::vector<double> oneMegaOhmRanges;
    std::vector<double> fiftyOhmRanges;
};

} // namespace qvK47API
