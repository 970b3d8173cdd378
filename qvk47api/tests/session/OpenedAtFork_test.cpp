// A child forked while a thread of its parent was adding the session it opened
// to the table: in the child, the table holds that session only if the handle
// the thread writes for its caller (a plug-in session's device handle) is
// there, so the caller's close releases it and its name (a module's, which a
// reopen cannot change) is free to open again. Each step of the add is held
// in turn; the test runs in a process of its own whose waits are bounded.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>

#include "helpers/BoundedWait.h"
#include "helpers/ForkWhileCalling.h"
#include "helpers/FreshProcess.h"
#include "helpers/HeldCall.h"
#include "qvK47API.h"
#include "qvK47ProductIds.h"
#include "session/DeviceApi.h"

namespace {

constexpr std::chrono::seconds kOfStageBound{60};
constexpr std::chrono::seconds kOfChildBound{30};
constexpr const char* kOfName = "PXI1Slot4";

using OfAddStep = qvK47API::DeviceSessionTable::AddStep;

qvtest::HeldCall* gOfHeld = nullptr;
OfAddStep gOfHeldAt = OfAddStep::kAdded;
void ofHoldAt(OfAddStep step) noexcept {
    if (step == gOfHeldAt && gOfHeld != nullptr)
        gOfHeld->pause();
}

/// In the child: the caller's handle closed when it holds one (then the table
/// must know it), then the name opened and closed (the table must not hold the
/// session any more, whether or not the caller had its handle). 0, or what
/// failed (printed).
int ofChild(uint64_t held) {
    qvK47API::DeviceSessionTable::addStepHook = nullptr;
    const int32_t closed = held != 0 ? qvK47API_CloseSession(held, nullptr) : 0;
    uint64_t again = 0;
    const int32_t opened =
        qvK47API_OpenSimulatedSession("", kOfName, QVK47_PRODUCT_ID_K47, &again, 0, nullptr);
    const int32_t closedAgain = opened == 0 ? qvK47API_CloseSession(again, nullptr) : 0;
    if (closed == 0 && opened == 0 && closedAgain == 0)
        return 0;
    std::fprintf(stderr,
                 "child: the caller holds handle %llu, its close 0x%08X, an open of the name "
                 "0x%08X, its close 0x%08X\n",
                 static_cast<unsigned long long>(held), static_cast<unsigned>(closed),
                 static_cast<unsigned>(opened), static_cast<unsigned>(closedAgain));
    return 1;
}

} // namespace

TEST(OpenedAtFork, TheChildsCloseOfTheCallersHandleReleasesTheSession) {
    EXPECT_EQ(testing_process::runDisabledTest("OpenedAtFork", "ForksInsideTheAdd", {},
                                               kOfStageBound),
              0);
}

TEST(OpenedAtFork, DISABLED_ForksInsideTheAdd) {
    for (const OfAddStep step : {OfAddStep::kHandleGiven, OfAddStep::kAdded}) {
        SCOPED_TRACE(step == OfAddStep::kHandleGiven ? "the handle given, the session not yet added"
                                                   : "the session added");
        uint64_t handle = 0;
        gOfHeldAt = step;
        qvK47API::DeviceSessionTable::addStepHook = &ofHoldAt;
        qvtest::HeldCall open([&](qvtest::HeldCall& held) {
            gOfHeld = &held;
            return qvK47API_OpenSimulatedSession("", kOfName, QVK47_PRODUCT_ID_K47, &handle, 0,
                                                 nullptr);
        });
        open.waitUntilHeld();
        qvtest::step();
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0)
            ::_exit(ofChild(handle));
        ASSERT_GT(child, 0);
        std::string how;
        EXPECT_EQ(testing_fork::waitForChild(child, kOfChildBound, nullptr, &how), 0) << how;
        qvtest::step();
        EXPECT_EQ(open.result(), 0);
        qvK47API::DeviceSessionTable::addStepHook = nullptr;
        gOfHeld = nullptr;
        EXPECT_NE(handle, 0u);
        EXPECT_EQ(qvK47API_CloseSession(handle, nullptr), 0);
    }
}
