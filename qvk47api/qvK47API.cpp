// Exported device C API of libqvk47api: each function is its argument checks
// and one call into a session, inside the device API's call frame.
#include "qvK47API.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "session/DeviceApi.h"
#include "session/GarnelTarvexSession.h"
#include "support/libraryCalls.h"

using qvK47API::callOnSession;
using qvK47API::callWithoutWarnings;
using qvK47API::DeviceErrorHandler;
using qvK47API::requirePointer;
using qvsdo::ScopeSession;

namespace {

// What a refused last-error read writes: an empty text, terminated as every
// answer is, where the caller gave room for one.
struct RefusedErrorText {
    char* buffer;
    uint64_t size;
    // Both tests are needed: a null buffer cannot be written, and a size of 0 leaves no room even
    // for the terminator. Otherwise only the first byte changes.
    void writeRefused() const noexcept {
        if (buffer != nullptr && size != 0)
            buffer[0] = '\0';
    }
};

// The exported getters name T explicitly, and it selects the session's getAttribute instantiation.
// The session takes the id before the channel, the reverse of the C argument order.
template <class T>
int32_t getTyped(uint64_t handle, const char* channel, int32_t id, T* value, qverr_Status* status) {
    return callOnSession(handle, status,
                         [&](ScopeSession& s) { s.getAttribute<T>(id, channel, value); });
}

// The option is handed to the session uninterpreted, so its meaning and its valid values are
// settled there.
template <class T>
int32_t getTypedWithOptions(uint64_t handle, const char* channel, int32_t id, int32_t option,
                            T* value, qverr_Status* status) {
    return callOnSession(handle, status, [&](ScopeSession& s) {
        s.getAttributeWithOptions<T>(id, channel, option, value);
    });
}

// The value is taken by copy and T is named by the caller, so the C argument is converted to the
// session's type before the call frame is entered.
template <class T>
int32_t setTyped(uint64_t handle, const char* channel, int32_t id, T value, qverr_Status* status) {
    return callOnSession(handle, status,
                         [&](ScopeSession& s) { s.setAttribute<T>(id, channel, value); });
}

/// The string getters: the size needed (text and NUL) when the buffer is
/// absent or too small, a cut text always terminated.
int32_t getString(uint64_t handle, const char* channel, int32_t id, int32_t option, char* buffer,
                  uint64_t bufferSize, qverr_Status* status) {
    // The return value can be a size here, so the callback computes the result itself and takes
    // the error handler for the case where the text fits, instead of leaving the result to
    // callOnSession.
    return callWithoutWarnings(handle, status, [&](ScopeSession& s, DeviceErrorHandler& h) {
        std::string text;
        // The whole text is read into a local string before the caller's buffer is looked at. A
        // read that throws therefore leaves the buffer untouched by this code, and a mere size
        // query performs a full read as well.
        s.getAttributeWithOptions<std::string>(id, channel, option, &text);
        const uint64_t needed = text.size() + 1;
        // Either a null buffer or a size of 0 makes the call a size query. Returning here also
        // guarantees a size of at least 1 below, so the subtraction cannot wrap and there is
        // always room for the terminator.
        if (buffer == nullptr || bufferSize == 0)
            return static_cast<int32_t>(needed);
        // Text "abcde" needs 6 bytes. A buffer of 4 gives min(6, 4) - 1 = 3 copied characters,
        // then the NUL, and the call returns 6. A buffer of 6 takes all 5 characters and the NUL,
        // and the handler's result is returned.
        const uint64_t copied = std::min<uint64_t>(needed, bufferSize) - 1;
        std::memcpy(buffer, text.data(), copied);
        buffer[copied] = '\0';
        // An exact fit counts as success. A caller tells a cut text from a complete one by this
        // return value, since the buffer is terminated in both cases.
        return needed <= bufferSize ? h.getResult() : static_cast<int32_t>(needed);
    });
}

// Takes a pointer to a session method without arguments or result, so the state-changing calls
// below differ only in the method they name. The parentheses around s.*operation are required,
// because a call binds tighter than the member-pointer operator.
int32_t runOperation(uint64_t handle, void (ScopeSession::*operation)(), qverr_Status* status) {
    return callOnSession(handle, status, [&](ScopeSession& s) { (s.*operation)(); });
}

} // namespace

extern "C" {

int32_t qvK47API_OpenSession(const char* name1, const char* resourceName, const char* name3,
                             const char* bitfilePath, bool downloadBitfile, int32_t productCode,
                             uint64_t* session, uint32_t iviSession, qverr_Status* status) {
    // Stands before any other work, as in each exported function, so that a call refused because
    // the library is unloading gets its answer without entering the session code. The session
    // pointer is passed along because it is an output of this call.
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading), session);
    // The session is created inside the callback, so an exception from the factory passes through
    // openSession rather than going straight to the C caller. The resource name is used twice: by
    // openSession itself and by the factory.
    return qvK47API::openSession(resourceName, session, status, [&] {
        // Ownership moves in one expression: release() makes the factory's smart pointer give up
        // the object and the ScopeSessionPtr takes it, so the session has a single owner
        // throughout.
        return qvK47API::ScopeSessionPtr(
            qvK47API::createTarvexSession(name1, resourceName, name3, bitfilePath,
                                          downloadBitfile, productCode, iviSession)
                .release());
    });
}

// Differs from the ordinary open in its factory, which needs no third name, no bitfile path and no
// download flag. Handle creation and error reporting take the same path through openSession.
int32_t qvK47API_OpenSimulatedSession(const char* name1, const char* resourceName,
                                      int32_t productCode, uint64_t* session, uint32_t iviSession,
                                      qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading), session);
    return qvK47API::openSession(resourceName, session, status, [&] {
        return qvK47API::ScopeSessionPtr(
            qvK47API::createSimulatedTarvexSession(name1, resourceName, productCode, iviSession)
                .release());
    });
}

// Works on the handle and not on a session reference, so it goes to closeSession instead of
// through callOnSession like the attribute calls.
int32_t qvK47API_CloseSession(uint64_t session, qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    return qvK47API::closeSession(session, status);
}

int32_t qvK47API_GetAttributeInt32(uint64_t session, const char* channel, int32_t attributeId,
                                   int32_t* value, qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    return getTyped<int>(session, channel, attributeId, value, status);
}

int32_t qvK47API_SetAttributeInt32(uint64_t session, const char* channel, int32_t attributeId,
                                   int32_t value, qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    return setTyped<int>(session, channel, attributeId, value, status);
}

int32_t qvK47API_GetAttributeWithOptionsInt32(uint64_t session, const char* channel,
                                              int32_t attributeId, int32_t option, int32_t* value,
                                              qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    return getTypedWithOptions<int>(session, channel, attributeId, option, value, status);
}

int32_t qvK47API_GetAttributeInt64(uint64_t session, const char* channel, int32_t attributeId,
                                   int64_t* value, qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    // The explicit long requires int64_t and long to be the same type, as on 64-bit Linux. Where
    // int64_t is long long, the pointer would not convert and this line would not compile.
    return getTyped<long>(session, channel, attributeId, value, status);
}

int32_t qvK47API_SetAttributeInt64(uint64_t session, const char* channel, int32_t attributeId,
                                   int64_t value, qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    return setTyped<long>(session, channel, attributeId, value, status);
}

int32_t qvK47API_GetAttributeWithOptionsInt64(uint64_t session, const char* channel,
                                              int32_t attributeId, int32_t option, int64_t* value,
                                              qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    // Follows the same type rule as the plain 64-bit getter: the int64_t pointer must already be a
    // pointer to long.
    return getTypedWithOptions<long>(session, channel, attributeId, option, value, status);
}

int32_t qvK47API_GetAttributeDouble(uint64_t session, const char* channel, int32_t attributeId,
                                    double* value, qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    return getTyped<double>(session, channel, attributeId, value, status);
}

int32_t qvK47API_SetAttributeDouble(uint64_t session, const char* channel, int32_t attributeId,
                                    double value, qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    return setTyped<double>(session, channel, attributeId, value, status);
}

int32_t qvK47API_GetAttributeWithOptionsDouble(uint64_t session, const char* channel,
                                               int32_t attributeId, int32_t option, double* value,
                                               qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    return getTypedWithOptions<double>(session, channel, attributeId, option, value, status);
}

int32_t qvK47API_GetAttributeBoolean(uint64_t session, const char* channel, int32_t attributeId,
                                     bool* value, qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    return getTyped<bool>(session, channel, attributeId, value, status);
}

int32_t qvK47API_SetAttributeBoolean(uint64_t session, const char* channel, int32_t attributeId,
                                     bool value, qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    return setTyped<bool>(session, channel, attributeId, value, status);
}

int32_t qvK47API_GetAttributeWithOptionsBoolean(uint64_t session, const char* channel,
                                                int32_t attributeId, int32_t option, bool* value,
                                                qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    return getTypedWithOptions<bool>(session, channel, attributeId, option, value, status);
}

int32_t qvK47API_GetAttributeString(uint64_t session, const char* channel, int32_t attributeId,
                                    char* buffer, uint64_t bufferSize, qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    // Option 0 is fixed here, so this call gives the same answer as the variant with options when
    // that one is passed 0. The size rules of getString hold for both.
    return getString(session, channel, attributeId, 0, buffer, bufferSize, status);
}

int32_t qvK47API_GetAttributeWithOptionsString(uint64_t session, const char* channel,
                                               int32_t attributeId, int32_t option, char* buffer,
                                               uint64_t bufferSize, qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    // A caller who does not know the length can call once with a null buffer, allocate the
    // returned number of bytes, which includes the NUL, and call again. The text may have grown in
    // between, so the second result has to be checked too.
    return getString(session, channel, attributeId, option, buffer, bufferSize, status);
}

int32_t qvK47API_SetAttributeString(uint64_t session, const char* channel, int32_t attributeId,
                                    const char* value, qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    return callOnSession(session, status, [&](ScopeSession& s) {
        // The test must come before the std::string is built, because constructing one from a null
        // pointer is undefined. It sits inside the callback so that the exception is raised within
        // the call frame and not directly in an extern "C" function. An empty string is not
        // refused here and goes on to the session as an empty value.
        if (value == nullptr)
            throw std::logic_error(qvK47API::kTextNullString);
        s.setAttribute<std::string>(attributeId, channel, std::string(value));
    });
}

int32_t qvK47API_GetAttributeUIntPtr(uint64_t session, const char* channel, int32_t attributeId,
                                     uint64_t* value, qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    // Reading goes through a session method of its own, not the getAttribute template, so getTyped
    // cannot be used here although the setter below shares setTyped.
    return callOnSession(session, status, [&](ScopeSession& s) {
        s.getAttributeUIntPtr(attributeId, channel, value);
    });
}

int32_t qvK47API_SetAttributeUIntPtr(uint64_t session, const char* channel, int32_t attributeId,
                                     uint64_t value, qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    // Uses the unsigned long instantiation, so values with the top bit set stay positive instead
    // of turning negative as they would through the signed 64-bit setter.
    return setTyped<unsigned long>(session, channel, attributeId, value, status);
}

int32_t qvK47API_ResetAttribute(uint64_t session, const char* channel, int32_t attributeId,
                                qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    // Takes no value: the caller names only the attribute and channel, and what the attribute
    // returns to is decided by the session.
    return callOnSession(session, status,
                         [&](ScopeSession& s) { s.resetAttribute(attributeId, channel); });
}

int32_t qvK47API_Commit(uint64_t session, qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    // This and the three calls after it share runOperation, so they have no arguments to check
    // beyond the handle and report only through the result and the status.
    return runOperation(session, &ScopeSession::commit, status);
}

int32_t qvK47API_Uncommit(uint64_t session, qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    return runOperation(session, &ScopeSession::uncommit, status);
}

int32_t qvK47API_Initiate(uint64_t session, qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    return runOperation(session, &ScopeSession::initiate, status);
}

int32_t qvK47API_Abort(uint64_t session, qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    return runOperation(session, &ScopeSession::abort, status);
}

int32_t qvK47API_GetSessionState(uint64_t session, int32_t* state, qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    return callOnSession(session, status, [&](ScopeSession& s) {
        // The check runs inside the callback, which already holds a session reference. A handle
        // that cannot be resolved is therefore reported ahead of a null pointer.
        requirePointer(state, "state");
        s.getSessionState(state);
    });
}

int32_t qvK47API_SendSoftwareTriggerEdge(uint64_t session, uint32_t whichTrigger,
                                         qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    // The trigger number is passed on as given; no range is checked at this level.
    return callOnSession(session, status,
                         [&](ScopeSession& s) { s.sendSoftwareTriggerEdge(whichTrigger); });
}

int32_t qvK47API_WriteCableSenseSignalEnable(uint64_t session, bool enable, qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    return callOnSession(session, status,
                         [&](ScopeSession& s) { s.writeCableSenseSignalEnable(enable); });
}

int32_t qvK47API_GetStartTimestampInformation(uint64_t session, uint32_t* fractionLow,
                                              uint32_t* fractionHigh, uint32_t* secondsLow,
                                              uint32_t* secondsHigh, double* deviceTime,
                                              qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    return callOnSession(session, status, [&](ScopeSession& s) {
        // All five pointers are checked before the session is asked, so one null leaves every
        // output unwritten. The checks follow the parameter order and the first failure is the one
        // named: with fractionHigh and deviceTime both null, the error names fractionHigh.
        requirePointer(fractionLow, "fractionLow");
        requirePointer(fractionHigh, "fractionHigh");
        requirePointer(secondsLow, "secondsLow");
        requirePointer(secondsHigh, "secondsHigh");
        requirePointer(deviceTime, "deviceTime");
        s.getStartTimestampInformation(fractionLow, fractionHigh, secondsLow, secondsHigh,
                                       deviceTime);
    });
}

int32_t qvK47API_Fetch(uint64_t session, const uint64_t* sampleBuffers, void** waveformInfo,
                       double timeout_s, qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    return callOnSession(session, status, [&](ScopeSession& s) {
        // Only the two array pointers are checked here. Their entries, and the timeout, go to the
        // session unchanged, and this function does not know how many entries the arrays must
        // have.
        requirePointer(sampleBuffers, "sampleBuffers");
        requirePointer(waveformInfo, "waveformInfo");
        s.fetch(sampleBuffers, waveformInfo, timeout_s);
    });
}

int32_t qvK47API_ReleaseAllRoutes(uint64_t session, qverr_Status* status) {
    QV_LIBRARY_CALL(::qvsupport::refusedCall(status, ::qvsupport::kLibraryUnloading));
    // Uses a lambda where runOperation takes a method pointer; the frame and the error reporting
    // are the same.
    return callOnSession(session, status, [&](ScopeSession& s) { s.releaseAllRoutes(); });
}

int64_t qvK47API_getLastErrorJSON(uint64_t session, char* buffer, uint64_t bufferSize) {
    // There is no status parameter, so the refusal is reported in the return value alone. The
    // constant is widened to the 64-bit return type, and the braces make the compiler reject a
    // value that would not fit. RefusedErrorText supplies the empty text for the buffer.
    QV_LIBRARY_CALL(std::int64_t{::qvsupport::kLibraryUnloading},
                    RefusedErrorText{buffer, bufferSize});
    return qvK47API::copyLastError(session, buffer, bufferSize);
}

void qvK47API_clearLastError(uint64_t session) {
    // With neither a result nor a status to fill, a refused call has nothing to report, so the
    // macro gets no arguments.
    QV_LIBRARY_CALL();
    qvK47API::clearLastError(session);
}

} // extern "C"
