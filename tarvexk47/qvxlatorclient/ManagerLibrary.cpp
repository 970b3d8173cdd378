/*
 * Binds the manager's four functions at run time and forwards calls to them. load() either leaves
 * all four bound or leaves the object as if nothing had been loaded, and unload() returns it to
 * that state. The create calls go straight through their pointers, so a successful load() must
 * come first; the destroy calls test theirs and may come after unload().
 */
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
    handle_ = qvdynlib_load(QVXLATORMGR_LIBRARY, RTLD_NOW, status);
    if (handle_ == nullptr) {
        return false;
    }
    // The lookups share one status that is tested once after the last, so a single missing
    // function gives up the whole library.
    createSession_ = symbol<qvxlatormgr_CreateSessionFn>(handle_, "qvxlatormgr_createSession", status);
    destroySession_ =
        symbol<qvxlatormgr_DestroySessionFn>(handle_, "qvxlatormgr_destroySession", status);
    createXlator_ = symbol<qvxlatormgr_CreateXlatorFn>(handle_, "qvxlatormgr_createXlator", status);
    destroyXlator_ =
        symbol<qvxlatormgr_DestroyXlatorFn>(handle_, "qvxlatormgr_destroyXlator", status);
    if (status->code < 0) {
        unload();
        return false;
    }
    return true;
}

void ManagerLibrary::unload() noexcept {
    if (handle_ == nullptr) {
        return;
    }
    // Cleared before the library goes, so no pointer into unloaded code stays and a late destroy
    // call becomes a no-op.
    createSession_ = nullptr;
    destroySession_ = nullptr;
    createXlator_ = nullptr;
    destroyXlator_ = nullptr;
    qvdynlib_unload(handle_);
    handle_ = nullptr;
}

uint64_t ManagerLibrary::createSession(qverr_Status* status) const noexcept {
    return createSession_(status);
}

void ManagerLibrary::destroySession(uint64_t session) const noexcept {
    if (destroySession_ != nullptr) {
        destroySession_(session);
    }
}

qvxlator_Translator* ManagerLibrary::createXlator(uint64_t session, const char* name,
                                                  qverr_Status* status,
                                                  uint32_t flags) const noexcept {
    return createXlator_(session, name, status, flags);
}

void ManagerLibrary::destroyXlator(uint64_t session,
                                   qvxlator_Translator* translator) const noexcept {
    if (destroyXlator_ != nullptr) {
        destroyXlator_(session, translator);
    }
}

} // namespace qvxlator
