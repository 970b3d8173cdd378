// The engine's session lock: counted, re-entrant for its holder, exclusive
// between threads, gone with the session.
#include <atomic>
#include <thread>

#include "IviEngineFixture.h"

namespace ivitest {
namespace {

using IviSessionLock = IviEngineTest;

// Waits until the log holds `count` lines naming `call`: a thread has entered
// that engine call.
void awaitCalls(const std::string& call, size_t count) {
    for (;;) {
        size_t seen = 0;
        for (size_t i = 0; i < ivi_standin_logSize(); ++i)
            seen += std::string(ivi_standin_logLine(i)).rfind(call, 0) == 0;
        if (seen >= count)
            return;
        std::this_thread::yield();
    }
}

TEST_F(IviSessionLock, CountedAndReentrant) {
    const ViSession vi = open();
    EXPECT_EQ(Ivi_LockSession(vi, nullptr), VI_SUCCESS);
    EXPECT_EQ(Ivi_LockSession(vi, nullptr), VI_SUCCESS);
    EXPECT_EQ(ivi_standin_lockCount(vi), 2);
    EXPECT_EQ(Ivi_UnlockSession(vi, nullptr), VI_SUCCESS);
    EXPECT_EQ(ivi_standin_lockCount(vi), 1);
    EXPECT_EQ(Ivi_UnlockSession(vi, nullptr), VI_SUCCESS);
    EXPECT_EQ(ivi_standin_lockCount(vi), 0);

    // An unlock without the lock fails and changes nothing.
    EXPECT_EQ(Ivi_UnlockSession(vi, nullptr), IVI_ERROR_LOCK_NOT_HELD);
    EXPECT_EQ(ivi_standin_lockCount(vi), 0);
    EXPECT_EQ(Ivi_LockSession(vi, nullptr), VI_SUCCESS);
    EXPECT_EQ(ivi_standin_lockCount(vi), 1);
    EXPECT_EQ(Ivi_UnlockSession(vi, nullptr), VI_SUCCESS);
}

TEST_F(IviSessionLock, UnlockAfterAFailedLockChangesNothing) {
    const ViSession vi = open();
    ivi_standin_inject("Ivi_LockSession", IVI_ERROR_INVALID_VALUE, 0, 1);
    EXPECT_EQ(Ivi_LockSession(vi, nullptr), IVI_ERROR_INVALID_VALUE);
    EXPECT_EQ(Ivi_UnlockSession(vi, nullptr), IVI_ERROR_LOCK_NOT_HELD);
    EXPECT_EQ(ivi_standin_lockCount(vi), 0);
    EXPECT_EQ(Ivi_LockSession(vi, nullptr), VI_SUCCESS);
    EXPECT_EQ(ivi_standin_lockCount(vi), 1);
}

TEST_F(IviSessionLock, CallerHasLockFlagMakesTheCallsIdempotent) {
    const ViSession vi = open();
    ViBoolean hasLock = VI_FALSE;
    EXPECT_EQ(Ivi_LockSession(vi, &hasLock), VI_SUCCESS);
    EXPECT_EQ(hasLock, VI_TRUE);
    EXPECT_EQ(Ivi_LockSession(vi, &hasLock), VI_SUCCESS);
    EXPECT_EQ(ivi_standin_lockCount(vi), 1);
    EXPECT_EQ(Ivi_UnlockSession(vi, &hasLock), VI_SUCCESS);
    EXPECT_EQ(hasLock, VI_FALSE);
    EXPECT_EQ(ivi_standin_lockCount(vi), 0);
    EXPECT_EQ(Ivi_UnlockSession(vi, &hasLock), VI_SUCCESS);
    EXPECT_EQ(ivi_standin_lockCount(vi), 0);
}

TEST_F(IviSessionLock, AnotherThreadWaitsUntilTheLastUnlock) {
    const ViSession vi = open();
    ASSERT_EQ(Ivi_LockSession(vi, nullptr), VI_SUCCESS);
    ASSERT_EQ(Ivi_LockSession(vi, nullptr), VI_SUCCESS);
    std::atomic<bool> acquired{false};
    ViStatus otherLock = 1, otherUnlock = 1, otherStrayUnlock = 1;
    std::thread other([&] {
        otherStrayUnlock = Ivi_UnlockSession(vi, nullptr);
        otherLock = Ivi_LockSession(vi, nullptr);
        acquired = true;
        otherUnlock = Ivi_UnlockSession(vi, nullptr);
    });
    awaitCalls("Ivi_LockSession", 3);
    EXPECT_EQ(Ivi_UnlockSession(vi, nullptr), VI_SUCCESS);
    EXPECT_FALSE(acquired);
    EXPECT_EQ(ivi_standin_lockCount(vi), 1);
    EXPECT_EQ(Ivi_UnlockSession(vi, nullptr), VI_SUCCESS);
    other.join();
    EXPECT_EQ(otherStrayUnlock, IVI_ERROR_LOCK_NOT_HELD); // another thread's lock is not its own
    EXPECT_EQ(otherLock, VI_SUCCESS);
    EXPECT_EQ(otherUnlock, VI_SUCCESS);
    EXPECT_EQ(ivi_standin_lockCount(vi), 0);
}

TEST_F(IviSessionLock, DisposedSessionCannotBeLocked) {
    const ViSession vi = open();
    ASSERT_EQ(Ivi_LockSession(vi, nullptr), VI_SUCCESS);
    ViStatus waiter = 0;
    std::thread other([&] { waiter = Ivi_LockSession(vi, nullptr); });
    awaitCalls("Ivi_LockSession", 2);
    EXPECT_EQ(Ivi_Dispose(vi), VI_SUCCESS);
    other.join();
    EXPECT_EQ(waiter, IVI_ERROR_INVALID_SESSION_HANDLE);
    EXPECT_EQ(Ivi_LockSession(vi, nullptr), IVI_ERROR_INVALID_SESSION_HANDLE);
    EXPECT_EQ(Ivi_UnlockSession(vi, nullptr), IVI_ERROR_INVALID_SESSION_HANDLE);
    EXPECT_EQ(ivi_standin_lockCount(vi), -1);
}

} // namespace
} // namespace ivitest
