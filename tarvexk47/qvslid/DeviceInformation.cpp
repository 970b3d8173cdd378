/*
 * Finds a device by resource name through the system configuration library and reads its
 * identifier, product code, simulated flag and serial number. getDeviceInformation takes one
 * reference from findDevice, fills the result step by step and releases the reference at the end.
 * The caller's status links the steps: once its code is negative, the remaining properties are
 * skipped and their fields stay zero, while fields already read are kept.
 */
#include "qvslid/DeviceInformation.h"

#include <cstdio>
#include <cstring>

#include "qvslid/CountedWideString.h"
#include "qvslid/DeviceLookupErrors.h"
#include "qvslid/FrameworkStartup.h"
#include "qvslid/WideText.h"
#include "support/exception.h"
#include "support/qvapal_status.h"

namespace qvslid {

namespace {

void raiseLibraryFailure(qverr_Status* status, qvsysResult error) noexcept {
  (void)raiseTarvex(status, error, QVERR_SITE(error));
}

bool readUInt32(qvsys::iDevice* device, std::uint32_t id, std::uint32_t& value, qverr_Status* status) noexcept {
  const qvsysResult result = device->getPropertyUInt32(id, &value);
  if (result != qvsys::kOk) raiseLibraryFailure(status, result);
  return result == qvsys::kOk;
}

/// The identifier of a device that has none of its own, from its location
/// parts; any failure leaves ID untouched.
void composeIdentifier(qvsys::iDevice* device, DeviceId& id, qverr_Status* status) noexcept {
  std::uint32_t kind = 0;
  std::uint32_t part1 = 0;
  std::uint32_t part2 = 0;
  std::uint32_t part3 = 0;
  if (!readUInt32(device, qvsys::kPropertyIdentifierKind, kind, status)) return;
  if (kind != 1) {
    (void)raiseTarvex(status, kErrorSoftwareFault, QVERR_SITE(qvapalerr_softwareFaultAPALInternalUseOnly));
    return;
  }
  // The first failed read ends the chain, so only its error is raised.
  if (!readUInt32(device, qvsys::kPropertyIdentifierPart1, part1, status) ||
      !readUInt32(device, qvsys::kPropertyIdentifierPart2, part2, status) ||
      !readUInt32(device, qvsys::kPropertyIdentifierPart3, part3, status))
    return;
  // Clearing first leaves data4[0], [1], [6] and [7] zero. A part2 of 0x00050002 gives data2 = 2
  // and data3 = 5; a part3 of 0x11223344 puts 0x44, 0x33, 0x22, 0x11 into data4[2] to data4[5].
  id = DeviceId{};
  id.data1 = part1;
  id.data2 = static_cast<std::uint16_t>(part2 & 0xFFFF);
  id.data3 = static_cast<std::uint16_t>(part2 >> 16);
  for (int i = 0; i < 4; ++i) id.data4[2 + i] = static_cast<std::uint8_t>(part3 >> (8 * i));
}

// A bytewise comparison works because the fields fill all 16 bytes, leaving no padding.
bool isZero(const DeviceId& id) noexcept {
  static const DeviceId zero{};
  return std::memcmp(&id, &zero, sizeof id) == 0;
}

}  // namespace

qvsys::iDevice* SystemAPIDeviceInformationRetriever::findDevice(const char* resourceName,
                                                                 qverr_Status* status) noexcept {
  // An error the caller already had is kept; it is not replaced by the configured code.
  if (status->code < 0) return nullptr;
  WideString wide;
  utf8ToWide(m_configuredText, wide, status);
  startFrameworkInitThread(wide.c_str(), status);
  utf8ToWide(resourceName, wide, status);
  qvsys::iDevice* device = nullptr;
  findDeviceResource(wide.c_str(), &device, status);
  // A device delivered together with the not-unique code is not accepted: its reference is dropped
  // below and the look-up counts as failed.
  if (status->code != qvsys::kErrorNotUnique && device != nullptr) return device;
  if (device != nullptr) device->release();

  // Whatever went wrong is reported as the configured code, keeping the code
  // it replaces in a comment.
  char comment[48];
  std::snprintf(comment, sizeof comment, kOriginalErrorFormat, status->code);
  // The old code must already be in the comment text here, as this erases it.
  status->code = 0;
  qverr_Status_setJson(status, nullptr);
  if (m_errorCodeIfAliasNotFound != 0) {
    const std::int32_t errorCodeIfAliasNotFound = m_errorCodeIfAliasNotFound;
    (void)raiseTarvex(status, errorCodeIfAliasNotFound, QVERR_SITE(errorCodeIfAliasNotFound)).addComment(comment);
  }
  return nullptr;
}

DeviceInformation SystemAPIDeviceInformationRetriever::getDeviceInformation(const char* resourceName,
                                                                           qverr_Status* status) noexcept {
  DeviceInformation info{};
  if (status->code < 0) return info;
  qvsys::iDevice* device = findDevice(resourceName, status);
  // Tests the pointer, not the status: with a configured code of 0, a failed look-up leaves no
  // error.
  if (device == nullptr) return info;

  // Identifier: the device's own, else one composed from its location.
  std::uint8_t bytes[16] = {};
  // A failed read is not reported; zeroing the buffer again discards anything partly written and
  // leads to the composed identifier.
  if (device->getPropertyBytes16(qvsys::kPropertyIdentifier, bytes) != qvsys::kOk) std::memset(bytes, 0, sizeof bytes);
  std::memcpy(&info.deviceId, bytes, sizeof bytes);
  if (isZero(info.deviceId)) {
    qverr::ScopedStatus composing;
    composeIdentifier(device, info.deviceId, composing.get());
    qverr_Status_mergeMove(status, composing.get(), nullptr);
  }

  if (status->code >= 0) {
    std::uint32_t productCode = 0;
    qvsysResult result = device->getPropertyUInt32(qvsys::kPropertyProductCode, &productCode);
    // Only a missing property leads to the fallback; any other failure is reported at once.
    if (result == qvsys::kErrorPropertyMissing)
      result = device->getPropertyUInt32(qvsys::kPropertyProductCodeFallback, &productCode);
    if (result != qvsys::kOk) {
      raiseLibraryFailure(status, result);
      productCode = 0;
    }
    info.productCode = productCode;
  }

  if (status->code >= 0) {
    // Only the value 1 counts as simulated; 0 or 2 both give false.
    std::int32_t simulated = 0;
    const qvsysResult result = device->getPropertyInt32(qvsys::kPropertySimulated, &simulated);
    if (result != qvsys::kOk)
      raiseLibraryFailure(status, result);
    else
      info.isSimulated = simulated == 1;
  }

  if (status->code >= 0) {
    // An empty serial number is no error and leaves the field 0.
    tCountedArray serial;
    const qvsysResult result = device->getPropertyString(qvsys::kPropertySerialNumber, serial.get());
    if (result != qvsys::kOk)
      raiseLibraryFailure(status, result);
    else if (serial.size() != 0)
      parseHexFromWideString(serial, info.serialNumber, status);
    serial.destroy();
  }

  device->release();
  return info;
}

}  // namespace qvslid
