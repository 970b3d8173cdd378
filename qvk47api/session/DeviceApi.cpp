#include "session/DeviceApi.h"

#include <algorithm>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "support/forkAware.h"
#include "support/libraryCalls.h"
#include "support/neverDestroyed.h"
#include "support/unicode.h"

namespace qvK47API {

namespace {
// Built by static initialisation, before any exported function can run, and
// never destroyed: a program's exit handler may call the library, and another
// of its threads may still be inside a call while the process exits.
qvsupport::NeverDestroyed<DeviceSessionTable> gDeviceSessions;
qvsupport::NeverDestroyed<atat::ErrorStore> gDeviceErrorStore;

// The names being opened, each until its open ends. A second open of a name
// being opened waits for the first one's outcome: refused when it made a
// session, free to go on when it failed. Under their own lock, taken before
// the table's. A forked child drops its parent's: their opens do not go on
// there.
struct Opening {
    static void adopt(void* opening, bool heldAtFork) noexcept {
        auto& self = *static_cast<Opening*>(opening);
        if (heldAtFork)
            new (&self.names) std::vector<std::string>;
        else
            self.names.clear();
    }
    qvsupport::ForkAwareMutex mutex{&adopt, this};
    qvsupport::ForkAwareCondition ended;
    std::vector<std::string> names;
};
qvsupport::NeverDestroyed<Opening> gOpening;

// The plug-in's tests hold an add of the table from their own program, which
// defines this function (and exports it); no other program does. STEP: 0 the
// handle given, 1 the session added.
extern "C" __attribute__((weak, visibility("default"))) void
qvk47api_testDeviceTableAddStep(int step) noexcept;
void forwardAddStep(DeviceSessionTable::AddStep step) noexcept {
    qvk47api_testDeviceTableAddStep(static_cast<int>(step));
}
[[maybe_unused]] const bool gAddStepForwarded = [] {
    if (&qvk47api_testDeviceTableAddStep != nullptr)
        DeviceSessionTable::addStepHook = &forwardAddStep;
    return true;
}();

// What they hold is given back when the library unloads with no call in
// progress; both stay usable.
__attribute__((destructor)) void releaseDeviceApiStorage() {
    if (!qvsupport::closeLibraryCalls())
        return;
    {
        const std::lock_guard lock(gOpening->mutex);
        std::vector<std::string>().swap(gOpening->names);
    }
    gDeviceSessions->releaseStorage();
    gDeviceErrorStore->releaseStorage();
}
} // namespace

DeviceSessionTable& deviceSessions() noexcept {
    return gDeviceSessions.get();
}
atat::ErrorStore& deviceErrorStore() noexcept {
    return gDeviceErrorStore.get();
}

int32_t refuseAtEntry(const qverr_Status* status) {
    if (status->code < 0)
        return status->code;
    DeviceErrorHandler handler(deviceSessions(), deviceErrorStore(), nullptr);
    try {
        qvsdo::raiseRuleError(kApiIncompleteStatus,
                              QVSDO_RULE_SITE(__FILE__, __LINE__, kApiIncompleteStatus),
                              [](const qverr::ErrorPayload& p) {
                                  return p.addUsageString(qverr::kUsageTypeParameterName,
                                                          "status");
                              });
    } catch (...) {
        handler.handleException();
    }
    return handler.getResult();
}

// Outputs the session operations write through without a check of their own,
// and the open's resource name.
void requirePointer(const void* pointer, const char* parameter) {
    if (pointer == nullptr)
        qvsdo::raiseRuleError(kApiNullPointer,
                              QVSDO_RULE_SITE(__FILE__, __LINE__, kApiNullPointer),
                              [&](const qverr::ErrorPayload& p) {
                                  return p.addUsageString(qverr::kUsageTypeParameterName,
                                                          parameter);
                              });
}

namespace {
// Refusals are raised after the mutexes are left: what runs under them waits
// for nothing but another open's end.
[[noreturn]] void refuseNameInUse() {
    qvsdo::raiseRuleError(kApiResourceInUse, QVSDO_RULE_SITE(__FILE__, __LINE__, kApiResourceInUse),
                          [](const qverr::ErrorPayload&) {});
}

// Under the opening mutex.
bool beingOpened(const char* name) {
    return std::any_of(gOpening->names.begin(), gOpening->names.end(), [&](const std::string& n) {
        return qvunicode::compareIgnoringCase(n.c_str(), name) == 0;
    });
}

// Under the opening mutex; wakes the opens that wait for this one.
void forgetReservation(const char* name) noexcept {
    std::vector<std::string>& names = gOpening->names;
    const auto found = std::find_if(names.begin(), names.end(), [&](const std::string& n) {
        return qvunicode::compareIgnoringCase(n.c_str(), name) == 0;
    });
    if (found != names.end())
        names.erase(found);
    gOpening->ended.notify_all();
}
} // namespace

NameBeingOpened::NameBeingOpened(const char* resourceName) : name(resourceName) {
    DeviceSessionTable& table = deviceSessions();
    {
        std::unique_lock lock(gOpening->mutex);
        gOpening->ended.wait(lock, [&] { return !beingOpened(resourceName); });
        if (!table.hasSessionNamed(resourceName)) {
            gOpening->names.emplace_back(resourceName);
            reserved = true;
        }
    }
    if (!reserved)
        refuseNameInUse();
}

NameBeingOpened::~NameBeingOpened() {
    if (!reserved)
        return;
    const std::lock_guard lock(gOpening->mutex);
    forgetReservation(name);
}

void NameBeingOpened::add(qvsdo::ScopeSession* session, uint64_t* handle) {
    uint64_t added = 0;
    {
        const std::lock_guard lock(gOpening->mutex);
        added = deviceSessions().addSession(session, handle);
        forgetReservation(name);
        reserved = false;
    }
    if (added == 0) // the only refusal a reserved name can meet: the table is full
        refuseNameInUse();
}

int32_t closeSession(uint64_t handle, qverr_Status* status) {
    if (status != nullptr && (status->code < 0 || status->reallocate == nullptr))
        return refuseAtEntry(status);
    DeviceErrorHandler handler(deviceSessions(), deviceErrorStore(), status);
    try {
        qvsdo::ScopeSession* removed = nullptr;
        {
            const std::lock_guard lock(deviceSessions().getMutex());
            removed = deviceSessions().removeSession(handle);
        }
        if (removed == nullptr)
            qvsdo::raiseRuleError(kApiCloseUnknownHandle,
                                  QVSDO_RULE_SITE(__FILE__, __LINE__, kApiCloseUnknownHandle),
                                  [](const qverr::ErrorPayload&) {});
        // The table's reference is now the closer's.
        ScopeSessionPtr session(removed);
        session->prepareForClose();
        session->waitUntilRefCountIsOne();
    } catch (...) {
        handler.handleException();
    }
    return handler.getResult();
}

namespace {
ScopeSessionPtr findForStore(uint64_t handle) {
    qvsdo::ScopeSession* found = nullptr;
    if (handle != 0)
        deviceSessions().findSession(handle, found);
    return ScopeSessionPtr(found);
}
} // namespace

int64_t copyLastError(uint64_t handle, char* buffer, uint64_t bufferSize) {
    const ScopeSessionPtr session = findForStore(handle);
    atat::ErrorStore& store = session ? session->getErrorStore() : deviceErrorStore();
    return static_cast<int64_t>(store.copyJSON(bufferSize != 0 ? buffer : nullptr, bufferSize));
}

void clearLastError(uint64_t handle) {
    if (handle == 0) {
        deviceErrorStore().clear();
        return;
    }
    if (const ScopeSessionPtr session = findForStore(handle))
        session->getErrorStore().clear();
}

} // namespace qvK47API
