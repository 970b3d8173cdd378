// A child forked while threads of its parent open and close sessions whose
// watchers other processes ask to close, read, acquire, build error texts
// (through the translator manager too), use the device and calibration
// libraries, export and import: it inherits the locks of the C library and of
// the libraries as those threads held them, and must still open sessions with
// watchers of its own, take a device its parent holds, acquire, build texts,
// export, import and close.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "TarvexK47.h"
#include "helpers/BoundedWait.h"
#include "helpers/ForkWhileCalling.h"
#include "helpers/FreshProcess.h"
#include "helpers/Sanitizers.h"
#include "helpers/TestPaths.h"
#include "qvK47API.h"
#include "qvK47Cal.h"
#include "qvK47ProductIds.h"
#include "qvslid/SharedStateFolder.h"
#include "qvslid/SysapiDirectory.h"

namespace {

constexpr ViAttr kFbpVerticalRange = 1250001;
// The forking process's, from its last step (a child that ended): a child
// waited for until its bound, and what it waited in read.
constexpr std::chrono::seconds kFbpParentBound{300};
// How long the other process takes the device at most.
constexpr std::chrono::seconds kFbpOtherRun{900};
// The other process's end, once asked to end, from its last step.
constexpr std::chrono::seconds kFbpOtherBound{60};

ViStatus fbpOpen(const char* resource, const char* options, ViSession& vi) {
    vi = 0;
    return TarvexK47_InitWithOptions(const_cast<ViRsrc>(resource), VI_FALSE, VI_FALSE, options,
                                     &vi);
}

sysapitest::Device fbpDevice(int number) {
    const std::string n = std::to_string(number);
    const int id = number;
    return sysapitest::Device()
        .key("key-dev" + n)
        .entry({"tarvexk47", "PXI1Slot" + std::to_string(number + 1), "Dev" + n, "dev" + n})
        .number(qvsys::kPropertyProductCode, QVK47_PRODUCT_ID_K47)
        .number(qvsys::kPropertySimulated, 1)
        .text(qvsys::kPropertySerialNumber, "2B3c" + n)
        .bytes(qvsys::kPropertyIdentifier, {9, id, 9, id, 9, id, 9, id, 9, id, 9, id, 9, id, 9, id});
}

class ForkedChildOfBusyParentRun : public ::testing::Test {
protected:
    void SetUp() override {
        qvsysapi_standin_reset();
        sysapitest::setDirectory({fbpDevice(1), fbpDevice(2), fbpDevice(3), fbpDevice(4)});
    }
    void TearDown() override { qvsysapi_standin_reset(); }
};

constexpr const char* kFbpAnyProcess = "DriverSetup=AutoCloseBehavior:AnyProcess";
constexpr const char* kFbpSimulated = "Simulate=1,DriverSetup=Model:K47";
constexpr ViStatus kFbpDeviceInUse = static_cast<ViStatus>(0xBFFA402E);
// The parent's watcher did not answer within its second (a loaded machine).
constexpr ViStatus kFbpNoAnswer = static_cast<ViStatus>(0xBFFA9407);
constexpr ViAttr kFbpNoSuchAttribute = 1;
// Fewer under the sanitizers, whose children take seconds each beside the
// parent's busy threads; the first child that opens a session with a watcher
// meets the C library's semaphore lock already.
#if defined(QV_UNDER_ASAN) || defined(QV_UNDER_TSAN)
constexpr int kFbpBusyChildren = 4;
#else
constexpr int kFbpBusyChildren = 40;
#endif
// From a child's last step: far longer than a step takes, even under a
// sanitizer on a loaded machine; a child that waits for a lock never takes
// its next one.
constexpr std::chrono::seconds kFbpBusyChildBound{60};
// A longer measuring run: this many children, each waited for this long, and
// the run goes on after one that hung, counting them.
constexpr const char* kFbpChildrenVariable = "QV_TEST_FORK_CHILDREN";
constexpr std::chrono::seconds kFbpMeasuringChildBound{10};
// Set for the other process: it runs while this file exists.
constexpr const char* kFbpRunFileVariable = "QV_TEST_FORK_RUN_FILE";
// Named semaphores the parent keeps open through the C library besides the
// driver's, as a program with many semaphores does: the C library walks its
// whole list of them under its lock at each close, so that one of the
// program's threads that opens and closes one of its own is inside that lock
// most of the time, and a fork meets it there.
constexpr int kFbpListedSemaphores = 2000;
// Threads that import documents cut short, each on a session of its own: the
// refusals go through the export and import session registry and the texts.
constexpr int kFbpRefusedImporters = 2;
constexpr const char* kFbpWatcherObjects = "sem.TarvexSessionInformation";
// A vertical range the device library refuses when the settings are verified,
// the refusal, and the line of its details that the device library's
// translator writes (through the translator manager, on the library path of
// the run).
constexpr ViReal64 kFbpRefusedRange = -3.0;
constexpr ViStatus kFbpRefusedSetting = static_cast<ViStatus>(0xBFFA9126);
constexpr const char* kFbpRefusedRangeDetail = "Invalid Value: -3.0";
// Threads that each start a thread of their own for every text (refused, then
// read back), as a program whose threads come and go does: each new thread
// makes its own session of the translator manager and its translators there,
// so that the manager's lock is held most of the time.
constexpr int kFbpShortLivedTexters = 2;

/// The calling thread (and the threads it starts) at the lowest priority: a
/// lock it holds most of the time it runs stays held while it waits to run,
/// and it takes little processor time from the children.
void fbpLowestPriority() { ::setpriority(PRIO_PROCESS, static_cast<id_t>(::gettid()), 19); }

/// An acquisition on the session started and stopped: 0, or the failing step
/// from FIRST on.
int fbpAcquire(ViSession vi, int first) {
    if (TarvexK47_InitiateAcquisition(vi) != VI_SUCCESS)
        return first;
    return TarvexK47_Abort(vi) == VI_SUCCESS ? 0 : first + 1;
}

/// In a thread of its own, made for it: a vertical range the device library
/// refuses at the next commit, an acquisition refused for it, and the
/// session's error read back with the device library's details, which its
/// translator renders through the translator manager; the range put back. 0,
/// or the failing step from FIRST on.
int fbpRefusedTextInNewThread(ViSession vi, int first) {
    int result = 0;
    std::thread([&] {
        ViReal64 range = 0;
        if (TarvexK47_GetAttributeViReal64(vi, "0", kFbpVerticalRange, &range) != VI_SUCCESS ||
            TarvexK47_SetAttributeViReal64(vi, "0", kFbpVerticalRange, kFbpRefusedRange) !=
                VI_SUCCESS) {
            result = first;
            return;
        }
        const ViStatus refused = TarvexK47_InitiateAcquisition(vi);
        ViStatus code = 0;
        ViChar description[1024] = "";
        const ViStatus read = TarvexK47_GetError(vi, &code, sizeof description, description);
        if (TarvexK47_SetAttributeViReal64(vi, "0", kFbpVerticalRange, range) != VI_SUCCESS)
            result = first + 1;
        else if (refused != kFbpRefusedSetting || read != VI_SUCCESS || code != refused)
            result = first + 2;
        else if (std::strstr(description, kFbpRefusedRangeDetail) == nullptr) {
            std::fprintf(stderr, "process %d: the refusal's text lacks \"%s\": %s\n",
                         static_cast<int>(::getpid()), kFbpRefusedRangeDetail, description);
            result = first + 3;
        }
    }).join();
    return result;
}

/// The device library's and the calibration library's own sessions, each
/// opened, used and closed: 0, or the failing step from FIRST on.
int fbpDeviceAndCalibration(const char* name, int first) {
    uint64_t device = 0;
    if (qvK47API_OpenSimulatedSession("", name, QVK47_PRODUCT_ID_K47, &device, 0, nullptr) != 0)
        return first;
    const bool acquired = qvK47API_Initiate(device, nullptr) == 0 &&
                          qvK47API_Abort(device, nullptr) == 0;
    if (qvK47API_CloseSession(device, nullptr) != 0 || !acquired)
        return first + 1;
    uint64_t calibration = 0;
    if (qvK47Cal_OpenSimulatedSession(&calibration, nullptr) != 0)
        return first + 2;
    double temperature = 0;
    const bool read = qvK47Cal_ReadTempSensor(calibration, 0, &temperature, nullptr) == 0;
    if (qvK47Cal_CloseSession(calibration, nullptr) != 0 || !read)
        return first + 3;
    return 0;
}

/// Exports the session's document and imports it back: 0, or the failing step
/// from FIRST on.
int fbpExportAndImport(ViSession vi, int first) {
    const ViStatus need = TarvexK47_ExportAttributeConfigurationBuffer(vi, 0, nullptr);
    if (need <= 0)
        return first;
    // Room for a time stamp of another width.
    std::vector<ViChar> document(static_cast<std::size_t>(need) + 64, '\0');
    if (TarvexK47_ExportAttributeConfigurationBuffer(vi, static_cast<ViInt32>(document.size()),
                                                     document.data()) != VI_SUCCESS)
        return first + 1;
    if (TarvexK47_ImportAttributeConfigurationBuffer(
            vi, static_cast<ViInt32>(std::strlen(document.data())), document.data()) != VI_SUCCESS)
        return first + 2;
    return 0;
}

/// What a child of the busy parent does, WHOLE: a session with a watcher of
/// its own, exported and imported back; the device the parent holds with
/// AnyProcess, which it asks the parent's watcher to close (refused while the
/// other process holds it, or when the watcher does not answer in time); both
/// closed. Otherwise the same with a simulated session alone (which has no
/// watcher). Either acquires on its session, builds the text of a refusal in a
/// thread of its own and uses sessions of the device and calibration
/// libraries. Each call that returns is a step in STEPS. 0, or the failing
/// step.
int fbpBusyParentsChild(pid_t parent, bool whole, const qvtest::Steps& steps) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
        return 1;
    ViSession own = 0;
    if (fbpOpen(whole ? "Dev4" : "SimBusyParentsChild", whole ? kFbpAnyProcess : kFbpSimulated,
                own) != VI_SUCCESS)
        return 2;
    steps.step();
    if (const int step = fbpExportAndImport(own, 3))
        return step;
    steps.step();
    if (whole) {
        ViSession taken = 0;
        const ViStatus opened = fbpOpen("Dev3", "", taken);
        steps.step();
        if (opened != VI_SUCCESS && opened != kFbpDeviceInUse && opened != kFbpNoAnswer)
            return 6;
        if (opened == VI_SUCCESS && TarvexK47_close(taken) != VI_SUCCESS)
            return 7;
        steps.step();
    }
    if (const int step = fbpAcquire(own, 9))
        return step;
    steps.step();
    if (const int step = fbpRefusedTextInNewThread(own, 11))
        return step;
    steps.step();
    if (const int step = fbpDeviceAndCalibration("BusyParentsChildDevice", 15))
        return step;
    steps.step();
    return TarvexK47_close(own) == VI_SUCCESS ? 0 : 8;
}

/// The name of the semaphore the fresh process of the test process TEST uses.
std::string fbpOwnSemaphore(pid_t test) { return "/QvTestOwnSemaphore" + std::to_string(test); }

/// Removes the watcher semaphores of the killed children PIDS (their names
/// end in "_<session>_<process>_<start>").
void fbpRemoveSemaphoresOf(const std::vector<pid_t>& pids) {
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
        const std::string file = entry.path().filename().string();
        if (file.rfind(kFbpWatcherObjects, 0) != 0)
            continue;
        for (const pid_t pid : pids)
            if (file.find("_" + std::to_string(pid) + "_") != std::string::npos)
                sem_unlink(("/" + file.substr(4)).c_str());
    }
}

} // namespace

// Threads of the parent open and close sessions with AnyProcess, hold one that
// another process keeps closing through the parent's watcher, read, acquire,
// build error texts (in threads that end with them), use the device and
// calibration libraries, export and import, while the process forks children
// that open sessions with AnyProcess, take the device the parent holds with
// AnyProcess, acquire, build a text in a thread, use the device and
// calibration libraries, export, import and close: every child ends, each
// within its bound from its last step.
TEST(ForkedChildOfBusyParent, UseSessionsWithWatchersWhileTheirParentsThreadsDoWhatUsersDo) {
#if defined(QV_UNDER_TSAN)
    GTEST_SKIP() << "ThreadSanitizer's runtime starts no thread in a child forked from a process "
                    "with threads (its children open sessions with watchers), and GCC's takes "
                    "none of its allocator's locks around fork";
#endif
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    const sharedstate::OwnState state("QvTest" + std::to_string(getpid()) + "BusyParent");
    // The translator manager on the library path (the stand-in's folder).
    const char* path = std::getenv("LD_LIBRARY_PATH");
    const std::string withManager = std::string("LD_LIBRARY_PATH=") +
                                    (path != nullptr ? std::string(path) + ":" : "") +
                                    qvtest::platformLibDir() + "/qvxlator";
    EXPECT_EQ(testing_process::runDisabledTest("ForkedChildOfBusyParentRun", "ForksWhileThreadsDoWhatUsersDo",
                                               {withManager}, kFbpParentBound),
              0);
    sem_unlink(fbpOwnSemaphore(::getpid()).c_str());
}

// The other process: takes the device the parent holds with AnyProcess (its
// watcher closes the parent's session), and gives it back, while its run
// file exists; each try is a step.
TEST_F(ForkedChildOfBusyParentRun, DISABLED_TakesTheDeviceTheParentHolds) {
    const char* runFile = std::getenv(kFbpRunFileVariable);
    ASSERT_NE(runFile, nullptr);
    const auto giveUp = std::chrono::steady_clock::now() + kFbpOtherRun;
    while (::access(runFile, F_OK) == 0 && std::chrono::steady_clock::now() < giveUp) {
        ViSession vi = 0;
        if (fbpOpen("Dev3", "", vi) == VI_SUCCESS) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
        }
        qvtest::step();
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

TEST_F(ForkedChildOfBusyParentRun, DISABLED_ForksWhileThreadsDoWhatUsersDo) {
    const char* asked = std::getenv(kFbpChildrenVariable);
    const bool measuring = asked != nullptr;
    const int children = measuring ? std::atoi(asked) : kFbpBusyChildren;
    const std::chrono::seconds bound = measuring ? kFbpMeasuringChildBound : kFbpBusyChildBound;

    std::vector<sem_t*> listed;
    for (int i = 0; i < kFbpListedSemaphores; ++i) {
        const std::string name = "/QvTestListed" + std::to_string(getpid()) + "_" + std::to_string(i);
        sem_t* semaphore = sem_open(name.c_str(), O_CREAT | O_EXCL, 0600, 0);
        if (semaphore == SEM_FAILED)
            break;
        sem_unlink(name.c_str());
        listed.push_back(semaphore);
    }
    ASSERT_EQ(listed.size(), static_cast<std::size_t>(kFbpListedSemaphores));

    std::string runFile = (std::filesystem::temp_directory_path() / "qvForkRunXXXXXX").string();
    const int runDescriptor = ::mkstemp(runFile.data());
    ASSERT_GE(runDescriptor, 0);
    ::close(runDescriptor);
    const qvtest::Steps otherSteps;
    const pid_t other = testing_process::startDisabledTest(
        "ForkedChildOfBusyParentRun", "TakesTheDeviceTheParentHolds",
        {std::string(kFbpRunFileVariable) + "=" + runFile, otherSteps.variable()});
    EXPECT_GT(other, 0);

    ViSession held = 0;
    ASSERT_EQ(fbpOpen("Dev1", "", held), VI_SUCCESS);
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::vector<std::thread> threads;
    // While a child runs, the threads that touch nothing the child shares with
    // this process rest: what they hold at the fork is what the test is about,
    // and they would only take the processor from the child (seconds a child
    // under the sanitizers). Those that open and close sessions of the device
    // table go on, as other processes' users do.
    std::atomic<bool> childRuns{false};
    std::atomic<int> resting{0};
    const auto restWhileAChildRuns = [&] {
        if (!childRuns.load())
            return;
        ++resting;
        while (childRuns.load() && !stop.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        --resting;
    };
    // The program's own use of a named semaphore (the outer test removes its
    // name should this process not end).
    const std::string own = fbpOwnSemaphore(::getppid());
    threads.emplace_back([&] {
        while (!stop.load()) {
            restWhileAChildRuns();
            sem_t* semaphore = sem_open(own.c_str(), O_CREAT, 0600, 0);
            if (semaphore != SEM_FAILED)
                sem_close(semaphore);
            ++calls;
        }
        sem_unlink(own.c_str());
    });
    // Sessions with watchers opened, read and closed.
    threads.emplace_back([&] {
        while (!stop.load()) {
            ViSession vi = 0;
            if (fbpOpen("Dev2", kFbpAnyProcess, vi) == VI_SUCCESS) {
                ViReal64 range = 0;
                TarvexK47_GetAttributeViReal64(vi, "0", kFbpVerticalRange, &range);
                TarvexK47_close(vi);
            }
            ++calls;
        }
    });
    // A session with a watcher that the other process and the children close:
    // opened again once it is gone.
    threads.emplace_back([&] {
        while (!stop.load()) {
            ViSession vi = 0;
            if (fbpOpen("Dev3", kFbpAnyProcess, vi) == VI_SUCCESS) {
                ViReal64 range = 0;
                while (!stop.load() &&
                       TarvexK47_GetAttributeViReal64(vi, "0", kFbpVerticalRange, &range) == VI_SUCCESS)
                    std::this_thread::sleep_for(std::chrono::milliseconds(1));
                if (stop.load())
                    TarvexK47_close(vi);
            } else {
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            ++calls;
        }
    });
    // Reads, and the texts of errors.
    threads.emplace_back([&] {
        while (!stop.load()) {
            restWhileAChildRuns();
            ViReal64 range = 0;
            TarvexK47_GetAttributeViReal64(held, "0", kFbpVerticalRange, &range);
            TarvexK47_GetAttributeViReal64(held, "0", kFbpNoSuchAttribute, &range);
            ViStatus code = 0;
            ViChar description[1024];
            TarvexK47_GetError(held, &code, sizeof description, description);
            ++calls;
        }
    });
    // Imports of a document cut short, refused, each thread on a session of
    // its own.
    for (int i = 0; i < kFbpRefusedImporters; ++i) {
        threads.emplace_back([&, i] {
            ViSession vi = 0;
            const std::string resource = "SimBusyParent" + std::to_string(i);
            if (fbpOpen(resource.c_str(), kFbpSimulated, vi) != VI_SUCCESS)
                return;
            const char cut[] = "{\"formatVersion\": 1,";
            while (!stop.load()) {
                restWhileAChildRuns();
                TarvexK47_ImportAttributeConfigurationBuffer(vi, sizeof cut - 1, cut);
                ++calls;
            }
            TarvexK47_close(vi);
        });
    }
    // Exports and imports.
    threads.emplace_back([&] {
        while (!stop.load()) {
            restWhileAChildRuns();
            fbpExportAndImport(held, 0);
            ++calls;
        }
    });
    // Acquisitions on a simulated session, and sessions of the device and
    // calibration libraries. This thread and those below run at the lowest
    // priority (what they hold stays held while they wait to run).
    threads.emplace_back([&] {
        fbpLowestPriority();
        ViSession vi = 0;
        if (fbpOpen("SimBusyParentAcquires", kFbpSimulated, vi) != VI_SUCCESS)
            return;
        while (!stop.load()) {
            restWhileAChildRuns();
            fbpAcquire(vi, 0);
            fbpDeviceAndCalibration("BusyParentDevice", 0);
            ++calls;
        }
        TarvexK47_close(vi);
    });
    // Texts of refusals, each built in a thread that ends with it.
    for (int i = 0; i < kFbpShortLivedTexters; ++i) {
        threads.emplace_back([&, i] {
            fbpLowestPriority();
            ViSession vi = 0;
            const std::string resource = "SimBusyParentTexts" + std::to_string(i);
            if (fbpOpen(resource.c_str(), kFbpSimulated, vi) != VI_SUCCESS)
                return;
            while (!stop.load()) {
                restWhileAChildRuns();
                fbpRefusedTextInNewThread(vi, 0);
                ++calls;
            }
            TarvexK47_close(vi);
        });
    }
    // The program's own random numbers, drawn all the time: the C library
    // draws them under a lock, which a fork then meets held most of the time.
    threads.emplace_back([&] {
        fbpLowestPriority();
        while (!stop.load()) {
            restWhileAChildRuns();
            for (int k = 0; k < 1000; ++k)
                static_cast<void>(std::rand());
            ++calls;
        }
    });

    std::vector<std::string> failures;
    std::vector<pid_t> killed;
    int forked = 0;
    const pid_t self = ::getpid();
    const qvtest::Steps childSteps;
    // Children of both kinds, then more of the same within the time budget;
    // a measuring run forks every child it asked for.
    for (qvtest::Budget forks("children of the busy parent", children, measuring ? children : 2);
         (measuring || failures.empty()) && forks.next();) {
        const int i = forks.index();
        childRuns = false;
        qvtest::waitForThreads("the resting threads to go on", [&] { return resting.load() == 0; });
        const int before = calls.load();
        qvtest::waitForThreads("the calling threads to count more calls", [&] {
            return calls.load() >= before + static_cast<int>(threads.size());
        });
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(fbpBusyParentsChild(self, i % 2 == 0, childSteps));
        if (pid < 0) {
            failures.push_back("child " + std::to_string(i) + ": fork failed");
            break;
        }
        ++forked;
        childRuns = true;
        std::string how;
        const int code = testing_fork::waitForChild(pid, bound, &childSteps, &how);
        // The run outside counts each child that ended as a step of this process.
        qvtest::step();
        if (code < 0)
            killed.push_back(pid);
        if (code != 0)
            failures.push_back("child " + std::to_string(i) + " (process " + std::to_string(pid) +
                               "): " + (code < 0 ? how : "step " + std::to_string(code)));
    }
    stop = true;
    // While the threads end, each call they end is a step: on a loaded machine
    // their last calls, queued for the session table, take minutes.
    std::atomic<bool> joined{false};
    std::thread relay([&] {
        for (int seen = calls.load(); !joined.load();) {
            if (calls.load() != seen) {
                seen = calls.load();
                qvtest::step();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(100));
        }
    });
    for (std::thread& thread : threads) {
        thread.join();
        qvtest::step();
    }
    joined = true;
    relay.join();
    std::filesystem::remove(runFile);
    if (other > 0) {
        std::string how;
        EXPECT_EQ(testing_fork::waitForChild(other, kFbpOtherBound, &otherSteps, &how), 0)
            << "the other process " << how;
    }
    EXPECT_EQ(TarvexK47_close(held), VI_SUCCESS);
    fbpRemoveSemaphoresOf(killed);
    for (sem_t* semaphore : listed)
        sem_close(semaphore);
    if (measuring)
        std::printf("forked %d children, %zu hung or died, %zu failed\n", forked, killed.size(),
                    failures.size());
    EXPECT_EQ(failures, std::vector<std::string>{});
}
