// Codes and message numbers of the family's session object and of session
// initialisation and close.
#pragma once

#include <cstdint>

#include "IviEngine.h"
#include "TarvexCommon/driverErrors.h"

namespace tarvexsdi {

/// A DriverSetup tag or value the driver cannot use.
inline constexpr ViStatus kErrorBadOptionValue = static_cast<ViStatus>(0xBFFA004C);
/// A null output or session pointer.
using tarvexcommon::kErrorNullPointer;
/// Its secondary code for a null session pointer.
inline constexpr ViStatus kErrorNullSessionPointer = static_cast<ViStatus>(0xBFFC0005);
/// An argument out of range.
inline constexpr ViStatus kErrorInvalidValue = static_cast<ViStatus>(0xBFFA0010);
/// A null output parameter.
inline constexpr ViStatus kErrorNullParameter = static_cast<ViStatus>(0xBFFA0058);
/// A channel list naming no channel.
using tarvexcommon::kErrorNoChannel;
/// The session holds no session object.
inline constexpr ViStatus kErrorNoSessionObject = static_cast<ViStatus>(0xBFFA1190);
/// The simulated model is not in the product table.
inline constexpr ViStatus kErrorUnknownSimulatedModel = static_cast<ViStatus>(0xBFFA402F);
/// The device is held by sessions that refuse a new one.
inline constexpr ViStatus kErrorDeviceInUse = static_cast<ViStatus>(0xBFFA402E);
/// An accessory resource that opens a device of another model.
inline constexpr ViStatus kErrorWrongAccessoryModel = static_cast<ViStatus>(0xBFFA0007);
/// Scope inputs that do not take the accessory's coupling and impedance.
inline constexpr ViStatus kErrorAccessoryInputs = static_cast<ViStatus>(0xBFFA4037);
/// Answer of the operations this family does not have.
inline constexpr ViStatus kErrorFunctionNotSupported = static_cast<ViStatus>(0xBFFA0011);
/// A failed allocation.
inline constexpr ViStatus kErrorOutOfMemory = static_cast<ViStatus>(0xBFFF003C);
/// Resource names the locale cannot convert, and no memory for one.
inline constexpr ViStatus kErrorUnconvertibleName = -52027;
inline constexpr ViStatus kErrorNameMemory = -52000;

using tarvexcommon::kMessageNoChannel;
inline constexpr std::int32_t kMessageNullTestResult = 3100;
inline constexpr std::int32_t kMessageNullTestMessage = 3101;
inline constexpr std::int32_t kMessageNullSessionPointer = 3181;
/// A second initialisation of a session that is open already.
inline constexpr std::int32_t kMessageSessionAlreadyOpen = 3186;
/// With kErrorNoSessionObject: in a forked child, a session a thread of the
/// parent was changing at the fork (it may hold half of the change).
inline constexpr std::int32_t kMessageSessionLeftHalfChanged = 3187;
inline constexpr std::int32_t kMessageBufferTooSmall = 3220;
inline constexpr std::int32_t kMessageNullOutput = 3221;
inline constexpr std::int32_t kMessageNullArray = 3222;
/// A library load refused in a process forked while another thread of its
/// parent was inside the loader.
inline constexpr std::int32_t kMessageLoadRefusedAfterFork = 3234;
/// With kErrorNullPointer: a device query's reserved argument that is not empty.
inline constexpr std::int32_t kMessageReservedNotEmpty = 3235;
/// With kErrorNoSessionObject: a reset, self-calibration or disable closed
/// the device and could not open it again.
inline constexpr std::int32_t kMessageDeviceNotReopened = 3236;

} // namespace tarvexsdi
