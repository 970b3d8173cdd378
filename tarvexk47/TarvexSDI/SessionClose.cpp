// Session close: the teardown of what initialisation built, in reverse.
#include "TarvexCommon/RemoteSessionManager.h"
#include "TarvexCommon/TarvexBasicImpl.h"
#include "TarvexCommon/driverErrors.h"
#include "TarvexCommon/privateAttributes.h"
#include "TarvexK47.h"
#include "TarvexK47_aux.h"
#include "TarvexSDI/ErrorReporting.h"
#include "TarvexSDI/SessionErrors.h"
#include "TarvexSDI/SessionInit.h"
#include "TarvexSDI/SessionObjectTable.h"
#include "qvsidl/errorMessages.h"
#include "qvslid/SessionInformationManagerSingleton.h"
#include "support/libraryCalls.h"
#include "support/status.h"

namespace tarvexk47 {

namespace {

constexpr ViAttr kAttrAccessoryType = 1150324;

// Removes the session of this process from the table under the manager's
// lock; when REMOTE holds a server it is freed first.
void unregister(ViSession vi, tarvexcommon::tRemoteSessionManager* remote,
                qverr_Status* status) noexcept {
    qvslid::SessionInformationManagerInterface* manager =
        qvslid::SessionInformationManagerSingleton::getManager(status);
    if (manager == nullptr)
        return;
    qvslid::tScopedLock lock(*manager, status);
    if (remote != nullptr) {
        const ViStatus freed = remote->freeServerIfAllocated();
        if (freed != 0)
            qverr_Status_setCode(status, freed);
    }
    manager->unregisterSessionInThisProcess(lock, static_cast<std::uint32_t>(vi), status);
}

tarvexcommon::tRemoteSessionManager* takeRemote(ViSession vi, qverr_Status* status) noexcept {
    ViAddr remote = VI_NULL;
    const ViStatus read = Ivi_GetAttributeViAddr(
        vi, VI_NULL, tarvexcommon::TARVEX_ATTR_REMOTE_SESSION_MANAGER_PTR, 0, &remote);
    if (read != 0)
        qverr_Status_setCode(status, read);
    if (read >= 0) {
        const ViStatus cleared = Ivi_SetAttributeViAddr(
            vi, VI_NULL, tarvexcommon::TARVEX_ATTR_REMOTE_SESSION_MANAGER_PTR, 4, VI_NULL);
        if (cleared != 0)
            qverr_Status_setCode(status, cleared);
    }
    return read >= 0 ? static_cast<tarvexcommon::tRemoteSessionManager*>(remote) : nullptr;
}

// A session that another driver made carries no session-object attribute:
// closing it is not this driver's to do. One of ours is known to us also
// where the engine refuses its records. Asked under its lock, without error
// information on it; the refusal goes to the process.
bool refuseForeignSession(ViSession vi) noexcept {
    if (tarvexsdi::knownSessionObject(vi) != nullptr ||
        Ivi_AttributeIsAvailable(vi, tarvexcommon::TARVEX_ATTR_CPP_CLASS_PTR))
        return false;
    Ivi_SetErrorInfo(VI_NULL, VI_FALSE, tarvexsdi::kErrorNoSessionObject, 0, VI_NULL);
    return true;
}

void deleteRemote(tarvexcommon::tRemoteSessionManager* remote) noexcept {
    if (remote != nullptr) {
        remote->release();
        delete remote;
    }
}


} // namespace

} // namespace tarvexk47

extern "C" {

TARVEXK47_EXPORT ViStatus TarvexK47_IviClose(ViSession vi) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    if (vi == 0)
        return Ivi_SetAttributeViAddr(vi, VI_NULL, tarvexcommon::TARVEX_ATTR_CPP_CLASS_PTR, 4,
                                      VI_NULL);
    TarvexK47_aux_Close(vi);
    ViAddr object = VI_NULL;
    ViStatus result = VI_SUCCESS;
    // Where the engine refuses the session's records (a thread the fork did
    // not copy was writing them), its object is ours to close all the same.
    if (tarvexsdi::recordsRefused(vi))
        object = tarvexsdi::knownSessionObject(vi);
    else
        result = Ivi_GetAttributeViAddr(vi, VI_NULL, tarvexcommon::TARVEX_ATTR_CPP_CLASS_PTR, 0,
                                        &object);
    if (result >= 0 && object != VI_NULL) {
        auto* session = static_cast<tarvexcommon::cTarvexBasicImpl*>(object);
        const ViStatus closed = session->iviClose(vi);
        if (closed < 0 || result == 0)
            result = closed;
        tarvexsdi::forgetSessionObject(vi);
        delete session;
    }
    Ivi_SetAttributeViAddr(vi, VI_NULL, tarvexcommon::TARVEX_ATTR_CPP_CLASS_PTR, 4, VI_NULL);
    return result;
}

TARVEXK47_EXPORT ViStatus TarvexK47_close(ViSession vi) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    qverr::ScopedStatus record;
    qverr_Status* status = &record.record;
    tarvexcommon::tRemoteSessionManager* remote = nullptr;
    std::int32_t language = tarvexk47::globalLanguage();
    tarvexk47::normaliseLanguage(language);
    {
        tarvexcommon::StatusRule r;
        const ViStatus lock = Ivi_LockSession(vi, VI_NULL);
        if (lock >= 0)
            language = qvsidl::sessionLanguageOrEnglish(vi);
        if (lock >= 0 && tarvexk47::refuseForeignSession(vi)) {
            Ivi_UnlockSession(vi, VI_NULL);
            return tarvexsdi::kErrorNoSessionObject;
        }
        // The accessory and the remote-session manager are named only in
        // the session's records, which the engine may refuse.
        const bool recordsRefused = lock >= 0 && tarvexsdi::recordsRefused(vi);
        if (r.add(lock)) {
            ViInt32 accessory = 0;
            if (!recordsRefused &&
                r.add(Ivi_GetAttributeViInt32(vi, "", tarvexk47::kAttrAccessoryType, 0,
                                              &accessory)) &&
                accessory != 0)
                r.add(tarvexk47::closeLinkedSession(vi));
            // The session's own objects and device session go whatever the
            // accessory's close gave: the IVI session is disposed below.
            const ViStatus closed = TarvexK47_IviClose(vi);
            if (!r.failed())
                r.add(closed);
        }
        if (r.status() != 0)
            qverr_Status_setCode(status, r.status());
        // The session's error information goes with it: the failure of its
        // close is told to the process.
        if (lock >= 0 && r.failed())
            tarvexk47::handErrorToProcess(vi, r.status());
        // Taken under the session's lock: a second close of the session (its
        // watcher's, on another process's request) finds it taken.
        if (!recordsRefused)
            remote = tarvexk47::takeRemote(vi, status);
        Ivi_UnlockSession(vi, VI_NULL);
    }
    // The session leaves the table whatever its close gave. A failure there
    // is told in the IVI form with its text, for the process: the session
    // is gone.
    qverr::ScopedStatus table;
    tarvexk47::unregister(vi, remote, table.get());
    if (qverr_Status_merge(status, table.get(), nullptr))
        tarvexk47::reportTableFailure(VI_NULL, status, language);
    const ViStatus disposed = Ivi_Dispose(vi);
    if (disposed != 0)
        qverr_Status_setCode(status, disposed);
    tarvexk47::deleteRemote(remote);
    return status->code;
}

TARVEXK47_EXPORT ViStatus TarvexK47_GxClose(ViSession vi, ViInt32 errorMessageSize,
                                            ViChar errorMessage[]) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi,
                    tarvexk47::RefusedText{errorMessage, errorMessageSize});
    Ivi_ClearErrorInfo(0);
    const std::int32_t language = tarvexk47::environmentLanguage();
    return tarvexk47::gxResult(TarvexK47_close(vi), errorMessageSize, errorMessage, language);
}

TARVEXK47_EXPORT ViStatus TarvexK47_CalEnd(ViSession vi, ViInt32 action) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    const ViStatus lock = Ivi_LockSession(vi, VI_NULL);
    if (lock >= 0 && tarvexk47::refuseForeignSession(vi)) {
        Ivi_UnlockSession(vi, VI_NULL);
        return tarvexsdi::kErrorNoSessionObject;
    }
    ViStatus result = lock;
    if (lock >= 0) {
        tarvexcommon::StatusRule r;
        tarvexcommon::cTarvexBasicImpl* object = nullptr;
        if (r.add(Ivi_LockSession(vi, VI_NULL))) {
            if (r.add(tarvexk47::sessionObjectOf(vi, object)))
                r.add(object->calEnd(vi, action));
            TarvexK47_IviClose(vi);
            Ivi_UnlockSession(vi, VI_NULL);
        }
        result = r.status();
    }
    {
        qverr::ScopedStatus status;
        tarvexcommon::tRemoteSessionManager* remote = tarvexk47::takeRemote(vi, &status.record);
        tarvexk47::unregister(vi, nullptr, &status.record);
        tarvexk47::deleteRemote(remote);
    }
    Ivi_UnlockSession(vi, VI_NULL);
    Ivi_Dispose(vi);
    return lock < 0 ? lock : result;
}

TARVEXK47_EXPORT ViStatus TarvexK47_DisableParentSessionAutoClose(ViSession vi) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    qverr::ScopedStatus status;
    if (qvslid::SessionInformationManagerInterface* manager =
            qvslid::SessionInformationManagerSingleton::getManager(&status.record)) {
        qvslid::tScopedLock lock(*manager, &status.record);
        manager->disableParentAutoClose(lock, static_cast<std::uint32_t>(vi), &status.record);
    }
    if (status.record.code != 0)
        Ivi_SetErrorInfo(vi, VI_FALSE, status.record.code, 0, VI_NULL);
    return status.record.code;
}

} // extern "C"
