// A close waits for its session's watcher, a thread of its own process that
// the machine may run late, without holding what other processes need: while
// it waits, another process opens and closes a session of another device.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "helpers/FreshProcess.h"
#include "helpers/ProcessThreads.h"
#include "qvslid/CrossProcessAutoClose.h"
#include "qvslid/ProcessChecker.h"
#include "qvslid/SessionBehaviors.h"
#include "qvslid/SessionInformationManagerSingleton.h"
#include "qvslid/SharedStateFolder.h"

namespace {

using namespace qvslid;

// The two keys differ in their last byte alone, which makes the two sessions belong to different
// devices.
constexpr DeviceKey kWatchedDevice{0x51, 0x56, 0x43, 0x6c, 0x6f, 0x73, 0x65, 0, 0, 0, 0, 0, 0, 0, 0, 1};
constexpr DeviceKey kOtherDevice{0x51, 0x56, 0x43, 0x6c, 0x6f, 0x73, 0x65, 0, 0, 0, 0, 0, 0, 0, 0, 2};
constexpr std::uint32_t kWatchedSession = 0x5100C105;
constexpr std::uint32_t kOtherSession = 0x5100C106;
// The code lies above INT32_MAX, so it is written unsigned and cast; the result is a negative
// status.
constexpr std::int32_t kDeviceInUseCbo = static_cast<std::int32_t>(0xBFFA402Eu);

// Ignores the handle and returns 0, so closing a session here touches no device.
std::int32_t cboClose(std::uint32_t) { return 0; }

// A thread held in this handler stands for one the machine runs late.
std::atomic<int> g_cboHeld{0};
std::atomic<bool> g_cboRelease{false};

// Runs as a signal handler on the watcher's thread, so it keeps to atomics and nanosleep. It
// counts itself in first, which tells the test that the thread is caught, then polls the release
// flag every 1000000 ns (1 ms).
void cboHold(int) {
    g_cboHeld.fetch_add(1);
    const timespec pause{0, 1000000};
    while (!g_cboRelease.load())
        ::nanosleep(&pause, nullptr);
}

/// The threads of this process the driver started (named "tarvexk47").
std::vector<pid_t> cboDriverThreads() { return qvtest::threadsNamed("tarvexk47"); }

/// The count of the named semaphore NAME, -1 when it cannot be opened.
int cboSemaphoreCount(const std::string& name) {
    // Flags of 0 open an existing semaphore and create none, so polling before the watcher's
    // semaphore exists yields -1 and leaves nothing behind.
    sem_t* semaphore = ::sem_open(("/" + name).c_str(), 0);
    if (semaphore == SEM_FAILED)
        return -1;
    int value = -1;
    ::sem_getvalue(semaphore, &value);
    ::sem_close(semaphore);
    return value;
}

// Tells from /proc where a process is blocked, for the failure message. A file that cannot be read
// leaves its part empty.
std::string cboWhere(pid_t pid) {
    std::string wchan, syscall;
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/wchan"), wchan);
    std::getline(std::ifstream("/proc/" + std::to_string(pid) + "/syscall"), syscall);
    return "wchan " + wchan + ", syscall " + syscall;
}

} // namespace

// Holds the watcher in a signal handler, starts the close on a second thread, and has a child
// process do a whole open and close before the watcher is let go. The order matters: the child
// starts only after the close has been seen waiting, or its success would prove nothing.
TEST(SessionCloseBesideOtherProcesses, AnotherProcessOpensWhileACloseWaitsForItsWatcher) {
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    qverr::ScopedStatus status;
    SessionInformationManagerInterface* manager =
        SessionInformationManagerSingleton::getManager(status.get());
    ASSERT_NE(manager, nullptr);
    // Taken before the registration, so that the watcher can be told from older driver threads by
    // comparison.
    const std::vector<pid_t> before = cboDriverThreads();
    {
        tScopedLock lock(*manager, status.get());
        manager->setCloseFunction(lock, &cboClose, status.get());
        SessionRegistration registration;
        registration.session = kWatchedSession;
        registration.autoCloseBehavior = kAutoCloseFromAnyProcess;
        registration.channelMask = ~std::uint64_t{0};
        registration.channelCount = 64;
        registration.resourceName = "CloseBeside";
        manager->registerSessionInThisProcess(lock, kWatchedDevice, registration, status.get());
    }
    ASSERT_EQ(status.code(), 0);
    // The watcher names itself once it runs.
    std::vector<pid_t> watchers;
    // Up to 10000 passes of 1 ms, about 10 s; the loop stops at the first pass that finds a new
    // thread.
    for (int i = 0; i < 10000 && watchers.empty(); ++i) {
        for (const pid_t tid : cboDriverThreads())
            if (std::find(before.begin(), before.end(), tid) == before.end())
                watchers.push_back(tid);
        if (watchers.empty())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_EQ(watchers.size(), 1u);

    // The zeroed struct sets no flags. Without SA_RESTART, a wait that the signal interrupts may
    // return EINTR to the watcher once the handler ends.
    struct sigaction hold {}, previous{};
    hold.sa_handler = &cboHold;
    ASSERT_EQ(::sigaction(SIGUSR2, &hold, &previous), 0);
    // Reset before the signal goes out: a release flag left true would let the handler return at
    // once.
    g_cboRelease = false;
    g_cboHeld = 0;
    // Aimed at the one thread by its kernel id; a signal to the whole process could be handled by
    // another thread.
    ASSERT_EQ(::syscall(SYS_tgkill, ::getpid(), watchers[0], SIGUSR2), 0);
    for (int i = 0; i < 10000 && g_cboHeld.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // From here on the watcher cannot answer a close until g_cboRelease is set.
    ASSERT_EQ(g_cboHeld.load(), 1);

    // The close: it wakes the watcher and waits for its answer.
    std::atomic<bool> closed{false};
    // A status of its own, because the main thread goes on using the other one while the close
    // runs.
    qverr::ScopedStatus closing;
    std::thread close([&] {
        {
            tScopedLock lock(*manager, closing.get());
            manager->unregisterSessionInThisProcess(lock, kWatchedSession, closing.get());
        }
        // Set after the inner scope, so true means that the unregistering returned and the lock
        // was let go.
        closed = true;
    });
    const ProcessIdentity self = ProcessChecker().readStatFile(status.get());
    const std::string semaphore =
        CrossProcessAutoCloseNames::of("TarvexSessionInformation", {kWatchedSession, self, self})
            .semaphore;
    // Until the watcher has been woken (it cannot take the post while held).
    for (int i = 0; i < 100000 && cboSemaphoreCount(semaphore) < 1 && !closed.load(); ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    // The wait above also stops when the close finishes, so a close that does not wait fails here
    // without using up the loop's bound.
    EXPECT_FALSE(closed.load()) << "the close did not wait for its watcher";

    // Another process opens and closes a session of another device meanwhile.
    const pid_t other = testing_process::startDisabledTest("SessionCloseBesideOtherProcesses",
                                                           "OpensAnotherDevice");
    ASSERT_GT(other, 0);
    // Stays -1 unless the child exits normally, so a child that is killed or runs out of time
    // fails the check for 0 below.
    int code = -1;
    const auto giveUp = std::chrono::steady_clock::now() + testing_process::kChildBound;
    for (;;) {
        int wait = 0;
        // WNOHANG returns 0 while the child still runs, which lets this loop keep its own
        // deadline.
        if (::waitpid(other, &wait, WNOHANG) == other) {
            code = WIFEXITED(wait) ? WEXITSTATUS(wait) : -1;
            break;
        }
        if (std::chrono::steady_clock::now() > giveUp) {
            // Reported before the kill, since cboWhere needs the process still blocked to show
            // what it waits in.
            ADD_FAILURE() << "the other process has not opened within "
                          << testing_process::kChildBound.count()
                          << " s while this process's close waits for its watcher, held: it waits in "
                          << cboWhere(other);
            ::kill(other, SIGKILL);
            ::waitpid(other, nullptr, 0);
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(code, 0);
    // The count never falls, so 1 means one entry into the handler; with the release flag still
    // false, the watcher has been held during the child's whole run.
    EXPECT_EQ(g_cboHeld.load(), 1);
    EXPECT_FALSE(closed.load()) << "the close ended before its watcher answered";

    // Must come before the join: the close waits for the watcher, and the watcher for this flag.
    g_cboRelease = true;
    close.join();
    ::sigaction(SIGUSR2, &previous, nullptr);
    EXPECT_EQ(closing.code(), 0);
    // Not more than before rather than equal, since an older driver thread may have ended
    // meanwhile.
    EXPECT_TRUE(cboDriverThreads().size() <= before.size());
    tScopedLock lock(*manager, status.get());
    qvhtl::Vector<SessionInfoView> sessions;
    manager->getSessions(lock, kWatchedDevice, sessions, status.get());
    EXPECT_EQ(sessions.size(), 0u);
}

// The other process: opens and closes a session of another device.
TEST(SessionCloseBesideOtherProcesses, DISABLED_OpensAnotherDevice) {
    // The DISABLED_ prefix keeps this test out of an ordinary run. The test above starts it in a
    // process of its own and reads the exit code, so a check that fails here shows there as a code
    // other than 0.
    qverr::ScopedStatus status;
    SessionInformationManagerInterface* manager =
        SessionInformationManagerSingleton::getManager(status.get());
    ASSERT_NE(manager, nullptr);
    {
        tScopedLock lock(*manager, status.get());
        manager->setCloseFunction(lock, &cboClose, status.get());
        // Conflicts are closed and the session is registered under one hold of the lock, so no
        // other user of the lock gets in between.
        manager->closeConflictingSessionsInThisProcess(lock, kOtherDevice, kDeviceInUseCbo, 0,
                                                       ~std::uint64_t{0}, 0, status.get());
        SessionRegistration registration;
        registration.session = kOtherSession;
        registration.channelMask = ~std::uint64_t{0};
        registration.channelCount = 64;
        registration.resourceName = "CloseBesideOther";
        manager->registerSessionInThisProcess(lock, kOtherDevice, registration, status.get());
    }
    {
        // A second hold, so the lock is free between open and close and has to be won twice while
        // the other process waits.
        tScopedLock lock(*manager, status.get());
        manager->unregisterSessionInThisProcess(lock, kOtherSession, status.get());
    }
    EXPECT_EQ(status.code(), 0);
}
