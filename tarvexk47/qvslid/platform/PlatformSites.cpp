/*
 * Passes one failure record's code, source and line to a platform status with the component name.
 */
#include "qvslid/platform/PlatformSites.h"

#include "support/component.h"

namespace tarvexk47::nQVAPAL000 {

void raise(nQVAPALS100::tStatus& status, const tFailure& failure) noexcept {
  status.setCode(failure.code, qvsupport::componentName(), failure.source, failure.line);
}

}  // namespace tarvexk47::nQVAPAL000
