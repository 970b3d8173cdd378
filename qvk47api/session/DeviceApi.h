// The device C API's session table, library-wide error store and call frames:
// every exported function runs one of the frames below around its operation.
#pragma once

#include <cstdint>
#include <memory>
#include <utility>

#include "atat/ErrorHandler.h"
#include "atat/ErrorStore.h"
#include "atat/SessionManager.h"
#include "qvsdo/session/ScopeErrorCodes.h"
#include "qvsdo/session/ScopeSession.h"
#include "session/DeviceApiErrors.h"

namespace qvK47API {

using DeviceSessionTable = atat::SessionManager<uint64_t, qvsdo::ScopeSession>;
using DeviceErrorHandler = atat::ErrorHandler<DeviceSessionTable, qvsdo::ScopeErrorCodes>;
/// Holds one reference to a scope session.
using ScopeSessionPtr = std::unique_ptr<qvsdo::ScopeSession, atat::ReleaseReference>;

/// Built when the library loads; sessions left in it at unload are not closed.
DeviceSessionTable& deviceSessions() noexcept;
/// Errors of calls without a status record and without a resolved session.
atat::ErrorStore& deviceErrorStore() noexcept;

/// The frame's first step, for a caller's record that holds an error (its
/// code, nothing else happens) or lacks the reallocate callback every merge
/// would call: refused with -52005 naming "status", into the library-wide
/// store, the record untouched.
int32_t refuseAtEntry(const qverr_Status* status);

/// Refuses a null pointer argument with 0xBFFA000F naming the parameter.
void requirePointer(const void* pointer, const char* parameter);

/// The frame of a call on a session: incoming error returned at once, handle
/// resolved, the thread's warning record (on the frame) started, `op(session)` run, the
/// warnings merged into the caller's record. When the operation fails the
/// warnings are dropped and, if the data clock is no longer locked, the
/// session is uncommitted before the failure is delivered.
template <class Op> int32_t callOnSession(uint64_t handle, qverr_Status* status, Op&& op) {
    if (status != nullptr && (status->code < 0 || status->reallocate == nullptr))
        return refuseAtEntry(status);
    DeviceErrorHandler handler(deviceSessions(), deviceErrorStore(), status);
    int32_t warnings = 0;
    try {
        qvsdo::ScopeSession& session = handler.getSession(handle);
        qvsdo::ThreadWarningRecord record;
        try {
            session.resetThreadWarnings(record);
            std::forward<Op>(op)(session);
            warnings = session.takeThreadWarnings(record, status);
        } catch (...) {
            session.takeThreadWarnings(record, nullptr);
            if (!session.checkHardwareStatus())
                session.uncommit();
            throw;
        }
    } catch (...) {
        handler.handleException();
        return handler.getResult();
    }
    return handler.finish(warnings);
}

/// The frame without warning steps: `op(session, handler)` returns the call's
/// return value.
template <class Op> int32_t callWithoutWarnings(uint64_t handle, qverr_Status* status, Op&& op) {
    if (status != nullptr && (status->code < 0 || status->reallocate == nullptr))
        return refuseAtEntry(status);
    DeviceErrorHandler handler(deviceSessions(), deviceErrorStore(), status);
    try {
        return std::forward<Op>(op)(handler.getSession(handle), handler);
    } catch (...) {
        handler.handleException();
        return handler.getResult();
    }
}

/// A resource name reserved while its session is built outside the table
/// mutex: the mutex is held only around the table, never while a session
/// loads libraries or waits for the device. Another open of the same name
/// (ignoring case) meanwhile waits for this one's outcome: refused with
/// 0xBFFA402E when it made a session, as for a name in the table, and free to
/// go on when it failed.
class NameBeingOpened {
public:
    /// Refuses a name in the table, once an open of it under way has ended.
    explicit NameBeingOpened(const char* resourceName);
    ~NameBeingOpened();
    NameBeingOpened(const NameBeingOpened&) = delete;
    NameBeingOpened& operator=(const NameBeingOpened&) = delete;

    /// Adds the built session in place of the reservation (one reference for
    /// the table) and writes its handle to HANDLE, before the table holds it
    /// (a child forked meanwhile finishes the add, see SessionManager).
    void add(qvsdo::ScopeSession* session, uint64_t* handle);

private:
    bool reserved = false;
    const char* name;
};

/// An open: checks `session`, then `resourceName`, reserves the name, builds
/// the session with `make()` (a pointer holding its one reference) and adds
/// it. A failure leaves the table as it was and *session 0.
template <class Make>
int32_t openSession(const char* resourceName, uint64_t* session, qverr_Status* status,
                    Make&& make) {
    if (status != nullptr && (status->code < 0 || status->reallocate == nullptr))
        return refuseAtEntry(status);
    DeviceErrorHandler handler(deviceSessions(), deviceErrorStore(), status);
    try {
        if (session == nullptr)
            qvsdo::raiseRuleError(kApiNullSessionPointer,
                                  QVSDO_RULE_SITE(__FILE__, __LINE__, kApiNullSessionPointer),
                                  [](const qverr::ErrorPayload&) {});
        *session = 0;
        requirePointer(resourceName, "resourceName");
        NameBeingOpened opening(resourceName);
        ScopeSessionPtr created(std::forward<Make>(make)());
        opening.add(created.get(), session);
    } catch (...) {
        handler.handleException();
    }
    return handler.getResult();
}

/// Removes the session from the table, then waits for every call still
/// holding it before it is destroyed. An unknown handle fails with 0xBFFA1190.
int32_t closeSession(uint64_t handle, qverr_Status* status);

/// The store that `handle` addresses: the session's, else the library's.
int64_t copyLastError(uint64_t handle, char* buffer, uint64_t bufferSize);
void clearLastError(uint64_t handle);

} // namespace qvK47API
