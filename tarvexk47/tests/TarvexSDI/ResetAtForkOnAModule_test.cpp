// A reset of a plug-in session on a module closes its device session and
// opens it again under the module's own name, which a reopen cannot change.
// A child forked while a thread of the parent is at any step of that closes
// the session with success, and its close leaves nothing of the device
// session behind: the child opens the module's name again. One left in the
// device table would refuse that open (0xBFFA402E, the name in use).
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <string>
#include <thread>

#include "TarvexK47.h"
#include "TarvexSDI/DeviceApi.h"
#include "common/ModuleSessionTest.h"
#include "helpers/ForkWhileCalling.h"
#include "helpers/HeldCall.h"
#include "qvsim.h"
#include "support/status.h"

namespace {

constexpr std::chrono::seconds kRafBound{60};

// The steps of a reset's close and reopen where the parent's thread is held.
enum class RafStep {
    none,
    beforeTheClose,
    afterTheClose,
    beforeTheOpen,
    insideTheModulesOpen, // the session being built, not yet in the table
    handleGiven,          // the table's add: the handle written, the session not yet in
    added,                // the table's add: the session in
    afterTheOpen,
};

std::atomic<RafStep> gRafHoldAt{RafStep::none};
std::atomic<qvtest::HeldCall*> gRafCall{nullptr};
std::atomic<bool> gRafHeld{false};

// On the reset's thread: held there when the test armed STEP (once).
void rafReached(RafStep step) {
    RafStep armed = step;
    if (!gRafHoldAt.compare_exchange_strong(armed, RafStep::none))
        return;
    gRafHeld = true;
    gRafCall.load()->pause();
}

void rafInsideTheModule(void*) { rafReached(RafStep::insideTheModulesOpen); }

std::int32_t rafClose(std::uint64_t handle, qverr_Status* status) {
    rafReached(RafStep::beforeTheClose);
    const std::int32_t code = tarvexsdi::deviceLibrary().CloseSession(handle, status);
    rafReached(RafStep::afterTheClose);
    return code;
}

tarvexsdi::DeviceStatus rafOpen(const char* resourceName, const char* deviceResourceName,
                                std::int32_t productCode, std::uint64_t* handle, ViSession vi,
                                qverr_Status* status) {
    rafReached(RafStep::beforeTheOpen);
    if (gRafHoldAt.load() == RafStep::insideTheModulesOpen)
        qvsim_setLogHook(plugintest::gModuleResource.c_str(), "QvFpgaDll_Open",
                         &rafInsideTheModule, nullptr);
    const tarvexsdi::DeviceStatus code = plugintest::openTheModule(
        resourceName, deviceResourceName, productCode, handle, vi, status);
    rafReached(RafStep::afterTheOpen);
    return code;
}

} // namespace

// Called by the device library at each step of an add to its session table
// (this binary exports it): 0 the handle given, 1 the session added.
extern "C" __attribute__((visibility("default"))) void qvk47api_testDeviceTableAddStep(
    int step) noexcept {
    rafReached(step == 0 ? RafStep::handleGiven : RafStep::added);
}

namespace {

/// In the child: the session closes, then the module's name opens and closes
/// on the device. 0, or what failed (printed).
int rafChild(ViSession vi) {
    gRafHoldAt = RafStep::none;
    const ViStatus closed = TarvexK47_close(vi);
    qverr::ScopedStatus opening;
    std::uint64_t handle = 0;
    plugintest::openTheModule("RafDevice", "", 0, &handle, 0, opening.get());
    const std::int32_t opened = opening.code();
    qverr::ScopedStatus closing;
    if (opened >= 0)
        tarvexsdi::deviceLibrary().CloseSession(handle, closing.get());
    if (closed == VI_SUCCESS && opened == 0 && closing.code() == 0)
        return 0;
    std::fprintf(stderr,
                 "child: the session's close 0x%08X, an open of the module 0x%08X, its close "
                 "0x%08X\n",
                 static_cast<unsigned>(closed), static_cast<unsigned>(opened),
                 static_cast<unsigned>(closing.code()));
    return 1;
}

class ResetAtForkOnAModule : public plugintest::ModuleSessionTest {
protected:
    void SetUp() override {
        ModuleSessionTest::SetUp();
        api.CloseSession = &rafClose;
        api.OpenSimulatedSession = &rafOpen;
    }
    void TearDown() override {
        gRafHoldAt = RafStep::none;
        qvsim_setLogHook(plugintest::gModuleResource.c_str(), "", nullptr, nullptr);
        ModuleSessionTest::TearDown();
    }
};

} // namespace

TEST_F(ResetAtForkOnAModule, AChildClosesTheSessionAndOpensTheModuleAgainAtEveryStep) {
    const struct {
        const char* name;
        ViStatus (*call)(ViSession);
    } resets[] = {{"reset", TarvexK47_reset}, {"ResetWithDefaults", TarvexK47_ResetWithDefaults}};
    const struct {
        const char* name;
        RafStep step;
    } steps[] = {
        {"before the device's close", RafStep::beforeTheClose},
        {"after the device's close", RafStep::afterTheClose},
        {"before the device's open", RafStep::beforeTheOpen},
        {"inside the module's open", RafStep::insideTheModulesOpen},
        {"the table's add: the handle given", RafStep::handleGiven},
        {"the table's add: the session added", RafStep::added},
        {"after the device's open", RafStep::afterTheOpen},
    };
    for (const auto& reset : resets) {
        // The parent's session goes on through every reset held.
        ViSession vi = 0;
        ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("RafSession"), VI_FALSE, VI_TRUE,
                                            "Simulate=1,DriverSetup=Model:K47", &vi),
                  VI_SUCCESS);
        for (const auto& step : steps) {
            SCOPED_TRACE(std::string(reset.name) + ", held " + step.name);
            gRafHeld = false;
            gRafHoldAt = step.step;
            std::atomic<bool> returned{false};
            qvtest::HeldCall resetting([&](qvtest::HeldCall& self) {
                gRafCall = &self;
                const ViStatus result = reset.call(vi);
                returned = true;
                return result;
            });
            const auto deadline = std::chrono::steady_clock::now() + kRafBound;
            while (!gRafHeld.load() && !returned.load() &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            EXPECT_TRUE(gRafHeld.load()) << "the reset was never held there";
            if (gRafHeld.load()) {
                EXPECT_TRUE(testing_fork::forkAndWait(kRafBound, [&] { return rafChild(vi); }));
            }
            gRafHoldAt = RafStep::none;
            EXPECT_EQ(resetting.result(), VI_SUCCESS);
        }
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}
