#include "session/DeviceApi.h"

#include <pthread.h>

#include "support/neverDestroyed.h"

namespace qvK47API {

namespace {
// Built by static initialisation, before any exported function can run, and
// never destroyed: a program's exit handler may call the library, and another
// of its threads may still be inside a call while the process exits.
qvsupport::NeverDestroyed<DeviceSessionTable> gDeviceSessions;
qvsupport::NeverDestroyed<atat::ErrorStore> gDeviceErrorStore;

// What they hold is given back when the library unloads; both stay usable.
__attribute__((destructor)) void releaseDeviceApiStorage() {
    gDeviceSessions->releaseStorage();
    gDeviceErrorStore->releaseStorage();
}

// A child forked while other threads of its parent were inside the library
// finds the table and the store free.
void resetDeviceApiInForkedChild() {
    gDeviceSessions->resetInChild();
    gDeviceErrorStore->resetInChild();
}

// Registered while the library loads, before anything can fork past it.
const int gDeviceApiForkHandler = pthread_atfork(nullptr, nullptr, &resetDeviceApiInForkedChild);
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

int32_t closeSession(uint64_t handle, qverr_Status* status) {
    if (status != nullptr && (status->code < 0 || status->reallocate == nullptr))
        return refuseAtEntry(status);
    DeviceErrorHandler handler(deviceSessions(), deviceErrorStore(), status);
    try {
        qvsdo::ScopeSession* removed = nullptr;
        {
            boost::recursive_mutex::scoped_lock lock(deviceSessions().getMutex());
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
