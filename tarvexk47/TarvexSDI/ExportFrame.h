// The frame every exported function over a driver session runs: the session
// lock, the remote-session privilege check, the session object, and the
// statuses of its steps combined by the plug-in's rule.
#pragma once

#include <optional>

#include "IviEngine.h"
#include "TarvexCommon/TarvexBasicImpl.h"
#include "TarvexCommon/driverErrors.h"
#include "TarvexSDI/AttributeCallbacks.h"

namespace tarvexk47 {

class ExportFrame {
public:
    enum Step : unsigned {
        kLock = 0x1,
        kPrivilegeCheck = 0x2,
        // A non-zero lock status also becomes error information.
        kRecordLockStatus = 0x4,
        // The call changes the session's device before any attribute write
        // does (a reset, a calibration): from sessionObject() to the frame's
        // end the session is marked as being changed by this thread (with
        // kLock only). Otherwise the first write of the session's settings
        // marks it, to the end of the thread's outermost frame on it.
        kMarkChange = 0x8,
    };
    static constexpr unsigned kCommon = kLock | kPrivilegeCheck;

    /// Takes the session lock and checks the privilege, as steps asks.
    explicit ExportFrame(ViSession vi, unsigned steps = kCommon) noexcept;
    /// Records a failed frame's error as the session's error information
    /// when none is recorded yet, then releases the lock when it was asked
    /// for, also when taking it failed.
    ~ExportFrame();
    ExportFrame(const ExportFrame&) = delete;
    ExportFrame& operator=(const ExportFrame&) = delete;

    /// The session object, from private attribute 1100111; null once a step
    /// has failed. A session without one fails the frame with 0xBFFA1190,
    /// recorded without elaboration; so does, with a message saying why, one
    /// that a thread of the process this one was forked from was changing
    /// at the fork (the fetch settings such a thread only set aside are put
    /// back first, under the lock). Until the frame ends, the session's
    /// attribute callbacks on this thread reach its handler directly, and
    /// the thread's writes of its settings mark it as being changed.
    tarvexcommon::cTarvexBasicImpl* sessionObject() noexcept;

    /// For the exports the engine answers without the session object
    /// (attribute flags, coercion and interchange records, invalidation):
    /// false, the frame failed as sessionObject() fails it, for a session a
    /// thread of the process this one was forked from was changing at the
    /// fork. A session without an object stays the engine's to answer.
    bool notLeftHalfChanged() noexcept;

    /// A further step; false once the frame has failed.
    bool add(ViStatus status) noexcept { return m_rule.add(status); }
    bool failed() const noexcept { return m_rule.failed(); }
    /// The first error, else the first warning, else 0.
    ViStatus status() const noexcept { return m_rule.status(); }

private:
    ViSession m_vi;
    unsigned m_steps;
    bool m_locked;
    tarvexcommon::StatusRule m_rule;
    std::optional<tarvexsdi::KnownAttributeHandler> m_knownHandler;
};

/// Records the refusal of a session a thread the process lost at its fork left
/// half changed (it can only be closed): 0xBFFA1190 with the text saying why,
/// in the session's language; an error recorded already stays. Returns the
/// code.
ViStatus refuseHalfChanged(ViSession vi) noexcept;

/// Under VI's lock: 0xBFFA1190, recorded with the text saying why, when VI
/// holds a session object that a thread of the process this one was forked
/// from was changing at the fork; else 0, once the fetch settings such a
/// thread only set aside are back (refused when they cannot be put back).
ViStatus halfChangedRefusal(ViSession vi) noexcept;

/// The whole frame around one operation of the session object.
template <class Operation>
ViStatus callSessionObject(ViSession vi, Operation&& operation,
                           unsigned steps = ExportFrame::kCommon) noexcept {
    ExportFrame frame(vi, steps);
    if (tarvexcommon::cTarvexBasicImpl* object = frame.sessionObject())
        frame.add(operation(*object));
    return frame.status();
}

} // namespace tarvexk47
