// The outside translator manager library (libqvxlator.so.1): loaded by name
// with immediate binding, and its four functions bound.
#pragma once

#include "qvxlatormgr.h"
#include "support/status.h"

namespace qvxlator {

struct ManagerLibrary {
    void* handle = nullptr;
    qvxlatormgr_CreateSessionFn createSession = nullptr;
    qvxlatormgr_DestroySessionFn destroySession = nullptr;
    qvxlatormgr_CreateXlatorFn createXlator = nullptr;
    qvxlatormgr_DestroyXlatorFn destroyXlator = nullptr;

    bool loaded() const noexcept { return handle != nullptr; }

    /// Loads the library and binds the functions; false with the loader's
    /// failure in status, and nothing loaded.
    bool load(qverr_Status* status) noexcept;

    /// Clears the functions and unloads the library; nothing when not loaded.
    void unload() noexcept;
};

} // namespace qvxlator
