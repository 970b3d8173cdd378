// The machine-wide session state over the life of real processes: a holder
// that forks children which exit normally, and clients that keep opening and
// closing sessions of one device from several processes.
#include <gtest/gtest.h>
#include <dirent.h>
#include <fcntl.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TarvexCommon/privateAttributes.h"
#include "TarvexK47.h"
#include "TarvexSDI/FakeDevice.h"
#include "TarvexSDI/SessionObject.h"
#include "common/PluginTest.h"
#include "helpers/FreshProcess.h"
#include "qvK47ProductIds.h"
#include "qvslid/CrossProcessAutoClose.h"
#include "qvslid/SessionInformationManagerSingleton.h"
#include "qvslid/SharedStateFolder.h"
#include "qvslid/SysapiDirectory.h"
#include "qvslid/platform/FileLock.h"

namespace {
// Set in a child forked from a process with other threads: a leak check at
// its exit would count what only those threads' stacks held.
std::atomic<bool> g_sslForkedChild{false};
} // namespace

extern "C" int __lsan_is_turned_off() { return g_sslForkedChild.load() ? 1 : 0; }

namespace {

using qvslid::DeviceKey;
using qvslid::SessionInformationManagerInterface;
using qvslid::SessionInformationManagerSingleton;
using qvslid::tScopedLock;

const DeviceKey kSslDevice{9, 8, 7, 6, 5, 4, 3, 2, 1, 2, 3, 4, 5, 6, 7, 8};
constexpr std::int32_t kSslInUse = static_cast<std::int32_t>(0xBFFA402Eu);
// -52007 (no answer within its time) as the plug-in returns it.
constexpr std::int32_t kSslNoAnswer = static_cast<std::int32_t>(0xBFFA9407u);
constexpr const char* kSslWatcherObjects = "TarvexSessionInformationCrossProcessAutoCloseThread";

SessionInformationManagerInterface* sslManager(qverr_Status* status) {
    SessionInformationManagerInterface* manager = SessionInformationManagerSingleton::getManager(status);
    EXPECT_NE(manager, nullptr);
    return manager;
}

/// The device's records: (session, client process id) of each, in table order.
std::vector<std::pair<std::uint64_t, std::int64_t>> sslRecords() {
    std::vector<std::pair<std::uint64_t, std::int64_t>> out;
    qverr::ScopedStatus status;
    SessionInformationManagerInterface* manager = sslManager(status.get());
    if (manager == nullptr)
        return out;
    const tScopedLock lock(*manager, status.get());
    qvhtl::Vector<qvslid::SessionInfoView> sessions;
    manager->getSessions(lock, kSslDevice, sessions, status.get());
    EXPECT_EQ(status.code(), 0);
    for (const qvslid::SessionInfoView& view : sessions)
        out.emplace_back(view.fields().session, view.fields().clientProcessId);
    return out;
}

/// PID's exit code; -1 when it ended by a signal, or did not end within
/// BOUND (a bound only a hang reaches) and was killed.
int sslWait(pid_t pid, std::chrono::seconds bound) {
    const auto giveUp = std::chrono::steady_clock::now() + bound;
    int status = 0;
    for (;;) {
        const pid_t ended = ::waitpid(pid, &status, WNOHANG);
        if (ended == pid)
            return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        if (ended < 0)
            return -1;
        if (std::chrono::steady_clock::now() > giveUp) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, &status, 0);
            return -1;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

/// Files of SUBFOLDER of the state, and semaphores (SUBFOLDER null), whose
/// names hold kSslWatcherObjects and one of the ids of PROCESSES as "_<id>_".
std::vector<std::string> sslWatcherObjects(const char* subfolder, const std::vector<pid_t>& processes) {
    std::vector<std::string> found;
    const std::string folder = subfolder != nullptr ? sharedstate::folder(subfolder) : "/dev/shm";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.find(kSslWatcherObjects) == std::string::npos)
            continue;
        bool ours = false;
        for (const pid_t pid : processes)
            ours = ours || name.find("_" + std::to_string(pid) + "_") != std::string::npos;
        if (ours)
            found.push_back(name);
    }
    ::closedir(dir);
    return found;
}

// ---- a holder that forks ----------------------------------------------------

std::atomic<std::uint32_t> g_sslClosedSession{0};
std::atomic<bool> g_sslClosedOnWatcher{false};
pid_t g_sslMainThreadId = 0;

// The driver's close as far as the table goes: the session leaves it.
std::int32_t sslCloseAndUnregister(std::uint32_t session) {
    g_sslClosedSession = session;
    g_sslClosedOnWatcher = ::gettid() != g_sslMainThreadId;
    qverr::ScopedStatus status;
    SessionInformationManagerInterface* manager = SessionInformationManagerSingleton::getManager(status.get());
    if (manager == nullptr)
        return status.code();
    const tScopedLock lock(*manager, status.get());
    manager->unregisterSessionInThisProcess(lock, session, status.get());
    return status.code();
}

} // namespace

// A child forked without exec inherits the holder's table lock, the in-use
// marks of the shared files and the watcher of its session. Exiting normally
// (static destructors and all) after an unlock, it must leave all three to
// the holder: the lock stays held, the table keeps the holder's record (a
// new user would otherwise find it unused and clear it), and the watcher
// still answers. The holder runs in a state of its own.
TEST(SessionStateAcrossFork, ChildThatExitsLeavesTheHoldersStateAlone) {
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    const sharedstate::OwnState state("QvTest" + std::to_string(getpid()) + "Fork");
    EXPECT_EQ(testing_process::runDisabledTest("SessionStateAcrossFork", "HolderForksAChild"), 0);
}

TEST(SessionStateAcrossFork, DISABLED_HolderForksAChild) {
    g_sslMainThreadId = ::gettid();
    constexpr std::uint32_t kSession = 41;
    qverr::ScopedStatus status;
    SessionInformationManagerInterface* manager = sslManager(status.get());
    ASSERT_NE(manager, nullptr);
    {
        const tScopedLock lock(*manager, status.get());
        manager->setCloseFunction(lock, &sslCloseAndUnregister, status.get());
        qvslid::SessionRegistration r;
        r.session = kSession;
        r.autoCloseBehavior = qvslid::kAutoCloseFromAnyProcess;
        r.channelMask = qvslid::kAllChannels;
        r.channelCount = 64;
        r.priority = 5;
        r.resourceName = "Dev1";
        manager->registerSessionInThisProcess(lock, kSslDevice, r, status.get());
    }
    ASSERT_EQ(status.code(), 0);
    {
        std::optional<tScopedLock> held;
        held.emplace(*manager, status.get());
        ASSERT_EQ(status.code(), 0);
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            g_sslForkedChild = true;
            held.reset();
            std::exit(0);
        }
        ASSERT_GT(child, 0);
        EXPECT_EQ(sslWait(child, std::chrono::seconds(60)), 0) << "the child did not end normally";
        EXPECT_EQ(testing_process::runDisabledTest("SessionStateAcrossFork", "TableLockIsHeld"), 0);
    }
    {
        // A child that uses the table itself, after its parent has used it,
        // works on a manager and lock of its own and sees the parent's record.
        std::fflush(nullptr);
        const pid_t user = ::fork();
        if (user == 0) {
            g_sslForkedChild = true;
            qverr::ScopedStatus own;
            SessionInformationManagerInterface* childManager =
                SessionInformationManagerSingleton::getManager(own.get());
            int result = 1;
            if (childManager != nullptr) {
                const tScopedLock lock(*childManager, own.get());
                qvhtl::Vector<qvslid::SessionInfoView> sessions;
                childManager->getSessions(lock, kSslDevice, sessions, own.get());
                result = own.code() == 0 && sessions.size() == 1 ? 0 : 2;
            }
            std::exit(result);
        }
        ASSERT_GT(user, 0);
        EXPECT_EQ(sslWait(user, std::chrono::seconds(60)), 0)
            << "a child could not use the session table of its own";
    }
    EXPECT_EQ(testing_process::runDisabledTest("SessionStateAcrossFork", "MeetsTheHeldSession"), 0);
    EXPECT_EQ(g_sslClosedSession.load(), kSession);
    EXPECT_TRUE(g_sslClosedOnWatcher.load());
    EXPECT_TRUE(sslRecords().empty());

    // Whatever happened, nothing of this process stays in the system.
    const qvslid::ProcessIdentity self = qvslid::ProcessChecker().readStatFile(status.get());
    const qvslid::CrossProcessAutoCloseNames names = qvslid::CrossProcessAutoCloseNames::of(
        "TarvexSessionInformation", {kSession, self, self});
    sem_unlink(("/" + names.semaphore).c_str());
    sem_unlink(("/" + names.reciprocalSemaphore).c_str());
}

TEST(SessionStateAcrossFork, DISABLED_TableLockIsHeld) {
    const std::string path = sharedstate::folder("/lock/") + "TarvexSessionInformationMutex";
    std::FILE* file = std::fopen(path.c_str(), "r");
    ASSERT_NE(file, nullptr);
    qvafa::FileLockImpl lock;
    qverr::ScopedStatus status;
    lock.attach(file, status.get());
    EXPECT_FALSE(lock.tryLock(status.get())) << "another process could take the table lock";
    std::fclose(file);
}

TEST(SessionStateAcrossFork, DISABLED_MeetsTheHeldSession) {
    const std::vector<std::pair<std::uint64_t, std::int64_t>> records = sslRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].first, 41u);
    EXPECT_EQ(records[0].second, getppid());
    qverr::ScopedStatus status;
    SessionInformationManagerInterface* manager = sslManager(status.get());
    ASSERT_NE(manager, nullptr);
    const tScopedLock lock(*manager, status.get());
    manager->closeConflictingSessionsInThisProcess(lock, kSslDevice, kSslInUse, 0,
                                                   qvslid::kAllChannels, 4, status.get());
    EXPECT_EQ(status.code(), kSslInUse);
    qverr::ScopedStatus equal;
    manager->closeConflictingSessionsInThisProcess(lock, kSslDevice, kSslInUse, 0,
                                                   qvslid::kAllChannels, 5, equal.get());
    EXPECT_EQ(equal.code(), 0) << "the holder's watcher did not answer";
    EXPECT_FALSE(manager->isDeviceInUse(lock, kSslDevice, equal.get()));
}

// ---- several clients of one device ------------------------------------------------

namespace {

constexpr const char* kSslCounterVariable = "QV_TEST_STRESS_COUNTERS";
constexpr const char* kSslWorkerVariable = "QV_TEST_STRESS_WORKER";
constexpr const char* kSslCyclesVariable = "QV_TEST_STRESS_CYCLES";
constexpr int kSslWorkers = 3;
constexpr int kSslDefaultCycles = 200;

// What the clients count together, in a file each maps.
struct SslCounters {
    std::atomic<int> open;      // device sessions open now, over every process
    std::atomic<int> openTwice; // openings while another was open
    std::atomic<int> lost;      // sessions held whose record was missing
    std::atomic<int> childFailed; // forked children that did not end normally
};

SslCounters* g_sslCounters = nullptr;
decltype(tarvexsdi::DeviceApi::OpenSimulatedSession) g_sslOpenSimulated = nullptr;
decltype(tarvexsdi::DeviceApi::CloseSession) g_sslClose = nullptr;

SslCounters* sslMapCounters(const char* path) {
    const int fd = ::open(path, O_RDWR | O_CLOEXEC);
    if (fd < 0)
        return nullptr;
    void* address = ::mmap(nullptr, sizeof(SslCounters), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
    ::close(fd);
    return address == MAP_FAILED ? nullptr : static_cast<SslCounters*>(address);
}

// A client process: sessions of the directory's device over a fake device
// library that counts the device sessions open on the machine.
class SessionStress : public plugintest::PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        api_ = device_.api();
        g_sslOpenSimulated = api_.OpenSimulatedSession;
        g_sslClose = api_.CloseSession;
        api_.OpenSimulatedSession = [](const char* resource, const char* deviceResource,
                                       std::int32_t product, std::uint64_t* handle, ViSession vi,
                                       qverr_Status* s) {
            const std::int32_t code =
                g_sslOpenSimulated(resource, deviceResource, product, handle, vi, s);
            if (code >= 0 && g_sslCounters->open.fetch_add(1) != 0)
                ++g_sslCounters->openTwice;
            return code;
        };
        api_.CloseSession = [](std::uint64_t handle, qverr_Status* s) {
            --g_sslCounters->open;
            return g_sslClose(handle, s);
        };
        device_.numbers[{"", IVI_ATTR_CHANNEL_COUNT}] = 4;
        tarvexsdi::setDeviceApiForNewSessions(&api_);
        qvsysapi_standin_reset();
        sysapitest::setDirectory({sysapitest::Device()
                                      .key("key-dev1")
                                      .entry({"tarvexk47", "PXI1Slot2", "Dev1", "dev1"})
                                      .number(qvsys::kPropertyProductCode, QVK47_PRODUCT_ID_K47)
                                      .number(qvsys::kPropertySimulated, 1)
                                      .text(qvsys::kPropertySerialNumber, "1A2b")
                                      .bytes(qvsys::kPropertyIdentifier,
                                             {kSslDevice.begin(), kSslDevice.end()})});
    }
    void TearDown() override {
        qvsysapi_standin_reset();
        tarvexsdi::setDeviceApiForNewSessions(nullptr);
        PluginTest::TearDown();
    }

    tarvextest::FakeDevice device_;
    tarvexsdi::DeviceApi api_{};
};

} // namespace

// Three processes open and close sessions of one device that any process may
// close; one of them forks, while it holds the table lock, children that exit.
// Bounded by a count of cycles (QV_TEST_STRESS_CYCLES, default 200 per
// process): no device session is open twice, a held session always has its
// record, and at the end no record, semaphore or state file of a watcher is
// left. Run by the CTest entry tarvexk47_session_stress in a state of its own.
TEST(SessionStressRun, DISABLED_ThreeProcessesShareOneDevice) {
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    const std::string counters = sharedstate::folder() + "-stress-counters";
    {
        const int fd = ::open(counters.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
        ASSERT_GE(fd, 0);
        ASSERT_EQ(::ftruncate(fd, sizeof(SslCounters)), 0);
        ::close(fd);
    }
    const testing_env::ScopedEnv counterVariable(kSslCounterVariable, counters.c_str());
    std::vector<pid_t> workers;
    for (int i = 0; i < kSslWorkers; ++i) {
        const testing_env::ScopedEnv worker(kSslWorkerVariable, std::to_string(i).c_str());
        workers.push_back(testing_process::startDisabledTest("SessionStress", "Client"));
        ASSERT_GT(workers.back(), 0);
    }
    for (const pid_t worker : workers)
        EXPECT_EQ(sslWait(worker, std::chrono::seconds(1200)), 0) << "client " << worker;

    SslCounters* shared = sslMapCounters(counters.c_str());
    ASSERT_NE(shared, nullptr);
    EXPECT_EQ(shared->openTwice.load(), 0);
    EXPECT_EQ(shared->lost.load(), 0);
    EXPECT_EQ(shared->childFailed.load(), 0);
    EXPECT_EQ(shared->open.load(), 0);
    ::munmap(shared, sizeof(SslCounters));
    std::remove(counters.c_str());
    EXPECT_TRUE(sslRecords().empty());
    for (const char* where : {static_cast<const char*>(nullptr), "/shm", "/lock"})
        EXPECT_EQ(sslWatcherObjects(where, workers), std::vector<std::string>{});
}

TEST_F(SessionStress, DISABLED_Client) {
    g_sslCounters = sslMapCounters(std::getenv(kSslCounterVariable));
    ASSERT_NE(g_sslCounters, nullptr);
    const bool forks = std::atoi(std::getenv(kSslWorkerVariable)) == 0;
    const char* cyclesText = std::getenv(kSslCyclesVariable);
    const int cycles = cyclesText != nullptr ? std::atoi(cyclesText) : kSslDefaultCycles;
    int held = 0;
    int closedByOthers = 0;
    int unanswered = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        ViSession vi = 0;
        const ViStatus opened =
            TarvexK47_InitWithOptions(const_cast<ViRsrc>("Dev1"), VI_FALSE, VI_FALSE,
                                      "DriverSetup=AutoCloseBehavior:AnyProcess", &vi);
        // A holder whose watcher does not answer within its time (its
        // process busy elsewhere) makes the opening fail.
        if (opened == kSslNoAnswer) {
            ++unanswered;
            continue;
        }
        ASSERT_EQ(opened, VI_SUCCESS) << "cycle " << cycle;
        // While this thread holds the session's lock, no one can close it:
        // unless a close has begun (its session object is gone), its record
        // must be in the table.
        ViAddr object = VI_NULL;
        if (Ivi_LockSession(vi, VI_NULL) == VI_SUCCESS &&
            Ivi_GetAttributeViAddr(vi, VI_NULL, tarvexcommon::TARVEX_ATTR_CPP_CLASS_PTR, 0,
                                   &object) == VI_SUCCESS &&
            object != VI_NULL) {
            ++held;
            qverr::ScopedStatus status;
            SessionInformationManagerInterface* manager = sslManager(status.get());
            ASSERT_NE(manager, nullptr);
            const tScopedLock lock(*manager, status.get());
            qvhtl::Vector<qvslid::SessionInfoView> sessions;
            manager->getSessions(lock, kSslDevice, sessions, status.get());
            bool recorded = false;
            for (const qvslid::SessionInfoView& view : sessions)
                recorded = recorded || (view.fields().session == static_cast<std::uint64_t>(vi) &&
                                        view.fields().clientProcessId == getpid());
            if (!recorded)
                ++g_sslCounters->lost;
            if (forks && cycle % 4 == 0) {
                std::fflush(nullptr);
                const pid_t child = ::fork();
                if (child == 0) {
                    g_sslForkedChild = true;
                    std::exit(0);
                }
                if (child < 0 || sslWait(child, std::chrono::seconds(30)) != 0)
                    ++g_sslCounters->childFailed;
            }
        }
        Ivi_UnlockSession(vi, VI_NULL);
        // Another process may have closed it meanwhile.
        if (TarvexK47_close(vi) != VI_SUCCESS)
            ++closedByOthers;
    }
    std::printf("client %d: %d cycles, %d sessions held, %d closed by other processes, "
                "%d requests unanswered\n",
                getpid(), cycles, held, closedByOthers, unanswered);
    EXPECT_GT(held, 0);
}
