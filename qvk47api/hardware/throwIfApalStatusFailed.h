// The status check that ends every device request of the hardware layer: a
// failed platform status becomes a qverr::Exception.
#pragma once

#include "support/qvapal_status.h"
#include "support/status.h"

namespace qvK47API {

/// Throws the status's error as qverr::Exception (code, "file", "line" and
/// "component" of the status's site). Returns without throwing for a success
/// or a warning, and while another exception is propagating, so it may run on
/// the way out of an operation that failed for another reason.
void throwIfApalStatusFailed(nQVAPALS100::tStatus& apalStatus);

} // namespace qvK47API
