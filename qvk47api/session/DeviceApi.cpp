#include "session/DeviceApi.h"

#include <pthread.h>
#include <unistd.h>

#include <algorithm>
#include <mutex>
#include <string>
#include <vector>

#include "support/neverDestroyed.h"
#include "support/unicode.h"

namespace qvK47API {

namespace {
// Built by static initialisation, before any exported function can run, and
// never destroyed: a program's exit handler may call the library, and another
// of its threads may still be inside a call while the process exits.
qvsupport::NeverDestroyed<DeviceSessionTable> gDeviceSessions;
qvsupport::NeverDestroyed<atat::ErrorStore> gDeviceErrorStore;

// The names being opened, under the table mutex, each with the process that
// opens it: a forked child finds its parent's, whose opens do not go on there.
struct Reservation {
    std::string name;
    pid_t process;
};
qvsupport::NeverDestroyed<std::vector<Reservation>> gBeingOpened;

// What they hold is given back when the library unloads; both stay usable.
__attribute__((destructor)) void releaseDeviceApiStorage() {
    {
        const std::lock_guard lock(gDeviceSessions->getMutex());
        std::vector<Reservation>().swap(gBeingOpened.get());
    }
    gDeviceSessions->releaseStorage();
    gDeviceErrorStore->releaseStorage();
}

// The table and the store are held across every fork by the forking thread,
// which a prepare handler of the program's that runs after this one, and a
// child handler of the program's that runs before the release below, enter
// freely: neither waits for a thread that is not in the child. Nothing holds
// the table while it waits for anything else.
void holdDeviceApiAcrossFork() {
    gDeviceSessions->holdAcrossFork();
    gDeviceErrorStore->holdAcrossFork();
}
void releaseDeviceApiAfterFork() {
    gDeviceErrorStore->releaseAfterFork();
    gDeviceSessions->releaseAfterFork();
}

// Registered while the library loads, before anything can fork past it.
const int gDeviceApiForkHandler =
    pthread_atfork(&holdDeviceApiAcrossFork, &releaseDeviceApiAfterFork, &releaseDeviceApiAfterFork);
} // namespace

DeviceSessionTable& deviceSessions() noexcept {
    static_cast<void>(gDeviceApiForkHandler);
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
// Refusals are raised after the table mutex is left: what runs under it waits
// for nothing else, or a fork would wait for it.
[[noreturn]] void refuseNameInUse() {
    qvsdo::raiseRuleError(kApiResourceInUse, QVSDO_RULE_SITE(__FILE__, __LINE__, kApiResourceInUse),
                          [](const qverr::ErrorPayload&) {});
}

// Under the table mutex.
void forgetReservation(const char* name) {
    const pid_t self = ::getpid();
    const auto found =
        std::find_if(gBeingOpened->begin(), gBeingOpened->end(), [&](const Reservation& r) {
            return r.process == self && qvunicode::compareIgnoringCase(r.name.c_str(), name) == 0;
        });
    if (found != gBeingOpened->end())
        gBeingOpened->erase(found);
}
} // namespace

NameBeingOpened::NameBeingOpened(const char* resourceName) : name(resourceName) {
    DeviceSessionTable& table = deviceSessions();
    {
        const std::lock_guard lock(table.getMutex());
        const pid_t self = ::getpid();
        std::erase_if(gBeingOpened.get(), [&](const Reservation& r) { return r.process != self; });
        const bool beingOpened =
            std::any_of(gBeingOpened->begin(), gBeingOpened->end(), [&](const Reservation& r) {
                return qvunicode::compareIgnoringCase(r.name.c_str(), resourceName) == 0;
            });
        if (!beingOpened && !table.hasSessionNamed(resourceName)) {
            gBeingOpened->push_back({resourceName, self});
            reserved = true;
        }
    }
    if (!reserved)
        refuseNameInUse();
}

NameBeingOpened::~NameBeingOpened() {
    if (!reserved)
        return;
    const std::lock_guard lock(deviceSessions().getMutex());
    forgetReservation(name);
}

uint64_t NameBeingOpened::add(qvsdo::ScopeSession* session) {
    DeviceSessionTable& table = deviceSessions();
    uint64_t handle = 0;
    {
        const std::lock_guard lock(table.getMutex());
        forgetReservation(name);
        reserved = false;
        handle = table.addSession(session);
    }
    if (handle == 0) // the only refusal a reserved name can meet: the table is full
        refuseNameInUse();
    return handle;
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
