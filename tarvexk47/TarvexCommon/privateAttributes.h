// Private IVI attributes of a driver session (flags 0x18, no callbacks).
#pragma once

#include "IviEngine.h"

namespace tarvexcommon {

/// ViAddr: the session's driver session object, a
/// tarvexcommon::cTarvexBasicImpl (owning).
inline constexpr ViAttr TARVEX_ATTR_CPP_CLASS_PTR = 1100111;
/// ViReal64: relative delay of the sample clock.
inline constexpr ViAttr TARVEX_ATTR_SAMP_CLK_RELATIVE_DELAY = 1100119;
/// ViAddr: the session's remote-session hook object (owning).
inline constexpr ViAttr TARVEX_ATTR_REMOTE_SESSION_MANAGER_PTR = 1100131;

} // namespace tarvexcommon
