// Device-lookup object of a real device, over the system configuration
// library: finds the device by alias, keeps it and asks it for its names,
// self test, self-calibration and calibration facts.
#pragma once

#include "TarvexSDI/ScopeSysapi.h"
#include "qvslid/CountedWideString.h"
#include "qvsysapi.h"
#include "support/status.h"

namespace tarvexsdi {

class ScopeSysapiImpl final : public ScopeSysapiInterface {
 public:
  /// Looks RESOURCENAME (UTF-8) up as an alias: exactly one device must have
  /// it, with an entry of this driver whose alias equals it ignoring case. A
  /// failure is kept for getConstructionStatus, and every operation then
  /// fails with 0xBFFA4001.
  ScopeSysapiImpl(ViSession vi, const char* resourceName) noexcept;
  ~ScopeSysapiImpl() override;
  ScopeSysapiImpl(const ScopeSysapiImpl&) = delete;
  ScopeSysapiImpl& operator=(const ScopeSysapiImpl&) = delete;

  /// Runs the device's self-calibration; a number in its answer is the
  /// failure it reports. The device is fetched again afterwards.
  ViStatus selfCalibrate(ViSession vi) noexcept override;
  ViStatus selfTest(ViSession vi) noexcept override;
  ViStatus getCalTemperature0(ViSession vi, ViReal64* temperature) noexcept override;
  ViStatus getCalTemperature1(ViSession vi, ViReal64* temperature) noexcept override;
  ViStatus getCalDate0(ViSession vi, ViInt32* year, ViInt32* month, ViInt32* day) noexcept override;
  ViStatus getCalDate1(ViSession vi, ViInt32* year, ViInt32* month, ViInt32* day) noexcept override;
  ViStatus getResourceName(ViSession vi, qvhtl::String& name) noexcept override;
  ViStatus getDeviceResourceName(ViSession vi, qvhtl::String& name) noexcept override;
  ViStatus getDriverDeviceName(ViSession vi, qvhtl::String& name) noexcept override;
  ViStatus getConstructionStatus() noexcept override { return m_constructionStatus; }

 private:
  void construct(const char* resourceName, qverr_Status* status) noexcept;
  bool ready(qverr_Status* status) noexcept;
  void refetchDevice(qverr_Status* status) noexcept;
  void readTemperature(std::uint32_t property, ViReal64* temperature, qverr_Status* status) noexcept;
  void readDate(std::uint32_t property, ViInt32* year, ViInt32* month, ViInt32* day, qverr_Status* status) noexcept;
  ViStatus copy(ViSession vi, const qvhtl::String& from, qvhtl::String& to) noexcept;

  qvsys::iFramework* m_framework = nullptr;
  qvslid::tCountedArray m_deviceKey;
  qvsys::iDevice* m_device = nullptr;
  qvhtl::String m_resourceName;
  qvhtl::String m_deviceResourceName;
  ViStatus m_constructionStatus = 0;
};

/// Reads the answer of a self-calibration: a number, or a number after a
/// colon ("Error: -200"), is raised as the status code; anything else (and 0)
/// leaves the status alone.
void raiseSelfCalibrationAnswer(const wchar_t* answer, qverr_Status* status) noexcept;

}  // namespace tarvexsdi
