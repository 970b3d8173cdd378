/*
 * Finds one device by its alias in the system configuration library and answers later questions
 * from what it kept. The constructor does the whole search and keeps the framework, the device,
 * its key and two names; when a step fails it drops both references, and operations that need them
 * then report a configuration failure. Operations collect their outcome in a ScopedStatus and
 * convert it to the IVI form on return. Self-calibration and the first calibration date replace
 * the held device by looking its key up again, so the key has to stay valid as long as the object.
 */
#include "TarvexSDI/ScopeSysapiImpl.h"

#include <cwchar>

#include "TarvexSDI/ErrorConversion.h"
#include "qvslid/WideText.h"
#include "support/exception.h"
#include "support/unicode.h"

namespace tarvexsdi {

namespace {

constexpr std::uint32_t kVersionMajor = 1;
constexpr std::uint32_t kVersionMinor = 0;
constexpr std::uint32_t kFlavourDriverAccess = 1;
constexpr wchar_t kDriverList[] = L"qv-fpx,tarvexk47";
constexpr wchar_t kDriverName[] = L"tarvexk47";      // this driver's entry
constexpr wchar_t kFpgaDriverName[] = L"qv-fpx";     // the FPGA interface's entry
constexpr std::int32_t kSearchMode = 2;

/// One reference, released at the end of the scope.
template <class T>
class Ref {
 public:
  Ref() noexcept = default;
  Ref(const Ref&) = delete;
  Ref& operator=(const Ref&) = delete;
  ~Ref() {
    if (m_object != nullptr) m_object->release();
  }
  // For an empty Ref only: a second object written through this pointer would replace the first
  // without releasing it.
  T** out() noexcept { return &m_object; }
  T* get() const noexcept { return m_object; }

 private:
  T* m_object = nullptr;
};

// Clearing the pointer makes a repeated call harmless and lets ready() see that the object is
// gone.
template <class T>
void releaseAndClear(T*& object) noexcept {
  if (object != nullptr) object->release();
  object = nullptr;
}

void failConfiguration(qverr_Status* status) noexcept {
  qverr_Status_setCodeWithConstant(status, kErrorSystemConfiguration, QVERR_SITE(kErrorSystemConfiguration), nullptr);
}

void failNotFound(qverr_Status* status) noexcept {
  qverr_Status_setCodeWithConstant(status, kErrorResourceNotFound, QVERR_SITE(kErrorResourceNotFound), nullptr);
}

void failPointer(qverr_Status* status) noexcept {
  qverr_Status_setCodeWithConstant(status, qverr::kErrorBadSelector, QVERR_SITE(qverr::kErrorBadSelector), nullptr);
}

/// Reads a text property as UTF-8; false when the library refuses.
bool readText(qvsys::iDevice* device, std::uint32_t id, qvhtl::String& text, qverr_Status* status) noexcept {
  // A refusal by the library leaves the status untouched, so callers set the failure themselves. A
  // failed conversion also gives false, but with the error already in the status.
  qvslid::tCountedArray value;
  if (device->getPropertyString(id, value.get()) != qvsys::kOk || value.chars() == nullptr) return false;
  qvslid::wideToUtf8(value.chars(), text, status);
  return status->code >= 0;
}

/// The first driver entry of DRIVER: kOk with ENTRY, kNothingFound when the
/// device has none, another code when a read fails.
qvsysResult findEntry(qvsys::iDevice* device, const wchar_t* driver, std::uint32_t& entry) noexcept {
  std::uint32_t count = 0;
  // A missing property is turned into another code here and in the loop, so that kNothingFound
  // keeps one meaning: every entry was read and none belongs to the driver.
  if (qvsysResult r = device->getPropertyUInt32(qvsys::kPropertyEntryCount, &count); r != qvsys::kOk)
    return r == qvsys::kNothingFound ? qvsys::kErrorInvalidArgument : r;
  for (std::uint32_t j = 0; j < count; ++j) {
    qvslid::tCountedArray name;
    // An entry's properties sit at a base id plus its index: the third entry, j = 2, has its
    // driver name at kPropertyEntryDriverName + 2. Callers add the index found here to other bases
    // in the same way.
    if (qvsysResult r = device->getPropertyString(qvsys::kPropertyEntryDriverName + j, name.get()); r != qvsys::kOk)
      return r == qvsys::kNothingFound ? qvsys::kErrorInvalidArgument : r;
    // The driver name must match exactly, case included, unlike the alias; an entry without a name
    // is passed over.
    if (name.chars() != nullptr && std::wcscmp(name.chars(), driver) == 0) {
      entry = j;
      return qvsys::kOk;
    }
  }
  return qvsys::kNothingFound;
}

// The caller owns the reference it gets and must release it; null means the interface could not be
// had.
qvsys::iSelfTestCalibration* selfTestCalibration(qvsys::iFramework* framework) noexcept {
  void* object = nullptr;
  if (framework->queryInterface(qvsys::kSelfTestCalibrationInterfaceId, &object) != qvsys::kOk) {
    // A failing call hands out nothing we could release safely.
    return nullptr;
  }
  return static_cast<qvsys::iSelfTestCalibration*>(object);
}

}  // namespace

// Turns the library's text answer into a status code. "-200" is taken by the first scan; "Error:
// -200" fails there at the "E", and the second scan skips to the colon and reads -200. The skipped
// text is not counted, so one converted number still gives 1. An answer in neither form, or none
// at all, leaves the status as it was.
void raiseSelfCalibrationAnswer(const wchar_t* answer, qverr_Status* status) noexcept {
  if (answer == nullptr) return;
  int number = 0;
  // A plain number, or a number after a colon ("Error: -200").
  if (std::swscanf(answer, L"%d", &number) != 1 && std::swscanf(answer, L"%*[^:]:%d", &number) != 1) return;
  const std::int32_t calibrationError = number;
  qverr_Status_setCodeWithConstant(status, calibrationError, QVERR_SITE(calibrationError), nullptr);
}

ScopeSysapiImpl::ScopeSysapiImpl(ViSession vi, const char* resourceName) noexcept {
  qverr::ScopedStatus status;
  // A null name is searched for as an empty one.
  construct(resourceName != nullptr ? resourceName : "", status.get());
  if (status.code() < 0) {
    // A device that was not found for certain is not kept half-known.
    releaseAndClear(m_device);
    releaseAndClear(m_framework);
  }
  // A constructor cannot return the outcome, so it is kept for createSysapi to ask for.
  m_constructionStatus = convertStatus(vi, status.get());
}

ScopeSysapiImpl::~ScopeSysapiImpl() {
  releaseAndClear(m_device);
  releaseAndClear(m_framework);
}

// Stops at the first failing step and may leave the framework or device set; the constructor
// releases them when it sees the status.
void ScopeSysapiImpl::construct(const char* resourceName, qverr_Status* status) noexcept {
  qvslid::WideString wideName;
  qvslid::utf8ToWide(resourceName, wideName, status);
  if (status->code < 0) return;

  if (qvsysInstantiateFramework3(kVersionMajor, kVersionMinor, kFlavourDriverAccess, kDriverList, &m_framework) !=
          qvsys::kOk ||
      m_framework == nullptr) {
    releaseAndClear(m_framework);
    failConfiguration(status);
    return;
  }

  // The one device that has the alias.
  Ref<qvsys::iFilter> filter;
  if (m_framework->createFilter(filter.out()) != qvsys::kOk || filter.get() == nullptr ||
      filter.get()->setProperty(qvsys::kPropertyEntryAlias, wideName.c_str()) != qvsys::kOk) {
    failConfiguration(status);
    return;
  }
  Ref<qvsys::iDeviceEnumerator> enumerator;
  // Only an empty search counts as "not found"; any other failure is a configuration failure.
  const qvsysResult search = m_framework->findHardware(L"", kSearchMode, filter.get(), enumerator.out());
  if (search == qvsys::kNothingFound) {
    failNotFound(status);
    return;
  }
  std::uint32_t fetched = 0;
  // Success needs all of these together: a good code, a count of exactly one and a device pointer.
  if (search != qvsys::kOk || enumerator.get() == nullptr ||
      enumerator.get()->next(1, &m_device, &fetched) != qvsys::kOk || fetched != 1 || m_device == nullptr) {
    releaseAndClear(m_device);
    failConfiguration(status);
    return;
  }
  // The key identifies the device in self test, self-calibration and refetchDevice, so a device
  // without one is not accepted.
  if (m_device->getPropertyString(qvsys::kPropertyDeviceKey, m_deviceKey.get()) != qvsys::kOk ||
      m_deviceKey.chars() == nullptr) {
    failNotFound(status);
    return;
  }

  // This driver's entry must carry the alias, compared without regard to case.
  std::uint32_t entry = 0;
  qvhtl::String alias;
  // The order matters: the alias is read at the index that findEntry has just stored.
  if (findEntry(m_device, kDriverName, entry) != qvsys::kOk ||
      !readText(m_device, qvsys::kPropertyEntryAlias + entry, alias, status)) {
    failConfiguration(status);
    return;
  }
  if (qvunicode::compareIgnoringCase(alias.c_str(), resourceName) != 0) {
    failNotFound(status);
    return;
  }
  {
    // The result code is ignored because running out of devices is the expected outcome. Only a
    // second device counts, since the alias would then be ambiguous.
    Ref<qvsys::iDevice> second;
    fetched = 0;
    (void)enumerator.get()->next(1, second.out(), &fetched);
    if (fetched != 0 || second.get() != nullptr) {
      failNotFound(status);
      return;
    }
  }

  // The FPGA interface's entry names the device resource.
  if (findEntry(m_device, kFpgaDriverName, entry) != qvsys::kOk ||
      !readText(m_device, qvsys::kPropertyEntryResourceName + entry, m_deviceResourceName, status)) {
    failConfiguration(status);
    return;
  }
  // Keeps the caller's spelling, not the alias read from the device, which may differ in case.
  m_resourceName.assign(resourceName, status);
}

bool ScopeSysapiImpl::ready(qverr_Status* status) noexcept {
  if (m_framework != nullptr && m_device != nullptr) return true;
  failConfiguration(status);
  return false;
}

// Needs a framework, so callers check ready() first. The old device is released before the lookup;
// if that fails, m_device stays null and ready() refuses from then on.
void ScopeSysapiImpl::refetchDevice(qverr_Status* status) noexcept {
  releaseAndClear(m_device);
  if (m_framework->getDeviceByKey(m_deviceKey.chars(), &m_device) != qvsys::kOk || m_device == nullptr) {
    releaseAndClear(m_device);
    failConfiguration(status);
  }
}

ViStatus ScopeSysapiImpl::selfCalibrate(ViSession vi) noexcept {
  qverr::ScopedStatus status;
  if (ready(status.get())) {
    qvsys::iSelfTestCalibration* calibration = selfTestCalibration(m_framework);
    if (calibration == nullptr) {
      failConfiguration(status.get());
    } else {
      // The device is fetched again below even when the calibration call fails or its answer holds
      // an error number.
      qvslid::tCountedArray answer;
      if (calibration->selfCalibrate(m_deviceKey.chars(), answer.get()) != qvsys::kOk)
        failConfiguration(status.get());
      else
        raiseSelfCalibrationAnswer(answer.chars(), status.get());
      calibration->release();
      // The calibration changes what the device reports.
      refetchDevice(status.get());
    }
  }
  return convertStatus(vi, status.get());
}

ViStatus ScopeSysapiImpl::selfTest(ViSession vi) noexcept {
  qverr::ScopedStatus status;
  if (ready(status.get())) {
    qvsys::iSelfTestCalibration* test = selfTestCalibration(m_framework);
    if (test == nullptr) {
      failConfiguration(status.get());
    } else {
      // Any result other than kOk, whatever its cause, ends as the same configuration failure.
      if (test->selfTest(m_deviceKey.chars(), 0) != qvsys::kOk) failConfiguration(status.get());
      test->release();
    }
  }
  return convertStatus(vi, status.get());
}

void ScopeSysapiImpl::readTemperature(std::uint32_t property, ViReal64* temperature, qverr_Status* status) noexcept {
  // Checked before ready(), so a null pointer is reported as such even when no device is held.
  if (temperature == nullptr) {
    failPointer(status);
    return;
  }
  if (!ready(status)) return;
  double value = 0.0;
  // A failed refresh counts as a failed read, and the caller's value is written only after both
  // calls succeed.
  if (m_device->refreshProperty(property) != qvsys::kOk || m_device->getPropertyReal64(property, &value) != qvsys::kOk) {
    failConfiguration(status);
    return;
  }
  *temperature = value;
}

// Checks neither the pointers nor the device; both callers do so first.
void ScopeSysapiImpl::readDate(std::uint32_t property, ViInt32* year, ViInt32* month, ViInt32* day,
                               qverr_Status* status) noexcept {
  qvsysTimestamp stamp{};
  if (m_device->refreshProperty(property) != qvsys::kOk ||
      m_device->getPropertyTimestamp(property, &stamp) != qvsys::kOk) {
    failConfiguration(status);
    return;
  }
  *year = stamp.year;
  *month = stamp.month;
  *day = stamp.day;
}

ViStatus ScopeSysapiImpl::getCalTemperature0(ViSession vi, ViReal64* temperature) noexcept {
  qverr::ScopedStatus status;
  readTemperature(qvsys::kPropertyCalTemperature0, temperature, status.get());
  return convertStatus(vi, status.get());
}

ViStatus ScopeSysapiImpl::getCalTemperature1(ViSession vi, ViReal64* temperature) noexcept {
  qverr::ScopedStatus status;
  readTemperature(qvsys::kPropertyCalTemperature1, temperature, status.get());
  return convertStatus(vi, status.get());
}

ViStatus ScopeSysapiImpl::getCalDate0(ViSession vi, ViInt32* year, ViInt32* month, ViInt32* day) noexcept {
  qverr::ScopedStatus status;
  // All three pointers are checked before any is written. The date is then zeroed, so a later
  // failure leaves 0, 0, 0 and not old values.
  if (year == nullptr || month == nullptr || day == nullptr) {
    failPointer(status.get());
  } else {
    *year = *month = *day = 0;
    // This date is read from a freshly fetched device.
    if (ready(status.get())) refetchDevice(status.get());
    // One test covers both a missing device and a failed refetch, as each leaves an error in the
    // status.
    if (status.code() >= 0) readDate(qvsys::kPropertyCalDate0, year, month, day, status.get());
  }
  return convertStatus(vi, status.get());
}

ViStatus ScopeSysapiImpl::getCalDate1(ViSession vi, ViInt32* year, ViInt32* month, ViInt32* day) noexcept {
  qverr::ScopedStatus status;
  if (year == nullptr || month == nullptr || day == nullptr) {
    failPointer(status.get());
  } else {
    *year = *month = *day = 0;
    // Unlike getCalDate0, this reads from the device already held.
    if (ready(status.get())) readDate(qvsys::kPropertyCalDate1, year, month, day, status.get());
  }
  return convertStatus(vi, status.get());
}

// Asks only for the framework, since the names were copied during construction; they stay
// available even after a refetch has lost the device.
ViStatus ScopeSysapiImpl::copy(ViSession vi, const qvhtl::String& from, qvhtl::String& to) noexcept {
  if (m_framework != nullptr) return copyName(vi, from, to);
  qverr::ScopedStatus status;
  failConfiguration(status.get());
  return convertStatus(vi, status.get());
}

ViStatus ScopeSysapiImpl::getResourceName(ViSession vi, qvhtl::String& name) noexcept {
  return copy(vi, m_resourceName, name);
}

ViStatus ScopeSysapiImpl::getDeviceResourceName(ViSession vi, qvhtl::String& name) noexcept {
  return copy(vi, m_deviceResourceName, name);
}

// Not kept from construction but looked up in the device's entry on each call, so this name needs
// a held device, unlike the other two.
ViStatus ScopeSysapiImpl::getDriverDeviceName(ViSession vi, qvhtl::String& name) noexcept {
  qverr::ScopedStatus status;
  std::uint32_t entry = 0;
  if (ready(status.get()) &&
      (findEntry(m_device, kDriverName, entry) != qvsys::kOk ||
       !readText(m_device, qvsys::kPropertyEntryDriverDeviceName + entry, name, status.get())))
    failConfiguration(status.get());
  return convertStatus(vi, status.get());
}

}  // namespace tarvexsdi
