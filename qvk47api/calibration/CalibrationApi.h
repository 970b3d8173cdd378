// The calibration C API's session table, library-wide error store and call
// frame. Unlike the device API's frame it runs whatever the caller's record
// holds: a call made with an error already in its record still runs and, when
// it succeeds, returns that error again with the record unchanged. A chain
// "set ...; commit" sharing one record therefore commits after a failed set;
// a tool checks each return value before the next call.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <string>
#include <utility>


#include "atat/ErrorHandler.h"
#include "atat/ErrorStore.h"
#include "atat/SessionManager.h"
#include "calibration/GarnelCalErrors.h"
#include "calibration/GarnelCalSession.h"

namespace qvK47API {

using CalSessionTable = atat::SessionManager<uint64_t, GarnelCalSession>;
using CalErrorHandler = atat::ErrorHandler<CalSessionTable, GarnelCalErrors>;
/// Holds one reference to a calibration session.
using CalSessionPtr = std::unique_ptr<GarnelCalSession, atat::ReleaseReference>;

/// Built when the library loads; sessions left in it at unload are not closed.
CalSessionTable& calSessions() noexcept;
/// Errors of calibration calls without a status record and without a resolved session.
atat::ErrorStore& calErrorStore() noexcept;

/// A caller's record without the reallocate callback every merge would call:
/// -52005 naming "status", into the library-wide store, the record untouched.
int32_t refuseIncompleteCalStatus();

/// Adds the session under the table mutex (the table takes its own reference)
/// and returns its handle.
uint64_t addCalSession(GarnelCalSession* session);

/// A pointer argument a function needs, with its parameter name.
struct RequiredPointer {
    const void* pointer;
    const char* name;
};
/// The first null one fails with 0xBFFA9053 naming it.
void requirePointers(std::initializer_list<RequiredPointer> pointers);

/// When a function checks its required pointers: before the handle is resolved,
/// or once the session is found and locked (an unknown handle is reported first).
enum class PointerCheck { beforeSession, afterSession };

/// The frame of a calibration call on a session: pointers checked, handle resolved with a
/// reference, the session's mutex held around `op(hardware)`. Returns the incoming code on
/// success, the new error otherwise.
template <class Op>
int32_t callOnCalSession(uint64_t handle, qverr_Status* status, PointerCheck when,
                         std::initializer_list<RequiredPointer> pointers, Op&& op) {
    if (status != nullptr && status->reallocate == nullptr)
        return refuseIncompleteCalStatus();
    CalErrorHandler handler(calSessions(), calErrorStore(), status);
    try {
        if (when == PointerCheck::beforeSession)
            requirePointers(pointers);
        auto& session = handler.getSession(handle);
        // Retries an interrupted lock; any other failure throws the lock error.
        const atat::SessionLock lock(session);
        if (when == PointerCheck::afterSession)
            requirePointers(pointers);
        std::forward<Op>(op)(*session.getHardware());
    } catch (...) {
        handler.handleException();
    }
    return handler.getResult();
}

/// The frame without a session: `op()` runs, failures go to the caller's record
/// or the library-wide store.
template <class Op> int32_t callWithoutCalSession(qverr_Status* status, Op&& op) {
    if (status != nullptr && status->reallocate == nullptr)
        return refuseIncompleteCalStatus();
    CalErrorHandler handler(calSessions(), calErrorStore(), status);
    try {
        std::forward<Op>(op)();
    } catch (...) {
        handler.handleException();
    }
    return handler.getResult();
}

/// An open: checks `session`, builds the session with `make()` (a pointer
/// holding its one reference) and adds it under the table mutex (names are a
/// counter's, never refused). A failure leaves the table and *session as they
/// were.
template <class Make> int32_t openCalSession(uint64_t* session, qverr_Status* status, Make&& make) {
    return callWithoutCalSession(status, [&] {
        requirePointers({{session, "session"}});
        const CalSessionPtr created(std::forward<Make>(make)());
        *session = addCalSession(created.get());
    });
}

/// Removes the session from the table, then waits for every call still holding
/// it before it is destroyed. An unknown handle fails with 0xBFFA9179.
int32_t closeCalSession(uint64_t handle, qverr_Status* status);

/// Copies `text` and its terminating zero to `buffer` when there is one;
/// `*actualSize` (when given) receives the size needed, also when the copy then
/// fails. A capacity below that size fails with 0xBFFA90F1; a text is never cut.
void copyWholeText(const std::string& text, char* buffer, uint32_t capacity, int32_t* actualSize);

} // namespace qvK47API
