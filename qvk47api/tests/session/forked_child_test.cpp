// A child forked while other threads of its parent are inside calls of the
// device library: it inherits every lock as those threads held it, and must
// still open, use and close sessions of its own, and use those the threads
// only read.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "helpers/BoundedWait.h"
#include "helpers/ForkWhileCalling.h"
#include "helpers/FreshProcess.h"
#include "hardware/simulatedModule.h"
#include "helpers/Sanitizers.h"
#include "qvK47API.h"
#include "qvK47Cal.h"
#include "qvK47ProductIds.h"
#include "rocout/standIn.h"
#include "session/ApiSessions.h"
#include "session/DeviceApi.h"
#include "support/status.h"

namespace {

constexpr int32_t kForkTriggerSource = 1150053; // string, session-wide
constexpr uint64_t kForkNoSuchHandle = 0xDEAD0002;
constexpr int kForkReaders = 3;
constexpr int kForkChildren = qvtest::rounds(40, 10);
// Far longer than a child takes to open, read and close, even under a
// sanitizer on a loaded machine; a child that waits for a lock never ends.
constexpr std::chrono::seconds kForkChildBound{60};
// The forking process steps at each fork that returned and each child that
// ended: one that took no step for this long hangs (a fork that never
// returns, or a child waited for beyond its own bound).
constexpr std::chrono::seconds kForkParentBound{90};

/// What a child does with the device library, from the open to the close;
/// its exit code (0 when every call succeeded). A child whose parent has gone
/// (killed at its bound) goes too.
int forkUseTheLibraryInAChild(pid_t parent) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
        return 1;
    uint64_t scope = 0;
    if (qvK47API_OpenSimulatedSession("", "ForkedChild", QVK47_PRODUCT_ID_K47, &scope, 0,
                                      nullptr) != 0)
        return 2;
    char text[64] = "";
    if (qvK47API_GetAttributeString(scope, "", kForkTriggerSource, text, sizeof text,
                                    nullptr) != 0)
        return 3;
    // The library-wide error store: a call on no session, and its error read back.
    int32_t value = 0;
    if (qvK47API_GetAttributeInt32(kForkNoSuchHandle, "", 1, &value, nullptr) >= 0 ||
        qvK47API_getLastErrorJSON(0, nullptr, 0) <= 1)
        return 4;
    qvK47API_clearLastError(0);
    uint64_t cal = 0;
    if (qvK47Cal_OpenSimulatedSession(&cal, nullptr) != 0)
        return 5;
    double temperature = 0;
    if (qvK47Cal_ReadTempSensor(cal, 0, &temperature, nullptr) != 0)
        return 6;
    if (qvK47Cal_CloseSession(cal, nullptr) != 0)
        return 7;
    if (qvK47API_CloseSession(scope, nullptr) != 0)
        return 8;
    return 0;
}

// A program's own fork handlers, registered before the library's (whose
// sources register theirs while the program starts), as by a program that
// loads the library later: its prepare handler runs after the library's, its
// child handler before the library's, and each makes the call it is given.
std::atomic<void (*)()> gProgramsPrepareCall{nullptr};
std::atomic<void (*)()> gProgramsChildCall{nullptr};

void programsPrepare() {
    if (void (*call)() = gProgramsPrepareCall.load())
        call();
}

void programsChild() {
    if (void (*call)() = gProgramsChildCall.load())
        call();
}

__attribute__((constructor(101))) void registerProgramsForkHandler() {
    pthread_atfork(&programsPrepare, nullptr, &programsChild);
}

constexpr int kHandlerForks = qvtest::rounds(30, 6);

qvtest::KnownLocks knownLocks() {
    return {{reinterpret_cast<std::uintptr_t>(&qvK47API::deviceSessions().getMutex()),
             "the device session table's mutex"}};
}

// The session the handlers read, and what their calls returned (0 while all succeed).
std::atomic<uint64_t> gHandlersSession{0};
std::atomic<int32_t> gHandlersResult{0};

void openAndCloseASession() {
    uint64_t scope = 0;
    int32_t code = qvK47API_OpenSimulatedSession("", "ForkHandlersOwn", QVK47_PRODUCT_ID_K47,
                                                 &scope, 0, nullptr);
    if (code == 0)
        code = qvK47API_CloseSession(scope, nullptr);
    if (code != 0)
        gHandlersResult = code;
}

void readAnAttribute() {
    char text[64] = "";
    const int32_t code = qvK47API_GetAttributeString(gHandlersSession, "", kForkTriggerSource,
                                                     text, sizeof text, nullptr);
    if (code != 0)
        gHandlersResult = code;
}

// Two modules of the simulated device: the handlers open a session of the
// first, the other thread of the second.
std::atomic<const qvtest::SimulatedModule*> gHandlersModule{nullptr};
std::atomic<const qvtest::SimulatedModule*> gOpenersModule{nullptr};

int32_t openAndCloseADevice(const qvtest::SimulatedModule& module, const char* name) {
    uint64_t scope = 0;
    int32_t code = qvK47API_OpenSession("", module.resource(), name, module.bitfile().c_str(),
                                        true, 0, &scope, 0, nullptr);
    if (code == 0)
        code = qvK47API_CloseSession(scope, nullptr);
    return code;
}

void openAndCloseTheHandlersDevice() {
    const int32_t code = openAndCloseADevice(*gHandlersModule.load(), "ForkHandlersDevice");
    if (code != 0)
        gHandlersResult = code;
}

bool openAndCloseASimulatedSession() {
    uint64_t other = 0;
    if (qvK47API_OpenSimulatedSession("", "ForkHandlersOpener", QVK47_PRODUCT_ID_K47, &other, 0,
                                      nullptr) != 0)
        return false;
    qvK47API_CloseSession(other, nullptr);
    return true;
}

bool openAndCloseTheOpenersDevice() {
    return openAndCloseADevice(*gOpenersModule.load(), "ForkOpenersDevice") == 0;
}

/// Forks kHandlerForks children, one after another, while another thread
/// opens and closes sessions (through OPEN_AND_CLOSE), with the program's
/// fork handlers making the calls given; each child ends at once, with its
/// child handler's result. A fork that does not return, or a child that does
/// not end, is told with where each thread waits.
void forkBesideAnOpener(void (*prepareCall)(), void (*childCall)(),
                        bool (*openAndClose)() = &openAndCloseASimulatedSession) {
    testing_api::SimulatedSession read("ForkHandlersRead");
    ASSERT_NE(read.handle, 0u);
    gHandlersSession = read.handle;
    std::atomic<const char*> forker{"starting"};
    std::atomic<const char*> opener{"starting"};
    std::atomic<bool> stop{false};
    std::atomic<int> opens{0};
    const pid_t forkingThread = qvtest::StallWatchdog::threadId();
    std::atomic<pid_t> openingThread{0};
    qvtest::StallWatchdog watchdog(
        knownLocks(), [&] { return std::vector<pid_t>{forkingThread, openingThread.load()}; },
        [&] {
            return std::string("the forking thread is ") + forker.load() +
                   ", the opening thread " + opener.load();
        });
    std::thread opening([&] {
        openingThread = qvtest::StallWatchdog::threadId();
        while (!stop.load()) {
            opener = "opening and closing a session";
            openAndClose();
            opener = "between calls";
            ++opens;
        }
    });
    gProgramsPrepareCall = prepareCall;
    gProgramsChildCall = childCall;
    for (int i = 0; i < kHandlerForks && !testing::Test::HasFailure(); ++i) {
        const int before = opens.load();
        qvtest::waitForThreads("the opening thread to count another open",
                               [&] { return opens.load() != before; });
        std::fflush(nullptr);
        forker = "inside fork()";
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(gHandlersResult == 0 ? 0 : 1);
        forker = "waiting for its child";
        ASSERT_GT(pid, 0);
        qvtest::step();
        const qvtest::ChildEnd end = qvtest::waitForChildJudged(pid, knownLocks());
        qvtest::step();
        EXPECT_EQ(end.code, 0) << "child " << i << (end.hang.empty() ? "" : " hung, ") << end.hang;
    }
    gProgramsPrepareCall = nullptr;
    gProgramsChildCall = nullptr;
    stop = true;
    opening.join();
    EXPECT_EQ(gHandlersResult.load(), 0);
}

} // namespace

// A program whose prepare handler opens and closes a session of the library,
// or reads an attribute, forks while another thread opens and closes
// sessions: every fork returns, and every child ends.
TEST(ForkedChild, IsForkedWhileAPrepareHandlerOfTheProgramCallsTheLibrary) {
#if defined(QV_UNDER_TSAN)
    GTEST_SKIP() << "GCC's ThreadSanitizer runtime takes none of its allocator's locks around "
                    "fork: a child forked while another thread allocates may wait for ever";
#endif
    for (const char* name : {"ForksWhileItsPrepareHandlerOpens", "ForksWhileItsPrepareHandlerReads"})
        EXPECT_EQ(testing_process::runDisabledTest("ForkedChild", name, {}, kForkParentBound), 0)
            << name;
}

TEST(ForkedChild, DISABLED_ForksWhileItsPrepareHandlerOpens) {
    forkBesideAnOpener(&openAndCloseASession, nullptr);
}

TEST(ForkedChild, DISABLED_ForksWhileItsPrepareHandlerReads) {
    forkBesideAnOpener(&readAnAttribute, nullptr);
}

// A program whose child handler reads an attribute of a session, or opens and
// closes one, forks while another thread opens and closes sessions: the calls
// succeed in every child.
TEST(ForkedChild, IsForkedWhileAChildHandlerOfTheProgramCallsTheLibrary) {
#if defined(QV_UNDER_TSAN)
    GTEST_SKIP() << "GCC's ThreadSanitizer runtime takes none of its allocator's locks around "
                    "fork: a child forked while another thread allocates may wait for ever";
#endif
    for (const char* name : {"ForksWhileItsChildHandlerReads", "ForksWhileItsChildHandlerOpens"})
        EXPECT_EQ(testing_process::runDisabledTest("ForkedChild", name, {}, kForkParentBound), 0)
            << name;
}

TEST(ForkedChild, DISABLED_ForksWhileItsChildHandlerReads) {
    forkBesideAnOpener(nullptr, &readAnAttribute);
}

TEST(ForkedChild, DISABLED_ForksWhileItsChildHandlerOpens) {
    forkBesideAnOpener(nullptr, &openAndCloseASession);
}

// A program whose prepare or child handler opens and closes a session of a
// device forks while another thread opens and closes sessions of another
// device: what the handler reaches below the session (the module holds, the
// device's and the route controller's libraries) is entered freely, and the
// calls succeed in every child.
TEST(ForkedChild, IsForkedWhileAHandlerOfTheProgramOpensADeviceBesideAnotherThreadsDevice) {
#if defined(QV_UNDER_TSAN)
    GTEST_SKIP() << "GCC's ThreadSanitizer runtime takes none of its allocator's locks around "
                    "fork: a child forked while another thread allocates may wait for ever";
#endif
    for (const char* name : {"ForksWhileItsChildHandlerOpensADevice",
                             "ForksWhileItsPrepareHandlerOpensADevice"})
        EXPECT_EQ(testing_process::runDisabledTest("ForkedChild", name, {}, kForkParentBound), 0)
            << name;
}

namespace {
void forkBesideADeviceOpener(void (*prepareCall)(), void (*childCall)()) {
    rocotest::StandIn routeController;
    qvtest::SimulatedModule handlers, openers;
    gHandlersModule = &handlers;
    gOpenersModule = &openers;
    forkBesideAnOpener(prepareCall, childCall, &openAndCloseTheOpenersDevice);
}
} // namespace

TEST(ForkedChild, DISABLED_ForksWhileItsChildHandlerOpensADevice) {
    forkBesideADeviceOpener(nullptr, &openAndCloseTheHandlersDevice);
}

TEST(ForkedChild, DISABLED_ForksWhileItsPrepareHandlerOpensADevice) {
    forkBesideADeviceOpener(&openAndCloseTheHandlersDevice, nullptr);
}

// Three threads read an attribute of a scope session, call on a handle that
// names no session (the library-wide error store) and use a calibration
// session, and a fourth opens and closes sessions of both tables, while the
// process forks children that open, read and close sessions of both tables:
// every child ends, each within its bound.
TEST(ForkedChild, OpensUsesAndClosesSessionsWhileItsParentsThreadsAreInsideCalls) {
#if defined(QV_UNDER_TSAN)
    GTEST_SKIP() << "GCC's ThreadSanitizer runtime takes none of its allocator's locks around "
                    "fork: a child forked while another thread allocates waits for ever at its "
                    "first allocation, whatever the library does";
#endif
    EXPECT_EQ(testing_process::runDisabledTest("ForkedChild", "ForksWhileThreadsCall", {},
                                               kForkParentBound),
              0);
}

TEST(ForkedChild, DISABLED_ForksWhileThreadsCall) {
    testing_api::SimulatedSession scope("ForkingParent");
    ASSERT_NE(scope.handle, 0u);
    uint64_t cal = 0;
    ASSERT_EQ(qvK47Cal_OpenSimulatedSession(&cal, nullptr), 0);
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < kForkReaders; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                char text[64] = "";
                qvK47API_GetAttributeString(scope.handle, "", kForkTriggerSource, text,
                                            sizeof text, nullptr);
                int32_t value = 0;
                qvK47API_GetAttributeInt32(kForkNoSuchHandle, "", 1, &value, nullptr);
                double temperature = 0;
                qvK47Cal_ReadTempSensor(cal, 0, &temperature, nullptr);
                ++calls;
            }
        });
    }
    readers.emplace_back([&] {
        while (!stop.load()) {
            uint64_t opened = 0;
            if (qvK47API_OpenSimulatedSession("", "ForkingParentsOther", QVK47_PRODUCT_ID_K47,
                                              &opened, 0, nullptr) == 0)
                qvK47API_CloseSession(opened, nullptr);
            if (qvK47Cal_OpenSimulatedSession(&opened, nullptr) == 0)
                qvK47Cal_CloseSession(opened, nullptr);
        }
    });
    const std::vector<std::string> failures = testing_fork::forkWhileCalling(
        kForkChildren, kForkReaders, calls, kForkChildBound, forkUseTheLibraryInAChild);
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    qvK47API_clearLastError(0);
    EXPECT_EQ(qvK47Cal_CloseSession(cal, nullptr), 0);
    EXPECT_EQ(failures, std::vector<std::string>{});
}

namespace {

// A thread held inside a call on a session, with the session's reference: its
// status record's buffer callback, which the call's error reaches, waits
// until it is let go.
std::atomic<bool> gInsideCall{false};
std::atomic<bool> gLetGo{false};

bool holdingReallocate(qverr_Status* status, int32_t capacity) {
    if (capacity != 0) {
        gInsideCall = true;
        qvtest::waitForThreads("the test to let a held call go", [&] { return gLetGo.load(); });
    }
    return qverr_Status_defaultReallocate(status, capacity);
}

std::atomic<uint64_t> gHeldSession{0};
std::atomic<int32_t> gChildsClose{1};

void closeTheHeldSession() {
    gChildsClose = qvK47API_CloseSession(gHeldSession.load(), nullptr);
}

/// The child: the held session closed (by the program's child handler, before
/// the library's, or after the fork), then a session of the same name opened,
/// read and closed.
int closeTheHeldSessionInAChild(pid_t parent, bool inHandler) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
        return 1;
    if (!inHandler)
        closeTheHeldSession();
    if (gChildsClose.load() != 0)
        return 2;
    uint64_t again = 0;
    if (qvK47API_OpenSimulatedSession("", "HeldAtFork", QVK47_PRODUCT_ID_K47, &again, 0,
                                      nullptr) != 0)
        return 3;
    char text[64] = "";
    if (qvK47API_GetAttributeString(again, "", kForkTriggerSource, text, sizeof text,
                                    nullptr) != 0)
        return 4;
    return qvK47API_CloseSession(again, nullptr) == 0 ? 0 : 5;
}

} // namespace

// A thread of the parent is inside a call on a session when the process
// forks: the child closes its copy of that session (in its own code, or in a
// child handler of the program's that runs before the library's) without
// waiting for the thread, which is not in the child, and opens one of the same
// name. The parent's session is untouched.
TEST(ForkedChild, ClosesItsCopyOfASessionAThreadOfItsParentIsInside) {
#if defined(QV_UNDER_TSAN)
    GTEST_SKIP() << "GCC's ThreadSanitizer runtime takes none of its allocator's locks around "
                    "fork";
#endif
    EXPECT_EQ(testing_process::runDisabledTest("ForkedChild", "ClosesHeldSession", {},
                                               kForkParentBound),
              0);
}

TEST(ForkedChild, DISABLED_ClosesHeldSession) {
    for (const bool inHandler : {false, true}) {
        SCOPED_TRACE(inHandler ? "closed in the program's child handler" : "closed in the child");
        testing_api::SimulatedSession held("HeldAtFork");
        ASSERT_NE(held.handle, 0u);
        gHeldSession = held.handle;
        gInsideCall = false;
        gLetGo = false;
        std::thread user([&] {
            qverr_Status status;
            qverr_Status_init(&status);
            status.reallocate = holdingReallocate;
            int32_t value = 0;
            qvK47API_GetAttributeInt32(held.handle, "", 1, &value, &status);
            qverr_Status_release(&status);
        });
        qvtest::waitForThreads("a call to reach its held point",
                               [&] { return gInsideCall.load(); });
        gChildsClose = 1;
        if (inHandler)
            gProgramsChildCall = &closeTheHeldSession;
        const pid_t parent = ::getpid();
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(closeTheHeldSessionInAChild(parent, inHandler));
        gProgramsChildCall = nullptr;
        ASSERT_GT(pid, 0);
        qvtest::step();
        std::string how;
        const int code = testing_fork::waitForChild(pid, kForkChildBound, nullptr, &how);
        qvtest::step();
        gLetGo = true;
        user.join();
        EXPECT_EQ(code, 0) << (code < 0 ? how : "step " + std::to_string(code));
        char text[64] = "";
        EXPECT_EQ(qvK47API_GetAttributeString(held.handle, "", kForkTriggerSource, text,
                                              sizeof text, nullptr),
                  0);
    }
}

namespace {

constexpr int32_t kFcFetchNumberOfRecords = 1150001; // int64
constexpr int32_t kFcFetchMinNumberOfPoints = 1250009; // int64
constexpr int32_t kFcFetchMinSampleRate = 1150009;     // double
constexpr int32_t kFcFetchChannelEnabled = 1250005;    // bool, per channel
constexpr int32_t kFcFetchChannelSelected = 1150501;   // bool, per channel
constexpr int32_t kFcFetchDataType = 1150502;          // int32: 8 scaled
constexpr int32_t kFcFetchRelativeTo = 1150077;        // int32: 482 start
constexpr int32_t kFcFetchActualRecordLength = 1250008;

// The pages a fetch is held at: its first write there stops its thread (in
// the fault handler) until it is let go, then the pages become writable and
// the write is made again.
std::atomic<char*> gGuarded{nullptr};
std::size_t gGuardedSize = 0;
std::atomic<bool> gWriteHeld{false};
std::atomic<bool> gWriteLetGo{false};

void holdTheGuardedWrite(int, siginfo_t* info, void*) {
    char* const at = static_cast<char*>(info->si_addr);
    char* const guarded = gGuarded.load();
    if (guarded == nullptr || at < guarded || at >= guarded + gGuardedSize) {
        ::signal(SIGSEGV, SIG_DFL); // not ours: the fault again, as it is
        return;
    }
    gWriteHeld = true;
    const timespec millisecond{0, 1000000};
    while (!gWriteLetGo.load())
        ::nanosleep(&millisecond, nullptr);
    ::mprotect(guarded, gGuardedSize, PROT_READ | PROT_WRITE);
}

/// One record of channels 0 and 1 in volts, into buffers of the caller's.
struct FetchedRecord {
    explicit FetchedRecord(double* channel0, double* channel1) {
        buffers[0] = reinterpret_cast<uint64_t>(channel0);
        buffers[1] = reinterpret_cast<uint64_t>(channel1);
        records[0] = &infos[0];
        records[1] = &infos[1];
    }
    int32_t fetch(uint64_t handle) {
        return qvK47API_Fetch(handle, buffers, records, 5.0, nullptr);
    }
    uint64_t buffers[2] = {};
    qvK47API_WaveformInfo infos[2] = {};
    void* records[2] = {};
};

} // namespace

// A thread of the parent is inside a fetch of a completed acquisition (held
// while it writes the samples) when the process forks: it only reads the
// session, so the child fetches the same samples from it, and closes it.
TEST(ForkedChild, FetchesFromASessionItsParentsThreadWasFetchingFrom) {
#if defined(QV_UNDER_TSAN)
    GTEST_SKIP() << "GCC's ThreadSanitizer runtime takes none of its allocator's locks around "
                    "fork";
#endif
    EXPECT_EQ(testing_process::runDisabledTest("ForkedChild", "FetchesWhileItsParentFetches", {},
                                               kForkParentBound),
              0);
}

TEST(ForkedChild, DISABLED_FetchesWhileItsParentFetches) {
    testing_api::SimulatedSession open("FetchedAtFork");
    const uint64_t h = open.handle;
    ASSERT_NE(h, 0u);
    ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kFcFetchNumberOfRecords, 1, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kFcFetchMinNumberOfPoints, 1000, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeDouble(h, "", kFcFetchMinSampleRate, 1.0e8, nullptr), 0);
    for (const char* channel : {"0", "1"}) {
        ASSERT_EQ(qvK47API_SetAttributeBoolean(h, channel, kFcFetchChannelEnabled, true, nullptr), 0);
        ASSERT_EQ(qvK47API_SetAttributeBoolean(h, channel, kFcFetchChannelSelected, true, nullptr),
                  0);
    }
    ASSERT_EQ(qvK47API_SetAttributeInt32(h, "", kFcFetchDataType, 8, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeInt32(h, "", kFcFetchRelativeTo, 482, nullptr), 0);
    ASSERT_EQ(qvK47API_Commit(h, nullptr), 0);
    ASSERT_EQ(qvK47API_Initiate(h, nullptr), 0);
    int64_t length = 0;
    ASSERT_EQ(qvK47API_GetAttributeInt64(h, "", kFcFetchActualRecordLength, &length, nullptr), 0);
    ASSERT_GT(length, 0);
    const auto samples = static_cast<std::size_t>(length);
    std::vector<double> reference0(samples), reference1(samples);
    FetchedRecord reference(reference0.data(), reference1.data());
    ASSERT_EQ(reference.fetch(h), 0);

    const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    gGuardedSize = (samples * sizeof(double) + page - 1) / page * page;
    void* const mapped =
        ::mmap(nullptr, gGuardedSize, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(mapped, MAP_FAILED);
    gGuarded = static_cast<char*>(mapped);
    struct sigaction hold {}, before {};
    hold.sa_sigaction = &holdTheGuardedWrite;
    hold.sa_flags = SA_SIGINFO;
    sigemptyset(&hold.sa_mask);
    ASSERT_EQ(::sigaction(SIGSEGV, &hold, &before), 0);

    std::vector<double> held1(samples);
    FetchedRecord heldFetch(static_cast<double*>(mapped), held1.data());
    std::atomic<int32_t> heldResult{1};
    std::thread fetching([&] { heldResult = heldFetch.fetch(h); });
    qvtest::waitForThreads("a write to be held", [&] { return gWriteHeld.load(); });
    qvtest::step();

    const pid_t parent = ::getpid();
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
            ::_exit(1);
        std::vector<double> child0(samples), child1(samples);
        FetchedRecord inChild(child0.data(), child1.data());
        const int32_t fetched = inChild.fetch(h);
        if (fetched != 0) {
            std::fprintf(stderr, "the child's fetch: %d\n", fetched);
            ::_exit(2);
        }
        if (child0 != reference0 || child1 != reference1)
            ::_exit(3);
        ::_exit(qvK47API_CloseSession(h, nullptr) == 0 ? 0 : 4);
    }
    ASSERT_GT(pid, 0);
    std::string how;
    const int code = testing_fork::waitForChild(pid, kForkChildBound, nullptr, &how);
    qvtest::step();
    gWriteLetGo = true;
    fetching.join();
    EXPECT_EQ(code, 0) << (code < 0 ? how : "step " + std::to_string(code));
    EXPECT_EQ(heldResult.load(), 0);
    EXPECT_TRUE(std::equal(reference0.begin(), reference0.end(), static_cast<double*>(mapped)));
    EXPECT_EQ(held1, reference1);
    ASSERT_EQ(::sigaction(SIGSEGV, &before, nullptr), 0);
    gGuarded = nullptr;
    ::munmap(mapped, gGuardedSize);
}
