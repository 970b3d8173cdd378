// The machine-wide session table takes no part in a fork: a process that has
// used the plug-in forks while another process holds the table (inside its
// own Init or close, or stopped there under a debugger), and the fork returns
// while the table is still held.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "TarvexK47.h"
#include "helpers/ForkWhileCalling.h"
#include "helpers/FreshProcess.h"
#include "qvslid/MutexCrossProcess.h"
#include "qvslid/SharedStateFolder.h"
#include "support/status.h"

namespace {

// The table's lock, as every process of the state folder opens it.
constexpr const char* kTafTableMutex = "TarvexSessionInformationMutex";
// How long the other process holds the table unless told to let go sooner.
constexpr int kTafHoldMilliseconds = 30000;
constexpr std::chrono::seconds kTafChildBound{60};

/// The other process: holds the table until a byte comes from HOLD_UNTIL (0),
/// or until its time is up (1); 2 when it could not take it. It says it holds
/// the table with a byte to HELD.
int tafHoldTheTable(int heldWrite, int holdUntilRead) {
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    qverr::ScopedStatus status;
    qvslid::MutexCrossProcess table(kTafTableMutex, status.get());
    table.lock(status.get());
    if (status.code() != 0)
        return 2;
    const char held = 'H';
    if (::write(heldWrite, &held, 1) != 1)
        return 2;
    pollfd told{holdUntilRead, POLLIN, 0};
    const int answered = ::poll(&told, 1, kTafHoldMilliseconds);
    table.unlock();
    return answered == 1 ? 0 : 1;
}

} // namespace

TEST(SessionTableAtFork, DISABLED_AForkReturnsWhileAnotherProcessHoldsTheTable) {
    // The table and its manager exist in this process.
    ViSession vi = 0;
    ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimTableAtFork"), VI_FALSE, VI_FALSE,
                                        "Simulate=1,DriverSetup=Model:K47", &vi),
              VI_SUCCESS);
    ASSERT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    int held[2];
    int holdUntil[2];
    ASSERT_EQ(::pipe(held), 0);
    ASSERT_EQ(::pipe(holdUntil), 0);
    std::fflush(nullptr);
    const pid_t holder = ::fork();
    if (holder == 0)
        ::_exit(tafHoldTheTable(held[1], holdUntil[0]));
    ASSERT_GT(holder, 0);
    char byte = 0;
    ASSERT_EQ(::read(held[0], &byte, 1), 1) << "the other process did not take the table";

    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(0);
    ASSERT_GT(child, 0);
    // The fork returned: the other process still holds the table, unless it
    // let go when its time was up (the fork waited for it).
    const char letGo = 'Q';
    EXPECT_EQ(::write(holdUntil[1], &letGo, 1), 1);
    std::string how;
    EXPECT_EQ(testing_fork::waitForChild(holder, kTafChildBound, nullptr, &how), 0)
        << "the fork returned only once the other process let go of the table (" << how << ")";
    EXPECT_EQ(testing_fork::waitForChild(child, kTafChildBound, nullptr, &how), 0) << how;
    for (int fd : {held[0], held[1], holdUntil[0], holdUntil[1]})
        ::close(fd);

    // The table serves this process again.
    ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimTableAtFork"), VI_FALSE, VI_FALSE,
                                        "Simulate=1,DriverSetup=Model:K47", &vi),
              VI_SUCCESS);
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}

TEST(SessionTableAtFork, AForkReturnsWhileAnotherProcessHoldsTheTable) {
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    const sharedstate::OwnState state("QvTest" + std::to_string(getpid()) + "TableAtFork");
    EXPECT_EQ(testing_process::runDisabledTest("SessionTableAtFork",
                                               "AForkReturnsWhileAnotherProcessHoldsTheTable"),
              0);
}
