// The status check that ends every device request of the hardware layer: a
// failed platform status becomes a qverr::Exception.
#pragma once

#include <type_traits>

#include "support/qvapal_status.h"
#include "support/status.h"

namespace qvK47API {

/// Throws the status's error as qverr::Exception (code, "file", "line" and
/// "component" of the status's site). Returns without throwing for a success
/// or a warning, and while another exception is propagating, so it may run on
/// the way out of an operation that failed for another reason.
void throwIfApalStatusFailed(nQVAPALS100::tStatus& apalStatus);

/// Copies a platform status into an error status: nothing for code 0; else the
/// code by precedence and, when it was taken from a full-form record, the
/// site's "file" (when named), "line" and "component" (when named).
void convertApalStatus(nQVAPALS100::tStatus& apalStatus, qverr_Status* status);

/// Runs request(status) with a fresh driver status, checks the status and returns what the
/// request returned: one device request of the hardware layer.
template <class Request> auto checkedRequest(Request&& request) {
    nQVAPALS100::tStatus status;
    if constexpr (std::is_void_v<std::invoke_result_t<Request&, nQVAPALS100::tStatus&>>) {
        request(status);
        throwIfApalStatusFailed(status);
    } else {
        auto result = request(status);
        throwIfApalStatusFailed(status);
        return result;
    }
}

} // namespace qvK47API
