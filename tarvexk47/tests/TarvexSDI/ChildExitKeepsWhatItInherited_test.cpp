// A forked child that closes the sessions it inherited and then ends with
// exit(), its parent idle or its parent's threads inside calls of the plug-in
// and of the device library, the child with threads of its own or none: what
// its parent's threads held stays theirs, kept and reachable, so a leak
// checker at the child's exit reports nothing (under AddressSanitizer a
// report makes the child's exit status non-zero). The child's new threads
// may run on the stacks of its parent's vanished ones.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TarvexK47.h"
#include "helpers/BoundedWait.h"
#include "helpers/ForkWhileCalling.h"
#include "helpers/FreshProcess.h"
#include "qvK47API.h"
#include "qvK47ProductIds.h"
#include "qvslid/SharedStateFolder.h"

namespace {

constexpr const char* kCekCaseVariable = "QV_TEST_CHILD_EXIT_CASE";
constexpr ViAttr kCekVerticalRange = 1250001;
constexpr int kCekChildren = 3;
// Calls each of the parent's threads makes before each fork: each is inside
// its loop of calls, so inside a call at the fork but for a moment.
constexpr int kCekCallsBeforeFork = 20;
constexpr std::chrono::seconds kCekChildBound{60};
// The child's own threads in the threaded case: half read a session of the
// child's, half wait.
constexpr int kCekChildThreads = 6;

struct CekSessions {
    ViSession plugin = 0;
    uint64_t device = 0;
};

/// The child's threads: half inside reads of a session of the child's, half
/// waiting, until the child ends; once each reader has read.
void cekStartThreads() {
    uint64_t session = 0;
    if (qvK47API_OpenSimulatedSession("", "SimChildExitChildDevice", QVK47_PRODUCT_ID_K47, &session,
                                      0, nullptr) != 0) {
        std::fprintf(stderr, "the child's open failed\n");
        std::exit(4);
    }
    static std::atomic<int> reading{0};
    for (int t = 0; t < kCekChildThreads; ++t) {
        if (t % 2 == 0) {
            std::thread([] {
                for (;;)
                    ::pause();
            }).detach();
            continue;
        }
        std::thread([session] {
            bool counted = false;
            for (;;) {
                double value = 0;
                qvK47API_GetAttributeDouble(session, "0", kCekVerticalRange, &value, nullptr);
                if (!std::exchange(counted, true))
                    ++reading;
            }
        }).detach();
    }
    const auto giveUp = std::chrono::steady_clock::now() + kCekChildBound / 2;
    while (reading.load() < kCekChildThreads / 2) {
        if (std::chrono::steady_clock::now() > giveUp) {
            std::fprintf(stderr, "the child's readers never read\n");
            std::exit(5);
        }
        std::this_thread::yield();
    }
}

/// The child: closes its copies of the parent's sessions, starts its own
/// THREADS or none, then exit().
[[noreturn]] void cekChild(const CekSessions& sessions, bool threads) {
    const ViStatus plugin = TarvexK47_close(sessions.plugin);
    const int32_t device = qvK47API_CloseSession(sessions.device, nullptr);
    if (plugin != VI_SUCCESS || device != 0) {
        std::fprintf(stderr, "the child's closes: 0x%08X %d\n", static_cast<unsigned>(plugin),
                     static_cast<int>(device));
        std::exit(3);
    }
    if (threads)
        cekStartThreads();
    std::exit(0);
}

} // namespace

TEST(ChildExitKeepsWhatItInherited, NoLeakIsReportedAtTheChildsExit) {
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    const sharedstate::OwnState state("QvTest" + std::to_string(getpid()) + "ChildExit");
    for (const char* which : {"idle", "busy", "busyThreadedChild"}) {
        SCOPED_TRACE(which);
        EXPECT_EQ(testing_process::runDisabledTest("ChildExitKeepsWhatItInheritedRun", "Forks",
                                                   {std::string(kCekCaseVariable) + "=" + which}),
                  0);
    }
}

// The parent: a simulated session of the plug-in and one of the device
// library; in the busy cases threads read both, have reads refused and read
// the refusals' texts into buffers of their own, while the process forks. Each child's exit status.
TEST(ChildExitKeepsWhatItInheritedRun, DISABLED_Forks) {
    const char* which = std::getenv(kCekCaseVariable);
    ASSERT_NE(which, nullptr);
    const bool childThreads = std::string(which) == "busyThreadedChild";
    const bool busy = std::string(which) == "busy" || childThreads;
    CekSessions sessions;
    ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimChildExit"), VI_FALSE, VI_FALSE,
                                        "Simulate=1,DriverSetup=Model:K47", &sessions.plugin),
              VI_SUCCESS);
    ASSERT_EQ(qvK47API_OpenSimulatedSession("", "SimChildExitDevice", QVK47_PRODUCT_ID_K47,
                                            &sessions.device, 0, nullptr),
              0);
    std::atomic<bool> stop{false};
    std::vector<std::atomic<int>> calls(busy ? 3 : 0);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < calls.size(); ++t) {
        threads.emplace_back([&, t] {
            // The caller's own buffer for texts, which only the thread holds.
            std::vector<ViChar> text(1024);
            while (!stop.load()) {
                ViReal64 value = 0;
                double deviceValue = 0;
                if (t == 0) {
                    TarvexK47_GetAttributeViReal64(sessions.plugin, "0", kCekVerticalRange,
                                                   &value);
                } else if (t == 1) {
                    TarvexK47_GetAttributeViReal64(sessions.plugin, "0", 1, &value);
                    ViStatus code = 0;
                    TarvexK47_GetError(sessions.plugin, &code, static_cast<ViInt32>(text.size()),
                                       text.data());
                } else {
                    qvK47API_GetAttributeDouble(sessions.device, "0", kCekVerticalRange,
                                                &deviceValue, nullptr);
                    qvK47API_GetAttributeDouble(sessions.device, "0", 1, &deviceValue, nullptr);
                    qvK47API_getLastErrorJSON(sessions.device, text.data(), text.size());
                }
                ++calls[t];
            }
        });
    }
    for (int i = 0; i < kCekChildren; ++i) {
        for (std::atomic<int>& made : calls) {
            const int before = made.load();
            qvtest::waitForThreads("the calling threads to count more calls",
                                   [&] { return made.load() >= before + kCekCallsBeforeFork; });
        }
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0)
            cekChild(sessions, childThreads);
        ASSERT_GT(child, 0);
        std::string how;
        EXPECT_EQ(testing_fork::waitForChild(child, kCekChildBound, nullptr, &how), 0)
            << "child " << i << ": " << how;
    }
    stop = true;
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(TarvexK47_close(sessions.plugin), VI_SUCCESS);
    EXPECT_EQ(qvK47API_CloseSession(sessions.device, nullptr), 0);
}
