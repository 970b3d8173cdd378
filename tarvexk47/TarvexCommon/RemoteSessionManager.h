// Remote-session hooks of a session: the main driver library's server
// allocation, release and control revocation, bound by name when the session
// is initialised.
#pragma once

#include "IviEngine.h"
#include "support/status.h"

namespace tarvexcommon {

/// Binds "Tarvex_AllocateServer", "Tarvex_FreeServer" and
/// "Tarvex_RevokeControl" of the main driver library, which stays loaded.
/// Allocation is gated by two enabling flags that nothing in this system
/// sets, so the hooks only run when called directly. No lock of its own: used
/// under the IVI session lock.
class tRemoteSessionManager {
public:
    static constexpr const char* kLibraryName = "libtarvex.so";

    /// allocationText is the caller's (not copied) and only used by the
    /// allocation. A missing library or function leaves -52005 in status,
    /// naming it, with the loader's text; nothing is done when status
    /// already holds an error.
    tRemoteSessionManager(ViSession vi, ViConstString allocationText,
                          qverr_Status* status) noexcept;
    /// Binds from another file name or path (tests pick a variant with it).
    tRemoteSessionManager(ViSession vi, ViConstString allocationText, qverr_Status* status,
                          const char* library) noexcept;
    tRemoteSessionManager(const tRemoteSessionManager&) = delete;
    tRemoteSessionManager& operator=(const tRemoteSessionManager&) = delete;

    /// allocateServer when both enabling flags are set, else 0.
    ViStatus allocateServerIfEnabled(ViAddr argument) noexcept;
    /// The allocate hook's answer (0 when unbound); not negative: the server
    /// is held. A non-zero answer is recorded as error information.
    ViStatus allocateServer(ViAddr argument) noexcept;
    /// freeServer while the server is held, else 0.
    ViStatus freeServerIfAllocated() noexcept;
    /// The free hook's answer (0 when unbound); not negative: the server is
    /// no longer held. A non-zero answer is recorded as error information.
    ViStatus freeServer() noexcept;
    /// The revoke hook's answer; called only while the server is held.
    ViStatus revokeControl() noexcept;
    /// Called before the object is deleted; nothing to do.
    void release() noexcept {}

    bool holdsServer() const noexcept { return m_serverHeld; }

private:
    using AllocateServerFn = ViStatus (*)(ViConstString allocationText, ViSession vi,
                                          ViAddr argument);
    using FreeServerFn = ViStatus (*)(ViSession vi);
    using RevokeControlFn = ViStatus (*)(ViSession vi, ViBoolean* revoked, ViInt32 reserved);

    ViSession m_vi;
    ViConstString m_allocationText;
    bool m_firstEnable = false;
    bool m_secondEnable = false;
    bool m_serverHeld = false;
    AllocateServerFn m_allocateServer = nullptr;
    FreeServerFn m_freeServer = nullptr;
    RevokeControlFn m_revokeControl = nullptr;
};

/// The check every exported function makes after taking the session lock:
/// the status of reading the session's hook object, unless the object holds
/// the server, in which case its control is revoked (an error of that is
/// returned, else the read's warning, else the revocation's warning).
ViStatus checkRemoteSessionPrivilege(ViSession vi) noexcept;

} // namespace tarvexcommon
