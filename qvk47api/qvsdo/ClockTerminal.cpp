/*
 * Translates between clock terminal codes and their text constants with two separate tables. A new
 * terminal needs an entry in both, and the range check of the code lookup must grow with its
 * table.
 */
#include "qvsdo/ClockTerminal.h"

namespace qvsdo {

std::string clockTerminalName(std::int32_t code) {
    static const char* const names[] = {
        "VAL_NO_SOURCE",    "VAL_INTERNAL_TIMEBASE", "VAL_PXI_CLK",
        "VAL_CLK_IN",       "VAL_CLK_OUT",           "VAL_PXIE_DSTAR_A",
        "VAL_AUX_0_CLK_IN", "VAL_AUX_0_CLK_OUT",     "VAL_ONBOARD_CONFIGURABLE_RATE_CLK",
    };
    if (code < 1 || code > 9)
        return "<invalid>";
    // Codes start at 1 and the array at 0: code 3 reads names[2], "VAL_PXI_CLK".
    return names[code - 1];
}

std::int32_t clockTerminalCode(const std::string& text) {
    static const struct {
        const char* text;
        std::int32_t code;
    } codes[] = {
        {"", 1},
        {"VAL_NO_SOURCE", 1},
        {"VAL_INTERNAL_TIMEBASE", 2},
        {"VAL_PXI_CLK", 3},
        {"VAL_PXI_CLOCK", 3},
        {"VAL_CLK_IN", 4},
        {"VAL_CLK_OUT", 5},
        {"VAL_PXIE_DSTAR_A", 6},
        {"VAL_AUX_0_CLK_IN", 7},
        {"VAL_AUX_0_CLK_OUT", 8},
        {"VAL_ONBOARD_CONFIGURABLE_RATE_CLK", 9},
    };
    for (const auto& c : codes) {
        if (text == c.text)
            return c.code;
    }
    return 0;
}

} // namespace qvsdo
