// Status codes of the route adapter, under the names its payloads quote as
// "error_constant".
#pragma once

#include <cstdint>

/// A name that selects nothing: an unknown topography, attribute or reset state.
inline constexpr std::int32_t qvpalerr_badSelector = -50003;

namespace qvark {

/// The driver refused a reservation: the route's terminals are held.
inline constexpr std::int32_t kErrorRouteReserved = -89137;

/// Payload member of the route adapter's debug texts.
inline constexpr const char* kDebugMember = "qvark_debug";

} // namespace qvark
