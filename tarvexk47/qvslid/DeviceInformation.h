// The facts of a real device that session registration needs, read from the
// system configuration library by resource name.
#pragma once

#include <cstdint>

#include "qvsysapi.h"
#include "support/status.h"

namespace qvslid {

/// The device's 16-byte identifier, laid out as uint32, uint16, uint16 and 8
/// bytes: the key of the cross-process session-information table.
struct DeviceId {
  std::uint32_t data1;
  std::uint16_t data2;
  std::uint16_t data3;
  std::uint8_t data4[8];
};
static_assert(sizeof(DeviceId) == 16);

/// All zero when the look-up fails.
struct DeviceInformation {
  DeviceId deviceId;
  std::uint32_t productCode;
  bool isSimulated;
  std::uint32_t serialNumber;
};

class DeviceInformationRetrieverInterface {
 public:
  /// The information of the device named RESOURCENAME (UTF-8).
  virtual DeviceInformation getDeviceInformation(const char* resourceName, qverr_Status* status) noexcept = 0;
  virtual ~DeviceInformationRetrieverInterface() = default;
};

/// Looks devices up through the system configuration library. Every failed
/// look-up (no device, several, a failing library call) is reported as the
/// configured code with the comment "Original error: <replaced code>"; a
/// configured code of 0 ends such a look-up without error and without device.
class SystemAPIDeviceInformationRetriever final : public DeviceInformationRetrieverInterface {
 public:
  /// CONFIGUREDTEXT (not owned, UTF-8) is what the process's framework is
  /// instantiated for: the list of supported driver names.
  SystemAPIDeviceInformationRetriever(const char* configuredText, std::int32_t errorCodeIfAliasNotFound) noexcept
      : m_configuredText(configuredText), m_errorCodeIfAliasNotFound(errorCodeIfAliasNotFound) {}

  /// The device (one reference owned by the caller), or null.
  qvsys::iDevice* findDevice(const char* resourceName, qverr_Status* status) noexcept;

  DeviceInformation getDeviceInformation(const char* resourceName, qverr_Status* status) noexcept override;

 private:
  const char* m_configuredText;
  std::int32_t m_errorCodeIfAliasNotFound;
};

}  // namespace qvslid
