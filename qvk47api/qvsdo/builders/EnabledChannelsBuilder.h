// The channel list text the user reads back for the mask of enabled channels.
#pragma once

#include <string>

#include "midt/Accessors.h"
#include "midt/Dependency.h"
#include "midt/builders/BuilderBase.h"
#include "qvsdo/ChannelSet.h"

namespace qvsdo {

/// "0,1,3" for channels 0, 1 and 3; "" for none.
std::string channelListText(const ChannelSet& mask);

class EnabledChannelsBuilder : public midt::BuilderBase {
public:
    EnabledChannelsBuilder(
        midt::Dependency& root, midt::CoercedReaderRecruiterInterface<ChannelSet>& mask,
        midt::CoercedWriterAttributeRecruiterInterface<std::string>& enabledChannels);

    void resolve() override;

private:
    midt::CoercedReaderAccessor<ChannelSet> mask;
    midt::AttributeCoercedWriterAccessor<std::string> enabledChannels;
};

} // namespace qvsdo
