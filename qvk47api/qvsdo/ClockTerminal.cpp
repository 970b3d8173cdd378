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
    return names[code - 1];
}

} // namespace qvsdo
