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
// Far longer than a process takes to start, cycle and end, even under a
// sanitizer on a loaded machine; a process that waits for the table never ends.
constexpr std::chrono::seconds kTlkBound{150};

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

/// Waits for every process until the common bound; those still running then
/// are killed. The exit codes, -1 for a process killed or ended otherwise.
std::vector<int> tlkWaitAll(const std::vector<pid_t>& processes) {
    const auto giveUp = std::chrono::steady_clock::now() + kTlkBound;
    std::vector<int> codes(processes.size(), -2);
    for (bool waiting = true; waiting;) {
        waiting = false;
        for (std::size_t i = 0; i < processes.size(); ++i) {
            if (codes[i] != -2)
                continue;
            int status = 0;
            const pid_t ended = ::waitpid(processes[i], &status, WNOHANG);
            if (ended == processes[i])
                codes[i] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            else if (ended < 0)
                codes[i] = -1;
            else
                waiting = true;
        }
        if (waiting && std::chrono::steady_clock::now() > giveUp) {
            for (std::size_t i = 0; i < processes.size(); ++i) {
                if (codes[i] == -2) {
                    std::printf("process %d has not ended within %lld s and is killed\n",
                                processes[i], static_cast<long long>(kTlkBound.count()));
                    ::kill(processes[i], SIGKILL);
                    ::waitpid(processes[i], nullptr, 0);
                    codes[i] = -1;
                }
            }
            std::fflush(stdout);
            waiting = false;
        }
        if (waiting)
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return codes;
}

/// Two processes that take Dev1 from each other, in MODE; both must end
/// within the bound.
void tlkRun(const char* mode) {
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    const sharedstate::OwnState state("QvTest" + std::to_string(getpid()) + "TableLock");
    const testing_env::ScopedEnv taking(kTlkModeVariable, mode);
    std::vector<pid_t> processes;
    for (int i = 0; i < 2; ++i)
        processes.push_back(testing_process::startDisabledTest("SessionTableLockClient", "TakesDev1"));
    ASSERT_GT(processes[0], 0);
    ASSERT_GT(processes[1], 0);
    const std::vector<int> codes = tlkWaitAll(processes);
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
            {sysapitest::Device()
                 .key("key-dev1")
                 .entry({"tarvexk47", "PXI1Slot2", "Dev1", "dev1"})
                 .number(qvsys::kPropertyProductCode, QVK47_PRODUCT_ID_K47)
                 .number(qvsys::kPropertySimulated, 1)
                 .text(qvsys::kPropertySerialNumber, "1A2b")
                 .bytes(qvsys::kPropertyIdentifier, {5, 1, 5, 1, 5, 1, 5, 1, 5, 1, 5, 1, 5, 1, 5, 1}),
             sysapitest::Device()
                 .key("key-dev2")
                 .entry({"tarvexk47", "PXI1Slot3", "Dev2", "dev2"})
                 .number(qvsys::kPropertyProductCode, QVK47_PRODUCT_ID_K47)
                 .number(qvsys::kPropertySimulated, 1)
                 .text(qvsys::kPropertySerialNumber, "1A2c")
                 .bytes(qvsys::kPropertyIdentifier,
                        {5, 2, 5, 2, 5, 2, 5, 2, 5, 2, 5, 2, 5, 2, 5, 2})});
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
// thread ends.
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
            }
        });
    }
    int opens = 0;
    ViSession held = 0;
    while (std::chrono::steady_clock::now() < until) {
        ViSession vi = 0;
        // Refused now and then: a watcher did not answer in time.
        if (tlkOpen("Dev1", "DriverSetup=AutoCloseBehavior:AnyProcess", vi) == VI_SUCCESS) {
            ++opens;
            // Closed meanwhile, or by this process's next open.
            if (mode == "close")
                TarvexK47_close(vi);
            else
                held = vi;
        }
    }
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
    std::printf("process %d: %d sessions of Dev1, %d of Dev2\n", getpid(), opens,
                otherOpens.load());
    EXPECT_GT(opens, 0);
}

TEST_F(SessionTableLockClient, DISABLED_OpensDev1Once) {
    ViSession vi = 0;
    ASSERT_EQ(tlkOpen("Dev1", "", vi), VI_SUCCESS);
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}
