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

/// The code of a terminal constant, compared exactly: 1 for "VAL_NO_SOURCE" and for the
/// empty text, 3 for "VAL_PXI_CLK" and "VAL_PXI_CLOCK"; 0 for a text that names no clock
/// terminal.
std::int32_t clockTerminalCode(const std::string& text);

/// True unless the terminal is "no source" (1) or the onboard configurable-rate clock (9).
constexpr bool isRoutedClockTerminal(std::int32_t code) { return (code & ~8) != 1; }
constexpr bool isRoutedClockTerminal(ClockingTerminal terminal) {
    return isRoutedClockTerminal(static_cast<std::int32_t>(terminal));
}

} // namespace qvsdo
