// The session's device-lookup object: the device's names for the bridge, its
// self test, self-calibration and calibration facts, from the system
// configuration library (or simulated).
#pragma once

#include <memory>

#include "IviEngine.h"
#include "support/errorCodes.h"
#include "support/htl.h"

namespace tarvexsdi {

/// No device with that alias, an alias that differs beyond case, or more
/// than one device.
inline constexpr ViStatus kErrorResourceNotFound = qverr::code(0xBFFF0011);
/// A system configuration call failed, or the device has no entry for this
/// driver.
inline constexpr ViStatus kErrorSystemConfiguration = qverr::kErrorInternal;

/// Every operation returns the IVI form of its status (the status's text goes
/// to the session's error information).
class ScopeSysapiInterface {
 public:
  virtual ViStatus selfCalibrate(ViSession vi) = 0;
  /// 0 when the device passed.
  virtual ViStatus selfTest(ViSession vi) = 0;
  virtual ViStatus getCalTemperature0(ViSession vi, ViReal64* temperature) = 0;
  virtual ViStatus getCalTemperature1(ViSession vi, ViReal64* temperature) = 0;
  virtual ViStatus getCalDate0(ViSession vi, ViInt32* year, ViInt32* month, ViInt32* day) = 0;
  virtual ViStatus getCalDate1(ViSession vi, ViInt32* year, ViInt32* month, ViInt32* day) = 0;
  /// The three names the device bridge opens the device with.
  virtual ViStatus getResourceName(ViSession vi, qvhtl::String& name) = 0;
  virtual ViStatus getDeviceResourceName(ViSession vi, qvhtl::String& name) = 0;
  virtual ViStatus getDriverDeviceName(ViSession vi, qvhtl::String& name) = 0;
  /// The status the construction ended with.
  virtual ViStatus getConstructionStatus() = 0;
  virtual ~ScopeSysapiInterface() = default;
};

/// Copies a kept name into NAME; the IVI form of the copy's status.
ViStatus copyName(ViSession vi, const qvhtl::String& kept, qvhtl::String& name) noexcept;

/// Creates the lookup object for RESOURCENAME (UTF-8) into HOLDER: the
/// simulated one when the IVI session simulates. Returns the object's
/// construction status (also given to the error information when not 0), or
/// 0xBFFF003C when no object could be made (HOLDER then keeps its object).
ViStatus createSysapi(ViSession vi, const char* resourceName, std::unique_ptr<ScopeSysapiInterface>& holder) noexcept;

}  // namespace tarvexsdi
