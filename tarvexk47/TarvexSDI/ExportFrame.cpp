#include "TarvexSDI/ExportFrame.h"

#include "TarvexCommon/RemoteSessionManager.h"
#include "TarvexCommon/messageText.h"
#include "TarvexCommon/privateAttributes.h"
#include "TarvexSDI/SessionErrors.h"
#include "TarvexSDI/SessionObjectTable.h"

namespace tarvexk47 {

ViStatus refuseHalfChanged(ViSession vi) noexcept {
    return tarvexcommon::errorWithMessage(vi, tarvexsdi::kErrorNoSessionObject,
                                          tarvexsdi::kMessageSessionLeftHalfChanged);
}

ViStatus halfChangedRefusal(ViSession vi) noexcept {
    // Another driver's session has no object, and nothing of ours to refuse;
    // one of ours whose records the engine refuses is refused.
    if (!Ivi_AttributeIsAvailable(vi, tarvexcommon::TARVEX_ATTR_CPP_CLASS_PTR))
        return tarvexsdi::knownSessionObject(vi) != nullptr
                   ? tarvexsdi::refusedWhereRecordsLost(vi, IVI_ERROR_INVALID_SESSION_HANDLE)
                   : VI_SUCCESS;
    ViAddr object = nullptr;
    if (Ivi_GetAttributeViAddr(vi, VI_NULL, tarvexcommon::TARVEX_ATTR_CPP_CLASS_PTR, 0, &object) <
            0 ||
        object == nullptr)
        return VI_SUCCESS;
    auto* session = static_cast<tarvexcommon::cTarvexBasicImpl*>(object);
    return session->changeMark().leftHalfChanged() || session->putBackFetchSettingsSetAside(vi) < 0
               ? refuseHalfChanged(vi)
               : VI_SUCCESS;
}

ExportFrame::ExportFrame(ViSession vi, unsigned steps) noexcept
    : m_vi(vi), m_steps(steps), m_locked((steps & kLock) != 0) {
    if (m_locked) {
        const ViStatus lock = Ivi_LockSession(vi, VI_NULL);
        if (lock != VI_SUCCESS && (steps & kRecordLockStatus))
            tarvexcommon::recordError(vi, lock);
        if (!m_rule.add(lock))
            return;
    }
    if (steps & kPrivilegeCheck)
        m_rule.add(
            tarvexsdi::refusedWhereRecordsLost(vi, tarvexcommon::checkRemoteSessionPrivilege(vi)));
}

ExportFrame::~ExportFrame() {
    // Every refusal leaves error information: one a step did not record is
    // recorded here without text (an error recorded already stays).
    if (m_rule.status() < 0)
        Ivi_SetErrorInfo(m_vi, VI_FALSE, m_rule.status(), 0, VI_NULL);
    // A change of the session ends here, while the lock still keeps other
    // threads out.
    m_knownHandler.reset();
    if (m_locked)
        Ivi_UnlockSession(m_vi, VI_NULL);
}

tarvexcommon::cTarvexBasicImpl* ExportFrame::sessionObject() noexcept {
    if (failed())
        return nullptr;
    ViAddr object = nullptr;
    if (!m_rule.add(tarvexsdi::refusedWhereRecordsLost(
            m_vi, Ivi_GetAttributeViAddr(m_vi, VI_NULL, tarvexcommon::TARVEX_ATTR_CPP_CLASS_PTR, 0,
                                         &object))))
        return nullptr;
    if (!object) {
        m_rule.add(tarvexcommon::recordError(m_vi, IVI_ERROR_INVALID_SESSION_HANDLE));
        return nullptr;
    }
    auto* session = static_cast<tarvexcommon::cTarvexBasicImpl*>(object);
    // What a vanished thread's fetch set aside goes back (under the lock, which
    // keeps the child's other threads out); one that cannot is a half change.
    if (session->changeMark().leftHalfChanged() ||
        (m_locked && session->putBackFetchSettingsSetAside(m_vi) < 0)) {
        m_rule.add(refuseHalfChanged(m_vi));
        return nullptr;
    }
    // Only under the lock: without it another thread could close the session.
    if (m_locked && !m_knownHandler) {
        m_knownHandler.emplace(m_vi, session->knownAttributeHandler(), &session->changeMark());
        if (m_steps & kMarkChange)
            tarvexsdi::markSessionChange(m_vi);
    }
    return session;
}

bool ExportFrame::notLeftHalfChanged() noexcept {
    return !failed() && m_rule.add(halfChangedRefusal(m_vi));
}

} // namespace tarvexk47
