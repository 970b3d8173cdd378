// Terminal lists of the exported signals and the routing names of the driver's
// terminal constants.
#pragma once

#include <set>
#include <string>

#include "atat/CaseInsensitiveLess.h"

namespace qvsdo {

/// Names that differ only in letter case are one element (the first inserted).
using TerminalNameSet = std::set<std::string, atat::CaseInsensitiveLess>;

/// The routing name of a driver terminal constant ("VAL_PFI_0" -> "PFI0",
/// "VAL_TTL3" -> "PXI_Trig3"; "" for "VAL_IMMEDIATE" and "VAL_NO_SOURCE");
/// any other text unchanged. The match is exact, letter case included.
std::string toRoutingTerminalName(const std::string& text);

/// True when the text names no terminal: "", "VAL_IMMEDIATE", "VAL_NO_SOURCE".
bool isNoTerminal(const std::string& text);

/// The names of a comma-separated list, in list order, without empty tokens
/// and without those that name no terminal. Tokens are not trimmed.
TerminalNameSet toTerminalNameSet(const std::string& text);

} // namespace qvsdo
