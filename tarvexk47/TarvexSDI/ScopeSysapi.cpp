/*
 * Picks the device-lookup object for a session, simulated or real, and hands it over together with
 * the status its construction ended with. copyName is the string copy whose failure takes the same
 * route into an IVI status.
 */
#include "TarvexSDI/ScopeSysapi.h"

#include <new>

#include "TarvexSDI/ErrorConversion.h"
#include "TarvexSDI/ScopeSysapiImpl.h"
#include "TarvexSDI/SimulatedScopeSysapiImpl.h"

namespace tarvexsdi {

ViStatus copyName(ViSession vi, const qvhtl::String& kept, qvhtl::String& name) noexcept {
  qverr::ScopedStatus status;
  name.assignRange(kept.c_str(), kept.size(), status.get());
  return convertStatus(vi, status.get());
}

ViStatus createSysapi(ViSession vi, const char* resourceName, std::unique_ptr<ScopeSysapiInterface>& holder) noexcept {
  ScopeSysapiInterface* created = nullptr;
  if (Ivi_Simulating(vi))
    created = new (std::nothrow) SimulatedScopeSysapiImpl(vi, resourceName);
  else
    created = new (std::nothrow) ScopeSysapiImpl(vi, resourceName);
  if (created == nullptr) {
    Ivi_SetErrorInfo(vi, VI_FALSE, qverr::kErrorOutOfMemory, 0, VI_NULL);
    return qverr::kErrorOutOfMemory;
  }
  // Ownership passes before the status is looked at, so after a failed construction the holder has
  // the new object, not its earlier one.
  holder.reset(created);
  const ViStatus status = created->getConstructionStatus();
  if (status != 0) Ivi_SetErrorInfo(vi, VI_FALSE, status, 0, VI_NULL);
  return status;
}

}  // namespace tarvexsdi
