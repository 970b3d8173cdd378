// Device-lookup object of a simulated session: fixed calibration facts and
// names made from the IVI session.
#pragma once

#include "TarvexSDI/ScopeSysapi.h"

namespace tarvexsdi {

class SimulatedScopeSysapiImpl final : public ScopeSysapiInterface {
 public:
  /// Calibration facts every simulated device reports.
  static constexpr ViReal64 kTemperature = 25.0;
  static constexpr ViInt32 kYear = 1999;
  static constexpr ViInt32 kMonth = 12;
  static constexpr ViInt32 kDay = 21;

  /// Keeps RESOURCENAME; the device names are "Simulated_<vi>".
  SimulatedScopeSysapiImpl(ViSession vi, const char* resourceName) noexcept;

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
  qvhtl::String m_resourceName;
  qvhtl::String m_deviceResourceName;
  ViStatus m_constructionStatus = 0;
};

}  // namespace tarvexsdi
