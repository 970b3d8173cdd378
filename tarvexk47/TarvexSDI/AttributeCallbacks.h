// The IVI attribute callbacks of the device-backed attributes and the reads
// with options: both find the session's attribute handler in private
// attribute 1100139.
#pragma once

#include "IviEngine.h"
#include "TarvexCommon/AttributeHandlerInterface.h"
#include "TarvexCommon/SessionChangeMark.h"

namespace tarvexsdi {

/// ViAddr, hidden: the session's attribute handler (not owning).
inline constexpr ViAttr TARVEX_ATTR_ATTRIBUTE_HANDLER_PTR = 1100139;

/// The session options a user may change.
inline constexpr ViAttr kSessionOptions[] = {IVI_ATTR_RANGE_CHECK, IVI_ATTR_QUERY_INSTRUMENT_STATUS,
                                             IVI_ATTR_CACHE, IVI_ATTR_RECORD_COERCIONS,
                                             IVI_ATTR_INTERCHANGE_CHECK};

/// Adds attribute 1100139 and stores the handler in it; the first error, else 0.
ViStatus registerAttributeHandler(ViSession vi,
                                  tarvexcommon::AttributeHandlerInterface* handler) noexcept;
/// The handler of the session: a read error as it came, 0xBFFA4001 (with
/// error information) when none is stored, else the read's status.
ViStatus getAttributeHandler(ViSession vi,
                             tarvexcommon::AttributeHandlerInterface** handler) noexcept;

/// While it lives, the callbacks of VI that run on this thread reach HANDLER
/// (the session object's copy of 1100139) without reading 1100139 through
/// the engine: an export frame holds the session lock, and the handler lives
/// as long as the session object. Scopes nest; another session's callbacks
/// still look their handler up. The outermost scope of VI on the thread also
/// holds VI's change MARK from the thread's first write of VI's settings
/// (markSessionChange) to its own end: a process forked in between finds
/// the session half changed, whichever write it stopped after.
class KnownAttributeHandler {
public:
    KnownAttributeHandler(ViSession vi, tarvexcommon::AttributeHandlerInterface* handler,
                          tarvexcommon::SessionChangeMark* mark = nullptr) noexcept;
    ~KnownAttributeHandler();
    KnownAttributeHandler(const KnownAttributeHandler&) = delete;
    KnownAttributeHandler& operator=(const KnownAttributeHandler&) = delete;

    /// What the session's callbacks on the thread find.
    struct Frame {
        tarvexcommon::AttributeHandlerInterface* handler;
        tarvexcommon::SessionChangeMark* mark;
        /// Whether a write began the change: the outermost scope's flag.
        bool* changing;
    };

private:
    ViSession m_previousVi;
    const Frame* m_previousFrame;
    Frame m_frame;
    bool m_changing = false;
};

/// The calling thread writes settings of VI (an attribute, or the device's
/// state behind them): true when a scope of VI on the thread now holds its
/// change mark, until the outermost one ends; false when the thread has none.
bool markSessionChange(ViSession vi) noexcept;
/// markSessionChange that tells whether this call began the thread's change
/// of VI (it held none before).
bool beginSessionChange(ViSession vi) noexcept;
/// Ends the change beginSessionChange began, for a write refused before it
/// changed anything; later writes of the call mark it again.
void withdrawSessionChange(ViSession vi) noexcept;

/// While it lives, the calling thread's writes are of fetch settings set aside
/// in the session (FetchSettingsAside): they mark no change, since a process
/// forked meanwhile writes back what was set aside.
class FetchSettingsWrite {
public:
    FetchSettingsWrite() noexcept;
    ~FetchSettingsWrite();
    FetchSettingsWrite(const FetchSettingsWrite&) = delete;
    FetchSettingsWrite& operator=(const FetchSettingsWrite&) = delete;

private:
    bool m_previous;
};

/// A write of VI's settings for its scope: marked until the thread's outermost
/// scope of VI ends, or, where an engine call reached it outside any, for its
/// own scope (the session's object looked up).
class SessionWrite {
public:
    explicit SessionWrite(ViSession vi) noexcept;
    ~SessionWrite();
    SessionWrite(const SessionWrite&) = delete;
    SessionWrite& operator=(const SessionWrite&) = delete;

private:
    tarvexcommon::SessionChangeMark* m_own = nullptr;
};

// Engine callbacks: the handler's operation; its error, else 0. A session
// option read through the device (the cache) is read as the device holds
// it: no setting of the acquisition is verified for it, and nothing recorded.
ViStatus readCallbackViBoolean(ViSession vi, ViSession io, ViConstString channel, ViAttr id,
                               ViBoolean* value);
ViStatus writeCallbackViBoolean(ViSession vi, ViSession io, ViConstString channel, ViAttr id,
                                ViBoolean value);
ViStatus readCallbackViInt32(ViSession vi, ViSession io, ViConstString channel, ViAttr id,
                             ViInt32* value);
ViStatus writeCallbackViInt32(ViSession vi, ViSession io, ViConstString channel, ViAttr id,
                              ViInt32 value);
ViStatus readCallbackViInt64(ViSession vi, ViSession io, ViConstString channel, ViAttr id,
                             ViInt64* value);
ViStatus writeCallbackViInt64(ViSession vi, ViSession io, ViConstString channel, ViAttr id,
                              ViInt64 value);
ViStatus readCallbackViReal64(ViSession vi, ViSession io, ViConstString channel, ViAttr id,
                              ViReal64* value);
ViStatus writeCallbackViReal64(ViSession vi, ViSession io, ViConstString channel, ViAttr id,
                               ViReal64 value);
ViStatus readCallbackViString(ViSession vi, ViSession io, ViConstString channel, ViAttr id,
                              const ViConstString cacheValue);
ViStatus writeCallbackViString(ViSession vi, ViSession io, ViConstString channel, ViAttr id,
                               ViConstString value);
ViStatus resetCallback(ViSession vi, ViConstString channel, ViAttr id);

// Reads with options: options 0 through the engine with option flags 1, other
// options through the handler (Session: always the engine). `known`: the
// session's handler when the caller holds it, else null (looked up).
ViStatus getAttributeViInt32WithOptions(
    ViSession vi, ViConstString channel, ViAttr id, ViInt32 options, ViInt32* value,
    tarvexcommon::AttributeHandlerInterface* known = nullptr) noexcept;
ViStatus getAttributeViInt64WithOptions(
    ViSession vi, ViConstString channel, ViAttr id, ViInt32 options, ViInt64* value,
    tarvexcommon::AttributeHandlerInterface* known = nullptr) noexcept;
ViStatus getAttributeViReal64WithOptions(
    ViSession vi, ViConstString channel, ViAttr id, ViInt32 options, ViReal64* value,
    tarvexcommon::AttributeHandlerInterface* known = nullptr) noexcept;
ViStatus getAttributeViBooleanWithOptions(
    ViSession vi, ViConstString channel, ViAttr id, ViInt32 options, ViBoolean* value,
    tarvexcommon::AttributeHandlerInterface* known = nullptr) noexcept;
ViStatus getAttributeViStringWithOptions(ViSession vi, ViConstString channel, ViAttr id,
                                         ViInt32 options, ViInt32 bufferSize,
                                         ViChar buffer[]) noexcept;
ViStatus getAttributeViStringWithOptions(ViSession vi, ViConstString channel, ViAttr id,
                                         ViInt32 options, ViInt32 bufferSize, ViChar buffer[],
                                         tarvexcommon::AttributeHandlerInterface* known) noexcept;
ViStatus getAttributeViSessionWithOptions(ViSession vi, ViConstString channel, ViAttr id,
                                          ViInt32 options, ViSession* value) noexcept;

} // namespace tarvexsdi
