// A resource name is reserved while its session is built outside the table's
// lock, and another open of it waits for that open's outcome. A child forked
// while a thread of its parent held such a reservation does not have that
// thread: the name is its own to open. Each test runs in a process of its own
// whose waits are bounded: a wait whose event never comes (a reservation never
// given back, an unlock that wakes no one) fails within a minute, saying
// where it waits, instead of holding the whole test program.
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <string>
#include <thread>

#include "helpers/BoundedWait.h"
#include "helpers/ForkWhileCalling.h"
#include "helpers/FreshProcess.h"
#include "helpers/HeldCall.h"
#include "helpers/Sanitizers.h"
#include "qvK47API.h"
#include "qvK47ProductIds.h"
#include "session/DeviceApi.h"
#include "session/GarnelTarvexSession.h"

namespace {

// The test's process takes a step at each stage: one that takes none for
// this long waits for something that does not come.
constexpr std::chrono::seconds kRnStageBound{60};
// A child opens and closes two sessions: far longer than that takes, even
// under a sanitizer on a loaded machine, and shorter than the bound above.
constexpr std::chrono::seconds kRnChildBound{30};
constexpr const char* kRnReserved = "ReservedAtFork";
constexpr int32_t kRnNameInUse = static_cast<int32_t>(0xBFFA402E);

/// An open of a simulated K47: its result, HANDLE its session.
int32_t rnOpen(const char* name, uint64_t& handle) {
    handle = 0;
    return qvK47API_OpenSimulatedSession("", name, QVK47_PRODUCT_ID_K47, &handle, 0, nullptr);
}

/// In a child: NAME opened, its state read and closed, twice. 0, or the step
/// that failed.
int rnOpenTwice(const char* name) {
    for (int round = 0; round < 2; ++round) {
        uint64_t handle = 0;
        if (qvK47API_OpenSimulatedSession("", name, QVK47_PRODUCT_ID_K47, &handle, 0, nullptr) != 0)
            return 1 + 3 * round;
        int32_t state = -1;
        if (qvK47API_GetSessionState(handle, &state, nullptr) != 0)
            return 2 + 3 * round;
        if (qvK47API_CloseSession(handle, nullptr) != 0)
            return 3 + 3 * round;
    }
    return 0;
}

} // namespace

// A child forked while a thread of its parent builds the session of a name
// (reserved) and another waits for that open's outcome opens the name, twice:
// the reserving thread is not in the child. In the parent the first open then
// makes its session, and the second is refused as for a name in use.
TEST(ReservedNames, AChildOpensANameItsParentsOpenHadReserved) {
#if defined(QV_UNDER_TSAN)
    GTEST_SKIP() << "ThreadSanitizer's runtime takes none of its allocator's locks around fork";
#endif
    EXPECT_EQ(testing_process::runDisabledTest("ReservedNames", "ForksWhileANameIsReserved", {},
                                               kRnStageBound),
              0);
}

TEST(ReservedNames, DISABLED_ForksWhileANameIsReserved) {
    uint64_t firstHandle = 0;
    uint64_t secondHandle = 0;
    // Its session is built only once let go: until then the name is reserved.
    qvtest::HeldCall first([&](qvtest::HeldCall& held) {
        return qvK47API::openSession(kRnReserved, &firstHandle, nullptr, [&] {
            held.pause();
            return qvK47API::ScopeSessionPtr(
                qvK47API::createSimulatedTarvexSession("", kRnReserved, QVK47_PRODUCT_ID_K47, 0)
                    .release());
        });
    });
    first.waitUntilHeld();
    qvtest::step();
    // The same name in another case.
    qvtest::HeldCall second([&](qvtest::HeldCall&) { return rnOpen("reservedatfork", secondHandle); });
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0)
        ::_exit(rnOpenTwice(kRnReserved));
    ASSERT_GT(child, 0);
    std::string how;
    EXPECT_EQ(testing_fork::waitForChild(child, kRnChildBound, nullptr, &how), 0)
        << "the child's open of the name its parent had reserved: " << how;
    qvtest::step();
    EXPECT_EQ(first.result(), 0);
    qvtest::step();
    EXPECT_EQ(second.result(), kRnNameInUse) << "the second open of the name";
    for (const uint64_t handle : {firstHandle, secondHandle}) {
        if (handle != 0) {
            EXPECT_EQ(qvK47API_CloseSession(handle, nullptr), 0);
        }
    }
}

// An open that finds the session table held waits for it, asleep, and goes
// on once the holder lets it go.
TEST(ReservedNames, AnOpenWaitingForTheTableGoesOnWhenItIsLetGo) {
    EXPECT_EQ(testing_process::runDisabledTest("ReservedNames", "OpensWhileTheTableIsHeld", {},
                                               kRnStageBound),
              0);
}

TEST(ReservedNames, DISABLED_OpensWhileTheTableIsHeld) {
    qvsupport::ForkAwareMutex& table = qvK47API::deviceSessions().getMutex();
    uint64_t handle = 0;
    table.lock();
    qvtest::HeldCall open([&](qvtest::HeldCall&) { return rnOpen("WaitsForTheTable", handle); });
    // Asleep on the table's lock word (its first member).
    const auto word = reinterpret_cast<unsigned long long>(&table);
    for (;;) {
        const qvtest::waits::Thread t = qvtest::waits::threadOf(::getpid(), open.tid());
        if (t.call == SYS_futex && t.state == "S" && !t.arguments.empty() &&
            t.arguments[0] == word)
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    qvtest::step();
    table.unlock();
    EXPECT_EQ(open.result(), 0);
    if (handle != 0) {
        EXPECT_EQ(qvK47API_CloseSession(handle, nullptr), 0);
    }
}
