// The input interval a channel really covers.
#pragma once

#include <cstdint>

#include "midt/Accessors.h"
#include "midt/builders/BuilderBase.h"
#include "qvsdo/GraphValueTypes.h"
#include "qvsdo/HardwareInterface.h"
#include "qvsdo/ScopeTypes.h"

namespace qvsdo {

struct CommitChannelNodes;

/// Asks the device for the calibrated range r and offset o of the channel's front end at the
/// settings about to be committed and writes [p·o − p·r, p·o + p·r] for the probe
/// attenuation p. A device error passes out unchanged.
class ActualRangeBuilder : public midt::BuilderBase {
public:
    ActualRangeBuilder(midt::Dependency& root, std::uint32_t channel, HardwareInterface* hardware,
                       CommitChannelNodes& settings,
                       midt::CoercedReaderRecruiterInterface<double>& probeAttenuationObject,
                       midt::CoercedReaderRecruiterInterface<std::uint32_t>& tisFactorObject,
                       midt::CoercedWriterRecruiterInterface<Interval>& outputObject);
    void resolve() override;

private:
    std::uint32_t channel;
    HardwareInterface* hardware;
    midt::CoercedReaderAccessor<double> impedance;
    midt::CoercedReaderAccessor<double> range;
    midt::CoercedReaderAccessor<double> offset;
    midt::CoercedReaderAccessor<double> bandwidth;
    midt::CoercedReaderAccessor<VerticalCoupling> coupling;
    midt::CoercedReaderAccessor<bool> digitalCorrectionEnabled;
    midt::CoercedReaderAccessor<double> digitalRangeAdjust;
    midt::CoercedReaderAccessor<double> probeAttenuation;
    midt::CoercedReaderAccessor<std::uint32_t> tisFactor;
    midt::CoercedWriterAccessor<Interval> output;
};

} // namespace qvsdo
