// The outside translator manager library (libqvxlator.so.1): loaded by name
// with immediate binding, and its four functions bound. Every call into it
// runs under a lock that a fork handler holds across every fork, so that a
// forked child never finds the manager's own lock taken by a thread it does
// not have.
#pragma once

#include "qvxlatormgr.h"
#include "support/forkExclusion.h"
#include "support/status.h"

namespace qvxlator {

/// Held across every fork: the manager keeps its state under a lock of its
/// own (and loads the libraries of its translators), which a child forked
/// while another thread was inside would find taken for ever. What runs
/// under it is the manager's and its translators' own, and the client's list
/// of what each thread keeps: their creation and destruction take no other
/// such lock of this library, only the device library's. One lock for both,
/// so that a program's prepare handler (which runs after ours, on the thread
/// that holds it) that builds a text waits for no thread that waits for it.
using ManagerCalls = qvsupport::ForkHeldSection<struct TranslatorManagerCalls>;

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
