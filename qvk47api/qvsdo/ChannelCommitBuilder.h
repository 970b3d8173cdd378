// Hands a channel's settled front-end settings to the device in one call.
#pragma once

#include <cstdint>

#include "midt/Accessors.h"
#include "midt/builders/BuilderBase.h"
#include "qvsdo/HardwareInterface.h"
#include "qvsdo/ScopeTypes.h"

namespace qvsdo {

struct CommitChannelNodes;

/// commitChannel(channel, coupling, digital correction, impedance, range, offset,
/// bandwidth, digital range adjustment). A device error passes out unchanged.
class ChannelCommitBuilder : public midt::BuilderBase {
public:
    ChannelCommitBuilder(midt::Dependency& root, std::uint32_t channel, HardwareInterface* hardware,
                         CommitChannelNodes& settings);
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
};

} // namespace qvsdo
