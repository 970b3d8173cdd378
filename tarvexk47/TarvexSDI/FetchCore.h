// The device side of every fetch: which channels the device delivers.
#pragma once

#include <cstdint>
#include <vector>

#include "IviEngine.h"

namespace tarvexsdi {

class tSDI;

/// Sets device attribute 1150501 on every channel of the session (count from
/// attribute 1050203): true for the listed indices, false for the others, so
/// that the next fetch or waveform count covers exactly the listed channels.
/// The first error stops the walk; otherwise the first warning, else 0.
ViStatus selectFetchChannels(ViSession vi, const std::vector<std::uint32_t>& indices,
                             tSDI& bridge) noexcept;

} // namespace tarvexsdi
