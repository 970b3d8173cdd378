// Questions about a device asked without a session: whether it is ready,
// whether a session of any process holds it, and which sessions those are
// (the bodies of TarvexK47_IsDeviceReady, TarvexK47_GxIsDeviceReady,
// TarvexK47_GxIsDeviceReserved and TarvexK47_GetOpenSessionsInformation).
// Every failure is also recorded as the process's error information
// (session 0).
#pragma once

#include <cstdint>

#include "IviEngine.h"

namespace tarvexsdi {

/// Flag of a device found in the system configuration.
inline constexpr std::uint32_t kDeviceReadyFlag = 0x10;
/// Flag of a device some session holds.
inline constexpr std::uint32_t kDeviceReservedFlag = 0x100;

/// Resolves a logical name, then asks reservedQuery about the resource.
/// A null ready: 0xBFFA000F. Otherwise ready = 16 when the device was found,
/// 0 after a failure (a non-empty reserved text: 0xBFFA000F, its text naming
/// the argument); the result is that of the query.
ViStatus isDeviceReady(ViConstRsrc resourceName, ViConstString reserved,
                       ViBoolean* ready) noexcept;

/// Looks the resource up and asks the session-information table whether any
/// session of any process has it open. A null isReserved or a non-empty
/// reserved text (its text naming the argument): 0xBFFA000F. productCode
/// (may be null) receives the device's product code.
ViStatus isDeviceReserved(ViConstRsrc resourceName, ViConstString reserved,
                          ViBoolean* isReserved, std::uint32_t* productCode) noexcept;

/// The open-sessions document of the device into buffer (with its
/// terminator); requiredSize receives its length in characters. A buffer
/// shorter than that length + 1 gets nothing and 0xBFFA0056, size 0 only
/// reports the length. Null arguments and a negative size: 0xBFFA000F.
ViStatus getOpenSessionsInformation(ViConstRsrc resourceName, ViChar buffer[],
                                    ViInt64 bufferSize, ViUInt64* requiredSize) noexcept;

} // namespace tarvexsdi
