// Commit rules of the device family: each hands settled settings to one family operation
// of the hardware. They compute nothing; a device error passes out unchanged and leaves the
// rule flagged, so the next commit calls the device again.
#pragma once

#include <boost/optional.hpp>

#include <cstdint>

#include "hardware/GarnelHardwareInterface.h"
#include "midt/Accessors.h"
#include "midt/builders/BuilderBase.h"
#include "qvsdo/ChannelSet.h"
#include "qvsdo/GraphValueTypes.h"
#include "qvsdo/ScopeTypes.h"

namespace qvsdo {
struct CommitChannelNodes;
}

namespace qvK47API {

/// commitOffsetDac(channel, coupling, TIS factor, impedance, range, offset).
class OffsetDacCommitBuilder : public midt::BuilderBase {
public:
    OffsetDacCommitBuilder(midt::Dependency& root, GarnelHardwareInterface* hardware,
                           std::uint32_t channel, qvsdo::CommitChannelNodes& settings,
                           midt::CoercedReaderRecruiterInterface<std::uint32_t>& tisFactorObject);
    void resolve() override;

private:
    GarnelHardwareInterface* hardware;
    std::uint32_t channel;
    midt::CoercedReaderAccessor<double> impedance;
    midt::CoercedReaderAccessor<double> range;
    midt::CoercedReaderAccessor<double> offset;
    midt::CoercedReaderAccessor<qvsdo::VerticalCoupling> coupling;
    midt::CoercedReaderAccessor<std::uint32_t> tisFactor;
};

/// commitEqualizationFilterCoefficients(channel, TIS factor, impedance, range, bandwidth).
class EqualizatonFilterCoefficientsCommitBuilder : public midt::BuilderBase {
public:
    EqualizatonFilterCoefficientsCommitBuilder(
        midt::Dependency& root, GarnelHardwareInterface* hardware, std::uint32_t channel,
        qvsdo::CommitChannelNodes& settings,
        midt::CoercedReaderRecruiterInterface<std::uint32_t>& tisFactorObject);
    void resolve() override;

private:
    GarnelHardwareInterface* hardware;
    std::uint32_t channel;
    midt::CoercedReaderAccessor<double> impedance;
    midt::CoercedReaderAccessor<double> range;
    midt::CoercedReaderAccessor<double> bandwidth;
    midt::CoercedReaderAccessor<std::uint32_t> tisFactor;
};

/// commitTisSettings(TIS factor, enabled-channel mask); no channel enabled counts as channel 0.
class TisSettingsCommitBuilder : public midt::BuilderBase {
public:
    TisSettingsCommitBuilder(
        midt::Dependency& root, GarnelHardwareInterface* hardware,
        midt::CoercedReaderRecruiterInterface<qvsdo::ChannelSet>& enabledChannelsObject,
        midt::CoercedReaderRecruiterInterface<std::uint32_t>& tisFactorObject);
    void resolve() override;

private:
    GarnelHardwareInterface* hardware;
    midt::CoercedReaderAccessor<qvsdo::ChannelSet> enabledChannels;
    midt::CoercedReaderAccessor<std::uint32_t> tisFactor;
};

/// commitTimeQualifiedTriggerSettings(condition, minimum, maximum); a trigger without time
/// qualification passes condition 0 with the current sample counts.
class TimeQualifiedTriggerSettingsCommitBuilder : public midt::BuilderBase {
public:
    TimeQualifiedTriggerSettingsCommitBuilder(
        midt::Dependency& root, GarnelHardwareInterface* hardware,
        midt::CoercedReaderRecruiterInterface<boost::optional<qvsdo::DataTriggerTimeQualifier>>&
            conditionObject,
        midt::CoercedReaderRecruiterInterface<std::uint64_t>& minimumSamplesObject,
        midt::CoercedReaderRecruiterInterface<std::uint64_t>& maximumSamplesObject);
    void resolve() override;

private:
    GarnelHardwareInterface* hardware;
    midt::CoercedReaderAccessor<boost::optional<qvsdo::DataTriggerTimeQualifier>> condition;
    midt::CoercedReaderAccessor<std::uint64_t> minimumSamples;
    midt::CoercedReaderAccessor<std::uint64_t> maximumSamples;
};

} // namespace qvK47API
