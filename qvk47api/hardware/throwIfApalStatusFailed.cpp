/*
 * Turns a negative status code into an exception, except during unwinding, when a second escaping
 * exception would terminate the program.
 */
#include "hardware/throwIfApalStatusFailed.h"

#include <exception>

#include "support/exception.h"

namespace qvK47API {

void throwIfApalStatusFailed(nQVAPALS100::tStatus& apalStatus) {
    if (apalStatus.code >= 0 || std::uncaught_exceptions() > 0) {
        return;
    }
    qverr::Exception error;
    qvapal_mergeIntoStatus(apalStatus, &error.status);
    throw error;
}

} // namespace qvK47API
