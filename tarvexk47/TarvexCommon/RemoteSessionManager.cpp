/*
 * Binds three server hooks from a shared library and keeps track of whether this session holds a
 * server. A non-negative answer from allocation sets the held flag and a non-negative answer from
 * release clears it; an unbound hook counts as success and leaves the flag alone.
 * checkRemoteSessionPrivilege reads the manager's pointer from a session attribute and calls the
 * revoke hook only while that flag is set.
 */
#include "TarvexCommon/RemoteSessionManager.h"

#include "TarvexCommon/privateAttributes.h"
#include "support/dynlib.h"

namespace tarvexcommon {

namespace {

template <class Fn> Fn bind(void* library, const char* name, qverr_Status* status) {
    return reinterpret_cast<Fn>(qvdynlib_getSymbol(library, name, status));
}

} // namespace

tRemoteSessionManager::tRemoteSessionManager(ViSession vi, ViConstString allocationText,
                                             qverr_Status* status) noexcept
    : tRemoteSessionManager(vi, allocationText, status, kLibraryName) {}

tRemoteSessionManager::tRemoteSessionManager(ViSession vi, ViConstString allocationText,
                                             qverr_Status* status, const char* library) noexcept
    : m_vi(vi), m_allocationText(allocationText) {
    if (status->code < 0)
        return;
    // Never unloaded: the hooks may be called until the process ends.
    void* handle = qvdynlib_load(library, qvdynlib_kImmediateGlobal, status);
    m_allocateServer = bind<AllocateServerFn>(handle, "Tarvex_AllocateServer", status);
    m_freeServer = bind<FreeServerFn>(handle, "Tarvex_FreeServer", status);
    m_revokeControl = bind<RevokeControlFn>(handle, "Tarvex_RevokeControl", status);
}

ViStatus tRemoteSessionManager::allocateServerIfEnabled(ViAddr argument) noexcept {
    return m_firstEnable && m_secondEnable ? allocateServer(argument) : VI_SUCCESS;
}

ViStatus tRemoteSessionManager::allocateServer(ViAddr argument) noexcept {
    if (!m_allocateServer)
        return VI_SUCCESS;
    const ViStatus status = m_allocateServer(m_allocationText, m_vi, argument);
    if (status != VI_SUCCESS)
        Ivi_SetErrorInfo(m_vi, VI_FALSE, status, 0, VI_NULL);
    // A warning counts as held: an answer of 3 is recorded as error information and still sets the
    // flag, while -3 is recorded and leaves it as it was.
    if (status >= 0)
        m_serverHeld = true;
    return status;
}

ViStatus tRemoteSessionManager::freeServerIfAllocated() noexcept {
    return m_serverHeld ? freeServer() : VI_SUCCESS;
}

ViStatus tRemoteSessionManager::freeServer() noexcept {
    if (!m_freeServer)
        return VI_SUCCESS;
    const ViStatus status = m_freeServer(m_vi);
    if (status != VI_SUCCESS)
        Ivi_SetErrorInfo(m_vi, VI_FALSE, status, 0, VI_NULL);
    // After a failed release the flag stays set, so a later freeServerIfAllocated tries again.
    if (status >= 0)
        m_serverHeld = false;
    return status;
}

ViStatus tRemoteSessionManager::revokeControl() noexcept {
    if (!m_revokeControl)
        return VI_SUCCESS;
    // The hook needs somewhere to write its answer; only its status is used here.
    ViBoolean revoked = VI_FALSE;
    return m_revokeControl(m_vi, &revoked, 0);
}

ViStatus checkRemoteSessionPrivilege(ViSession vi) noexcept {
    ViAddr object = nullptr;
    const ViStatus read =
        Ivi_GetAttributeViAddr(vi, VI_NULL, TARVEX_ATTR_REMOTE_SESSION_MANAGER_PTR, 0, &object);
    if (read < 0)
        return read;
    // The attribute holds an untyped address, so the object stored there must be a
    // tRemoteSessionManager that is still alive.
    auto* manager = static_cast<tRemoteSessionManager*>(object);
    if (!manager || !manager->holdsServer())
        return read;
    const ViStatus revoked = manager->revokeControl();
    if (revoked < 0)
        return revoked;
    // Errors were returned above, so only warnings are left and the read's comes first: read 3
    // with revocation 5 gives 3, read 0 with revocation 5 gives 5.
    if (read != VI_SUCCESS)
        return read;
    return revoked > 0 ? revoked : VI_SUCCESS;
}

} // namespace tarvexcommon
