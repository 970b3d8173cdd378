// Fixed capabilities of one model of the family (channels, converter, ranges, rates,
// firmware timing constants, code limits). Read-only after construction, so any
// number of threads may read one object. The models' values come with the hardware layer.
#pragma once

#include <cstdint>
#include <vector>

#include "qvsdo/GraphValueTypes.h"
#include "qvsdo/ScopeTypes.h"

namespace qvK47API {

// Gives callers one abstract view of a model's limits, so code holding a pointer from
// createDevCaps need not know which model it has. Each query is const and pure, so a concrete
// class has to answer them all: GarnelDevCaps takes the values common to the family,
// GarnelModelDevCaps the rest. Lists are returned by value, so a caller may change its copy
// without touching the object.
class DevCapsInterface {
public:
    // Virtual so that deleting through the interface runs the model's destructor and frees its
    // vectors.
    virtual ~DevCapsInterface() = default;

    virtual std::uint32_t getNumberOfChannels() const = 0;
    virtual std::uint32_t getAdcResolutionInBits() const = 0;
    virtual std::uint32_t getDatapathResolutionInBits() const = 0;
    // Needs both arguments, because one range can have two limits: in the family's class a range
    // of 1 gives 20 at 1 MΩ but 5 at 50 Ω.
    virtual double getMaximumOffset(double range, double impedance) const = 0;
    virtual std::vector<qvsdo::TriggerCoupling> getAllowedTriggerCouplings() const = 0;
    virtual std::uint32_t getReservedCapability() const = 0;
    virtual std::vector<double> getAllowedInputImpedances() const = 0;
    virtual double getDefaultInputImpedance() const = 0;
    // The list belongs to one impedance: 20 and 40 are offered at 1 MΩ but not at 50 Ω.
    virtual std::vector<double> getAllowedVerticalRanges(double impedance) const = 0;
    // Goes with the default input impedance; the family's 40 is not in the 50 Ω list.
    virtual double getDefaultVerticalRange() const = 0;
    virtual std::vector<double> getAllowedBandwidths() const = 0;
    virtual double getDefaultBandwidth() const = 0;
    virtual std::uint32_t getFrontEndGainCode(double range) const = 0;
    virtual std::uint32_t getFrontEndAttenuationCode(double range) const = 0;
    virtual std::uint32_t getVerticalRangeIndex(double range) const = 0;
    virtual double getMaximumBandwidth() const = 0;
    virtual std::uint64_t getOnboardMemorySize() const = 0;
    virtual double getSampleClockAdjustmentClockRate() const = 0;
    virtual double getOnboardSampleClockRate() const = 0;
    virtual double getDefaultFpgaClockRate() const = 0;
    virtual double getMaximumRisRate() const = 0;
    /// Highest sample rate without time-interleaved sampling.
    virtual double getMaximumRealTimeSampleRate() const = 0;
    virtual std::uint32_t getSampleClockToFpgaClockRatio() const = 0;
    virtual bool hasEqualizationFilter() const = 0;
    virtual double getMaximumExternalSampleClockRate() const = 0;
    virtual double getMinimumExternalSampleClockRate() const = 0;
    virtual std::vector<qvsdo::ClockingTerminal> getAllowedReferenceClockSources() const = 0;
    virtual std::vector<qvsdo::ClockingTerminal> getAllowedReferenceClockDestinations() const = 0;
    virtual std::vector<qvsdo::ClockingTerminal> getAllowedSampleClockSources() const = 0;
    virtual std::vector<qvsdo::ClockingTerminal> getAllowedSampleClockDestinations() const = 0;
    virtual std::vector<qvsdo::CableSenseMode> getAllowedCableSenseModes() const = 0;
    virtual double getSampleClockPeriod() const = 0;
    virtual std::uint32_t getTriggerInterpolatorRearmTime() const = 0;
    virtual double getAnalogDelayForBandwidth() const = 0;
    // Signed: all three models give a negative value, from about -9.2e-08 to -1.04e-07, so it must
    // not be used as a magnitude.
    virtual double getIoConnectorAnalogDelay() const = 0;
    virtual std::uint32_t getLastPretriggerSampleToReadyForReferenceTime() const = 0;
    virtual std::uint32_t getDeadTimeBetweenRecords() const = 0;
    virtual double getMinimumStartToReferenceHoldoff() const = 0;
    virtual std::uint32_t getMinimumReferenceToReferenceHoldoff() const = 0;
    // The family's codes run from 0 to 0xFFFF inclusive, so their count, 65536, does not fit the
    // 16-bit return type.
    virtual std::uint16_t getMaximumOffsetDacCode() const = 0;
    virtual std::uint16_t getMinimumOffsetDacCode() const = 0;
    virtual double getDefaultTriggerHysteresisFraction() const = 0;
    virtual std::uint32_t getMaximumNumberOfRecords() const = 0;
};

} // namespace qvK47API
