// A child forked while other threads of its parent are inside the driver's
// exported calls: it inherits every lock as those threads held it, and must
// still initialise, use and close sessions of its own.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "TarvexK47.h"
#include "common/PluginTest.h"
#include "helpers/ForkWhileCalling.h"
#include "helpers/FreshProcess.h"
#include "helpers/Sanitizers.h"
#include "qvK47ProductIds.h"
#include "qvslid/SharedStateFolder.h"
#include "qvslid/SysapiDirectory.h"

namespace {

constexpr ViAttr kPfcVerticalRange = 1250001;
constexpr int kPfcReaders = 3;
constexpr int kPfcChildren = qvtest::rounds(40, 10);
// Far longer than a child takes to open, read and close, even under a
// sanitizer on a loaded machine; a child that waits for a lock never ends.
constexpr std::chrono::seconds kPfcChildBound{60};
// The forking process's: its children one after another, and one of them
// waited for until its bound.
constexpr std::chrono::seconds kPfcParentBound{900};

ViStatus pfcOpen(const char* resource, const char* options, ViSession& vi) {
    vi = 0;
    return TarvexK47_InitWithOptions(const_cast<ViRsrc>(resource), VI_FALSE, VI_FALSE, options,
                                     &vi);
}

/// What a child does with the driver: a session of a device of the
/// directory (recorded in the machine-wide table) and a simulated one, each
/// opened, read and closed; its exit code (0 when every call succeeded). A
/// child whose parent has gone (killed at its bound) goes too.
int pfcUseTheDriverInAChild(pid_t parent) {
    if (::prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || ::getppid() != parent)
        return 1;
    int step = 2;
    for (const auto& [resource, options] :
         {std::pair{"Dev2", ""}, std::pair{"SimK47Child", "Simulate=1,DriverSetup=Model:K47"}}) {
        ViSession vi = 0;
        if (pfcOpen(resource, options, vi) != VI_SUCCESS)
            return step;
        ViReal64 range = 0;
        if (TarvexK47_GetAttributeViReal64(vi, "0", kPfcVerticalRange, &range) != VI_SUCCESS)
            return step + 1;
        if (TarvexK47_close(vi) != VI_SUCCESS)
            return step + 2;
        step += 3;
    }
    return 0;
}

class PluginForkedChild : public plugintest::PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        qvsysapi_standin_reset();
        sysapitest::setDirectory(
            {sysapitest::simulatedK47(1, "1A2b", {7, 1, 7, 1, 7, 1, 7, 1, 7, 1, 7, 1, 7, 1, 7, 1}),
             sysapitest::simulatedK47(2, "1A2c", {7, 2, 7, 2, 7, 2, 7, 2, 7, 2, 7, 2, 7, 2, 7, 2})});
    }
    void TearDown() override {
        qvsysapi_standin_reset();
        PluginTest::TearDown();
    }
};

} // namespace

// Three threads read an attribute of a session of a device of the directory
// while the process forks children that initialise, read and close sessions
// of their own (one of another device of the directory, one simulated):
// every child ends, each within its bound.
TEST(PluginForkedChildren, InitialiseUseAndCloseSessionsWhileTheirParentsThreadsAreInsideCalls) {
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    const sharedstate::OwnState state("QvTest" + std::to_string(getpid()) + "ForkedChild");
    EXPECT_EQ(testing_process::runDisabledTest("PluginForkedChild", "ForksWhileThreadsCall", {},
                                               kPfcParentBound),
              0);
}

TEST_F(PluginForkedChild, DISABLED_ForksWhileThreadsCall) {
    ViSession held = 0;
    ASSERT_EQ(pfcOpen("Dev1", "", held), VI_SUCCESS);
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    std::vector<std::thread> readers;
    for (int i = 0; i < kPfcReaders; ++i) {
        readers.emplace_back([&] {
            while (!stop.load()) {
                ViReal64 range = 0;
                TarvexK47_GetAttributeViReal64(held, "0", kPfcVerticalRange, &range);
                ++calls;
            }
        });
    }
    const std::vector<std::string> failures = testing_fork::forkWhileCalling(
        kPfcChildren, kPfcReaders, calls, kPfcChildBound, pfcUseTheDriverInAChild);
    stop = true;
    for (std::thread& reader : readers)
        reader.join();
    EXPECT_EQ(TarvexK47_close(held), VI_SUCCESS);
    EXPECT_EQ(failures, std::vector<std::string>{});
}
