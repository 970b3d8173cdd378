/*
 * Drives a scope session through its public operations and checks both what the caller gets and
 * what the scriptable hardware or the route controller recorded. A test brings an
 * OperationsSession to the state the operation needs, such as committed or running, scripts a
 * refusal if it wants one, and then makes the call. Failures pass through catchStatus, which
 * yields the status code and the JSON payload for closer checks. Many tests end by asking whether
 * the session mutex is free, because an operation that throws must give up its lock just like one
 * that returns.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "helpers/PayloadJson.h"
#include "qvsdo/session/OperationsSession.h"
#include "rocout/session/RoCoSession.h"
#include "rocout/standIn.h"
#include "support/qvapal_clock.h"

namespace {

using testing_operations::kHorzNumRecords;
using testing_operations::OperationsSession;
using testing_payload::catchStatus;
using testing_payload::Payload;
using Pulses = std::vector<std::pair<uint32_t, uint16_t>>;

// Attribute identifiers in the numeric form the attribute calls take. This first one also appears
// in a refusal payload, as the id of the enum type that the offending value belongs to.
constexpr int32_t kCableSenseMode = 1150138;
constexpr int32_t kDeviceTimeScale = 1150512;
constexpr int32_t kInputImpedance = 1250103;
constexpr int32_t kVerticalRange = 1250001;

/// The real-time clock now as (seconds since 1904, fraction in 2^-64 s).
std::pair<uint64_t, uint64_t> systemTimeSince1904() {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    // CLOCK_REALTIME counts from 1970, so the conversion has to move the epoch as well as rescale
    // the nanoseconds. Half a second, 500000000 ns, is 2^63 in units of 2^-64 s.
    const qvK47API::nQVAPAL000::tAbsoluteTime t =
        qvK47API::nQVAPAL000::toAbsoluteTime(now.tv_sec, now.tv_nsec);
    // Seconds go first because std::pair compares its first members before its second ones; the
    // before and after checks on the start timestamp rely on that order.
    return {t.seconds, t.fraction};
}

// The states are 1 after construction, 2 verified, 4 committed and 8 running. Each step starts
// from the state the one before it left, so the calls cannot be reordered. Abort goes back to 4,
// not to 2: the committed settings survive a stop.
TEST(ScopeSessionOperations, StateOperationsWalkTheStateMachine) {
    OperationsSession s;
    EXPECT_EQ(s.state(), 1);
    s.session->verify();
    EXPECT_EQ(s.state(), 2);
    s.session->commit();
    EXPECT_EQ(s.state(), 4);
    s.session->initiate();
    EXPECT_EQ(s.state(), 8);
    s.session->abort();
    EXPECT_EQ(s.state(), 4);
    s.session->uncommit();
    EXPECT_EQ(s.state(), 2);
    s.session->invalidate();
    EXPECT_EQ(s.state(), 1);
    EXPECT_TRUE(s.mutexIsFree());

    EXPECT_TRUE(s.session->checkHardwareStatus());
    // An unlocked data clock is reported through the return value here; nothing is thrown.
    s.hardware->dataClockLocked = false;
    EXPECT_FALSE(s.session->checkHardwareStatus());
}

TEST(ScopeSessionOperations, SoftwareTriggerEdgesAboveThreeAreRefused) {
    OperationsSession s;
    s.session->sendSoftwareTriggerEdge(0);
    s.session->sendSoftwareTriggerEdge(3);
    // 4 is the lowest refused edge. That the device log further down holds just 0 and 3 shows that
    // the check comes before the device is touched.
    const auto [code, json] = catchStatus([&] { s.session->sendSoftwareTriggerEdge(4); });
    // The status code is signed and negative for errors, so it is cast before it is compared with
    // an unsigned hex literal.
    EXPECT_EQ(static_cast<uint32_t>(code), 0xBFFA0010u);
    const Payload payload(json.c_str());
    // The payload carries the constant as its source expression. -2147483648 has the bits
    // 0x80000000; adding 0x3FFA0000 gives 0xBFFA0000, and adding 0x10 gives the 0xBFFA0010 checked
    // above.
    EXPECT_EQ(payload.member("error_constant"), "(((-2147483647L-1) + 0x3FFA0000L) + 0x10)");
    EXPECT_EQ(payload.member("translator"), "mxlator_qvK47API");
    EXPECT_EQ(payload.entries().at(0).value, "4");
    EXPECT_EQ(s.hardware->softwareTriggers, (std::vector<uint32_t>{0, 3}));
    EXPECT_TRUE(s.mutexIsFree());
}

TEST(ScopeSessionOperations, ResetAttributeRestoresTheDefaultOrNamesTheMissingOne) {
    OperationsSession s;
    // 7 differs from the default of 1, so the reset has something to undo.
    s.set<long>(kHorzNumRecords, "", 7);
    s.session->resetAttribute(kHorzNumRecords, "");
    EXPECT_EQ(s.get<long>(kHorzNumRecords), 1);
    EXPECT_EQ(static_cast<uint32_t>(
                  catchStatus([&] { s.session->resetAttribute(42, ""); }).first),
              0xBFFA000Cu);
    EXPECT_TRUE(s.mutexIsFree());
}

TEST(CableSense, IsRefusedUnlessTheAcquisitionRuns) {
    OperationsSession s;
    // Commit stops at state 4, one step short of running.
    s.session->commit();
    // Switching the signal off is refused as well as switching it on.
    for (bool enable : {true, false}) {
        const auto [code, json] =
            catchStatus([&] { s.session->writeCableSenseSignalEnable(enable); });
        EXPECT_EQ(static_cast<uint32_t>(code), 0xBFFA402Au);
        // 42 is 0x2A, so the sum is 0xBFFA0000 + 0x4000 + 0x2A = 0xBFFA402A, the code checked
        // above.
        EXPECT_EQ(Payload(json.c_str()).member("error_constant"),
                  "((((-2147483647L-1) + 0x3FFA0000L) + 0x4000) + 42L)");
    }
    EXPECT_TRUE(s.hardware->pulses.empty());
}

TEST(CableSense, EnablingWithEveryChannelDisabledIsRefusedWithTheModeNamed) {
    OperationsSession s;
    // With the acquisition running, the state check passes and the refusal comes from the cable
    // sense mode, which no channel has been moved from its default.
    s.session->initiate();
    const auto [code, json] = catchStatus([&] { s.session->writeCableSenseSignalEnable(true); });
    EXPECT_EQ(static_cast<uint32_t>(code), 0xBFFA0010u);
    const Payload payload(json.c_str());
    EXPECT_EQ(payload.member("translator"), "mxlator_qvK47API");
    // Read from the document itself because value_type is a nested object, holding the kind of the
    // value and the id of its enum.
    const auto& entry = payload.doc["translator_info"]["ordered_data"][0];
    EXPECT_STREQ(entry["usage"].GetString(), "kUsageTypeInvalidValue");
    EXPECT_EQ(entry["value"].GetInt(), 0);
    EXPECT_STREQ(entry["value_type"]["type"].GetString(), "enum");
    EXPECT_EQ(entry["value_type"]["id"].GetInt(), kCableSenseMode);
    EXPECT_TRUE(s.hardware->pulses.empty());
}

TEST(CableSense, ChannelsAreProgrammedInOrderAndAFailureEndsTheLoop) {
    struct Case {
        const char* name;
        bool enable;
        std::optional<uint32_t> failsOn;
        // Pairs of channel and value written, in the order in which the device accepted them.
        Pulses expected;
    };
    // Only channel 1 is put into On Demand below. Enabling therefore writes 0 to channel 0 and 1
    // to channel 1, while disabling writes 0 to both. A refused write is not recorded and stops
    // the loop: when channel 1 refuses, {0, 0} is already done and stays in the log, and when
    // channel 0 refuses, channel 1 is not tried.
    const Case cases[] = {
        {"enable", true, std::nullopt, {{0, 0}, {1, 1}}},
        {"disable", false, std::nullopt, {{0, 0}, {1, 0}}},
        {"channel 1 refuses", true, 1u, {{0, 0}}},
        {"channel 0 refuses", false, 0u, {}},
    };
    for (const Case& c : cases) {
        OperationsSession s;
        s.set<double>(kInputImpedance, "1", 50.0); // what On Demand needs
        s.set<double>(kVerticalRange, "1", 10.0);  // the largest range at 50 ohms
        s.set<int>(kCableSenseMode, "1", 1);       // On Demand
        s.session->initiate();
        s.hardware->pulseFailsOnChannel = c.failsOn;
        if (c.failsOn) {
            EXPECT_EQ(catchStatus([&] { s.session->writeCableSenseSignalEnable(c.enable); }).first,
                      -52002)
                << c.name;
        } else {
            s.session->writeCableSenseSignalEnable(c.enable);
        }
        EXPECT_EQ(s.hardware->pulses, c.expected) << c.name;
        EXPECT_TRUE(s.mutexIsFree()) << c.name;
    }
}

TEST(StartTimestamp, IsRefusedBeforeTheFirstInitiate) {
    OperationsSession s;
    // Distinct nonzero start values, so that a refused call that wrote to its outputs would show.
    uint32_t halves[4] = {1, 2, 3, 4};
    double deviceTime = -1.0;
    const auto [code, json] = catchStatus([&] {
        s.session->getStartTimestampInformation(&halves[0], &halves[1], &halves[2], &halves[3],
                                                &deviceTime);
    });
    EXPECT_EQ(static_cast<uint32_t>(code), 0xBFFA9178u);
    const Payload payload(json.c_str());
    EXPECT_EQ(payload.member("error_constant"), "qvmxl::kErrorSoftwareFault");
    EXPECT_EQ(payload.member("translator"), "mxlator_qvK47API");
    const auto& data = payload.doc["translator_info"]["ordered_data"];
    // Ends the test on a mismatch, because the next line indexes the array and needs an element
    // there.
    ASSERT_EQ(data.Size(), 1u);
    EXPECT_STREQ(data[0].GetString(), "System and device time have not been coordinated");
    EXPECT_EQ(halves[0], 1u);
    EXPECT_EQ(deviceTime, -1.0);
    EXPECT_TRUE(s.mutexIsFree());
}

TEST(StartTimestamp, HoldsTheSystemTimeSince1904AndTheDeviceTimeOfTheLastInitiate) {
    OperationsSession s;
    s.hardware->deviceTimestamp = 4000;
    // Bracketed by the clock the session reads: time() returns a copy of it
    // refreshed once per kernel tick, which can still hold the last second.
    const std::pair<uint64_t, uint64_t> before = systemTimeSince1904();
    s.session->initiate();
    const std::pair<uint64_t, uint64_t> after = systemTimeSince1904();

    uint32_t fractionLow = 0, fractionHigh = 0, secondsLow = 0, secondsHigh = 0;
    double deviceTime = 0.0;
    // The fraction comes before the seconds and the low half before the high half. The four
    // outputs share one type, so the compiler would not notice a swap.
    s.session->getStartTimestampInformation(&fractionLow, &fractionHigh, &secondsLow,
                                            &secondsHigh, &deviceTime);
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // A high half of 1 with a low half of 5 gives 4294967301.
    const uint64_t seconds = (uint64_t{secondsHigh} << 32) | secondsLow;
    const uint64_t fraction = (uint64_t{fractionHigh} << 32) | fractionLow;
    EXPECT_GE(std::make_pair(seconds, fraction), before);
    EXPECT_LE(std::make_pair(seconds, fraction), after);

    const qvsdo::CoordinatedTimes times = s.session->getTimeCoordinator().getCoordinatedTimes();
    EXPECT_EQ(seconds, times.seconds);
    EXPECT_EQ(fraction, times.fraction);
    EXPECT_EQ(deviceTime, times.deviceTime);
    // Device time is the raw timestamp multiplied by the session's time scale attribute, not the
    // count of 4000 itself.
    EXPECT_EQ(deviceTime, s.get<double>(kDeviceTimeScale) * 4000.0);
    // unpackSystemTime gives the fraction first and the seconds second, the reverse of
    // systemTimeSince1904.
    EXPECT_EQ(s.session->getTimeCoordinator().unpackSystemTime(),
              std::make_pair(times.fraction, times.seconds));

    // Each initiate coordinates again; one whose device time cannot be read
    // fails and keeps the times before it.
    s.hardware->deviceTimestamp = 9000;
    s.session->initiate();
    const qvsdo::CoordinatedTimes second =
        s.session->getTimeCoordinator().getCoordinatedTimes();
    EXPECT_EQ(second.deviceTime, s.get<double>(kDeviceTimeScale) * 9000.0);
    s.hardware->deviceTimestampFails = true;
    EXPECT_EQ(catchStatus([&] { s.session->initiate(); }).first, -52002);
    const qvsdo::CoordinatedTimes kept = s.session->getTimeCoordinator().getCoordinatedTimes();
    // The three fields are compared one by one so that a half-finished update, with new system
    // time beside old device time, would be caught.
    EXPECT_EQ(kept.deviceTime, second.deviceTime);
    EXPECT_EQ(kept.seconds, second.seconds);
    EXPECT_EQ(kept.fraction, second.fraction);
    EXPECT_TRUE(s.mutexIsFree());
}

// The release of routes over the route controller stand-in.
class RouteRelease : public ::testing::Test {
protected:
    rocotest::StandIn standIn;

    // Picks the terminal resets out of the controller log in call order; rfind with position 0
    // matches only at the start of a line.
    std::vector<std::string> resets() {
        std::vector<std::string> out;
        for (const std::string& line : standIn.log())
            if (line.rfind("qvrocoapi_resetTerminal(", 0) == 0)
                out.push_back(line);
        return out;
    }
};

// The session routed none of them: a terminal the controller refuses is passed
// over without an error (a shared controller may refuse the terminals of others).
TEST_F(RouteRelease, ResetsEveryTerminalOfTheDeviceAndReportsNoRefusalOfATerminalItDidNotRoute) {
    for (const char* t : {"PFI0", "PFI1", "PXI_Trig0"})
        standIn.addTerminal("Dev1", t);
    standIn.addTerminal("Dev2", "PFI0");
    OperationsSession s(std::make_shared<rocout::RoCoSession>());
    // Drops what building the session logged, leaving just the calls of the release.
    standIn.clearLog();
    // The last argument is the number of calls let through before the failure.
    standIn.inject("qvrocoapi_resetTerminal", -52011, 1); // the second terminal fails
    EXPECT_NO_THROW(s.session->releaseAllRoutes());
    // PXI_Trig0 follows the refused PFI1, so the loop went on, and the PFI0 of Dev2 does not
    // appear because the session belongs to Dev1.
    EXPECT_EQ(resets(), (std::vector<std::string>{
                            "qvrocoapi_resetTerminal(s1, /Dev1/PFI0, default)",
                            "qvrocoapi_resetTerminal(s1, /Dev1/PFI1, default)",
                            "qvrocoapi_resetTerminal(s1, /Dev1/PXI_Trig0, default)",
                        }));
    // The containers obtained while walking the terminals must be given back even when a reset was
    // refused.
    EXPECT_EQ(standIn.live("containers"), 0);
    EXPECT_TRUE(s.mutexIsFree());
}

TEST_F(RouteRelease, ATerminalWhoseNameCannotBeReadIsSkippedToo) {
    for (const char* t : {"PFI0", "PFI1"})
        standIn.addTerminal("Dev1", t);
    OperationsSession s(std::make_shared<rocout::RoCoSession>());
    // With no count given, the failure hits the first name read, that of PFI0, and the next read
    // succeeds.
    standIn.inject("qvrocoapi_TerminalIterator_getStringAttribute", -52011);
    s.session->releaseAllRoutes();
    EXPECT_EQ(resets(), std::vector<std::string>{"qvrocoapi_resetTerminal(s1, /Dev1/PFI1, default)"});
    EXPECT_EQ(standIn.live("containers"), 0);
}

TEST(RouteReleaseWithoutController, AMissingLibraryRaisesItsErrorAndASimulatedSessionHasNoTerminals) {
    // Building the session with an absent library does not fail; the error comes up when a release
    // first needs the controller.
    OperationsSession missing(std::make_shared<rocout::RoCoSession>("libqvrocoapi-absent.so.1"));
    const auto [code, json] = catchStatus([&] { missing.session->releaseAllRoutes(); });
    EXPECT_EQ(code, -52005);
    const Payload payload(json.c_str());
    // Checked with ASSERT because the lookup on the next line requires the member to exist.
    ASSERT_TRUE(payload.doc.HasMember("qvdynlib_debug")) << json;
    EXPECT_STREQ(payload.doc["qvdynlib_debug"]["path"].GetString(), "libqvrocoapi-absent.so.1");
    EXPECT_TRUE(missing.mutexIsFree());

    OperationsSession simulated;
    EXPECT_NO_THROW(simulated.session->releaseAllRoutes());
}

} // namespace
