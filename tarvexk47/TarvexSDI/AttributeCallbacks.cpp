/*
 * Connects the IVI engine's attribute callbacks to the handler object of a session and marks the
 * session as changing while a write runs. An export frame puts itself into a per-thread record,
 * from which callbacks take the handler and writes take the change mark. Calls outside such a
 * frame look both up through engine attributes. registerAttributeHandler must therefore have run
 * before a callback can reach a handler that way. The readers with options use the engine for
 * options of 0 and call the handler directly otherwise.
 */
#include "TarvexSDI/AttributeCallbacks.h"

#include <algorithm>
#include <iterator>

#include "TarvexCommon/TarvexBasicImpl.h"
#include "TarvexCommon/driverErrors.h"
#include "TarvexCommon/privateAttributes.h"

namespace tarvexsdi {

using tarvexcommon::AttributeHandlerInterface;

namespace {

constexpr IviAttrFlags kHiddenFlags = IVI_VAL_HIDDEN;

// The session whose export frame runs on this thread, and what that frame
// holds of it. Two words: the library's thread-local storage is static, and a
// process keeps little of it for the libraries it loads later.
struct KnownHandler {
    // VI_NULL with a null frame means that no frame runs on this thread. The frame is a member of
    // the KnownAttributeHandler that set it, so the pointer is valid only while that object lives.
    ViSession vi = VI_NULL;
    const KnownAttributeHandler::Frame* frame = nullptr;
};
thread_local KnownHandler known;
// Inside a write of fetch settings set aside (FetchSettingsWrite).
thread_local bool fetchSettingsWrite = false;

// A callback's answer: the handler's error, else 0 (warnings are dropped; the
// handler has stored their text already).
template <class Operation> ViStatus callHandler(ViSession vi, Operation&& operation) {
    // A copy of the record, so the test and the use of the frame see the same state. A callback
    // for another session, or a frame without a handler, falls back to the engine look-up.
    const KnownHandler scope = known;
    AttributeHandlerInterface* handler =
        scope.vi == vi && scope.frame ? scope.frame->handler : nullptr;
    const ViStatus found = handler ? VI_SUCCESS : getAttributeHandler(vi, &handler);
    if (found < 0)
        return found;
    const ViStatus status = operation(*handler);
    return status < 0 ? status : VI_SUCCESS;
}

// A read with options above 0: the handler's error, else the look-up's
// warning, else the handler's result.
template <class Operation>
ViStatus readThroughHandler(ViSession vi, AttributeHandlerInterface* known,
                            Operation&& operation) {
    // The name known means the parameter here, not the thread's record, which it hides. A null one
    // leads to the look-up, whose warning can then become the result.
    AttributeHandlerInterface* handler = known;
    const ViStatus found = known ? VI_SUCCESS : getAttributeHandler(vi, &handler);
    if (found < 0)
        return found;
    const ViStatus status = operation(*handler);
    if (status < 0)
        return status;
    return found > 0 ? found : status;
}

} // namespace

// Saves the thread's record before replacing it, which makes frames a stack. If frame B opens
// inside frame A of the same session, B's changing pointer leads to A's flag. A write in B then
// sets that flag, B's end leaves it alone and A's end closes the mark.
KnownAttributeHandler::KnownAttributeHandler(ViSession vi, AttributeHandlerInterface* handler,
                                             tarvexcommon::SessionChangeMark* mark) noexcept
    : m_previousVi(known.vi), m_previousFrame(known.frame),
      // A frame inside another of the same session changes it for the outer
      // one: the mark lasts until the outermost ends.
      m_frame{handler, mark,
              known.vi == vi && known.frame ? known.frame->changing : &m_changing} {
    known = {vi, &m_frame};
}

KnownAttributeHandler::~KnownAttributeHandler() {
    // Only the outermost scope's flag is ever set; the change ends while the
    // frame still holds the session lock.
    if (m_changing && m_frame.mark)
        m_frame.mark->end();
    // Brings back the enclosing frame. This is right only if frames end in the reverse order of
    // their start and on the thread that started them.
    known = {m_previousVi, m_previousFrame};
}

// Returns true when the thread's current frame belongs to vi, whether or not the change began with
// this call. Repeated writes in one frame begin the mark once, and the frame's destructor ends it.
bool markSessionChange(ViSession vi) noexcept {
    const KnownHandler scope = known;
    if (scope.vi != vi || !scope.frame)
        return false;
    bool& changing = *scope.frame->changing;
    if (!changing && scope.frame->mark) {
        scope.frame->mark->begin();
        changing = true;
    }
    return true;
}

// Differs from markSessionChange in answering false when a change is already under way. True thus
// goes to the call that starts the change, or to a frame that has no mark to start.
bool beginSessionChange(ViSession vi) noexcept {
    const KnownHandler scope = known;
    if (scope.vi != vi || !scope.frame || *scope.frame->changing)
        return false;
    return markSessionChange(vi);
}

void withdrawSessionChange(ViSession vi) noexcept {
    const KnownHandler scope = known;
    if (scope.vi != vi || !scope.frame || !*scope.frame->changing || !scope.frame->mark)
        return;
    // Ending the mark and resetting the flag belong together. With the flag still set, the
    // destructor would end the mark a second time and a later write in the frame would not begin
    // it again.
    scope.frame->mark->end();
    *scope.frame->changing = false;
}

// Keeps the earlier value, so that when one of these objects ends inside another, the outer one
// still has its effect.
FetchSettingsWrite::FetchSettingsWrite() noexcept : m_previous(fetchSettingsWrite) {
    fetchSettingsWrite = true;
}

FetchSettingsWrite::~FetchSettingsWrite() {
    fetchSettingsWrite = m_previous;
}

SessionWrite::SessionWrite(ViSession vi) noexcept {
    // Both cases leave m_own unset. Under FetchSettingsWrite nothing is marked at all, and a mark
    // begun through the frame is ended by the frame.
    if (fetchSettingsWrite || markSessionChange(vi))
        return;
    // An engine call outside our frames (the auxiliary library's, or the
    // engine's own): the session's object is looked up, without recording
    // anything where the session has none yet.
    if (!Ivi_AttributeIsAvailable(vi, tarvexcommon::TARVEX_ATTR_CPP_CLASS_PTR))
        return;
    ViAddr object = VI_NULL;
    if (Ivi_GetAttributeViAddr(vi, VI_NULL, tarvexcommon::TARVEX_ATTR_CPP_CLASS_PTR, 0, &object) <
            0 ||
        object == VI_NULL)
        return;
    // Without a frame nothing else would end the mark, so this object keeps it and ends it itself.
    // The change then covers just this one write, and the session's object must outlive it.
    m_own = &static_cast<tarvexcommon::cTarvexBasicImpl*>(object)->changeMark();
    m_own->begin();
}

SessionWrite::~SessionWrite() {
    if (m_own)
        m_own->end();
}

// Adds the hidden attribute with a null default and then stores the handler's address in it. If
// adding fails, nothing is stored, and warnings of either step are returned as success.
ViStatus registerAttributeHandler(ViSession vi, AttributeHandlerInterface* handler) noexcept {
    const ViStatus added =
        Ivi_AddAttributeViAddr(vi, TARVEX_ATTR_ATTRIBUTE_HANDLER_PTR,
                               "TARVEX_ATTR_ATTRIBUTE_HANDLER_PTR", VI_NULL, kHiddenFlags, VI_NULL,
                               VI_NULL);
    if (added < 0)
        return added;
    const ViStatus set = Ivi_SetAttributeViAddr(vi, VI_NULL, TARVEX_ATTR_ATTRIBUTE_HANDLER_PTR,
                                                IVI_VAL_DONT_MARK_AS_SET_BY_USER, handler);
    return set < 0 ? set : VI_SUCCESS;
}

ViStatus getAttributeHandler(ViSession vi, AttributeHandlerInterface** handler) noexcept {
    ViAddr address = VI_NULL;
    // The address is handed out before the status is tested, so the caller's pointer is written on
    // the error paths too.
    const ViStatus status =
        Ivi_GetAttributeViAddr(vi, VI_NULL, TARVEX_ATTR_ATTRIBUTE_HANDLER_PTR, 0, &address);
    *handler = static_cast<AttributeHandlerInterface*>(address);
    if (status < 0)
        return status;
    // A null address means that the attribute exists but holds no handler. This becomes an error
    // so that callers can use the pointer after a result of 0 or more.
    if (!*handler)
        return tarvexcommon::recordError(vi, tarvexcommon::kErrorInternal);
    return status;
}

ViStatus readCallbackViBoolean(ViSession vi, ViSession, ViConstString channel, ViAttr id,
                               ViBoolean* value) {
    const bool option = std::find(std::begin(kSessionOptions), std::end(kSessionOptions), id) !=
                        std::end(kSessionOptions);
    return callHandler(vi, [&](AttributeHandlerInterface& h) {
        // The device's value read verifies every pending setting, and a
        // pending invalid one would refuse the read of an option.
        return option ? h.peekDesired(channel, id, value)
                      : h.getAttributeViBoolean(channel, id, value);
    });
}
ViStatus writeCallbackViBoolean(ViSession vi, ViSession, ViConstString channel, ViAttr id,
                                ViBoolean value) {
    // Declared before the handler call, so the mark begins before the value changes and, where
    // this object owns it, ends after the handler returns. The other write callbacks and
    // resetCallback rely on the same order.
    const SessionWrite write(vi);
    return callHandler(vi, [&](AttributeHandlerInterface& h) {
        // Any non-zero value is passed on as VI_TRUE, so a 5 from the caller reaches the handler
        // as VI_TRUE.
        return h.setAttributeViBoolean(channel, id, value ? VI_TRUE : VI_FALSE);
    });
}
ViStatus readCallbackViInt32(ViSession vi, ViSession, ViConstString channel, ViAttr id,
                             ViInt32* value) {
    return callHandler(
        vi, [&](AttributeHandlerInterface& h) { return h.getAttributeViInt32(channel, id, value); });
}
ViStatus writeCallbackViInt32(ViSession vi, ViSession, ViConstString channel, ViAttr id,
                              ViInt32 value) {
    const SessionWrite write(vi);
    return callHandler(
        vi, [&](AttributeHandlerInterface& h) { return h.setAttributeViInt32(channel, id, value); });
}
ViStatus readCallbackViInt64(ViSession vi, ViSession, ViConstString channel, ViAttr id,
                             ViInt64* value) {
    return callHandler(
        vi, [&](AttributeHandlerInterface& h) { return h.getAttributeViInt64(channel, id, value); });
}
ViStatus writeCallbackViInt64(ViSession vi, ViSession, ViConstString channel, ViAttr id,
                              ViInt64 value) {
    const SessionWrite write(vi);
    return callHandler(
        vi, [&](AttributeHandlerInterface& h) { return h.setAttributeViInt64(channel, id, value); });
}
ViStatus readCallbackViReal64(ViSession vi, ViSession, ViConstString channel, ViAttr id,
                              ViReal64* value) {
    return callHandler(vi, [&](AttributeHandlerInterface& h) {
        return h.getAttributeViReal64(channel, id, value);
    });
}
ViStatus writeCallbackViReal64(ViSession vi, ViSession, ViConstString channel, ViAttr id,
                               ViReal64 value) {
    const SessionWrite write(vi);
    return callHandler(vi, [&](AttributeHandlerInterface& h) {
        return h.setAttributeViReal64(channel, id, value);
    });
}
// The engine's value parameter stays unused. The handler receives Ivi_SetValInStringCallback and
// delivers the string through it, as the engine expects of a string read callback.
ViStatus readCallbackViString(ViSession vi, ViSession, ViConstString channel, ViAttr id,
                              const ViConstString) {
    return callHandler(vi, [&](AttributeHandlerInterface& h) {
        return h.getAttributeViString(channel, id, Ivi_SetValInStringCallback);
    });
}
ViStatus writeCallbackViString(ViSession vi, ViSession, ViConstString channel, ViAttr id,
                               ViConstString value) {
    const SessionWrite write(vi);
    return callHandler(vi, [&](AttributeHandlerInterface& h) {
        return h.setAttributeViString(channel, id, value);
    });
}
// A reset changes the value like a write does, so it takes part in the change mark as well.
ViStatus resetCallback(ViSession vi, ViConstString channel, ViAttr id) {
    const SessionWrite write(vi);
    return callHandler(vi,
                       [&](AttributeHandlerInterface& h) { return h.resetAttribute(channel, id); });
}

// Makes one reader per value type. With options of 0 the engine does the read as a direct user
// call, while other options skip the engine's read and go to the handler. For ViInt32 the pasted
// names are getAttributeViInt32WithOptions and getAttributeWithOptionsViInt32.
#define TARVEX_READER_WITH_OPTIONS(Type)                                                           \
    ViStatus getAttribute##Type##WithOptions(ViSession vi, ViConstString channel, ViAttr id,       \
                                             ViInt32 options, Type* value,                         \
                                             AttributeHandlerInterface* known) noexcept {          \
        if (options == 0)                                                                          \
            return Ivi_GetAttribute##Type(vi, channel, id, IVI_VAL_DIRECT_USER_CALL, value);       \
        return readThroughHandler(vi, known, [&](AttributeHandlerInterface& h) {                   \
            return h.getAttributeWithOptions##Type(channel, id, options, value);                   \
        });                                                                                        \
    }
TARVEX_READER_WITH_OPTIONS(ViInt32)
TARVEX_READER_WITH_OPTIONS(ViInt64)
TARVEX_READER_WITH_OPTIONS(ViReal64)
TARVEX_READER_WITH_OPTIONS(ViBoolean)
#undef TARVEX_READER_WITH_OPTIONS

ViStatus getAttributeViStringWithOptions(ViSession vi, ViConstString channel, ViAttr id,
                                         ViInt32 options, ViInt32 bufferSize, ViChar buffer[],
                                         AttributeHandlerInterface* known) noexcept {
    // In the IVI engine a positive result of a string read can be the buffer size needed, so the
    // result is returned unchanged.
    if (options == 0)
        return Ivi_GetAttributeViString(vi, channel, id, IVI_VAL_DIRECT_USER_CALL, bufferSize,
                                        buffer);
    return readThroughHandler(vi, known, [&](AttributeHandlerInterface& h) {
        return h.getAttributeWithOptionsViString(channel, id, options, bufferSize, buffer, nullptr);
    });
}

// For callers that hold no handler: the null passed on makes a read with options look the handler
// up through the engine.
ViStatus getAttributeViStringWithOptions(ViSession vi, ViConstString channel, ViAttr id,
                                         ViInt32 options, ViInt32 bufferSize,
                                         ViChar buffer[]) noexcept {
    return getAttributeViStringWithOptions(vi, channel, id, options, bufferSize, buffer, nullptr);
}

// The options parameter has no name because it is not used: a session handle is read through the
// engine whatever the caller passes.
ViStatus getAttributeViSessionWithOptions(ViSession vi, ViConstString channel, ViAttr id, ViInt32,
                                          ViSession* value) noexcept {
    return Ivi_GetAttributeViSession(vi, channel, id, IVI_VAL_DIRECT_USER_CALL, value);
}

} // namespace tarvexsdi
