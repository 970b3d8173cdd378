// A program's own exit handlers call the driver: registered with atexit at
// the top of main, before the first session, they close the program's
// sessions, export a configuration, open and close a new session and build
// error texts, also in a forked child that inherited them, and the program
// may exit while its other threads are inside driver calls of every kind
// (opens and closes, attribute reads, acquisitions and fetches, refused reads
// and their texts, calibration reads). The program ends with its own status,
// its unflushed output reaches its file, the handlers it registered earlier
// run, nothing appears in its working folder, and nothing of its sessions
// stays in the machine-wide state.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "TarvexK47.h"
#include "helpers/BeforeAnyTest.h"
#include "helpers/BoundedWait.h"
#include "helpers/FreshProcess.h"
#include "helpers/Sanitizers.h"
#include "helpers/TestPaths.h"
#include "qvK47API.h"
#include "qvK47Cal.h"
#include "qvK47ProductIds.h"
#include "qvslid/SharedStateFolder.h"
#include "qvslid/SysapiDirectory.h"

namespace {

constexpr const char* kEhcCaseVariable = "QV_TEST_EXIT_CASE";
constexpr const char* kEhcResultsVariable = "QV_TEST_EXIT_RESULTS";
constexpr const char* kEhcFolderVariable = "QV_TEST_EXIT_FOLDER";
constexpr ViAttr kEhcVerticalRange = 1250001;
constexpr int kEhcLines = 100;
constexpr const char* kEhcEarlierRan = "earlier handler ran";
constexpr const char* kEhcSimulated = "Simulate=1,DriverSetup=Model:K47";
constexpr const char* kEhcAnyProcess = "DriverSetup=AutoCloseBehavior:AnyProcess";

// What the program of the fresh process holds, for its handlers.
std::FILE* gEhcResults = nullptr;
std::string gEhcCase;
std::string gEhcResultsPath;
ViSession gEhcSimulated = 0;
// A session whose acquisitions are refused by the device library's checks.
ViSession gEhcRefusing = 0;
ViSession gEhcDevice = 0;
uint64_t gEhcDeviceApi = 0;
uint64_t gEhcAcquiring = 0;
uint64_t gEhcCalibration = 0;
// Calls of the threads still inside the driver when the program exits.
std::atomic<int> gEhcCalls{0};
// Sessions with a watcher of their own a thread opened and closed.
std::atomic<int> gEhcWatchedCloses{0};

ViStatus ehcOpen(const char* resource, const char* options, ViSession& vi) {
    vi = 0;
    return TarvexK47_InitWithOptions(const_cast<ViRsrc>(resource), VI_FALSE, VI_FALSE, options,
                                     &vi);
}

void ehcEarlierHandler() { std::fprintf(gEhcResults, "%s\n", kEhcEarlierRan); }

void ehcCloseEverything() {
    std::fprintf(gEhcResults, "close %ld %ld %ld\n", static_cast<long>(TarvexK47_close(gEhcSimulated)),
                 static_cast<long>(TarvexK47_close(gEhcDevice)),
                 static_cast<long>(qvK47API_CloseSession(gEhcDeviceApi, nullptr)));
}

/// The handler of the case: its results go to the program's file, as lines
/// the test compares whole.
void ehcHandler() {
    if (gEhcCase == "export") {
        const std::string path = gEhcResultsPath + ".json";
        const ViStatus exported =
            TarvexK47_ExportAttributeConfigurationFile(gEhcSimulated, path.c_str());
        std::error_code ignored;
        std::fprintf(gEhcResults, "export %ld %d\n", static_cast<long>(exported),
                     std::filesystem::file_size(path, ignored) > 0 ? 1 : 0);
    } else if (gEhcCase == "reopen") {
        ViSession vi = 0;
        const ViStatus opened = ehcOpen("SimExitReopened", kEhcSimulated, vi);
        ViReal64 range = 0;
        const ViStatus read = TarvexK47_GetAttributeViReal64(vi, "0", kEhcVerticalRange, &range);
        const ViStatus closed = TarvexK47_close(vi);
        uint64_t device = 0;
        const int32_t deviceOpened = qvK47API_OpenSimulatedSession(
            "", "SimExitReopenedDevice", QVK47_PRODUCT_ID_K47, &device, 0, nullptr);
        const int32_t deviceClosed = qvK47API_CloseSession(device, nullptr);
        // A device of the directory, recorded in the machine-wide table with
        // a watcher of its own.
        ViSession recorded = 0;
        const ViStatus recordedOpened = ehcOpen("Dev2", kEhcAnyProcess, recorded);
        const ViStatus recordedClosed = TarvexK47_close(recorded);
        std::fprintf(gEhcResults, "reopen %ld %ld %ld %ld %ld %ld %ld\n", static_cast<long>(opened),
                     static_cast<long>(read), static_cast<long>(closed),
                     static_cast<long>(deviceOpened), static_cast<long>(deviceClosed),
                     static_cast<long>(recordedOpened), static_cast<long>(recordedClosed));
    } else if (gEhcCase == "lateWatcher") {
        // A device of the directory with AnyProcess, opened after the hook
        // that ends the process's watchers ran, and left open while other
        // threads are inside calls.
        ViSession late = 0;
        std::fprintf(gEhcResults, "late %ld\n",
                     static_cast<long>(ehcOpen("Dev2", kEhcAnyProcess, late)));
    } else if (gEhcCase == "texts") {
        // The message of a code, and the error a refused read left.
        ViChar message[256] = "";
        const ViStatus described = TarvexK47_error_message(
            VI_NULL, static_cast<ViStatus>(0xBFFA1190), message);
        ViReal64 range = 0;
        const ViStatus refused = TarvexK47_GetAttributeViReal64(gEhcSimulated, "0", 1, &range);
        ViStatus code = 0;
        ViChar description[1024] = "";
        const ViStatus got =
            TarvexK47_GetError(gEhcSimulated, &code, sizeof description, description);
        std::fprintf(gEhcResults, "texts %ld %d %d %d %d\n", static_cast<long>(described),
                     message[0] != '\0' ? 1 : 0, refused == code ? 1 : 0, got == 0 ? 1 : 0,
                     description[0] != '\0' ? 1 : 0);
    }
    if (gEhcCase != "busy" && gEhcCase != "everything")
        ehcCloseEverything();
}

// Threads of the program inside driver calls of every kind until the process
// ends.
void ehcEveryKindOfCall() {
    const auto loop = [](auto call) {
        std::thread([call] {
            for (;;) {
                call();
                ++gEhcCalls;
            }
        }).detach();
    };
    // Opens and closes, of the plug-in and of the device library.
    loop([] {
        ViSession vi = 0;
        if (ehcOpen("SimExitOpens", kEhcSimulated, vi) == VI_SUCCESS)
            TarvexK47_close(vi);
        uint64_t device = 0;
        if (qvK47API_OpenSimulatedSession("", "SimExitDeviceOpens", QVK47_PRODUCT_ID_K47, &device,
                                          0, nullptr) == 0)
            qvK47API_CloseSession(device, nullptr);
    });
    // Attribute reads of both, and a calibration read.
    loop([] {
        ViReal64 range = 0;
        TarvexK47_GetAttributeViReal64(gEhcSimulated, "0", kEhcVerticalRange, &range);
        double value = 0;
        qvK47API_GetAttributeDouble(gEhcDeviceApi, "0", kEhcVerticalRange, &value, nullptr);
        qvK47Cal_ReadTempSensor(gEhcCalibration, 0, &value, nullptr);
    });
    // Acquisitions and fetches of the device library.
    loop([] {
        std::vector<int16_t> samples(1 << 16);
        qvK47API_WaveformInfo info{};
        const uint64_t buffers[1] = {reinterpret_cast<uint64_t>(samples.data())};
        void* records[1] = {&info};
        qvK47API_Commit(gEhcAcquiring, nullptr);
        qvK47API_Initiate(gEhcAcquiring, nullptr);
        qvK47API_Fetch(gEhcAcquiring, buffers, records, 0.0, nullptr);
        qvK47API_Abort(gEhcAcquiring, nullptr);
    });
    // Refused reads of the plug-in and their texts.
    const auto refusedRead = [] {
        ViReal64 value = 0;
        TarvexK47_GetAttributeViReal64(gEhcSimulated, "0", 1, &value);
        ViStatus code = 0;
        ViChar description[1024] = "";
        TarvexK47_GetError(gEhcSimulated, &code, sizeof description, description);
    };
    loop(refusedRead);
    // Refused acquisitions, whose texts the device library's translators
    // word (through the translator manager where it is installed).
    loop([] {
        TarvexK47_InitiateAcquisition(gEhcRefusing);
        ViStatus code = 0;
        ViChar description[1024] = "";
        TarvexK47_GetError(gEhcRefusing, &code, sizeof description, description);
    });
    // Threads that live for one refused read and its text: their first text
    // starts what a thread keeps for texts, their end releases it.
    loop([refusedRead] { std::thread(refusedRead).join(); });
    qvtest::waitForThreads("the calling threads to make 200 calls",
                           [&] { return gEhcCalls.load() >= 200; });
}

/// The file's lines.
std::vector<std::string> ehcLines(const std::string& path) {
    std::vector<std::string> lines;
    std::ifstream file(path);
    for (std::string line; std::getline(file, line);)
        lines.push_back(line);
    return lines;
}

/// What a program of CASE wrote: its lines, then the handler's lines.
std::vector<std::string> ehcExpected(const std::string& which) {
    std::vector<std::string> lines;
    for (int i = 0; i < kEhcLines; ++i)
        lines.push_back("line " + std::to_string(i));
    if (which == "fork")
        lines.push_back("child 0");
    if (which == "export")
        lines.push_back("export 0 1");
    if (which == "reopen")
        lines.push_back("reopen 0 0 0 0 0 0 0");
    if (which == "texts")
        lines.push_back("texts 0 1 1 1 1");
    if (which == "lateWatcher")
        lines.push_back("late 0");
    if (which != "busy" && which != "everything")
        lines.push_back("close 0 0 0");
    lines.push_back(kEhcEarlierRan);
    return lines;
}

/// The process id the program of RESULTS noted in RESULTS.pid.
std::string ehcNotedPid(const std::string& results) {
    std::string pid;
    std::ifstream(results + ".pid") >> pid;
    return pid;
}

/// The objects in /dev/shm whose names carry the process id PID (the
/// semaphores of its sessions' watchers are named after their process).
std::vector<std::string> ehcSharedObjectsOf(const std::string& pid) {
    std::vector<std::string> found;
    std::error_code ignored;
    for (auto it = std::filesystem::directory_iterator("/dev/shm", ignored);
         it != std::filesystem::directory_iterator(); it.increment(ignored)) {
        const std::string name = it->path().filename().string();
        if (name.find("_" + pid + "_") != std::string::npos)
            found.push_back(name);
    }
    return found;
}

/// The case CASE names after its "manager" prefix, first letter lowered.
std::string ehcWithoutManager(const std::string& which) {
    std::string rest = which.substr(std::strlen("manager"));
    if (!rest.empty())
        rest[0] = static_cast<char>(std::tolower(static_cast<unsigned char>(rest[0])));
    return rest;
}

/// Notes this process's id in PATH.pid.
void ehcNotePid(const std::string& path) {
    std::ofstream(path + ".pid") << ::getpid() << '\n';
}

/// The entries of FOLDER and below it, their paths relative to it.
std::vector<std::string> ehcEntries(const std::string& folder) {
    std::vector<std::string> entries;
    std::error_code ignored;
    for (auto it = std::filesystem::recursive_directory_iterator(folder, ignored);
         it != std::filesystem::recursive_directory_iterator(); it.increment(ignored))
        entries.push_back(std::filesystem::relative(it->path(), folder, ignored).string());
    std::sort(entries.begin(), entries.end());
    return entries;
}

/// The entries below FOLDER whose names carry the process id PID between
/// separators, as the names of a process's mark and objects do.
std::vector<std::string> ehcNamesOf(const std::string& folder, const std::string& pid) {
    std::vector<std::string> found;
    for (const std::string& entry : ehcEntries(folder)) {
        const std::string name = std::filesystem::path(entry).filename().string() + "_";
        if (name.find("_" + pid + "_") != std::string::npos)
            found.push_back(entry);
    }
    return found;
}

// Before any test: a forked child with a session of a device that other
// processes may close exits while another of its threads is inside calls;
// once it ended, no name carries its process id. A process that keeps them
// is seen here, within seconds of the start, not in the programs of the test
// below, wherever the shuffle puts it.
const bool gEhcNamesChecked = qvtest::beforeAnyTest([] {
    if (!sharedstate::relocated())
        return;
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        sysapitest::setDirectory(
            {sysapitest::simulatedK47(1, "1A2b", {7, 1, 7, 1, 7, 1, 7, 1, 7, 1, 7, 1, 7, 1, 7, 1})});
        if (ehcOpen("SimExit", kEhcSimulated, gEhcSimulated) != VI_SUCCESS ||
            ehcOpen("Dev1", kEhcAnyProcess, gEhcDevice) != VI_SUCCESS)
            ::_exit(1);
        std::thread([] {
            for (;;) {
                ViReal64 range = 0;
                TarvexK47_GetAttributeViReal64(gEhcSimulated, "0", kEhcVerticalRange, &range);
                ++gEhcCalls;
            }
        }).detach();
        qvtest::waitForThreads("a thread to make its calls", [] { return gEhcCalls.load() >= 50; });
        std::exit(0);
    }
    ASSERT_GT(pid, 0);
    constexpr std::chrono::seconds bound{60};
    const qvtest::Ended ended = qvtest::waitForProcess(pid, bound);
    ASSERT_EQ(ended.code, 0) << "a forked child opening a session before the tests "
                             << qvtest::howItEnded(ended, bound);
    const std::string id = std::to_string(pid);
    const std::string which =
        "process " + id + ", which exited with a session open and a thread inside calls";
    EXPECT_EQ(ehcSharedObjectsOf(id), std::vector<std::string>{}) << "left in /dev/shm by " << which;
    EXPECT_EQ(ehcNamesOf(sharedstate::folder(), id), std::vector<std::string>{})
        << "left in the session state by " << which;
});

} // namespace

// Each case in a fresh process of its own, whose handlers were registered
// before its first session: it ends with status 0, its file holds all it
// wrote and its handlers' results (every call succeeded), the handler it
// registered first ran last, and the state folder holds no more than a
// program that closed its sessions in main leaves.
TEST(ExitHandlerCalls, CallTheDriverFromTheProgramsExitHandlers) {
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    const std::string temporary =
        (std::filesystem::temp_directory_path() / ("qvExitHandlers" + std::to_string(getpid())))
            .string();
    std::filesystem::remove_all(temporary);
    std::filesystem::create_directory(temporary);
    // Exit while other threads are inside calls: a race, tried many times;
    // the process exits from main, or its handler closes the sessions first.
    // As many rounds under the sanitizers: the race is no likelier there.
    // One round of each comes first, so that what they leave is seen within
    // a minute; the repetitions stop at the first failure, and at the time
    // budget once one round of the racing cases ran.
    std::vector<std::string> cases = {"reference", "busy", "everything", "everythingClosed",
                                      "close", "export", "reopen", "texts", "fork",
                                      // The translator manager on the library path,
                                      // its teardown held long enough that a call
                                      // made after it is caught each time.
                                      "managerEverything", "managerEverythingClosed",
                                      // A child of an idle parent exits while its
                                      // own threads are inside calls.
                                      "forkedEverything", "managerForkedEverything",
                                      "lateWatcher"};
    const std::size_t firstRounds = cases.size();
    for (int round = 1; round < 15; ++round) {
        cases.push_back("busy");
        cases.push_back("everything");
        cases.push_back("everythingClosed");
    }
    std::vector<std::string> referenceState;
    std::set<std::string> leakChecked;
    int round = 0;
    for (qvtest::Budget exits("exit-handler programs", static_cast<int>(cases.size()),
                                 static_cast<int>(firstRounds) + 3);
         exits.next();) {
        const std::string& which = cases[static_cast<std::size_t>(exits.index())];
        if (static_cast<std::size_t>(round) >= firstRounds && HasFailure())
            break;
        SCOPED_TRACE(which);
        const sharedstate::OwnState state("QvTest" + std::to_string(getpid()) + "ExitHandlers");
        const std::string results = temporary + "/" + which + std::to_string(round++);
        // The program's working folder: nothing may appear in it.
        const std::string folder = results + ".folder";
        std::filesystem::create_directory(folder);
        const bool withManager = which.rfind("manager", 0) == 0;
        const std::string program = withManager ? ehcWithoutManager(which) : which;
        std::vector<std::string> environment = {std::string(kEhcCaseVariable) + "=" + program,
                                                std::string(kEhcResultsVariable) + "=" + results,
                                                std::string(kEhcFolderVariable) + "=" + folder};
        if (withManager) {
            const std::string platform = QV_TEST_PLATFORM_LIB_DIR;
            environment.push_back("LD_LIBRARY_PATH=" + platform + ":" + platform + "/qvxlator");
            environment.push_back("QVXLATOR_STANDIN_TEARDOWN_DELAY_MS=300");
        }
#if defined(QV_UNDER_ASAN)
        // The leak check at exit runs in the first program of each case; a
        // repetition runs the same paths again for the race, where the check
        // (a stop of every thread and a scan of the libraries' data) only
        // adds time.
        if (!leakChecked.insert(which).second) {
            const char* options = std::getenv("ASAN_OPTIONS");
            environment.push_back(std::string("ASAN_OPTIONS=") +
                                  (options != nullptr ? options : "") + ":detect_leaks=0");
        }
#endif
        EXPECT_EQ(testing_process::runDisabledTest("ExitHandlerCallsRun", "Exits", environment), 0);
        EXPECT_EQ(ehcLines(results), ehcExpected(program == "everythingClosed"   ? "close"
                                                 : program == "forkedEverything" ? "fork"
                                                                                 : program));
        EXPECT_EQ(ehcEntries(folder), std::vector<std::string>{});
        std::vector<std::string> programs = {results};
        if (program == "fork" || program == "forkedEverything") {
            EXPECT_EQ(ehcLines(results + ".child"),
                      ehcExpected(program == "fork" ? "close" : "everything"));
            programs.push_back(results + ".child");
        }
        for (const std::string& program : programs) {
            const std::string pid = ehcNotedPid(program);
            EXPECT_FALSE(pid.empty());
            EXPECT_EQ(ehcSharedObjectsOf(pid), std::vector<std::string>{}) << pid;
        }
        // Whatever its threads were doing, an exit leaves no name of the
        // process behind: its lifetime mark and its watchers' objects go.
        const std::vector<std::string> left = ehcEntries(state.folder());
        if (which == "reference")
            referenceState = left;
        else
            EXPECT_EQ(left, referenceState);
    }
    std::filesystem::remove_all(temporary);
}

// The program: its results file (fully buffered, never flushed here), a
// handler registered first that notes it ran, the handler of its case, its
// sessions (a simulated one, one of a device of the directory with
// AnyProcess, one of the device library), its lines, then exit.
TEST(ExitHandlerCallsRun, DISABLED_Exits) {
    const char* which = std::getenv(kEhcCaseVariable);
    const char* results = std::getenv(kEhcResultsVariable);
    const char* folder = std::getenv(kEhcFolderVariable);
    ASSERT_NE(which, nullptr);
    ASSERT_NE(results, nullptr);
    ASSERT_TRUE(folder == nullptr || ::chdir(folder) == 0);
    // The closing case's handler closes the sessions while the threads call.
    const bool forkedEveryKind = std::string(which) == "forkedEverything";
    gEhcCase = std::string(which) == "everythingClosed" ? "close"
               : forkedEveryKind                       ? "fork"
                                                       : which;
    gEhcResultsPath = results;
    gEhcResults = std::fopen(results, "w");
    ASSERT_NE(gEhcResults, nullptr);
    ehcNotePid(gEhcResultsPath);
    ASSERT_EQ(std::atexit(&ehcEarlierHandler), 0);
    if (gEhcCase != "reference") {
        ASSERT_EQ(std::atexit(&ehcHandler), 0);
    }
    qvsysapi_standin_reset();
    sysapitest::setDirectory(
        {sysapitest::simulatedK47(1, "1A2b", {7, 1, 7, 1, 7, 1, 7, 1, 7, 1, 7, 1, 7, 1, 7, 1}),
         sysapitest::simulatedK47(2, "1A2c", {7, 2, 7, 2, 7, 2, 7, 2, 7, 2, 7, 2, 7, 2, 7, 2})});
    ASSERT_EQ(ehcOpen("SimExit", kEhcSimulated, gEhcSimulated), VI_SUCCESS);
    ASSERT_EQ(ehcOpen("Dev1", kEhcAnyProcess, gEhcDevice), VI_SUCCESS);
    ASSERT_EQ(qvK47API_OpenSimulatedSession("", "SimExitDevice", QVK47_PRODUCT_ID_K47,
                                            &gEhcDeviceApi, 0, nullptr),
              0);
    const bool everyKind = std::string(which).rfind("everything", 0) == 0 || forkedEveryKind;
    if (everyKind) {
        ASSERT_EQ(qvK47API_OpenSimulatedSession("", "SimExitAcquiring", QVK47_PRODUCT_ID_K47,
                                                &gEhcAcquiring, 0, nullptr),
                  0);
        ASSERT_EQ(ehcOpen("SimExitRefusing", kEhcSimulated, gEhcRefusing), VI_SUCCESS);
        // A negative range, refused when an acquisition checks the settings.
        ASSERT_EQ(TarvexK47_ConfigureVertical(gEhcRefusing, "0", -3.0, 0.0, 1, 1.0, VI_TRUE),
                  VI_SUCCESS);
        ASSERT_EQ(qvK47Cal_OpenSimulatedSession(&gEhcCalibration, nullptr), 0);
    }
    pid_t child = -1;
    if (gEhcCase == "fork") {
        // The child's handlers close its copies of the sessions; its lines go
        // to a file of its own (nothing was buffered before the fork).
        child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            gEhcResults = std::fopen((gEhcResultsPath + ".child").c_str(), "w");
            if (gEhcResults == nullptr)
                ::_exit(3);
            ehcNotePid(gEhcResultsPath + ".child");
            gEhcCase = forkedEveryKind ? "everything" : "close";
        }
    }
    for (int i = 0; i < kEhcLines; ++i)
        std::fprintf(gEhcResults, "line %d\n", i);
    if (child > 0) {
        int status = 0;
        const bool waited = ::waitpid(child, &status, 0) == child;
        std::fprintf(gEhcResults, "child %d\n",
                     waited && WIFEXITED(status) ? WEXITSTATUS(status) : -1);
    }
    if (gEhcCase == "busy" || gEhcCase == "lateWatcher") {
        // Threads inside calls of the plug-in and of the device library until
        // the process ends (so the libraries' statics stay); in the busy case
        // one more opens and closes sessions that other processes may close,
        // each with a watcher of its own.
        for (int t = 0; t < (gEhcCase == "busy" ? 3 : 2); ++t) {
            std::thread([t] {
                for (;;) {
                    ViReal64 range = 0;
                    double value = 0;
                    ViSession vi = 0;
                    if (t == 0)
                        TarvexK47_GetAttributeViReal64(gEhcSimulated, "0", kEhcVerticalRange,
                                                       &range);
                    else if (t == 1)
                        qvK47API_GetAttributeDouble(gEhcDeviceApi, "0", 1250001, &value,
                                                    nullptr);
                    else if (ehcOpen("Dev2", kEhcAnyProcess, vi) == VI_SUCCESS &&
                             TarvexK47_close(vi) == VI_SUCCESS)
                        ++gEhcWatchedCloses;
                    ++gEhcCalls;
                }
            }).detach();
        }
        qvtest::waitForThreads("the calling threads to make their calls", [&] {
            return gEhcCalls.load() >= 200 && (gEhcCase != "busy" || gEhcWatchedCloses.load() >= 5);
        });
    }
    // Of a forked pair, only the child's threads call.
    if (everyKind && (!forkedEveryKind || child == 0))
        ehcEveryKindOfCall();
    if (gEhcCase == "reference")
        ehcCloseEverything();
    std::exit(0);
}
