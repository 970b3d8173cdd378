#include "TarvexSDI/ExportFrame.h"

#include "TarvexCommon/RemoteSessionManager.h"
#include "TarvexCommon/privateAttributes.h"

namespace tarvexk47 {

ExportFrame::ExportFrame(ViSession vi, unsigned steps) noexcept
    : m_vi(vi), m_locked((steps & kLock) != 0) {
    if (m_locked) {
        const ViStatus lock = Ivi_LockSession(vi, VI_NULL);
        if (lock != VI_SUCCESS && (steps & kRecordLockStatus))
            tarvexcommon::recordError(vi, lock);
        if (!m_rule.add(lock))
            return;
    }
    if (steps & kPrivilegeCheck)
        m_rule.add(tarvexcommon::checkRemoteSessionPrivilege(vi));
}

ExportFrame::~ExportFrame() {
    if (m_locked)
        Ivi_UnlockSession(m_vi, VI_NULL);
}

tarvexcommon::cTarvexBasicImpl* ExportFrame::sessionObject() noexcept {
    if (failed())
        return nullptr;
    ViAddr object = nullptr;
    if (!m_rule.add(Ivi_GetAttributeViAddr(m_vi, VI_NULL, tarvexcommon::TARVEX_ATTR_CPP_CLASS_PTR,
                                           0, &object)))
        return nullptr;
    if (!object) {
        m_rule.add(tarvexcommon::recordError(m_vi, IVI_ERROR_INVALID_SESSION_HANDLE));
        return nullptr;
    }
    return static_cast<tarvexcommon::cTarvexBasicImpl*>(object);
}

} // namespace tarvexk47
