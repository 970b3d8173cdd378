// The error codes of the device C API's call frame.
#pragma once

#include <cstdint>

#include "support/errorCodes.h"
#include "support/exception.h"

namespace qvsdo {

struct ScopeErrorCodes {
    static constexpr int32_t invalidSessionHandleError = qverr::kErrorInvalidSession;
    static constexpr int32_t outOfMemoryError = qverr::kErrorOutOfMemory;
    static constexpr int32_t internalSoftwareError = qverr::kErrorInternal;
    /// The boundary translation of the two last ones.
    static const atat::ExceptionCodes& exceptionCodes() noexcept {
        return atat::deviceApiExceptionCodes();
    }
};

} // namespace qvsdo
