// Status codes the auxiliary library raises itself, and its instance of the
// boundary translation of exceptions.
#pragma once

#include <cstdint>

#include "IviEngine.h"
#include "support/exception.h"

namespace miivi {

// The catalogue of the error texts: each code here has a text in every language.
inline constexpr std::int32_t kErrorOutOfMemory = IVI_ERROR_OUT_OF_MEMORY;
inline constexpr std::int32_t kErrorInternal = static_cast<std::int32_t>(0xBFFA0000);
inline constexpr std::int32_t kErrorNullParameter = static_cast<std::int32_t>(0xBFFA0058);

/// Out of memory 0xBFFA0056 "Errors::outOfMemoryError", any other standard
/// exception 0xBFFA0000 "Errors::internalSoftwareError"; both with component
/// "tarvexk47_aux" and the source "atat/translateException/translateException".
const atat::ExceptionCodes& auxExceptionCodes() noexcept;

/// Throws 0xBFFA0058 with the comment "Null parameter received." at the site.
[[noreturn]] void raiseNullParameter(const qverr_ErrorSite* site);

} // namespace miivi
