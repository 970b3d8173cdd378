/*
 * Holds the process-wide session table and error store of the calibration calls, and the shared
 * steps for opening, closing, checking pointers and returning text. A session enters the table
 * through addCalSession and leaves it through closeCalSession, both under the table's mutex.
 * Checks raise rule errors, which a CalErrorHandler in the surrounding call frame turns into the
 * returned code.
 */
#include "calibration/CalibrationApi.h"

#include <cstring>
#include <mutex>
#include <stdexcept>

#include "hardware/HardwareErrors.h"
#include "support/libraryCalls.h"
#include "support/neverDestroyed.h"

namespace qvK47API {

namespace {
// Built by static initialisation, before any exported function can run, and
// never destroyed (as the device API's table and store).
qvsupport::NeverDestroyed<CalSessionTable> gCalSessions;
qvsupport::NeverDestroyed<atat::ErrorStore> gCalErrorStore;

// Given back when the library unloads with no call in progress.
__attribute__((destructor)) void releaseCalApiStorage() {
    // On a false result both storages stay as they are, since a call still running may be using
    // them.
    if (!qvsupport::closeLibraryCalls())
        return;
    gCalSessions->releaseStorage();
    gCalErrorStore->releaseStorage();
}

constexpr const char* kSource = "calibration/CalibrationApi";
} // namespace

CalSessionTable& calSessions() noexcept {
    return gCalSessions.get();
}
atat::ErrorStore& calErrorStore() noexcept {
    return gCalErrorStore.get();
}

int32_t refuseIncompleteCalStatus() {
    // The null status keeps the handler away from the caller's record and sends the error to the
    // library-wide store.
    CalErrorHandler handler(calSessions(), calErrorStore(), nullptr);
    try {
        qvsdo::raiseRuleError(kErrorInvalidParameter,
                              QVSDO_RULE_SITE(kSource, __LINE__, kErrorInvalidParameter),
                              [](const qverr::ErrorPayload& p) {
                                  return p.addUsageString(qverr::kUsageTypeParameterName, "status");
                              });
    } catch (...) {
        handler.handleException();
    }
    return handler.getResult();
}

void requirePointers(std::initializer_list<RequiredPointer> pointers) {
    for (const RequiredPointer& p : pointers) {
        if (p.pointer == nullptr)
            qvsdo::raiseRuleError(
                kCalNullPointer, QVSDO_RULE_SITE(kSource, __LINE__, kCalNullPointer),
                [&](const qverr::ErrorPayload& payload) {
                    return payload.addUsageString(qverr::kUsageTypeParameterName, p.name);
                });
    }
}

uint64_t addCalSession(GarnelCalSession* session) {
    const std::lock_guard lock(calSessions().getMutex());
    // Handle 0 is the table's refusal, so it is never returned as a session's handle.
    const uint64_t handle = calSessions().addSession(session);
    // Names are unique: only a table holding every handle refuses.
    if (handle == 0)
        throw std::length_error("calibration session table is full");
    return handle;
}

int32_t closeCalSession(uint64_t handle, qverr_Status* status) {
    return callWithoutCalSession(status, [&] {
        GarnelCalSession* removed = nullptr;
        {
            // The mutex is let go before the wait below; held across it, it would block the
            // opening and closing of other sessions until the last call on this one ended.
            const std::lock_guard lock(calSessions().getMutex());
            removed = calSessions().removeSession(handle);
        }
        if (removed == nullptr)
            qvsdo::raiseRuleError(kCalCloseUnknownHandle,
                                  QVSDO_RULE_SITE(kSource, __LINE__, kCalCloseUnknownHandle),
                                  [](const qverr::ErrorPayload&) {});
        // The table's reference is now the closer's; the last one destroys the session.
        const CalSessionPtr session(removed);
        // Removal came first, so no later lookup finds the handle and the count can only fall to
        // the closer's own reference. The session is then destroyed as the pointer goes out of
        // scope.
        session->waitUntilRefCountIsOne();
    });
}

void copyWholeText(const std::string& text, char* buffer, uint32_t capacity, int32_t* actualSize) {
    // The text "abc" needs 4 bytes: capacity 3 raises after 4 was reported, and a null buffer
    // makes the call a plain size query that succeeds.
    const uint64_t needed = static_cast<uint64_t>(text.size()) + 1;
    if (actualSize != nullptr)
        *actualSize = static_cast<int32_t>(needed);
    if (buffer == nullptr)
        return;
    if (capacity < needed)
        qvsdo::raiseRuleError(kCalBufferTooSmall,
                              QVSDO_RULE_SITE(kSource, __LINE__, kCalBufferTooSmall),
                              [](const qverr::ErrorPayload&) {});
    std::memcpy(buffer, text.c_str(), needed);
}

} // namespace qvK47API
