// Errors of the session's synchronisation members: the Synx controllers and
// adapters, and the IVI session-lock functions.
#pragma once

#include "qvsdo/builders/RuleErrors.h"
#include "support/errorCodes.h"
#include "support/exception.h"

namespace qvsdo {

/// A value or identifier the converting paths of the attribute controller do
/// not know, and a clock adjustment that no 32-bit count can express.
inline constexpr RuleError kSynxUnsupportedValue = kRuleInvalidValue;
/// A list to set without an item array (or with a null item).
inline constexpr RuleError kSynxNullItems{qverr::kErrorOutOfMemory,
                                          "((-2147483647L-1)+0x3FFF003CL)"};
/// A session-lock function called while the IVI engine is not bound.
inline constexpr RuleError kSynxIviNotLoaded{qverr::code(0xBFFA9170),
                                             "qvmxl::kErrorDllFailedToLoad"};
/// The IVI engine's file name, loaded once per process.
inline constexpr const char* kIviLibraryName = "libivi.so";

/// How the adapters and controllers translate what was thrown inside them:
/// -52000 for exhausted memory, -52003 for any other standard exception.
inline const atat::ExceptionCodes& synxExceptionCodes() noexcept {
    return atat::calibrationApiExceptionCodes();
}

/// Runs body unless the status holds an error; whatever it throws goes into
/// the status. Returns false when the body did not run to its end.
template <class Body> bool runGuarded(qverr_Status* status, Body&& body) noexcept {
    if (status == nullptr || status->code < 0)
        return false;
    try {
        body();
        return true;
    } catch (...) {
        atat::translateException(status, synxExceptionCodes());
        return false;
    }
}

} // namespace qvsdo
