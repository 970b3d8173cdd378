// Channel information derived from the per-channel enable flags.
#pragma once

#include <memory>
#include <vector>

#include "midt/Accessors.h"
#include "midt/builders/BuilderBase.h"
#include "qvsdo/GraphValueTypes.h"

namespace qvsdo {

using FlagSources = std::vector<midt::CoercedReaderRecruiterInterface<bool>*>;

/// Writes how many of the flags are true.
class NumberOfEnabledChannels : public midt::BuilderBase {
public:
    NumberOfEnabledChannels(midt::Dependency& root, const FlagSources& flags,
                            midt::CoercedWriterRecruiterInterface<unsigned int>& outputObject);
    ~NumberOfEnabledChannels() override;
    void resolve() override;

private:
    std::vector<std::unique_ptr<midt::CoercedReaderAccessor<bool>>> flags;
    midt::CoercedWriterAccessor<unsigned int> output;
};

/// Writes the set of positions whose flag is true; a true flag beyond position 31 throws
/// std::out_of_range.
class EnabledChannelMask : public midt::BuilderBase {
public:
    EnabledChannelMask(midt::Dependency& root, const FlagSources& flags,
                       midt::CoercedWriterRecruiterInterface<ChannelSet>& outputObject);
    ~EnabledChannelMask() override;
    void resolve() override;

private:
    std::vector<std::unique_ptr<midt::CoercedReaderAccessor<bool>>> flags;
    midt::CoercedWriterAccessor<ChannelSet> output;
};

} // namespace qvsdo
