// The error codes of the calibration C API's call frame and of its own checks.
#pragma once

#include <cstdint>

#include "qvsdo/builders/RuleErrors.h"
#include "support/errorCodes.h"
#include "support/exception.h"

namespace qvK47API {

struct GarnelCalErrors {
    static constexpr std::int32_t invalidSessionHandleError = qverr::code(0xBFFA9118);
    static constexpr std::int32_t outOfMemoryError = qverr::kErrorPlatformOutOfMemory;
    static constexpr std::int32_t internalSoftwareError = qverr::kErrorPlatformInternal;
    /// The boundary translation of the two last ones.
    static const atat::ExceptionCodes& exceptionCodes() noexcept {
        return atat::calibrationApiExceptionCodes();
    }
};

/// A null pointer argument a calibration function needs; names the parameter.
inline constexpr qvsdo::RuleError kCalNullPointer{qverr::code(0xBFFA9053), "qvmxl::kErrorNULLPtr"};
/// Close of a handle the calibration table does not hold.
inline constexpr qvsdo::RuleError kCalCloseUnknownHandle{qverr::code(0xBFFA9179),
                                                         "qvmxl::kErrorInvalidDeviceSession"};
/// A caller's buffer too small for the whole text; nothing is copied.
inline constexpr qvsdo::RuleError kCalBufferTooSmall{qverr::code(0xBFFA90F1),
                                                     "qvmxl::kErrorBufferTooSmallForString"};

/// A text given as a null pointer with a non-zero length: nothing can be read.
inline constexpr qvsdo::RuleError kCalTextWithoutPointer{qverr::kErrorPlatformInternal,
                                                         "Errors::internalSoftwareError"};

} // namespace qvK47API
