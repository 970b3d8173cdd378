// The per-call frame of a C API: resolves the handle with a reference held for
// the call, converts the exception in flight into a status code, and delivers
// it into the caller's record, else into the session's store, else into the
// API's library-wide store.
#pragma once

#include <cstdint>
#include <exception>

#include "atat/ErrorStore.h"
#include "atat/Session.h"
#include "support/errorCodes.h"
#include "support/exception.h"
#include "support/status.h"

namespace atat {

/// M: the API's SessionManager; E: its error-code set, with the constant
/// invalidSessionHandleError and exceptionCodes() for the boundary translation.
/// One object per call, on the stack.
template <class M, class E> class ErrorHandler {
public:
    using SessionType = typename M::SessionType;

    /// `result` starts as the incoming code of `status` (0 without a record).
    ErrorHandler(M& table, ErrorStore& libraryStore, qverr_Status* status) noexcept
        : status(status), result(status ? status->code : 0), table(table),
          libraryStore(libraryStore) {}
    ErrorHandler(const ErrorHandler&) = delete;
    ErrorHandler& operator=(const ErrorHandler&) = delete;

    virtual ~ErrorHandler() {
        if (session != nullptr)
            Session::releaseReference(session);
    }

    /// The session of `handle`, on the handler's own reference: valid while
    /// the handler lives. An unknown handle throws
    /// E::invalidSessionHandleError.
    SessionType& getSession(uint64_t handle) {
        if (session == nullptr) {
            table.findSession(handle, session);
            if (session == nullptr) {
                static const qverr_ErrorSite site{__FILE__, __LINE__, QV_COMPONENT_NAME,
                                                  "Errors::invalidSessionHandleError"};
                qverr::raiseWith(E::invalidSessionHandleError, &site, qverr::kTranslatorQvK47API,
                                 [](const qverr::ErrorPayload&) {});
            }
        }
        return *session;
    }

    /// Inside a catch clause: converts the exception in flight. An error
    /// becomes the call's result and goes into the caller's record, else the
    /// session's store, else the library-wide store; anything else changes
    /// nothing.
    void handleException() noexcept {
        qverr_Status local;
        qverr_Status_init(&local);
        translateException(&local, E::exceptionCodes());
        if (local.code < 0) {
            result = local.code;
            if (status != nullptr)
                qverr_Status_mergeMove(status, &local, nullptr);
            else if (session != nullptr)
                session->getErrorStore().store(local);
            else
                libraryStore.store(local);
        }
        qverr_Status_release(&local);
    }

    qverr_Status* getStatus() const noexcept { return status; }
    int32_t getResult() const noexcept { return result; }

    /// The call's return value once its warnings `w` were taken: the incoming
    /// code, unless it is 0 or the warnings hold an error where it holds a
    /// warning (the caller's record then holds that error too).
    int32_t finish(int32_t w) const noexcept {
        if (result == 0 || (result > 0 && w < 0))
            return w;
        return result;
    }

private:
    SessionType* session = nullptr;
    qverr_Status* status;
    int32_t result;
    M& table;
    ErrorStore& libraryStore;
};

} // namespace atat
