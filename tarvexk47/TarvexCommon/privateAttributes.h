// Private IVI attributes of a driver session (flags 0x18, no callbacks).
#pragma once

#include "IviEngine.h"

namespace tarvexcommon {

/// ViAddr: the session's remote-session hook object (owning).
inline constexpr ViAttr TARVEX_ATTR_REMOTE_SESSION_MANAGER_PTR = 1100131;

} // namespace tarvexcommon
