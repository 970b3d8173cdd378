/*
 * Turns the mask of enabled channels into comma-separated text; the builder reads the mask and
 * writes that text as the coerced attribute value.
 */
#include "qvsdo/builders/EnabledChannelsBuilder.h"

namespace qvsdo {

std::string channelListText(const ChannelSet& mask) {
    std::string text;
    for (size_t bit = 0; bit < mask.size(); ++bit) {
        if (mask.test(bit)) {
            // Bits are visited in ascending order, and the comma precedes each number but the
            // first, so none trails.
            if (!text.empty()) {
                text += ',';
            }
            text += std::to_string(bit);
        }
    }
    return text;
}

EnabledChannelsBuilder::EnabledChannelsBuilder(
    midt::Dependency& root, midt::CoercedReaderRecruiterInterface<ChannelSet>& mask,
    midt::CoercedWriterAttributeRecruiterInterface<std::string>& enabledChannels)
    : BuilderBase(&root, "Enabled Channels Builder"), mask(getDependencyEnabled(), mask),
      enabledChannels(getDependencyEnabled(), enabledChannels) {}

void EnabledChannelsBuilder::resolve() {
    enabledChannels.writeCoerced(channelListText(mask.read()));
}

} // namespace qvsdo
