// The plug-in's own code range for the platform codes of its libraries:
// -52000..-52256 become 0xBFFA9400..0xBFFA9500 (warnings 52000..52256 become
// 0x3FFA9400..0x3FFA9500), and the acquisition time-out 0xBFFA8117 becomes the
// IVI time-out 0xBFFA2003.
#pragma once

#include <cstdint>

/// The code in the plug-in's range; every other code unchanged.
int32_t qvmxl_mapErrorCode(int32_t code);

/// Gives back the platform code a band-mapped code was made from; every other
/// code (0xBFFA2003 among them) unchanged. The plug-in's translators see
/// original codes through it.
int32_t qvmxl_unmapErrorCode(int32_t code);
