// Driver constants of the clock terminals.
#pragma once

#include <cstdint>
#include <string>

#include "qvsdo/GraphValueTypes.h"

namespace qvsdo {

/// The terminal constant of a code ("VAL_PXI_CLK" for 3, never an alternative
/// spelling); "<invalid>" for any code outside 1 to 9.
std::string clockTerminalName(std::int32_t code);
inline std::string clockTerminalName(ClockingTerminal terminal) {
    return clockTerminalName(static_cast<std::int32_t>(terminal));
}

} // namespace qvsdo
