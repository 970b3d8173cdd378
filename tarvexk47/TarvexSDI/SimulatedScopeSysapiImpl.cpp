/*
 * Answers device lookups without hardware: calibration and self-test report success, temperatures
 * and dates come from the class constants, and names come from strings built once in the
 * constructor. Both calibration indexes share one helper for temperature and one for dates, and a
 * null output pointer there ends in badPointer. The constructor cannot return a failure, so it
 * keeps its status for getConstructionStatus to report.
 */
#include "TarvexSDI/SimulatedScopeSysapiImpl.h"

#include <cstdio>

#include "TarvexSDI/ErrorConversion.h"
#include "support/exception.h"
#include "support/status.h"

namespace tarvexsdi {

namespace {
constexpr int kNameSize = 256;

ViStatus badPointer(ViSession vi) noexcept {
  qverr::ScopedStatus status;
  qverr_Status_setCodeWithConstant(status.get(), qverr::kErrorBadSelector, QVERR_SITE(qverr::kErrorBadSelector),
                                   nullptr);
  return convertStatus(vi, status.get());
}

ViStatus date(ViSession vi, ViInt32* year, ViInt32* month, ViInt32* day) noexcept {
  // All three pointers are checked before the first store, so one null leaves the other outputs
  // untouched.
  if (year == nullptr || month == nullptr || day == nullptr) return badPointer(vi);
  *year = SimulatedScopeSysapiImpl::kYear;
  *month = SimulatedScopeSysapiImpl::kMonth;
  *day = SimulatedScopeSysapiImpl::kDay;
  return 0;
}

ViStatus temperature(ViSession vi, ViReal64* value) noexcept {
  if (value == nullptr) return badPointer(vi);
  *value = SimulatedScopeSysapiImpl::kTemperature;
  return 0;
}
}  // namespace

SimulatedScopeSysapiImpl::SimulatedScopeSysapiImpl(ViSession vi, const char* resourceName) noexcept {
  qverr::ScopedStatus status;
  // A null resource name is kept as an empty string.
  m_resourceName.assign(resourceName != nullptr ? resourceName : "", status.get());
  char name[kNameSize];
  // For vi 7 this gives Simulated_7; a 32-bit handle takes at most ten digits, so 21 bytes with
  // the terminator.
  std::snprintf(name, sizeof name, "Simulated_%u", static_cast<unsigned>(vi));
  m_deviceResourceName.assign(name, status.get());
  m_constructionStatus = convertStatus(vi, status.get());
}

ViStatus SimulatedScopeSysapiImpl::selfCalibrate(ViSession) noexcept { return 0; }
ViStatus SimulatedScopeSysapiImpl::selfTest(ViSession) noexcept { return 0; }

ViStatus SimulatedScopeSysapiImpl::getCalTemperature0(ViSession vi, ViReal64* value) noexcept {
  return temperature(vi, value);
}
ViStatus SimulatedScopeSysapiImpl::getCalTemperature1(ViSession vi, ViReal64* value) noexcept {
  return temperature(vi, value);
}
ViStatus SimulatedScopeSysapiImpl::getCalDate0(ViSession vi, ViInt32* year, ViInt32* month, ViInt32* day) noexcept {
  return date(vi, year, month, day);
}
ViStatus SimulatedScopeSysapiImpl::getCalDate1(ViSession vi, ViInt32* year, ViInt32* month, ViInt32* day) noexcept {
  return date(vi, year, month, day);
}

ViStatus SimulatedScopeSysapiImpl::getResourceName(ViSession vi, qvhtl::String& name) noexcept {
  return copyName(vi, m_resourceName, name);
}
ViStatus SimulatedScopeSysapiImpl::getDeviceResourceName(ViSession vi, qvhtl::String& name) noexcept {
  return copyName(vi, m_deviceResourceName, name);
}
// There is no separate driver name here: the answer is the same string as getDeviceResourceName
// gives.
ViStatus SimulatedScopeSysapiImpl::getDriverDeviceName(ViSession vi, qvhtl::String& name) noexcept {
  return copyName(vi, m_deviceResourceName, name);
}

}  // namespace tarvexsdi
