// Handles and values of the outside route controller.
#pragma once

#include <cstdint>

namespace qvrocoapi {

// Opaque, pointer-size values owned by the controller.
using SessionHandle = void*;
using RouteAttributesHandle = void*;
using TerminalContainerHandle = void*;
using TerminalIterator = void*;
/// Names a route in the controller from calculation to destruction.
using RouteId = std::uint32_t;

} // namespace qvrocoapi
