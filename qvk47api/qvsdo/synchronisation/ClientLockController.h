// The IVI session-lock functions a scope session hands to the synchronisation
// library, so that the library's calls can be serialised with the driver
// plug-in's. The IVI engine is loaded by name once per process; without it
// sessions get no lock functions and do not register for synchronisation.
#pragma once

#include <atomic>
#include <cstdint>

#include "support/qvapal_status.h"
#include "support/status.h"

namespace qvsdo::synx {

/// Entry 0 of the library's lock table; the context is the IVI session number.
using LockSessionFunction = void (*)(void* context, bool* hasLock, qverr_Status* status);
/// Entry 1 of the library's lock table.
using UnlockSessionFunction = void (*)(void* context, qverr_Status* status);

/// Filled once by the session's constructor and never changed.
struct ClientLockController {
    bool enabled = false;
    LockSessionFunction lock = nullptr;
    UnlockSessionFunction unlock = nullptr;
};

/// Process-wide once record of the engine's set-up. Flags are changed only by
/// sequentially consistent exchange and compare-and-swap; no mutex.
struct IviLockFunctionsOnce {
    std::atomic<uint32_t> done{0};
    std::atomic<uint32_t> busy{0};
    void (*setUp)(nQVAPALS100::tStatus* status);
    void (*cleanUp)();
    uint32_t backOffMs;
};

/// The process's record (set-up loadIviLockFunctions, clean-up
/// unloadIviLockFunctions, back-off 1 ms).
IviLockFunctionsOnce& iviLockFunctionsOnce();

/// Runs the set-up unless it succeeded before (one thread at a time, the others
/// poll), then enables the record when it succeeded. Never fails: a failed
/// set-up is reported nowhere and tried again by the next session.
void initClientLockController(ClientLockController& controller);

/// Loads "libivi.so" and binds Ivi_LockSession and Ivi_UnlockSession; a failure
/// sets its code into `status` (when that holds no error yet).
void loadIviLockFunctions(nQVAPALS100::tStatus* status);
/// Unloads the engine and forgets the bound functions.
void unloadIviLockFunctions();
/// What happens when the library unloads: clears done and, when it was set,
/// runs the clean-up.
void runIviLockExitRecord();

/// Context 0: hasLock false. An error in the status: hasLock true, nothing
/// locked. Engine not bound: 0xBFFA9170 naming "libivi.so", hasLock unchanged.
/// Otherwise Ivi_LockSession(context, NULL), its code set into the status by
/// precedence, and hasLock true whatever it returned.
void lockSession(void* context, bool* hasLock, qverr_Status* status);
/// Context 0 or an error in the status: nothing. Otherwise as lockSession with
/// Ivi_UnlockSession.
void unlockSession(void* context, qverr_Status* status);

} // namespace qvsdo::synx
