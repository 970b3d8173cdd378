// Errors and constants of the synchronisation-library client.
#pragma once

#include <cstdint>

#include "support/errorCodes.h"
#include "support/exception.h"

namespace ajelch {

/// The library's file name, loaded by every client for itself.
inline constexpr const char* kLibraryName = "libqvajel.so";
/// Both version words passed at registration.
inline constexpr uint32_t kInterfaceVersion = 0x01000000;

/// A table entry called without its context (raise site without constant).
inline constexpr int32_t kErrorNullContext = qverr::kErrorPlatformLoad;
/// The attribute-group entry given no array or no table.
inline constexpr int32_t kErrorMissingTables = qverr::kErrorPlatformInternal;
/// A key another live session of this process is registered under.
inline constexpr int32_t kErrorKeyInUse = qverr::kErrorDeviceInUse;
/// The attribute-group entry out of memory.
inline constexpr int32_t kErrorOutOfMemory = qverr::kErrorPlatformOutOfMemory;

/// Sets code into the status by precedence with this raise site's file, line
/// and component, without error constant.
#define AJELCH_SET_CODE(status, code)                                                              \
    ([](qverr_Status* s, int32_t c) noexcept {                                                     \
        static const qverr_ErrorSite ajelchSite_{__FILE__, __LINE__, QV_COMPONENT_NAME, nullptr};  \
        qverr_Status_setCodeWithContext(s, c, &ajelchSite_, nullptr);                              \
    }((status), (code)))

} // namespace ajelch
