// The outside translator manager library (libqvxlator.so.1): loaded by name
// with immediate binding, and its four functions bound. Not synchronised: its
// users call it under a lock of their own.
#pragma once

#include "qvxlatormgr.h"
#include "support/status.h"

namespace qvxlator {

class ManagerLibrary {
public:
    bool loaded() const noexcept { return handle_ != nullptr; }

    /// Loads the library and binds the functions; false with the loader's
    /// failure in status, and nothing loaded.
    bool load(qverr_Status* status) noexcept;

    /// Clears the functions and unloads the library; nothing when not loaded.
    void unload() noexcept;

    /// Hands the loaded library over to the result and forgets it.
    ManagerLibrary take() noexcept {
        ManagerLibrary taken = *this;
        *this = ManagerLibrary();
        return taken;
    }

    /// The manager's functions; those that return nothing do nothing while
    /// the library is not loaded.
    uint64_t createSession(qverr_Status* status) const noexcept;
    void destroySession(uint64_t session) const noexcept;
    qvxlator_Translator* createXlator(uint64_t session, const char* name, qverr_Status* status,
                                      uint32_t flags) const noexcept;
    void destroyXlator(uint64_t session, qvxlator_Translator* translator) const noexcept;

private:
    void* handle_ = nullptr;
    qvxlatormgr_CreateSessionFn createSession_ = nullptr;
    qvxlatormgr_DestroySessionFn destroySession_ = nullptr;
    qvxlatormgr_CreateXlatorFn createXlator_ = nullptr;
    qvxlatormgr_DestroyXlatorFn destroyXlator_ = nullptr;
};

} // namespace qvxlator
