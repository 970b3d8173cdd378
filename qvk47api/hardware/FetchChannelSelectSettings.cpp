/*
 * Turns a mask of enabled channels and a mask of requested ones into the slot mask and counts of a
 * fetch selection. The inputs are checked first, each check raising the same error code from its
 * own site; then the enabled channels are laid out over the slots, group after group.
 */
#include "hardware/FetchChannelSelectSettings.h"

#include <bit>
#include <bitset>

#include "hardware/HardwareErrors.h"

namespace qvK47API {
namespace {

/// The smallest power of two not below n, in 8 bits: 0 stays 0.
std::uint8_t groupSizeOf(std::uint8_t n) {
    // For n = 3, v starts at 2, the shifts fill it to 3 and the result is 4; for n = 0, v wraps to
    // 255 and the sum wraps back to 0.
    std::uint8_t v = static_cast<std::uint8_t>(n - 1);
    v |= static_cast<std::uint8_t>(v >> 1);
    v |= static_cast<std::uint8_t>(v >> 2);
    v |= static_cast<std::uint8_t>(v >> 3);
    v |= static_cast<std::uint8_t>(v >> 4);
    return static_cast<std::uint8_t>(v + 1);
}

[[noreturn]] void refuse(const qverr_ErrorSite* site) {
    raiseHardwareError(kErrorPlatformSoftwareFault.code, site);
}

} // namespace

FetchChannelSelectSettings buildFetchChannelSelect(std::uint32_t numberOfChannels,
                                                   std::uint64_t enabledMask,
                                                   std::uint64_t requestedMask) {
    const std::uint8_t group = groupSizeOf(static_cast<std::uint8_t>(std::popcount(enabledMask)));
    if (static_cast<std::uint8_t>(numberOfChannels) < group) {
        refuse(QV_HARDWARE_SITE(kFetchChannelSelectSource, kFetchSelectGroupLine,
                                kErrorPlatformSoftwareFault.constant));
    }
    // A std::bitset<16> drops higher bits silently, so a wider mask is refused before the sets are
    // built.
    if (enabledMask > 0xFFFF) {
        refuse(QV_HARDWARE_SITE(kFetchChannelSelectSource, kFetchSelectEnabledMaskLine,
                                kErrorPlatformSoftwareFault.constant));
    }
    if (requestedMask > 0xFFFF) {
        refuse(QV_HARDWARE_SITE(kFetchChannelSelectSource, kFetchSelectRequestedMaskLine,
                                kErrorPlatformSoftwareFault.constant));
    }
    // Without an enabled channel the groups would never advance.
    if (group == 0) {
        refuse(QV_HARDWARE_SITE(kFetchChannelSelectSource, kFetchSelectNoChannelsLine,
                                kErrorPlatformSoftwareFault.constant));
    }

    const std::bitset<16> enabled(enabledMask);
    const std::bitset<16> requested(requestedMask);
    std::bitset<16> slots;
    // With 4 channels, enabled 0x3 and requested 0x2, the group is 2 and channel 1 lands in slots
    // 1 and 3: slotMask 0xA, selectedSlotCount 2, requestedChannelCount 1.
    for (std::uint32_t start = 0; start < numberOfChannels; start += group) {
        std::size_t position = start;
        for (std::size_t channel = 0; channel < numberOfChannels; ++channel) {
            if (enabled.test(channel)) {
                // The position advances for an enabled channel that is not requested too, so it
                // keeps its slot, left clear.
                slots.set(position++, requested.test(channel));
            }
        }
    }

    FetchChannelSelectSettings settings;
    settings.requestedChannelCount = static_cast<std::uint8_t>(requested.count());
    settings.selectedSlotCount = static_cast<std::uint8_t>(slots.count());
    settings.slotMask = static_cast<std::uint16_t>(slots.to_ulong());
    return settings;
}

} // namespace qvK47API
