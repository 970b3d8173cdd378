// Verification rules of the device family: channel limits from the capabilities, the
// time-interleaving decision and what follows from it, and the record limit.
#pragma once

#include <cstdint>
#include <vector>

#include "devcaps/DevCapsInterface.h"
#include "midt/Accessors.h"
#include "midt/builders/BuilderBase.h"
#include "qvsdo/ChannelSet.h"
#include "qvsdo/ScopeTypes.h"

namespace qvK47API {

/// The largest offset the capabilities allow for the range at the impedance.
class MaximumOffsetBuilder : public midt::BuilderBase {
public:
    MaximumOffsetBuilder(midt::Dependency& root, const DevCapsInterface* capabilities,
                         midt::CoercedReaderRecruiterInterface<double>& rangeObject,
                         midt::CoercedReaderRecruiterInterface<double>& impedanceObject,
                         midt::CoercedWriterRecruiterInterface<double>& outputObject);
    void resolve() override;

private:
    const DevCapsInterface* capabilities;
    midt::CoercedReaderAccessor<double> range;
    midt::CoercedReaderAccessor<double> impedance;
    midt::CoercedWriterAccessor<double> output;
};

/// The vertical ranges the capabilities allow at the impedance.
class AllowedRangesBuilder : public midt::BuilderBase {
public:
    AllowedRangesBuilder(midt::Dependency& root, const DevCapsInterface* capabilities,
                         midt::CoercedReaderRecruiterInterface<double>& impedanceObject,
                         midt::CoercedWriterRecruiterInterface<std::vector<double>>& outputObject);
    void resolve() override;

private:
    const DevCapsInterface* capabilities;
    midt::CoercedReaderAccessor<double> impedance;
    midt::CoercedWriterAccessor<std::vector<double>> output;
};

/// Decides the time-interleaving factor: 1 while the requested rate is within the model's
/// highest real-time rate (1e-8 slack), else 2. With the mode set to 2 (no interleaving
/// possible) a rate beyond that is refused with 0xBFFA40B5.
class TimeInterleavedSamplingBuilder : public midt::BuilderBase {
public:
    TimeInterleavedSamplingBuilder(
        midt::Dependency& root, const DevCapsInterface* capabilities,
        midt::DesiredReaderAttributeRecruiterInterface<double>& rateAttributeObject,
        midt::CoercedReaderRecruiterInterface<unsigned int>& modeObject,
        midt::CoercedReaderRecruiterInterface<double>& rateObject,
        midt::CoercedWriterRecruiterInterface<unsigned int>& outputObject);
    void resolve() override;

private:
    const DevCapsInterface* capabilities;
    midt::AttributeDesiredReaderAccessor<double> rateAttribute;
    midt::CoercedReaderAccessor<unsigned int> mode;
    midt::CoercedReaderAccessor<double> rate;
    midt::CoercedWriterAccessor<unsigned int> output;
};

/// While interleaving, an analog trigger (Window, Hysteresis, Edge, Glitch, Width, Runt)
/// must come from an enabled channel: the other converter samples the enabled one. Refused
/// with 0xBFFA9026.
class ValidateTisTriggerSource : public midt::BuilderBase {
public:
    ValidateTisTriggerSource(
        midt::Dependency& root,
        midt::CoercedReaderRecruiterInterface<qvsdo::TriggerType>& triggerTypeObject,
        midt::CoercedReaderRecruiterInterface<unsigned int>& triggerChannelObject,
        midt::CoercedReaderRecruiterInterface<qvsdo::ChannelSet>& enabledChannelsObject,
        midt::CoercedReaderRecruiterInterface<unsigned int>& tisFactorObject);
    void resolve() override;

private:
    midt::CoercedReaderAccessor<qvsdo::TriggerType> triggerType;
    midt::CoercedReaderAccessor<unsigned int> triggerChannel;
    midt::CoercedReaderAccessor<qvsdo::ChannelSet> enabledChannels;
    midt::CoercedReaderAccessor<unsigned int> tisFactor;
};

/// The converters' rate: the sample clock rate times the interleaving factor.
class AdcSampleRateBuilder : public midt::BuilderBase {
public:
    AdcSampleRateBuilder(midt::Dependency& root,
                         midt::CoercedReaderRecruiterInterface<double>& sampleClockRateObject,
                         midt::CoercedReaderRecruiterInterface<unsigned int>& tisFactorObject,
                         midt::CoercedWriterRecruiterInterface<double>& outputObject);
    void resolve() override;

private:
    midt::CoercedReaderAccessor<double> sampleClockRate;
    midt::CoercedReaderAccessor<unsigned int> tisFactor;
    midt::CoercedWriterAccessor<double> output;
};

/// Samples one channel delivers per FPGA clock cycle: the model's sample-clock-to-FPGA-clock
/// ratio times the interleaving factor.
class SamplesPerFpgaClockCyclePerChannelBuilder : public midt::BuilderBase {
public:
    SamplesPerFpgaClockCyclePerChannelBuilder(
        midt::Dependency& root, const DevCapsInterface* capabilities,
        midt::CoercedReaderRecruiterInterface<unsigned int>& tisFactorObject,
        midt::CoercedWriterRecruiterInterface<int>& outputObject);
    void resolve() override;

private:
    const DevCapsInterface* capabilities;
    midt::CoercedReaderAccessor<unsigned int> tisFactor;
    midt::CoercedWriterAccessor<int> output;
};

/// The Synx divisor increment: 2 without interleaving, 1 with it.
class SynxDivisorIncrementBuilder : public midt::BuilderBase {
public:
    SynxDivisorIncrementBuilder(
        midt::Dependency& root,
        midt::CoercedReaderRecruiterInterface<unsigned int>& tisFactorObject,
        midt::CoercedWriterAttributeRecruiterInterface<unsigned int>& incrementObject);
    void resolve() override;

private:
    midt::CoercedReaderAccessor<unsigned int> tisFactor;
    midt::AttributeCoercedWriterAccessor<unsigned int> increment;
};

/// The (coerced) number of records must not exceed the module's record limit unless records
/// beyond memory are allowed; refused with 0xBFFA4003 naming the desired count.
class MaxRecordsBuilder : public midt::BuilderBase {
public:
    MaxRecordsBuilder(midt::Dependency& root, const DevCapsInterface* capabilities,
                      midt::DesiredReaderAttributeRecruiterInterface<long>& recordsAttributeObject,
                      midt::CoercedReaderRecruiterInterface<std::uint64_t>& recordsObject,
                      midt::CoercedReaderAttributeRecruiterInterface<bool>& beyondMemoryObject);
    void resolve() override;

private:
    const DevCapsInterface* capabilities;
    midt::AttributeDesiredReaderAccessor<long> recordsAttribute;
    midt::CoercedReaderAccessor<std::uint64_t> records;
    midt::AttributeCoercedReaderAccessor<bool> beyondMemory;
};

} // namespace qvK47API
