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

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TarvexCommon/privateAttributes.h"
#include "TarvexK47.h"
#include "TarvexSDI/FakeDevice.h"
#include "TarvexSDI/SessionObject.h"
#include "common/PluginTest.h"
#include "helpers/BoundedWait.h"
#include "helpers/FreshProcess.h"
#include "helpers/Sanitizers.h"
#include "measurement/helpers/AllocationCounter.h"
#include "qvK47ProductIds.h"
#include "qvslid/CrossProcessAutoClose.h"
#include "qvslid/MutexCrossProcess.h"
#include "qvslid/PrivateSharedMemory.h"
#include "qvslid/ProcessChecker.h"
#include "qvslid/SessionInformationManagerSingleton.h"
#include "qvslid/SharedStateFolder.h"
#include "qvslid/SysapiDirectory.h"
#include "qvslid/platform/FileLock.h"

namespace {
// Set in a child forked from a process with other threads: a leak check at
// its exit would count what only those threads' stacks held.
std::atomic<bool> g_sslForkedChild{false};
// Set in a process that ends with a session open, whose objects then stay.
std::atomic<bool> g_sslEndsWithASessionOpen{false};
} // namespace

extern "C" int __lsan_is_turned_off() {
    return g_sslForkedChild.load() || g_sslEndsWithASessionOpen.load() ? 1 : 0;
}

namespace {

using qvslid::DeviceKey;
using qvslid::SessionInformationManagerInterface;
using qvslid::SessionInformationManagerSingleton;
using qvslid::tScopedLock;

const DeviceKey kSslDevice{9, 8, 7, 6, 5, 4, 3, 2, 1, 2, 3, 4, 5, 6, 7, 8};
const DeviceKey kSslOtherDevice{8, 7, 6, 5, 4, 3, 2, 1, 2, 3, 4, 5, 6, 7, 8, 9};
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
/// BOUND (a bound only a hang reaches, or a machine loaded far beyond the
/// usual) and was killed: where it waits (with its stacks unless not STACKS)
/// is printed first, and kept in KEPT when given.
int sslWait(pid_t pid, std::chrono::seconds bound, std::string* kept = nullptr,
            bool stacks = true) {
    const qvtest::Ended ended = qvtest::waitForProcess(pid, bound, nullptr, stacks);
    if (kept != nullptr && ended.killed)
        *kept = ended.verdict + "\n" + ended.details;
    return ended.code;
}

/// Waits for the processes of a run that counts its steps in PROGRESS (a
/// count that grows with every step any of them takes): they may take as
/// long as they need while it grows or they end. Once the run has taken no
/// step for kSslStall (a step of a busy process under load takes seconds; a
/// wedge takes none), what has not ended is killed, what it was doing printed
/// first: a wedge fails the run within a minute or two, whatever phase it
/// met.
constexpr std::chrono::seconds kSslStall{90};

class SslProgressWatch {
public:
    explicit SslProgressWatch(const std::atomic<int>& progress)
        : m_progress(progress), m_seen(progress.load()) {}

    /// The exit codes of PIDS (as sslWait's).
    std::vector<int> wait(const std::vector<pid_t>& pids) {
        std::vector<int> codes(pids.size(), -1);
        std::vector<bool> ended(pids.size(), false);
        for (std::size_t left = pids.size(); left > 0;) {
            for (std::size_t i = 0; i < pids.size(); ++i) {
                int status = 0;
                if (ended[i] || ::waitpid(pids[i], &status, WNOHANG) != pids[i])
                    continue;
                ended[i] = true;
                codes[i] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                m_lastStep = std::chrono::steady_clock::now();
                --left;
            }
            if (const int now = m_progress.load(); now != m_seen) {
                m_seen = now;
                m_lastStep = std::chrono::steady_clock::now();
            }
            if (left > 0 && std::chrono::steady_clock::now() - m_lastStep > kSslStall) {
                std::printf("no step for %lld s\n", static_cast<long long>(kSslStall.count()));
                for (std::size_t i = 0; i < pids.size(); ++i)
                    if (!ended[i])
                        codes[i] = sslWait(pids[i], std::chrono::seconds(0));
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
        return codes;
    }

private:
    const std::atomic<int>& m_progress;
    int m_seen;
    std::chrono::steady_clock::time_point m_lastStep = std::chrono::steady_clock::now();
};

/// The run of a process this one started and has not reaped yet.
qvslid::ProcessIdentity sslRunOf(pid_t pid) { return {pid, qvslid::readProcessStartTime(pid)}; }

/// Whether NAME, an object of a watcher, names RUN as its registering
/// process: "_<session>_<id>_<start>" (each a signed 32-bit number, the start
/// time cut to its low 32 bits), then nothing, "SharedMemory" or "Mutex".
bool sslNamesRun(const std::string& name, const qvslid::ProcessIdentity& run) {
    const std::string registrar =
        "_" + std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(run.processId))) +
        "_" + std::to_string(static_cast<std::int32_t>(static_cast<std::uint32_t>(run.startTime)));
    for (const char* tail : {"", "SharedMemory", "Mutex"}) {
        const std::string end = registrar + tail;
        if (name.size() > end.size() && name.compare(name.size() - end.size(), end.size(), end) == 0)
            return true;
    }
    return false;
}

/// Files of SUBFOLDER of the state STATE ("<sharedstatedir>/tarvex"), and
/// semaphores (SUBFOLDER null), of watchers whose registering process is one
/// of RUNS: another run that got one of their ids is no one of them.
std::vector<std::string> sslWatcherObjects(const char* subfolder,
                                           const std::vector<qvslid::ProcessIdentity>& runs,
                                           const std::string& state = sharedstate::folder()) {
    std::vector<std::string> found;
    const std::string folder = subfolder != nullptr ? state + subfolder : "/dev/shm";
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return found;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.find(kSslWatcherObjects) == std::string::npos)
            continue;
        if (std::any_of(runs.begin(), runs.end(),
                        [&](const qvslid::ProcessIdentity& run) { return sslNamesRun(name, run); }))
            found.push_back(name);
    }
    ::closedir(dir);
    return found;
}

/// The semaphores and state files (of STATE) of watchers of RUNS.
std::size_t sslObjectCount(const std::vector<qvslid::ProcessIdentity>& runs, const std::string& state) {
    std::size_t count = 0;
    for (const char* where : {static_cast<const char*>(nullptr), "/shm", "/lock"})
        count += sslWatcherObjects(where, runs, state).size();
    return count;
}

/// A killed holder's watcher objects are still there: its two state files
/// and its two semaphores, which only a process of the same state removes
/// (the semaphores lie in /dev/shm, which every state shares).
void sslExpectLeftBehind(const qvslid::ProcessIdentity& killed, const std::string& state) {
    EXPECT_EQ(sslWatcherObjects("/shm", {killed}, state).size(), 1u) << "the killed holder removed it";
    EXPECT_EQ(sslWatcherObjects("/lock", {killed}, state).size(), 1u) << "the killed holder removed it";
    EXPECT_EQ(sslWatcherObjects(nullptr, {killed}, state).size(), 2u);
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

// A session of this process that any process may close, closed through
// sslCloseAndUnregister.
void sslRegisterWatched(SessionInformationManagerInterface& manager, std::uint32_t session,
                        qverr_Status* status) {
    const tScopedLock lock(manager, status);
    manager.setCloseFunction(lock, &sslCloseAndUnregister, status);
    qvslid::SessionRegistration r;
    r.session = session;
    r.autoCloseBehavior = qvslid::kAutoCloseFromAnyProcess;
    r.channelMask = qvslid::kAllChannels;
    r.channelCount = 64;
    r.priority = 5;
    r.resourceName = "Dev1";
    manager.registerSessionInThisProcess(lock, kSslDevice, r, status);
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
    sslRegisterWatched(*manager, kSession, status.get());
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
// The reply time-out of a process, in milliseconds, when not the driver's.
constexpr const char* kSslReplyVariable = "QV_TEST_REPLY_MS";
constexpr int kSslWorkers = 3;
constexpr int kSslDefaultCycles = qvtest::rounds(200, 60);
// Cycles a client makes whatever the time budget: two of them fork.
constexpr int kSslMinimumCycles = 8;
// Sessions of the client whose sessions other processes close.
constexpr int kSslClosedByOthers = 20;
// Processes that end while their watcher closes for another.
constexpr int kSslEndingHolders = 3;
// The reply time-out of the stress: a holder busy under load answers within
// it, a wedged one never does.
constexpr std::uint32_t kSslLongReply = 60000;

// What the clients count together, in a file each maps.
struct SslCounters {
    std::atomic<int> open;      // device sessions open now, over every process
    std::atomic<int> openTwice; // openings while another was open
    std::atomic<int> lost;      // sessions held whose record was missing
    std::atomic<int> childFailed; // forked children that did not end normally
    std::atomic<int> unanswered;  // requests not answered within the long reply time-out
    std::atomic<int> openings;    // device sessions opened so far: the run's progress
    std::atomic<int> holdersEnded; // set once the ending holders ran: they need requesters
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
        // No client reads the engine's call log: kept, every engine call of
        // its thousands of openings would be formatted into it.
        ivi_standin_setLogging(0);
        if (std::getenv(kSslCounterVariable) != nullptr)
            qvslid::setAutoCloseReplyTimeout(kSslLongReply);
        if (const char* reply = std::getenv(kSslReplyVariable))
            qvslid::setAutoCloseReplyTimeout(static_cast<std::uint32_t>(std::atoi(reply)));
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
            if (code >= 0)
                ++g_sslCounters->openings;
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
                                             {kSslDevice.begin(), kSslDevice.end()}),
                                  sysapitest::Device()
                                      .key("key-dev2")
                                      .entry({"tarvexk47", "PXI1Slot3", "Dev2", "dev2"})
                                      .number(qvsys::kPropertyProductCode, QVK47_PRODUCT_ID_K47)
                                      .number(qvsys::kPropertySimulated, 1)
                                      .text(qvsys::kPropertySerialNumber, "1A2c")
                                      .bytes(qvsys::kPropertyIdentifier,
                                             {kSslOtherDevice.begin(), kSslOtherDevice.end()})});
    }
    void TearDown() override {
        qvsysapi_standin_reset();
        tarvexsdi::setDeviceApiForNewSessions(nullptr);
        ivi_standin_setLogging(1);
        PluginTest::TearDown();
    }

    tarvextest::FakeDevice device_;
    tarvexsdi::DeviceApi api_{};
};

} // namespace

// Three processes open and close sessions of one device that any process may
// close; one of them forks, while it holds the table lock, children that exit.
// Meanwhile a fourth keeps opening sessions that other processes close, and
// processes that hold the device end while their watcher closes its session
// for another. Bounded by a count of cycles (QV_TEST_STRESS_CYCLES, default
// 200 per process, 60 under a sanitizer; past the first few, only within the
// time budget or while a holder waits for requests): no device session is open twice, a
// held session always has its record, every request is answered within a long
// reply time-out (a busy holder answers late, a wedged one never), the fourth
// process, still
// running, keeps the objects of one watcher at most, and at the end no record,
// semaphore or state file of a watcher is left. Run by the CTest entry
// tarvexk47_session_stress in a state of its own.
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
    // Their runs, read while they cannot have been reaped.
    std::vector<qvslid::ProcessIdentity> processes;
    for (int i = 0; i < kSslWorkers; ++i) {
        const testing_env::ScopedEnv worker(kSslWorkerVariable, std::to_string(i).c_str());
        workers.push_back(testing_process::startDisabledTest("SessionStress", "Client"));
        ASSERT_GT(workers.back(), 0);
        processes.push_back(sslRunOf(workers.back()));
    }
    workers.push_back(testing_process::startDisabledTest("SessionStress", "ClientWhoseSessionsOthersClose"));
    ASSERT_GT(workers.back(), 0);
    processes.push_back(sslRunOf(workers.back()));
    SslCounters* shared = sslMapCounters(counters.c_str());
    ASSERT_NE(shared, nullptr);
    SslProgressWatch watch(shared->openings);
    for (int i = 0; i < kSslEndingHolders; ++i) {
        const pid_t holder = testing_process::startDisabledTest("SessionStress", "HolderEndsWhileItsWatcherCloses");
        ASSERT_GT(holder, 0);
        processes.push_back(sslRunOf(holder));
        EXPECT_EQ(watch.wait({holder}), std::vector<int>{0}) << "ending holder " << holder;
    }
    shared->holdersEnded = 1;
    const std::vector<int> ends = watch.wait(workers);
    for (std::size_t i = 0; i < workers.size(); ++i)
        EXPECT_EQ(ends[i], 0) << "client " << workers[i];

    EXPECT_EQ(shared->openTwice.load(), 0);
    EXPECT_EQ(shared->lost.load(), 0);
    EXPECT_EQ(shared->childFailed.load(), 0);
    EXPECT_EQ(shared->unanswered.load(), 0);
    EXPECT_EQ(shared->open.load(), 0);
    ::munmap(shared, sizeof(SslCounters));
    std::remove(counters.c_str());
    EXPECT_TRUE(sslRecords().empty());
    for (const char* where : {static_cast<const char*>(nullptr), "/shm", "/lock"})
        EXPECT_EQ(sslWatcherObjects(where, processes), std::vector<std::string>{});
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
    // Cycles past the minimum within the time budget, or while the ending
    // holders still wait for requests; a count asked runs whole.
    qvtest::Budget budget("stress client " + std::to_string(getpid()), cycles,
                          cyclesText != nullptr ? cycles : kSslMinimumCycles);
    while (budget.next(g_sslCounters->holdersEnded.load() == 0)) {
        const int cycle = budget.index();
        ViSession vi = 0;
        const ViStatus opened =
            TarvexK47_InitWithOptions(const_cast<ViRsrc>("Dev1"), VI_FALSE, VI_FALSE,
                                      "DriverSetup=AutoCloseBehavior:AnyProcess", &vi);
        // Not within the long reply time-out: a wedge.
        if (opened == kSslNoAnswer) {
            ++unanswered;
            ++g_sslCounters->unanswered;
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
                getpid(), budget.ran(), held, closedByOthers, unanswered);
    EXPECT_GT(held, 0);
}

// ---- processes that end, die or fork while others ask for their sessions -----------

namespace {

constexpr const char* kSslMarkVariable = "QV_TEST_STATE_MARK";
constexpr const char* kSslNextVariable = "QV_TEST_NEXT_REQUESTER";

/// True once CONDITION holds; false when BOUND (which only a fault reaches) passed first.
template <class Condition>
bool sslWaitUntil(Condition condition, std::chrono::seconds bound) {
    const auto giveUp = std::chrono::steady_clock::now() + bound;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > giveUp)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return true;
}

/// Counters of this process alone, for a client that does not share them.
void sslOwnCounters() {
    static SslCounters counters{};
    g_sslCounters = &counters;
}

ViStatus sslOpenDev1(ViSession& vi) {
    vi = 0;
    return TarvexK47_InitWithOptions(const_cast<ViRsrc>("Dev1"), VI_FALSE, VI_FALSE,
                                     "DriverSetup=AutoCloseBehavior:AnyProcess", &vi);
}

/// The keys of the device's records, in table order.
std::vector<qvslid::AutoCloseKey> sslRecordKeys() {
    std::vector<qvslid::AutoCloseKey> out;
    qverr::ScopedStatus status;
    SessionInformationManagerInterface* manager = sslManager(status.get());
    if (manager == nullptr)
        return out;
    const tScopedLock lock(*manager, status.get());
    qvhtl::Vector<qvslid::SessionInfoView> sessions;
    manager->getSessions(lock, kSslDevice, sessions, status.get());
    for (const qvslid::SessionInfoView& view : sessions)
        out.push_back(qvslid::AutoCloseKey::of(view.fields()));
    return out;
}

/// How many descriptors of this process have PATH open.
int sslOpenCount(const std::string& path) {
    std::error_code error;
    const std::filesystem::path file = std::filesystem::canonical(path, error);
    int count = 0;
    for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd", error)) {
        std::error_code unreadable;
        if (std::filesystem::read_symlink(entry.path(), unreadable) == file)
            ++count;
    }
    return count;
}

std::atomic<bool> g_sslClosing{false};
std::atomic<bool> g_sslExiting{false};

// A close that takes its time once its process has begun to end: the
// process's exit runs while its watcher closes.
ViStatus sslSlowClose(ViSession vi) {
    g_sslClosing = true;
    sslWaitUntil([] { return g_sslExiting.load(); }, std::chrono::seconds(30));
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    return TarvexK47_close(vi);
}

} // namespace

// A holder that ends normally (exit, static destructors and all) while its
// watcher closes its session for another process ends cleanly, and the
// requester gets the device: it is never left to time out.
TEST(SessionStateAcrossExit, HolderThatEndsWhileItsWatcherClosesAnswers) {
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    const sharedstate::OwnState state("QvTest" + std::to_string(getpid()) + "Exit");
    const pid_t holder = testing_process::startDisabledTest("SessionStress", "HolderEndsWhileItsWatcherCloses");
    ASSERT_GT(holder, 0);
    EXPECT_EQ(testing_process::runDisabledTest("SessionStress", "RequesterGetsTheDevice"), 0);
    EXPECT_EQ(sslWait(holder, std::chrono::seconds(60)), 0) << "the holder did not end normally";
}

TEST_F(SessionStress, DISABLED_HolderEndsWhileItsWatcherCloses) {
    sslOwnCounters();
    ASSERT_EQ(TarvexK47_SetCloseFunctionPointer(&sslSlowClose), VI_SUCCESS);
    ViSession vi = 0;
    ASSERT_EQ(sslOpenDev1(vi), VI_SUCCESS);
    ASSERT_TRUE(sslWaitUntil([] { return g_sslClosing.load(); }, std::chrono::seconds(60)))
        << "no request came";
    std::fflush(nullptr);
    // The first of the exit's steps: the close goes on from here.
    std::atexit([] { g_sslExiting = true; });
    std::exit(0);
}

TEST_F(SessionStress, DISABLED_RequesterGetsTheDevice) {
    sslOwnCounters();
    ASSERT_TRUE(sslWaitUntil([] { return !sslRecords().empty(); }, std::chrono::seconds(60)));
    ViSession vi = 0;
    ASSERT_EQ(sslOpenDev1(vi), VI_SUCCESS);
    const std::vector<std::pair<std::uint64_t, std::int64_t>> records = sslRecords();
    ASSERT_EQ(records.size(), 1u);
    EXPECT_EQ(records[0].first, static_cast<std::uint64_t>(vi));
    EXPECT_EQ(records[0].second, getpid());
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}

// A requester that dies between writing its request and posting it wedges
// nothing: the next requester gets the device (first case), and the holder,
// asked by no one else, ends normally (second case).
TEST(SessionStateAcrossExit, RequesterThatDiedBeforeItsPostWedgesNothing) {
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    if (!privateshm::runsHere())
        return;
    const sharedstate::OwnState state("QvTest" + std::to_string(getpid()) + "Died");
    const std::string mark = state.folder("-end");
    for (const char* next : {"1", "0"}) {
        SCOPED_TRACE(std::string("next requester: ") + next);
        std::remove(mark.c_str());
        const testing_env::ScopedEnv markVariable(kSslMarkVariable, mark.c_str());
        const testing_env::ScopedEnv nextVariable(kSslNextVariable, next);
        const pid_t holder = testing_process::startDisabledTest("SessionStress", "HolderWaitsForItsEnd");
        ASSERT_GT(holder, 0);
        EXPECT_EQ(testing_process::runDisabledTest("SessionStress", "RequesterDiesBeforeItsPost"), 0);
        std::ofstream(mark) << "end";
        EXPECT_EQ(sslWait(holder, std::chrono::seconds(60)), 0) << "the holder did not end normally";
    }
}

TEST_F(SessionStress, DISABLED_HolderWaitsForItsEnd) {
    sslOwnCounters();
    ViSession vi = 0;
    ASSERT_EQ(sslOpenDev1(vi), VI_SUCCESS);
    const std::string mark = std::getenv(kSslMarkVariable);
    EXPECT_TRUE(sslWaitUntil([&] { return ::access(mark.c_str(), F_OK) == 0; },
                             std::chrono::seconds(60)));
    // Unless another process's request closed it already.
    TarvexK47_close(vi);
}

TEST_F(SessionStress, DISABLED_RequesterDiesBeforeItsPost) {
    sslOwnCounters();
    ASSERT_TRUE(sslWaitUntil([] { return !sslRecordKeys().empty(); }, std::chrono::seconds(60)));
    const qvslid::AutoCloseKey key = sslRecordKeys().front();
    std::fflush(nullptr);
    const pid_t requester = ::fork();
    if (requester == 0) {
        g_sslForkedChild = true;
        // What a requester does up to its post, and then it dies.
        qvslid::CrossProcessAutoCloseSharedObjectsFactory factory("TarvexSessionInformation",
                                                                  sizeof(std::uint32_t));
        qverr::ScopedStatus status;
        std::unique_ptr<qvslid::CrossProcessAutoCloseSharedObjectsInterface> objects =
            factory.openExisting(key, status.get());
        if (!objects)
            ::_exit(2);
        qvslid::SharedMemoryInterface& word = objects->getStateSegment();
        word.lock(status.get());
        if (status.code() != 0 || word.getAddress() == nullptr)
            ::_exit(3);
        const std::uint32_t requested = qvslid::kAutoCloseRequested;
        std::memcpy(word.getAddress(), &requested, sizeof requested);
        ::raise(SIGKILL);
        ::_exit(4);
    }
    ASSERT_GT(requester, 0);
    EXPECT_EQ(sslWait(requester, std::chrono::seconds(30)), -1) << "the requester was not killed";
    if (std::string(std::getenv(kSslNextVariable)) != "1")
        return;
    ViSession vi = 0;
    ASSERT_EQ(sslOpenDev1(vi), VI_SUCCESS);
    EXPECT_EQ(sslRecords().size(), 1u);
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}

// A child forked while another thread of its parent creates the session
// manager (waiting for the table lock, which another holder keeps) inherits
// no lock of a thread it does not have: it ends normally, and one that uses
// the table makes its own manager.
TEST(SessionStateAcrossFork, ChildOfAProcessCreatingItsManagerEnds) {
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    const sharedstate::OwnState state("QvTest" + std::to_string(getpid()) + "Creating");
    EXPECT_EQ(testing_process::runDisabledTest("SessionStateAcrossFork", "ForksWhileAThreadCreatesTheManager"), 0);
}

TEST(SessionStateAcrossFork, DISABLED_ForksWhileAThreadCreatesTheManager) {
    const std::string path = sharedstate::folder("/lock/") + "TarvexSessionInformationMutex";
    qverr::ScopedStatus status;
    qvslid::MutexCrossProcess tableLock("TarvexSessionInformationMutex", status.get());
    tableLock.lock(status.get());
    ASSERT_EQ(status.code(), 0);
    ASSERT_EQ(sslOpenCount(path), 1);
    std::thread creator([] {
        qverr::ScopedStatus created;
        SessionInformationManagerSingleton::getManager(created.get());
    });
    // Once it has the file open, the creating thread is inside the creation,
    // waiting for the table lock.
    EXPECT_TRUE(sslWaitUntil([&] { return sslOpenCount(path) == 2; }, std::chrono::seconds(30)));
    std::fflush(nullptr);
    const pid_t ending = ::fork();
    if (ending == 0) {
        g_sslForkedChild = true;
        std::exit(0);
    }
    EXPECT_GT(ending, 0);
    EXPECT_EQ(sslWait(ending, std::chrono::seconds(30)), 0) << "the child did not end normally";
    const pid_t user = ::fork();
    if (user == 0) {
        g_sslForkedChild = true;
        qverr::ScopedStatus own;
        std::exit(SessionInformationManagerSingleton::getManager(own.get()) != nullptr ? 0 : 2);
    }
    EXPECT_GT(user, 0);
    // The user waits for the table lock like the creating thread.
    tableLock.unlock();
    EXPECT_EQ(sslWait(user, std::chrono::seconds(30)), 0) << "the child could not use the table";
    creator.join();
}

// A child forked without exec that outlives its killed parent keeps none of
// the locks the parent held.
TEST(SessionStateAcrossFork, ChildOfAKilledHolderLeavesTheTableLock) {
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    if (!privateshm::runsHere())
        return;
    const sharedstate::OwnState state("QvTest" + std::to_string(getpid()) + "Killed");
    const std::string childFile = state.folder("-child");
    const testing_env::ScopedEnv markVariable(kSslMarkVariable, childFile.c_str());
    const pid_t holder = testing_process::startDisabledTest("SessionStateAcrossFork", "HolderForksASleeperAndIsKilled");
    ASSERT_GT(holder, 0);
    EXPECT_EQ(sslWait(holder, std::chrono::seconds(60)), -1) << "the holder was not killed";
    pid_t sleeper = 0;
    std::ifstream(childFile) >> sleeper;
    EXPECT_GT(sleeper, 0);
    for (const char* name : {"TarvexSessionInformationMutex", "TarvexSessionInformationAutoCloseManagerMutex"}) {
        SCOPED_TRACE(name);
        std::FILE* file = std::fopen((state.folder("/lock/") + name).c_str(), "r");
        ASSERT_NE(file, nullptr);
        qvafa::FileLockImpl lock;
        qverr::ScopedStatus status;
        lock.attach(file, status.get());
        EXPECT_TRUE(lock.tryLock(status.get())) << "the killed holder's lock is still held";
        std::fclose(file);
    }
    if (sleeper > 0)
        ::kill(sleeper, SIGKILL);
}

TEST(SessionStateAcrossFork, DISABLED_HolderForksASleeperAndIsKilled) {
    qverr::ScopedStatus status;
    SessionInformationManagerInterface* manager = sslManager(status.get());
    ASSERT_NE(manager, nullptr);
    const tScopedLock table(*manager, status.get());
    qvslid::MutexCrossProcess autoCloseLock("TarvexSessionInformationAutoCloseManagerMutex", status.get());
    autoCloseLock.lock(status.get());
    ASSERT_EQ(status.code(), 0);
    const std::string childFile = std::getenv(kSslMarkVariable);
    std::fflush(nullptr);
    const pid_t sleeper = ::fork();
    if (sleeper == 0) {
        g_sslForkedChild = true;
        // Told from here, past the fork.
        std::ofstream(childFile + ".part") << ::getpid();
        std::rename((childFile + ".part").c_str(), childFile.c_str());
        // Bounded: the parent test kills it sooner.
        for (int i = 0; i < 600; ++i)
            ::usleep(100000);
        ::_exit(0);
    }
    ASSERT_GT(sleeper, 0);
    ASSERT_TRUE(sslWaitUntil([&] { return ::access(childFile.c_str(), F_OK) == 0; },
                             std::chrono::seconds(60)));
    ::raise(SIGKILL);
}

namespace {

// 1 once the other thread stopped inside sem_open, 2 when it may go on.
std::atomic<int> g_sslOpenerPhase{0};

void sslStopTheOpener() {
    g_sslOpenerPhase = 1;
    while (g_sslOpenerPhase.load() != 2)
        ::usleep(1000);
}

} // namespace

// A child forked while another thread of its parent is inside the C
// library's sem_open (which holds a lock of the library's that a fork does
// not reset) ends normally: its exit closes none of the semaphores of the
// watcher it inherited.
TEST(SessionStateAcrossFork, ChildEndsWhileAnotherThreadOpensASemaphore) {
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    const sharedstate::OwnState state("QvTest" + std::to_string(getpid()) + "Opening");
    EXPECT_EQ(testing_process::runDisabledTest("SessionStateAcrossFork", "ForksWhileAThreadOpensASemaphore"), 0);
}

TEST(SessionStateAcrossFork, DISABLED_ForksWhileAThreadOpensASemaphore) {
    g_sslMainThreadId = ::gettid();
    constexpr std::uint32_t kSession = 43;
    qverr::ScopedStatus status;
    SessionInformationManagerInterface* manager = sslManager(status.get());
    ASSERT_NE(manager, nullptr);
    sslRegisterWatched(*manager, kSession, status.get());
    ASSERT_EQ(status.code(), 0);
    // sem_open allocates the record of a new semaphore under its lock.
    const std::string name = "/QvTest" + std::to_string(getpid()) + "Opening";
    std::thread opener([&name] {
        meastest::onNextAllocationOfThisThread(&sslStopTheOpener);
        sem_t* semaphore = sem_open(name.c_str(), O_CREAT, 0600, 0);
        if (semaphore != SEM_FAILED)
            sem_close(semaphore);
    });
    const bool inside = sslWaitUntil([] { return g_sslOpenerPhase.load() == 1; }, std::chrono::seconds(30));
    pid_t child = -1;
    if (inside) {
        std::fflush(nullptr);
        child = ::fork();
        if (child == 0) {
            g_sslForkedChild = true;
            std::exit(0);
        }
    }
    g_sslOpenerPhase = 2;
    opener.join();
    sem_unlink(name.c_str());
    EXPECT_TRUE(inside) << "the other thread never allocated inside sem_open";
    if (child > 0) {
        EXPECT_EQ(sslWait(child, std::chrono::seconds(30)), 0) << "the child did not end normally";
    }
    EXPECT_EQ(sslCloseAndUnregister(kSession), 0);
    EXPECT_TRUE(sslRecords().empty());
}

// A client of the stress run whose sessions other processes close (one it
// starts for each, and the other clients): while it still runs, what the watchers of
// its closed sessions used goes, but for the last one's, and each new session
// of it is watched again.
TEST_F(SessionStress, DISABLED_ClientWhoseSessionsOthersClose) {
    g_sslCounters = sslMapCounters(std::getenv(kSslCounterVariable));
    ASSERT_NE(g_sslCounters, nullptr);
    auto recorded = [](ViSession vi) {
        for (const std::pair<std::uint64_t, std::int64_t>& record : sslRecords())
            if (record.first == static_cast<std::uint64_t>(vi) && record.second == getpid())
                return true;
        return false;
    };
    qvtest::Budget budget("sessions closed by others", kSslClosedByOthers, 2);
    while (budget.next(g_sslCounters->holdersEnded.load() == 0)) {
        const int cycle = budget.index();
        ViSession vi = 0;
        const ViStatus opened = sslOpenDev1(vi);
        if (opened == kSslNoAnswer) {
            ++g_sslCounters->unanswered;
            continue;
        }
        ASSERT_EQ(opened, VI_SUCCESS) << "cycle " << cycle;
        const pid_t other = testing_process::startDisabledTest("SessionStress", "OtherProcessTakesTheDevice");
        ASSERT_GT(other, 0);
        EXPECT_EQ(sslWait(other, std::chrono::seconds(300)), 0) << "cycle " << cycle;
        EXPECT_TRUE(sslWaitUntil([&] { return !recorded(vi); }, std::chrono::seconds(60)))
            << "cycle " << cycle << ": no other process closed the session";
    }
    qverr::ScopedStatus status;
    const std::vector<qvslid::ProcessIdentity> self{qvslid::ProcessChecker().readStatFile(status.get())};
    EXPECT_LE(sslWatcherObjects(nullptr, self).size(), 2u);
    EXPECT_LE(sslWatcherObjects("/shm", self).size(), 1u);
    EXPECT_LE(sslWatcherObjects("/lock", self).size(), 1u);
}

TEST_F(SessionStress, DISABLED_OtherProcessTakesTheDevice) {
    g_sslCounters = sslMapCounters(std::getenv(kSslCounterVariable));
    ASSERT_NE(g_sslCounters, nullptr);
    ViSession vi = 0;
    const ViStatus opened = sslOpenDev1(vi);
    if (opened == kSslNoAnswer)
        ++g_sslCounters->unanswered;
    ASSERT_EQ(opened, VI_SUCCESS);
    // Another process may have closed it meanwhile.
    TarvexK47_close(vi);
}

// ---- holders that are killed ---------------------------------------------------------

namespace {

constexpr const char* kSslResourceVariable = "QV_TEST_RESOURCE";

/// Waits for the file PATH; false when the bound (which only a fault
/// reaches) passed first, or PROCESS, when given, ended before.
bool sslWaitForMark(const std::string& path, pid_t process = 0) {
    return sslWaitUntil(
        [&] {
            if (::access(path.c_str(), F_OK) == 0)
                return true;
            return process > 0 && ::waitpid(process, nullptr, WNOHANG) == process;
        },
        std::chrono::seconds(120)) &&
           ::access(path.c_str(), F_OK) == 0;
}

void sslMark(const std::string& path) {
    std::ofstream(path + ".part") << "1";
    std::rename((path + ".part").c_str(), path.c_str());
}

/// Once PID (a child not reaped) has ended: a zombie.
bool sslWaitForZombie(pid_t pid) {
    return sslWaitUntil(
        [&] {
            const std::vector<std::string> f =
                qvtest::waits::statFields("/proc/" + std::to_string(pid) + "/stat");
            return !f.empty() && f[0] == "Z";
        },
        std::chrono::seconds(60));
}

/// The state word of the watcher of RUN in the state STATE; -1 while there is none.
std::int64_t sslStateWord(const std::string& state, const qvslid::ProcessIdentity& run) {
    for (const std::string& name : sslWatcherObjects("/shm", {run}, state)) {
        std::ifstream file(state + "/shm/" + name, std::ios::binary);
        std::uint32_t word = 0;
        if (file.read(reinterpret_cast<char*>(&word), sizeof word))
            return word;
    }
    return -1;
}

/// Starts SUITE.DISABLED_NAME with MARK as its mark file (and the other
/// CHANGES); its run, or {} when it could not start.
qvslid::ProcessIdentity sslStart(const char* name, const std::string& mark,
                                 std::vector<std::string> changes = {}) {
    changes.push_back(std::string(kSslMarkVariable) + "=" + mark);
    const pid_t pid = testing_process::startDisabledTest("SessionStress", name, changes);
    return pid > 0 ? sslRunOf(pid) : qvslid::ProcessIdentity{};
}

} // namespace

// Holds a session of QV_TEST_RESOURCE (Dev1 when not set) that any process
// may close, marks QV_TEST_STATE_MARK and waits to be killed.
TEST_F(SessionStress, DISABLED_HolderUntilKilled) {
    sslOwnCounters();
    const char* resource = std::getenv(kSslResourceVariable);
    ViSession vi = 0;
    ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>(resource != nullptr ? resource : "Dev1"),
                                        VI_FALSE, VI_FALSE,
                                        "DriverSetup=AutoCloseBehavior:AnyProcess", &vi),
              VI_SUCCESS);
    sslMark(std::getenv(kSslMarkVariable));
    // Bounded: the test kills it far sooner.
    std::this_thread::sleep_for(std::chrono::seconds(600));
}

// Opens Dev1 (marking QV_TEST_STATE_MARK once it has it), and closes it once
// the mark's ".end" file exists.
TEST_F(SessionStress, DISABLED_OpensDev1UntilTold) {
    sslOwnCounters();
    const std::string mark = std::getenv(kSslMarkVariable);
    ViSession vi = 0;
    ASSERT_EQ(sslOpenDev1(vi), VI_SUCCESS);
    sslMark(mark);
    EXPECT_TRUE(sslWaitForMark(mark + ".end"));
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}

// Outlives the holders killed beside it: holds Dev2 (mark ".2"), then, once
// told (".killed"), opens Dev1, which a killed process held (mark ".1"), and
// closes both once the mark's ".end" exists.
TEST_F(SessionStress, DISABLED_OutlivesAKilledHolder) {
    sslOwnCounters();
    const std::string mark = std::getenv(kSslMarkVariable);
    ViSession other = 0;
    ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("Dev2"), VI_FALSE, VI_FALSE,
                                        "DriverSetup=AutoCloseBehavior:AnyProcess", &other),
              VI_SUCCESS);
    sslMark(mark + ".2");
    ASSERT_TRUE(sslWaitForMark(mark + ".killed"));
    ViSession vi = 0;
    ASSERT_EQ(sslOpenDev1(vi), VI_SUCCESS);
    sslMark(mark + ".1");
    EXPECT_TRUE(sslWaitForMark(mark + ".end"));
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    EXPECT_EQ(TarvexK47_close(other), VI_SUCCESS);
}

// A holder killed (SIGKILL, or Ctrl-C's SIGINT) leaves its watcher's two
// semaphores and two state files: the next initialisation removes them.
// While another process keeps the session table, the killed holder's record
// is met there (reaped or still a zombie, it is gone); once every process
// has ended, the table starts empty and the objects are found by the run
// their names carry. What live sessions hold stays. Run by the CTest entry
// tarvexk47_kill_campaign, in a state of its own.
TEST(SessionKillCampaign, DISABLED_TheNextInitLeavesOnlyTheObjectsOfLiveSessions) {
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    if (!privateshm::runsHere())
        return;
    const struct {
        int signal;
        bool reaped;
    } cases[] = {{SIGKILL, true}, {SIGINT, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.signal == SIGKILL ? "SIGKILL" : "SIGINT") +
                     (c.reaped ? ", reaped" : ", not reaped"));
        const sharedstate::OwnState own("QvTest" + std::to_string(getpid()) + "Kills");
        const std::string state = own.folder();
        const std::string mark = own.folder("-mark");
        const auto end = [&](const qvslid::ProcessIdentity& run) {
            ::kill(static_cast<pid_t>(run.processId), c.signal);
            if (c.reaped)
                return sslWait(static_cast<pid_t>(run.processId), std::chrono::seconds(60)) == -1;
            return sslWaitForZombie(static_cast<pid_t>(run.processId));
        };

        const qvslid::ProcessIdentity live = sslStart("OutlivesAKilledHolder", mark + "-live");
        ASSERT_NE(live.processId, 0);
        ASSERT_TRUE(sslWaitForMark(mark + "-live.2", static_cast<pid_t>(live.processId)));
        const qvslid::ProcessIdentity killed = sslStart("HolderUntilKilled", mark + "-killed");
        ASSERT_TRUE(sslWaitForMark(mark + "-killed", static_cast<pid_t>(killed.processId)));
        EXPECT_EQ(sslObjectCount({killed}, state), 4u);
        ASSERT_TRUE(end(killed));
        sslExpectLeftBehind(killed, state);

        sslMark(mark + "-live.killed");
        EXPECT_TRUE(sslWaitForMark(mark + "-live.1", static_cast<pid_t>(live.processId)));
        EXPECT_EQ(sslObjectCount({killed}, state), 0u);
        EXPECT_EQ(sslObjectCount({live}, state), 8u) << "two live sessions";
        sslMark(mark + "-live.end");
        EXPECT_EQ(sslWait(static_cast<pid_t>(live.processId), std::chrono::seconds(60)), 0);
        if (!c.reaped)
            ::waitpid(static_cast<pid_t>(killed.processId), nullptr, 0);

        const qvslid::ProcessIdentity alone = sslStart("HolderUntilKilled", mark + "-alone");
        ASSERT_TRUE(sslWaitForMark(mark + "-alone", static_cast<pid_t>(alone.processId)));
        ASSERT_TRUE(end(alone));
        sslExpectLeftBehind(alone, state);
        const qvslid::ProcessIdentity next = sslStart("OpensDev1UntilTold", mark + "-next");
        EXPECT_TRUE(sslWaitForMark(mark + "-next", static_cast<pid_t>(next.processId)));
        EXPECT_EQ(sslObjectCount({alone}, state), 0u);
        EXPECT_EQ(sslObjectCount({next}, state), 4u);
        sslMark(mark + "-next.end");
        EXPECT_EQ(sslWait(static_cast<pid_t>(next.processId), std::chrono::seconds(60)), 0);
        EXPECT_EQ(sslObjectCount({next}, state), 0u);
        if (!c.reaped)
            ::waitpid(static_cast<pid_t>(alone.processId), nullptr, 0);
    }
}

// A holder that cannot answer (stopped) and is killed while a requester
// waits for its answer never answers; the requester, once its wait is over,
// finds it gone and gets the device instead of the time-out. A holder
// already dead but not reaped (a zombie) is not asked at all. Run by the
// CTest entry tarvexk47_kill_campaign, in a state of its own.
TEST(SessionKillCampaign, DISABLED_ARequesterWhoseHolderWasKilledGetsTheDevice) {
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    if (!privateshm::runsHere())
        return;
    for (const bool whileAsked : {true, false}) {
        SCOPED_TRACE(whileAsked ? "killed while asked" : "killed before, not reaped");
        const sharedstate::OwnState own("QvTest" + std::to_string(getpid()) + "Asked");
        const std::string mark = own.folder("-mark");
        const qvslid::ProcessIdentity holder = sslStart("HolderUntilKilled", mark + "-holder");
        const auto pid = static_cast<pid_t>(holder.processId);
        ASSERT_TRUE(sslWaitForMark(mark + "-holder", pid));
        if (whileAsked) {
            ASSERT_EQ(::kill(pid, SIGSTOP), 0);
        } else {
            ::kill(pid, SIGKILL);
            ASSERT_TRUE(sslWaitForZombie(pid));
        }
        // Long enough a wait to kill the holder within it on a loaded machine.
        const qvslid::ProcessIdentity requester = sslStart(
            "OpensDev1UntilTold", mark + "-requester", {std::string(kSslReplyVariable) + "=3000"});
        const auto requesterPid = static_cast<pid_t>(requester.processId);
        if (whileAsked) {
            EXPECT_TRUE(sslWaitUntil(
                [&] { return sslStateWord(own.folder(), holder) == qvslid::kAutoCloseRequested; },
                std::chrono::seconds(60)));
            ::kill(pid, SIGKILL);
            EXPECT_EQ(sslWait(pid, std::chrono::seconds(60)), -1);
        }
        EXPECT_TRUE(sslWaitForMark(mark + "-requester", requesterPid)) << "the requester failed";
        sslMark(mark + "-requester.end");
        EXPECT_EQ(sslWait(requesterPid, std::chrono::seconds(60)), 0);
        if (!whileAsked)
            ::waitpid(pid, nullptr, 0);
        EXPECT_EQ(sslObjectCount({holder, requester}, own.folder()), 0u);
    }
}

// The leftover checks of the stress count a watcher's object as a stress
// process's only when its name carries that process's run: a killed holder
// of anyone's whose id a stress process got later is no one of theirs.
TEST(SessionStressLeftovers, AnotherRunOfTheSameIdIsNoneOfTheStressProcesses) {
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    qverr::ScopedStatus status;
    const qvslid::ProcessIdentity self = qvslid::ProcessChecker().readStatFile(status.get());
    ASSERT_EQ(status.code(), 0);
    const qvslid::ProcessIdentity earlier{self.processId, self.startTime - 1};
    // A state of its own, whose folder no session of this process made yet.
    const sharedstate::OwnState own("QvTest" + std::to_string(getpid()) + "OtherRun");
    std::filesystem::create_directories(own.folder("/shm"));
    std::vector<std::string> made;
    for (const qvslid::ProcessIdentity& run : {self, earlier}) {
        // Named so that no driver takes them for its own and removes them.
        const qvslid::CrossProcessAutoCloseNames names = qvslid::CrossProcessAutoCloseNames::of(
            "QvTest" + std::to_string(getpid()) + "TarvexSessionInformation", {77, run, run});
        for (const std::string& path :
             {"/dev/shm/sem." + names.semaphore, own.folder("/shm/") + names.stateSegment + "SharedMemory"}) {
            EXPECT_TRUE(std::ofstream(path) << "") << path;
            made.push_back(path);
        }
    }
    EXPECT_EQ(sslWatcherObjects(nullptr, {self}).size(), 1u);
    EXPECT_EQ(sslWatcherObjects("/shm", {self}, own.folder()).size(), 1u);
    EXPECT_EQ(sslWatcherObjects(nullptr, {earlier}).size(), 1u);
    for (const std::string& path : made)
        std::remove(path.c_str());
}

// A child that misses its bound is killed, but what it was doing is kept
// first (its threads, their processor time twice; the stacks gdb gives are
// left out here, as reading them takes seconds): a slow child under load can
// be told from a stuck one.
TEST(SessionStressLeftovers, AChildThatMissesItsBoundIsKeptBeforeItIsKilled) {
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        for (;;)
            ::pause();
    }
    ASSERT_GT(child, 0);
    std::string kept;
    EXPECT_EQ(sslWait(child, std::chrono::seconds(1), &kept, false), -1);
    EXPECT_EQ(::kill(child, 0), -1) << "not killed";
    EXPECT_NE(kept.find("look 0: process " + std::to_string(child)), std::string::npos) << kept;
    EXPECT_NE(kept.find("look 1: process " + std::to_string(child)), std::string::npos) << kept;
    EXPECT_NE(kept.find(" ticks"), std::string::npos) << kept;
}

// Opens and closes Dev1 until the mark's ".end" file exists; marks
// "<mark>-<its id>" once its first opening has ended.
TEST_F(SessionStress, DISABLED_Cycler) {
    sslOwnCounters();
    const std::string mark = std::getenv(kSslMarkVariable);
    const std::string end = mark + ".end";
    std::mt19937 random(static_cast<std::uint32_t>(getpid()));
    std::map<ViStatus, int> results;
    for (int cycle = 0; cycle < 100000 && ::access(end.c_str(), F_OK) != 0; ++cycle) {
        ViSession vi = 0;
        const ViStatus opened = sslOpenDev1(vi);
        ++results[opened];
        if (cycle == 0)
            sslMark(mark + "-" + std::to_string(getpid()));
        if (opened != VI_SUCCESS)
            continue;
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 10));
        // Another process may have closed it meanwhile.
        TarvexK47_close(vi);
    }
    for (const auto& [code, count] : results)
        std::printf("cycler %d: 0x%08X %d times\n", getpid(), static_cast<unsigned>(code), count);
}

// A kill campaign: processes that keep opening and closing one device,
// two at a time, are killed at random moments once they have begun
// (QV_TEST_KILLS of them, 200 by default; SIGKILL and SIGINT in turn, half
// of them reaped only at the next kill) and replaced. Then the others end,
// and the next initialisation leaves no semaphore or state file of a killed
// process. Run by the CTest entry tarvexk47_kill_campaign, in a state of
// its own.
TEST(SessionKillCampaign, DISABLED_KillsLeaveNothingOfTheKilled) {
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    if (!privateshm::runsHere())
        return;
    const char* killsText = std::getenv("QV_TEST_KILLS");
    const int kills = killsText != nullptr ? std::atoi(killsText) : 200;
    const sharedstate::OwnState own("QvTest" + std::to_string(getpid()) + "Campaign");
    const std::string state = own.folder();
    const std::string mark = own.folder("-mark");
    std::mt19937 random(20240100);
    std::vector<qvslid::ProcessIdentity> running;
    std::vector<qvslid::ProcessIdentity> killed;
    std::vector<pid_t> zombies;
    int bySignal[2] = {0, 0};
    // Objects the killed processes held when they were killed, and how many
    // of them held a whole watcher's (two semaphores and two files).
    std::size_t heldWhenKilled = 0;
    int killedWatching = 0;
    for (int k = 0; k < kills; ++k) {
        while (running.size() < 2) {
            running.push_back(sslStart("Cycler", mark));
            ASSERT_NE(running.back().processId, 0);
        }
        const std::size_t victim = random() % running.size();
        const auto pid = static_cast<pid_t>(running[victim].processId);
        ASSERT_TRUE(sslWaitForMark(mark + "-" + std::to_string(pid), pid)) << "cycler " << pid;
        std::this_thread::sleep_for(std::chrono::milliseconds(random() % 150));
        const int signal = k % 2 == 0 ? SIGKILL : SIGINT;
        ASSERT_EQ(::kill(pid, signal), 0);
        ++bySignal[k % 2];
        const std::size_t held = sslObjectCount({running[victim]}, state);
        heldWhenKilled += held;
        killedWatching += held == 4 ? 1 : 0;
        for (const pid_t zombie : zombies)
            ::waitpid(zombie, nullptr, 0);
        zombies.clear();
        if (random() % 2 == 0)
            ::waitpid(pid, nullptr, 0);
        else
            zombies.push_back(pid);
        killed.push_back(running[victim]);
        running.erase(running.begin() + static_cast<std::ptrdiff_t>(victim));
    }
    sslMark(mark + ".end");
    for (const qvslid::ProcessIdentity& run : running)
        EXPECT_EQ(sslWait(static_cast<pid_t>(run.processId), std::chrono::seconds(120)), 0);
    for (const pid_t zombie : zombies)
        ::waitpid(zombie, nullptr, 0);
    const std::size_t leftBefore = sslObjectCount(killed, state);

    const qvslid::ProcessIdentity next = sslStart("OpensDev1UntilTold", mark + "-next");
    EXPECT_TRUE(sslWaitForMark(mark + "-next", static_cast<pid_t>(next.processId)));
    const std::size_t leftAfter = sslObjectCount(killed, state);
    EXPECT_EQ(leftAfter, 0u);
    EXPECT_EQ(sslObjectCount(running, state), 0u);
    EXPECT_EQ(sslObjectCount({next}, state), 4u);
    sslMark(mark + "-next.end");
    EXPECT_EQ(sslWait(static_cast<pid_t>(next.processId), std::chrono::seconds(60)), 0);
    std::printf("kill campaign: %d kills (%d SIGKILL, %d SIGINT), %d of processes that held a "
                "watcher's objects; objects held when killed %zu, left once the others had ended "
                "%zu, left after the next initialisation %zu\n",
                kills, bySignal[0], bySignal[1], killedWatching, heldWhenKilled, leftBefore,
                leftAfter);
}

// ---- holders that their requesters cannot see ------------------------------------------

namespace {

constexpr const char* kSslExpectedVariable = "QV_TEST_EXPECTED_CODE"; // hex
// A process whose stat file the requester cannot read.
constexpr const char* kSslHiddenVariable = "QV_TEST_HIDDEN_PROCESS";
// Whether the holder closes its session before it ends ("1") or ends with it open.
constexpr const char* kSslCloseFirstVariable = "QV_TEST_CLOSE_FIRST";
constexpr ViStatus kSslRefused = static_cast<ViStatus>(0xBFFA402E);

std::atomic<std::int64_t> g_sslHidden{0};

/// Every stat file but the hidden process's, as a user reads them whom /proc
/// (mounted hidepid) shows only its own processes.
long sslStatOfAllButTheHidden(std::int64_t processId, char* buffer, std::size_t size) {
    if (processId == g_sslHidden.load())
        return -1;
    std::ifstream stat("/proc/" + std::to_string(processId) + "/stat", std::ios::binary);
    stat.read(buffer, static_cast<std::streamsize>(size - 1));
    return stat.gcount() > 0 ? static_cast<long>(stat.gcount()) : -1;
}

/// `unshare` with OPTIONS, as a command to start a test under: in a user
/// namespace of its own as well for an ordinary user (who is root there).
/// Empty when the system refuses it.
std::vector<std::string> sslUnshare(const std::vector<std::string>& options) {
    std::vector<std::string> command = {"unshare"};
    if (::geteuid() != 0) {
        command.push_back("-U");
        command.push_back("-r");
    }
    command.insert(command.end(), options.begin(), options.end());
    std::string line;
    for (const std::string& word : command)
        line += word + " ";
    return std::system((line + "true >/dev/null 2>&1").c_str()) == 0 ? command
                                                                      : std::vector<std::string>{};
}

/// The run MARK (written by a holder) names: the holder as it sees itself.
qvslid::ProcessIdentity sslRunIn(const std::string& mark) {
    qvslid::ProcessIdentity run;
    std::ifstream(mark) >> run.processId >> run.startTime;
    return run;
}

/// A requester of Dev1 started: in a state of its own (OWN_STATE) or the
/// holder's, under COMMAND, with CHANGES.
struct SslRequester {
    const char* what;
    std::vector<std::string> command;
    bool ownState;
    std::vector<std::string> changes;
};

/// A holder started under HOLDER_COMMAND holds Dev1 (priority 10, closable
/// from any process) while REQUESTER asks for it at priority 5 and expects
/// EXPECTED (0xBFFA402E: refused by the live holder). Then the holder's
/// watcher objects are all there, and the holder closes its session and
/// ends within a bound, leaving none of them.
void sslLiveHolderSurvives(const std::vector<std::string>& holderCommand, SslRequester requester,
                           ViStatus expected, bool removeTheMark = false) {
    const sharedstate::OwnState own("QvTest" + std::to_string(getpid()) + "Unseen");
    const std::string mark = own.folder("-mark");
    const pid_t holder = testing_process::startDisabledTest(
        "SessionStress", "HolderClosesWhenTold",
        {std::string(kSslMarkVariable) + "=" + mark, std::string(kSslCloseFirstVariable) + "=1"}, -1,
        holderCommand);
    ASSERT_GT(holder, 0);
    ASSERT_TRUE(sslWaitForMark(mark, holder));
    const qvslid::ProcessIdentity run = sslRunIn(mark);
    EXPECT_EQ(sslObjectCount({run}, own.folder()), 4u);
    if (removeTheMark)
        std::remove((own.folder("/lock/") +
                     qvslid::ProcessLifetimeMark::fileName("TarvexSessionInformation", run))
                        .c_str());
    char code[16];
    std::snprintf(code, sizeof code, "%X", static_cast<unsigned>(expected));
    requester.changes.push_back(std::string(kSslExpectedVariable) + "=" + code);
    {
        std::optional<sharedstate::OwnState> other;
        if (requester.ownState)
            other.emplace("QvTest" + std::to_string(getpid()) + "Other");
        EXPECT_EQ(testing_process::runDisabledTest("SessionStress", "RequesterOfDev1", requester.changes,
                                                   std::chrono::seconds(120), requester.command),
                  0)
            << requester.what;
    }
    EXPECT_EQ(sslObjectCount({run}, own.folder()), 4u) << "the live holder's watcher objects went";
    sslMark(mark + ".close");
    EXPECT_EQ(sslWait(holder, std::chrono::seconds(60)), 0) << "the holder did not close and end";
    EXPECT_EQ(sslObjectCount({run}, own.folder()), 0u);
}

} // namespace

// Holds Dev1 (priority 10, closable from any process), writes its run as it
// sees it into QV_TEST_STATE_MARK, and once the mark's ".close" exists closes
// the session (QV_TEST_CLOSE_FIRST "1") or ends with it open.
TEST_F(SessionStress, DISABLED_HolderClosesWhenTold) {
    sslOwnCounters();
    const std::string mark = std::getenv(kSslMarkVariable);
    ViSession vi = 0;
    ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("Dev1"), VI_FALSE, VI_FALSE,
                                        "DriverSetup=AutoCloseBehavior:AnyProcess;Priority:10", &vi),
              VI_SUCCESS);
    qverr::ScopedStatus status;
    const qvslid::ProcessIdentity self = qvslid::ProcessChecker().readStatFile(status.get());
    std::ofstream(mark + ".part") << self.processId << " " << self.startTime;
    std::rename((mark + ".part").c_str(), mark.c_str());
    ASSERT_TRUE(sslWaitForMark(mark + ".close"));
    if (std::string(std::getenv(kSslCloseFirstVariable)) == "1") {
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    } else {
        g_sslEndsWithASessionOpen = true;
    }
}

// Asks for Dev1 at priority 5 and expects QV_TEST_EXPECTED_CODE. With
// QV_TEST_HIDDEN_PROCESS, that process's stat file cannot be read here, and
// a refusal names it when nothing else tells whether it runs.
TEST_F(SessionStress, DISABLED_RequesterOfDev1) {
    sslOwnCounters();
    const auto expected = static_cast<ViStatus>(std::stoul(std::getenv(kSslExpectedVariable), nullptr, 16));
    const char* hidden = std::getenv(kSslHiddenVariable);
    if (hidden != nullptr) {
        g_sslHidden = std::atoll(hidden);
        qvslid::setStatFileReader(&sslStatOfAllButTheHidden);
    }
    ViSession vi = 0;
    const ViStatus opened = TarvexK47_InitWithOptions(const_cast<ViRsrc>("Dev1"), VI_FALSE, VI_FALSE,
                                                      "DriverSetup=Priority:5", &vi);
    EXPECT_EQ(opened, expected);
    if (opened == VI_SUCCESS) {
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
    if (const char* named = std::getenv("QV_TEST_NAMED")) {
        ViStatus code = 0;
        char text[4096] = "";
        EXPECT_EQ(TarvexK47_GetError(VI_NULL, &code, sizeof text, text), VI_SUCCESS);
        EXPECT_NE(std::string(text).find(named), std::string::npos) << text;
    }
    qvslid::setStatFileReader(nullptr);
}

// A live holder keeps its session and its watcher's objects, and closes and
// ends normally, whatever its requesters cannot see: the kernel's lock on its
// lifetime mark tells it alive in every namespace.
// - An initialisation in another PID namespace, which sees no process of the
//   holder's id: in a state folder of its own (as containers are advised), it
//   never touches the holder's objects; in the holder's, it is refused.
TEST(SessionStateAcrossNamespaces, AnInitInAnotherPidNamespaceLeavesTheHolderAlone) {
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    if (!privateshm::runsHere())
        return;
    const std::vector<std::string> pidNamespace = sslUnshare({"-p", "-f", "--mount-proc"});
    if (pidNamespace.empty())
        GTEST_SKIP() << "the system gives this user no PID namespace (unshare -p -f --mount-proc)";
    {
        SCOPED_TRACE("a state folder of its own");
        sslLiveHolderSurvives({}, {"own state", pidNamespace, true, {}}, VI_SUCCESS);
    }
    {
        SCOPED_TRACE("the holder's state folder");
        sslLiveHolderSurvives({}, {"holder's state", pidNamespace, false, {}}, kSslRefused);
    }
}

// - A requester that cannot read the holder's stat file (behind /proc
//   mounted hidepid, through the checker's seam) is refused. Without the
//   mark to tell it (removed from outside), the holder's id is still in use,
//   maybe by the holder: it is refused still, and told which process may
//   hold the device.
TEST(SessionStateAcrossNamespaces, ARequesterThatCannotReadTheHoldersStatIsRefused) {
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    if (!privateshm::runsHere())
        return;
    for (const bool withMark : {true, false}) {
        SCOPED_TRACE(withMark ? "with its mark" : "its mark removed");
        const sharedstate::OwnState own("QvTest" + std::to_string(getpid()) + "Hidden");
        const std::string mark = own.folder("-mark");
        const pid_t holder = testing_process::startDisabledTest(
            "SessionStress", "HolderClosesWhenTold",
            {std::string(kSslMarkVariable) + "=" + mark, std::string(kSslCloseFirstVariable) + "=1"});
        ASSERT_GT(holder, 0);
        ASSERT_TRUE(sslWaitForMark(mark, holder));
        const qvslid::ProcessIdentity run = sslRunIn(mark);
        if (!withMark)
            std::remove((own.folder("/lock/") +
                         qvslid::ProcessLifetimeMark::fileName("TarvexSessionInformation", run))
                            .c_str());
        std::vector<std::string> requester = {
            std::string(kSslHiddenVariable) + "=" + std::to_string(holder), "QV_TEST_EXPECTED_CODE=BFFA402E"};
        if (!withMark)
            requester.push_back("QV_TEST_NAMED=Process that may hold the device: " + std::to_string(holder));
        EXPECT_EQ(testing_process::runDisabledTest("SessionStress", "RequesterOfDev1", requester), 0);
        EXPECT_EQ(sslObjectCount({run}, own.folder()), 4u) << "the live holder's watcher objects went";
        sslMark(mark + ".close");
        EXPECT_EQ(sslWait(holder, std::chrono::seconds(60)), 0) << "the holder did not close and end";
        EXPECT_EQ(sslObjectCount({run}, own.folder()), 0u);
    }
}

// - A holder in a time namespace of its own, whose start time reads to
//   itself shifted by its boot-time offset, is refused to a requester.
TEST(SessionStateAcrossNamespaces, AHolderWhoseStartTimeReadsShiftedIsAlive) {
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    if (!privateshm::runsHere())
        return;
    const std::vector<std::string> timeNamespace = sslUnshare({"-T", "--boottime", "100000", "-f"});
    if (timeNamespace.empty())
        GTEST_SKIP() << "the system gives this user no time namespace (unshare -T --boottime)";
    sslLiveHolderSurvives(timeNamespace, {"beside it", {}, false, {}}, kSslRefused);
}

// A holder whose watcher's semaphores and state files someone removed (by
// their names, from outside) still closes its session and ends, or ends with
// it open: its watcher is stopped through what it holds, never through its
// names.
TEST(SessionStateAcrossExit, AHolderWhoseWatcherNamesWereRemovedEnds) {
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    if (!privateshm::runsHere())
        return;
    for (const char* closeFirst : {"1", "0"}) {
        SCOPED_TRACE(std::string("closes first: ") + closeFirst);
        const sharedstate::OwnState own("QvTest" + std::to_string(getpid()) + "Unlinked");
        const std::string mark = own.folder("-mark");
        const pid_t holder = testing_process::startDisabledTest(
            "SessionStress", "HolderClosesWhenTold",
            {std::string(kSslMarkVariable) + "=" + mark, std::string(kSslCloseFirstVariable) + "=" + closeFirst});
        ASSERT_GT(holder, 0);
        ASSERT_TRUE(sslWaitForMark(mark, holder));
        const qvslid::ProcessIdentity run = sslRunIn(mark);
        ASSERT_EQ(sslObjectCount({run}, own.folder()), 4u);
        for (const std::string& name : sslWatcherObjects(nullptr, {run}, own.folder()))
            sem_unlink(("/" + name.substr(std::strlen("sem."))).c_str());
        for (const char* sub : {"/shm/", "/lock/"})
            for (const std::string& name : sslWatcherObjects(sub, {run}, own.folder()))
                std::remove((own.folder(sub) + name).c_str());
        EXPECT_EQ(sslObjectCount({run}, own.folder()), 0u);
        sslMark(mark + ".close");
        EXPECT_EQ(sslWait(holder, std::chrono::seconds(60)), 0) << "the holder did not end";
    }
}
