#include "qvxlatorclient/ManagerLibrary.h"

#include <dlfcn.h>

#include "support/dynlib.h"

namespace {

template <class Fn> Fn symbol(void* library, const char* name, qverr_Status* status) {
    return reinterpret_cast<Fn>(qvdynlib_getSymbol(library, name, status));
}

} // namespace

namespace qvxlator {

bool ManagerLibrary::load(qverr_Status* status) noexcept {
    // Immediate binding, local symbols: the manager's names stay its own.
    handle = qvdynlib_load(QVXLATORMGR_LIBRARY, RTLD_NOW, status);
    if (handle == nullptr) {
        return false;
    }
    createSession = symbol<qvxlatormgr_CreateSessionFn>(handle, "qvxlatormgr_createSession", status);
    destroySession =
        symbol<qvxlatormgr_DestroySessionFn>(handle, "qvxlatormgr_destroySession", status);
    createXlator = symbol<qvxlatormgr_CreateXlatorFn>(handle, "qvxlatormgr_createXlator", status);
    destroyXlator = symbol<qvxlatormgr_DestroyXlatorFn>(handle, "qvxlatormgr_destroyXlator", status);
    if (status->code < 0) {
        unload();
        return false;
    }
    return true;
}

void ManagerLibrary::unload() noexcept {
    if (handle == nullptr) {
        return;
    }
    createSession = nullptr;
    destroySession = nullptr;
    createXlator = nullptr;
    destroyXlator = nullptr;
    qvdynlib_unload(handle);
    handle = nullptr;
}

} // namespace qvxlator
