// Function tables bound by name in a loaded library: the binding step both
// tables share, and the answer of an entry whose name was not found.
#pragma once

#include <cstddef>
#include <type_traits>

#include "IviEngine.h"
#include "support/errorCodes.h"
#include "support/status.h"

namespace tarvexcommon {

/// Looks every name of the null-terminated list up in the library, composed
/// as prefix + name + suffix (cut at 255 characters), into functions (same
/// order; null when missing). A missing name does not stop the binding; the
/// first failure stays in status with its payload. Nothing is done when
/// status already holds an error.
void bindFunctionTable(void* library, const char* const names[], void** functions,
                       qverr_Status* status, const char* prefix, const char* suffix) noexcept;

/// Stands in for an entry whose name was not found: never calls anything,
/// answers -52005 (or the result type's zero).
template <class R, class... P> R unboundFunction(P...) noexcept {
    if constexpr (std::is_same_v<R, ViStatus>)
        return qverr::kErrorPlatformLoad;
    else
        return R();
}

/// The entry as a function of its type, or the stand-in for an empty one.
template <class R, class... P> auto boundOrRefusing(void* entry, R (*)(P...)) noexcept {
    using Fn = R (*)(P...);
    return entry ? reinterpret_cast<Fn>(entry) : &unboundFunction<R, P...>;
}

} // namespace tarvexcommon
