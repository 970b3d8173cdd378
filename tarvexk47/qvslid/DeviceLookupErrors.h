// Codes and texts of the device look-up through the system configuration
// library: framework start-up, device search, device information and the
// library's counted wide strings.
#pragma once

#include <cstdint>

#include "support/errorCodes.h"
#include "support/errorPayload.h"
#include "support/status.h"

namespace qvslid {

/// Internal fault of the look-up (error constant
/// "qvapalerr_softwareFaultAPALInternalUseOnly").
inline constexpr int32_t kErrorSoftwareFault = qverr::kErrorPlatformInternal;
/// What the plug-in's device-information retriever reports for every failed
/// look-up (error constant "errorCodeIfAliasNotFound").
inline constexpr int32_t kErrorAliasNotFound = qverr::code(0xBFFA0060);

/// Elaboration texts.
inline constexpr const char* kElaborationMemoryFull = "Memory full";
inline constexpr const char* kElaborationIntegerNotFound = "Integer not found in string!";
/// Comment that keeps the code a failed look-up replaced.
inline constexpr const char* kOriginalErrorFormat = "Original error: %d";

/// Offers CODE at SITE to STATUS; when taken, names the translator
/// "mxlator_Tarvex" and returns the writer for further entries (inactive
/// otherwise).
qverr::ErrorPayload raiseTarvex(qverr_Status* status, int32_t code, const qverr_ErrorSite* site) noexcept;

}  // namespace qvslid
