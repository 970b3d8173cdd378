/*
 * Binds the IVI engine's lock and unlock functions once per process and gives each session two
 * adapters that call them. initClientLockController drives the once record: busy admits one thread
 * to the set-up, done records its success, and the adapters later read the bound pointers from
 * process-wide atomics. Errors travel in the caller's status, and one already there keeps both
 * adapters from calling the engine.
 */
#include "qvsdo/synchronisation/ClientLockController.h"

#include <cerrno>
#include <ctime>

#include "qvsdo/synchronisation/SynxErrors.h"
#include "support/dynlib.h"

namespace qvsdo::synx {

namespace {

constexpr const char* kSource = "qvsdo/synchronisation/ClientLockController";

// The engine's view of a session number and of its result.
using ViSession = uint32_t;
using ViStatus = int32_t;
using ViBoolean = uint16_t;
using IviLockFunction = ViStatus (*)(ViSession vi, ViBoolean* callerHasLock);

// Bound state of the process; null until the set-up succeeds.
std::atomic<void*> gLibrary{nullptr};
std::atomic<IviLockFunction> gLock{nullptr};
std::atomic<IviLockFunction> gUnlock{nullptr};

IviLockFunctionsOnce gOnce{{0}, {0}, loadIviLockFunctions, unloadIviLockFunctions, 1};

/// Runs the exit record when the library (or the process) goes.
struct ExitRecord {
    // The instance is defined after the once record and the bound pointers, so this runs while
    // they still exist.
    ~ExitRecord() { runIviLockExitRecord(); }
} gExitRecord;

void sleepMilliseconds(uint32_t ms) {
    timespec remaining{static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000L};
    // nanosleep writes back the time not yet slept, so a sleep cut short by a signal resumes with
    // the rest. 1500 ms starts as 1 s and 500000000 ns.
    while (nanosleep(&remaining, &remaining) != 0 && errno == EINTR) {
    }
}

ViSession sessionNumber(void* context) {
    // The pointer is not dereferenced: its value is the session number, cut to 32 bits.
    return static_cast<ViSession>(reinterpret_cast<uintptr_t>(context));
}

void raiseNotLoaded(qverr_Status* status) {
    if (qverr_Status_setCodeWithConstant(status, kSynxIviNotLoaded.code,
                                         QVSDO_RULE_SITE(kSource, __LINE__, kSynxIviNotLoaded),
                                         nullptr))
        (void)qvxlator_attachTranslatorName(qverr::kTranslatorQvK47API, status)
            .addUsageString(qverr::kUsageTypeLibraryName, kIviLibraryName);
}

void setEngineResult(qverr_Status* status, ViStatus result) {
    static const qverr_ErrorSite site{kSource, __LINE__, QV_COMPONENT_NAME, nullptr};
    qverr_Status_setCodeWithContext(status, result, &site, nullptr);
}

} // namespace

IviLockFunctionsOnce& iviLockFunctionsOnce() {
    return gOnce;
}

void loadIviLockFunctions(nQVAPALS100::tStatus* status) {
    qverr_Status local;
    qverr_Status_init(&local);
    void* library = qvdynlib_load(kIviLibraryName, qvdynlib_kImmediateGlobal, &local);
    gLibrary.store(library);
    if (library) {
        gLock.store(reinterpret_cast<IviLockFunction>(
            qvdynlib_getSymbol(library, "Ivi_LockSession", &local)));
        gUnlock.store(reinterpret_cast<IviLockFunction>(
            qvdynlib_getSymbol(library, "Ivi_UnlockSession", &local)));
    }
    if (local.code < 0 && !status->isFatal())
        status->setCode(local.code, QV_COMPONENT_NAME, kSource, __LINE__);
    qverr_Status_release(&local);
}

void unloadIviLockFunctions() {
    // The exchange hands the handle to one caller only, so a repeated call does not unload it
    // twice.
    void* library = gLibrary.exchange(nullptr);
    if (library)
        qvdynlib_unload(library);
    gLock.store(nullptr);
    gUnlock.store(nullptr);
}

void runIviLockExitRecord() {
    uint32_t expected = 1;
    // Only the call that turns done from 1 to 0 cleans up; a second call, or one without a
    // successful set-up before it, finds 0 and does nothing.
    if (gOnce.done.compare_exchange_strong(expected, 0))
        gOnce.cleanUp();
}

void initClientLockController(ClientLockController& controller) {
    nQVAPALS100::tStatus status;
    IviLockFunctionsOnce& once = gOnce;
    while (once.done.load() == 0) {
        uint32_t idle = 0;
        // A thread that loses here sleeps and tests done again: it leaves on the winner's success,
        // or tries the set-up itself once busy is back to 0.
        if (!once.busy.compare_exchange_strong(idle, 1)) {
            sleepMilliseconds(once.backOffMs);
            continue;
        }
        // Read again while holding busy, since another thread may have finished the set-up between
        // the loop's test and this claim.
        if (once.done.load() == 0) {
            once.setUp(&status);
            if (!status.isFatal())
                once.done.exchange(1);
        }
        once.busy.exchange(0);
        // One attempt per call: a failed set-up leaves done at 0, and without this the loop would
        // repeat it for as long as it fails.
        break;
    }
    // A call that found done already set ran no set-up, so its fresh status takes the enabled
    // branch too.
    if (status.getCode() == 0)
        controller = {true, lockSession, unlockSession};
    else
        controller = {false, nullptr, nullptr};
}

void lockSession(void* context, bool* hasLock, qverr_Status* status) {
    if (context == nullptr) {
        if (hasLock)
            *hasLock = false;
        return;
    }
    if (status->code < 0) {
        if (hasLock)
            *hasLock = true;
        return;
    }
    const IviLockFunction lock = gLock.load();
    if (lock == nullptr) {
        raiseNotLoaded(status);
        return;
    }
    setEngineResult(status, lock(sessionNumber(context), nullptr));
    // Also after a failed lock: the unlock that follows does nothing while the
    // status holds the error.
    if (hasLock)
        *hasLock = true;
}

void unlockSession(void* context, qverr_Status* status) {
    if (context == nullptr || status->code < 0)
        return;
    const IviLockFunction unlock = gUnlock.load();
    if (unlock == nullptr) {
        raiseNotLoaded(status);
        return;
    }
    setEngineResult(status, unlock(sessionNumber(context), nullptr));
}

} // namespace qvsdo::synx
