// Codes, usage types and device attributes of the device bridge and the
// driver attribute table.
#pragma once

#include <cstdint>

#include "IviEngine.h"
#include "support/errorCodes.h"

namespace tarvexsdi {

/// The bitfile of a real device's open is missing (or is no regular file).
inline constexpr ViStatus kErrorBitfileMissing = static_cast<ViStatus>(0xBFFA9186);
/// A text that does not convert between the locale's multibyte form and UTF-8.
inline constexpr std::int32_t kErrorTextNotConvertible = -52027;
/// Memory ran out in the bridge.
inline constexpr std::int32_t kErrorMemoryFull = qverr::kErrorPlatformOutOfMemory;
/// A read of an attribute the device does not have.
inline constexpr ViStatus kErrorAttributeNotSupported = IVI_ERROR_ATTRIBUTE_NOT_SUPPORTED;

inline constexpr const char* kUsageTypeFilePath = "kUsageTypeFilePath";

/// Private session attributes the bridge reads or writes.
inline constexpr ViAttr TARVEX_ATTR_PRODUCT_CODE = 1100105;
inline constexpr ViAttr TARVEX_ATTR_SIMULATION_NOISE = 1100124;
inline constexpr ViAttr TARVEX_ATTR_SIMULATION_ONBOARD_MEMORY_SIZE = 1100143;
inline constexpr ViAttr TARVEX_ATTR_FPGA_BITFILE_PATH = 1150375;

/// Device attributes of the fetch and the acquisition status.
inline constexpr ViAttr kDeviceFetchSampleCount = 1150500;
inline constexpr ViAttr kDeviceFetchValue = 1150502;
inline constexpr ViAttr kDeviceFetchWaveformCount = 1150503;
inline constexpr ViAttr kDeviceAcquisitionStatus = 1150504;

/// Bytes of one waveform-information record.
inline constexpr std::size_t kWaveformInfoSize = 64;

} // namespace tarvexsdi
