// The session table's lock while processes close each other's sessions: a
// thread that releases the table around a close takes back exactly what it
// held, whatever another thread of its process (a thread of the caller's, or
// a watcher serving another process) does with the table meanwhile.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "TarvexK47.h"
#include "common/PluginTest.h"
#include "helpers/BoundedWait.h"
#include "helpers/FreshProcess.h"
#include "qvK47ProductIds.h"
#include "qvslid/SharedStateFolder.h"
#include "qvslid/SysapiDirectory.h"

namespace {

// How a process takes Dev1: "close" (it closes each session it opened, while
// a second thread opens and closes Dev2) or "keep" (one thread: its sessions
// stay until its next open, or the other process's, closes them, through a
// close function that looks at the open sessions first).
constexpr const char* kTlkModeVariable = "QV_TEST_TABLE_LOCK_MODE";
// How often that close function looks.
constexpr int kTlkLooks = 20;
// How long each process keeps opening sessions.
constexpr std::chrono::seconds kTlkCycling{10};
// From the last step of either process (each call that returned is one): far
// longer than a call takes, even under a sanitizer on a loaded machine; a
// process that waits for the table for ever takes none.
constexpr std::chrono::seconds kTlkBound{120};
constexpr ViStatus kTlkInUse = static_cast<ViStatus>(0xBFFA402E);
// A watcher did not answer within its time (a loaded machine).
constexpr ViStatus kTlkNoAnswer = static_cast<ViStatus>(0xBFFA9407);

/// A close function as an application may set it: it looks at the sessions
/// of the device (which takes the table) before it closes.
ViStatus tlkLookThenClose(ViSession vi) {
    for (int i = 0; i < kTlkLooks; ++i) {
        ViChar text[2048];
        ViUInt64 size = 0;
        TarvexK47_GetOpenSessionsInformation(const_cast<ViRsrc>("Dev1"), text, sizeof text, &size);
    }
    return TarvexK47_close(vi);
}

ViStatus tlkOpen(const char* resource, const char* options, ViSession& vi) {
    vi = 0;
    return TarvexK47_InitWithOptions(const_cast<ViRsrc>(resource), VI_FALSE, VI_FALSE, options,
                                     &vi);
}

/// Two processes that take Dev1 from each other, in MODE; both must end, each
/// taking a step within the bound of the last.
void tlkRun(const char* mode) {
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    const sharedstate::OwnState state("QvTest" + std::to_string(getpid()) + "TableLock");
    const testing_env::ScopedEnv taking(kTlkModeVariable, mode);
    const qvtest::Steps steps;
    std::vector<pid_t> processes;
    for (int i = 0; i < 2; ++i)
        processes.push_back(testing_process::startDisabledTest("SessionTableLockClient", "TakesDev1",
                                                               {steps.variable()}));
    ASSERT_GT(processes[0], 0);
    ASSERT_GT(processes[1], 0);
    std::vector<int> codes;
    for (const qvtest::Ended& ended : qvtest::waitForProcesses(processes, kTlkBound, &steps)) {
        codes.push_back(ended.code);
        EXPECT_FALSE(ended.killed) << qvtest::howItEnded(ended, kTlkBound);
    }
    EXPECT_EQ(codes, (std::vector<int>{0, 0}));
    if (codes != std::vector<int>{0, 0}) {
        // The objects of the killed processes' watchers go with the next
        // initialisation of the state.
        EXPECT_EQ(testing_process::runDisabledTest("SessionTableLockClient", "OpensDev1Once"), 0);
    }
}

// A process of the directory's two simulated devices.
class SessionTableLockClient : public plugintest::PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        // Nobody reads the engine's call log here.
        ivi_standin_setLogging(0);
        qvsysapi_standin_reset();
        sysapitest::setDirectory(
            {sysapitest::simulatedK47(1, "1A2b", {5, 1, 5, 1, 5, 1, 5, 1, 5, 1, 5, 1, 5, 1, 5, 1}),
             sysapitest::simulatedK47(2, "1A2c", {5, 2, 5, 2, 5, 2, 5, 2, 5, 2, 5, 2, 5, 2, 5, 2})});
    }
    void TearDown() override {
        qvsysapi_standin_reset();
        ivi_standin_setLogging(1);
        PluginTest::TearDown();
    }
};

} // namespace

// Each open of Dev1 closes the session the other process holds, through that
// process's watcher, while a second thread of each process opens and closes
// Dev2: the table is released and taken back around every such close while
// the second thread waits for it.
TEST(SessionTableLock, AnOpenThatClosesAnotherProcesssSessionBesideAThreadOnAnotherDevice) {
    tlkRun("close");
}

// Each process's user has one thread, which keeps opening Dev1 and leaves
// its sessions open: each open closes the one before, of this process or of
// the other, through its process's watcher, whose close function looks at the
// table first. A watcher closing for the other process takes the table while
// its user's thread opens, and so when that thread releases it around a close.
TEST(SessionTableLock, ProcessesOfOneThreadWhoseWatchersCloseForEachOther) {
    tlkRun("keep");
}

// Takes Dev1 (sessions any process may close) as QV_TEST_TABLE_LOCK_MODE
// says, for a while; then a new thread opens and closes Dev1 once. Every
// thread ends, and every open either succeeds or is refused as the other
// process's holding or its watcher's silence explains. How many succeed
// depends on the machine (the other process may take the table each time):
// each call that returns is a step, for the bound of the test that started
// it.
TEST_F(SessionTableLockClient, DISABLED_TakesDev1) {
    const char* modeText = std::getenv(kTlkModeVariable);
    const std::string mode = modeText != nullptr ? modeText : "";
    ASSERT_TRUE(mode == "close" || mode == "keep") << mode;
    const auto until = std::chrono::steady_clock::now() + kTlkCycling;
    std::atomic<int> otherOpens{0};
    std::thread second;
    if (mode == "keep") {
        ASSERT_EQ(TarvexK47_SetCloseFunctionPointer(&tlkLookThenClose), VI_SUCCESS);
    } else {
        second = std::thread([&] {
            while (std::chrono::steady_clock::now() < until) {
                ViSession vi = 0;
                if (tlkOpen("Dev2", "", vi) == VI_SUCCESS) {
                    ++otherOpens;
                    TarvexK47_close(vi);
                }
                qvtest::step();
            }
        });
    }
    int opens = 0;
    int tries = 0;
    std::vector<ViStatus> unexpected;
    ViSession held = 0;
    // At least one try, however long the start took.
    do {
        ViSession vi = 0;
        // Refused now and then: a watcher did not answer in time.
        const ViStatus opened = tlkOpen("Dev1", "DriverSetup=AutoCloseBehavior:AnyProcess", vi);
        ++tries;
        qvtest::step();
        if (opened != VI_SUCCESS && opened != kTlkInUse && opened != kTlkNoAnswer)
            unexpected.push_back(opened);
        if (opened == VI_SUCCESS) {
            ++opens;
            // Closed meanwhile, or by this process's next open.
            if (mode == "close")
                TarvexK47_close(vi);
            else
                held = vi;
        }
    } while (std::chrono::steady_clock::now() < until);
    if (held != 0)
        TarvexK47_close(held);
    if (second.joinable())
        second.join();
    // Once the calls have returned, any thread of the process takes the table.
    std::thread([] {
        ViSession vi = 0;
        if (tlkOpen("Dev1", "", vi) == VI_SUCCESS)
            TarvexK47_close(vi);
    }).join();
    TarvexK47_SetCloseFunctionPointer(&TarvexK47_close);
    std::printf("process %d: %d sessions of Dev1 in %d tries, %d of Dev2\n", getpid(), opens,
                tries, otherOpens.load());
    EXPECT_EQ(unexpected, std::vector<ViStatus>{});
}

TEST_F(SessionTableLockClient, DISABLED_OpensDev1Once) {
    ViSession vi = 0;
    ASSERT_EQ(tlkOpen("Dev1", "", vi), VI_SUCCESS);
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}
