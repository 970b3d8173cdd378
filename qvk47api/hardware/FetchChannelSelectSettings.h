// The module's fetch channel selection: which sample slots of its fetch words carry the
// channels a fetch asks for.
#pragma once

#include <cstdint>

namespace qvK47API {

/// The selection as request setFetchChannelSelect takes it (one 32-bit word, least
/// significant byte first).
struct FetchChannelSelectSettings {
    std::uint8_t requestedChannelCount = 0;
    std::uint8_t selectedSlotCount = 0;
    std::uint16_t slotMask = 0;

    std::uint32_t toWord() const {
        return std::uint32_t{requestedChannelCount} | std::uint32_t{selectedSlotCount} << 8 |
               std::uint32_t{slotMask} << 16;
    }
    friend bool operator==(const FetchChannelSelectSettings&,
                           const FetchChannelSelectSettings&) = default;
};

/// The enabled channels fill the slots of a fetch word in groups of their count rounded up
/// to a power of two; a slot is selected when its channel is requested. Fails with -52003
/// when the channels cannot hold one group, a mask has bits above 15 or no channel is
/// enabled; a slot position above 15 throws std::out_of_range.
FetchChannelSelectSettings buildFetchChannelSelect(std::uint32_t numberOfChannels,
                                                   std::uint64_t enabledMask,
                                                   std::uint64_t requestedMask);

} // namespace qvK47API
