/*
 * Turns a list of per-channel flags into a count and into a bit set. Both rules bind their flags
 * through the same helper and differ only in how resolve() folds them into one output value.
 */
#include "qvsdo/ChannelBuilders.h"

namespace qvsdo {

namespace {

using Readers = std::vector<std::unique_ptr<midt::CoercedReaderAccessor<bool>>>;

// Makes one reader per source in the order given, so an index in the result is the position in the
// flag list. Each pointer is dereferenced here and must not be null.
Readers bindFlags(midt::DependencyEnabledInterface* rule, const FlagSources& flags) {
    Readers readers;
    readers.reserve(flags.size());
    for (auto* flag : flags)
        readers.push_back(std::make_unique<midt::CoercedReaderAccessor<bool>>(rule, *flag));
    return readers;
}

} // namespace

NumberOfEnabledChannels::NumberOfEnabledChannels(
    midt::Dependency& root, const FlagSources& flagSources,
    midt::CoercedWriterRecruiterInterface<unsigned int>& outputObject)
    : BuilderBase(&root, "Number of enabled channels"),
      flags(bindFlags(getDependencyEnabled(), flagSources)),
      output(getDependencyEnabled(), outputObject) {}

NumberOfEnabledChannels::~NumberOfEnabledChannels() = default;

void NumberOfEnabledChannels::resolve() {
    unsigned int count = 0;
    for (auto& flag : flags)
        if (flag->read())
            ++count;
    output.write(count);
}

EnabledChannelMask::EnabledChannelMask(
    midt::Dependency& root, const FlagSources& flagSources,
    midt::CoercedWriterRecruiterInterface<ChannelSet>& outputObject)
    : BuilderBase(&root, "mask builder"), flags(bindFlags(getDependencyEnabled(), flagSources)),
      output(getDependencyEnabled(), outputObject) {}

EnabledChannelMask::~EnabledChannelMask() = default;

// Flags true, false, true set bits 0 and 2, a mask of 5. With no flags the empty set is written.
void EnabledChannelMask::resolve() {
    ChannelSet mask;
    for (std::size_t i = 0; i < flags.size(); ++i)
        if (flags[i]->read())
            mask.set(i);
    output.write(mask);
}

} // namespace qvsdo
