/*
 * Tests a session's link to its device, the scope-exit helper and the probe-compensation switch,
 * mostly by comparing strings in a log. A fake device appends a word to the log for each call it
 * receives, so comparing the whole vector checks both the order and the absence of extra calls.
 * The session tests go through the public API by handle, while the device test keeps its own
 * pointer to the fake so it can change its behaviour mid-session.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "session/ApiSessions.h"
#include "session/GarnelProbeCompensation.h"
#include "session/ScopeExitCleanupHelper.h"
#include "support/trace.h"

namespace {

constexpr int32_t kProbeCompensation = 1150066;

/// Records the session bracket and the probe-compensation switch.
class BracketDevice : public testing_api::TriggerDevice {
public:
    // Borrowed, not owned: the vector must outlive the device, so tests declare the log first.
    std::vector<std::string>* log;
    bool failEnd = false;
    explicit BracketDevice(std::vector<std::string>* log) : log(log) {}
    void beginSession() override { log->push_back("begin"); }
    void endSession() override {
        // Logged before the throw, so the log ends in "end" even when the call fails.
        log->push_back("end");
        if (failEnd)
            throw std::runtime_error("device gone");
    }
    void enableProbeCompensationSignal(uint8_t enable) override {
        log->push_back("probe " + std::to_string(enable));
    }
};

TEST(GarnelProbeCompensation, StartAndStopSwitchTheSignal) {
    std::vector<std::string> log;
    BracketDevice device(&log);
    qvK47API::GarnelProbeCompensation probe(&device);
    probe.signalStart();
    probe.signalStop();
    EXPECT_EQ(log, (std::vector<std::string>{"probe 1", "probe 0"}));
}

TEST(ScopeExitCleanupHelper, RunsItsCallOnceUnlessDismissed) {
    int runs = 0;
    {
        auto helper = qvK47API::makeScopeExitCleanup([&] { ++runs; });
        // The copy shares ownership, so resetting the first handle leaves one owner and the count
        // at 0; the closing brace drops the copy and the count becomes 1.
        auto copy = helper;
        helper.reset();
        EXPECT_EQ(runs, 0) << "runs when the last owner lets go";
    }
    EXPECT_EQ(runs, 1);
    // The temporary dies at the end of this statement, after dismiss() has run, so the count stays
    // 1.
    qvK47API::makeScopeExitCleanup([&] { ++runs; })->dismiss();
    EXPECT_EQ(runs, 1);
    // A failing call is dropped.
    EXPECT_NO_THROW(qvK47API::makeScopeExitCleanup([] { throw std::runtime_error("x"); }));
}

struct TraceCapture {
    TraceCapture() : saved(qvsdbg_outputHook) {
        lines.clear();
        // The lambda captures nothing and reaches the lines only because they are static; hence
        // the constructor clears what an earlier capture left.
        qvsdbg_outputHook = [](const char* text) { lines.emplace_back(text); };
    }
    // Restores the previous hook even when a failed ASSERT leaves the test early.
    ~TraceCapture() { qvsdbg_outputHook = saved; }
    qvsdbg_OutputHook saved;
    static inline std::vector<std::string> lines;
};

TEST(GarnelTarvexSession, TheDeviceSessionBracketsTheSessionAndAFailingEndIsTraced) {
    std::vector<std::string> log;
    auto device = std::make_shared<BracketDevice>(&log);
    const uint64_t handle = testing_api::addScriptedSession(device, "PXI1Slot40");
    ASSERT_NE(handle, 0u);
    EXPECT_EQ(log, (std::vector<std::string>{"begin"}));

    // The probe-compensation attribute drives the signal.
    EXPECT_EQ(qvK47API_SetAttributeBoolean(handle, "", kProbeCompensation, true, nullptr), 0);
    EXPECT_EQ(qvK47API_SetAttributeBoolean(handle, "", kProbeCompensation, false, nullptr), 0);
    EXPECT_EQ(log, (std::vector<std::string>{"begin", "probe 1", "probe 0"}));

    device->failEnd = true;
    // Installed just before the close, so the single expected line can come only from the failing
    // end.
    TraceCapture trace;
    EXPECT_EQ(qvK47API_CloseSession(handle, nullptr), 0);
    EXPECT_EQ(log.back(), "end");
    ASSERT_EQ(TraceCapture::lines.size(), 1u);
    EXPECT_NE(TraceCapture::lines[0].find("e.what(): device gone"), std::string::npos)
        << TraceCapture::lines[0];
}

TEST(GarnelTarvexSession, ASimulatedSessionCarriesTheFamilyAttributes) {
    testing_api::SimulatedSession open("PXI1Slot41");
    char graph[16] = {};
    EXPECT_GT(qvK47API_GetAttributeString(open.handle, "", qvK47API::kDependencyGraphAttributeId,
                                          graph, sizeof graph, nullptr),
              0);
    EXPECT_NE(std::string(graph), "");
    char version[256] = {};
    EXPECT_EQ(qvK47API_GetAttributeString(open.handle, "", qvK47API::kVersionAttributeId, version,
                                          sizeof version, nullptr),
              0);
    EXPECT_NE(std::string(version), "");
    // Range tables are there, read-only.
    uint64_t table = 0;
    EXPECT_EQ(qvK47API_GetAttributeUIntPtr(open.handle, "", 1150446, &table, nullptr), 0);
    EXPECT_NE(table, 0u);
    // The literal exceeds int32_t, so the cast turns it into the negative status -1074135027 for
    // the comparison.
    EXPECT_EQ(qvK47API_SetAttributeString(open.handle, "", qvK47API::kDependencyGraphAttributeId,
                                          "x", nullptr),
              static_cast<int32_t>(0xBFFA000D));
    // The resource name is the device name: a route release finds nothing to do.
    EXPECT_EQ(qvK47API_ReleaseAllRoutes(open.handle, nullptr), 0);
    qvK47API_clearLastError(open.handle);
}

} // namespace
