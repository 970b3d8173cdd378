/*
 * Calls the steps of a StateDelegate directly, without a session or state machine around it, and
 * looks at what they did to the device, the read positions and the timestamp cache. DelegateParts
 * starts both stores filled, so a failed initiate can be told from a successful one by what is
 * left in them. The last test covers HardwareIsDone, which folds clock lock and acquisition state
 * into one answer.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/FakeHardwareInterface.h"
#include "helpers/PayloadJson.h"
#include "qvsdo/session/HardwareIsDone.h"
#include "qvsdo/session/StateDelegate.h"
#include "support/errorCodes.h"

namespace {

using testing_payload::catchStatus;
using testing_payload::Payload;

/// A delegate over a scriptable device with two channels, a read position on
/// channel 1 and one cached record timestamp.
struct DelegateParts {
    testing_hardware::FakeHardwareInterface hardware;
    qvsdo::ChannelFetchInfoList positions{2};
    qvsdo::RecordTimestampCache timestamps;
    // Declared last because it is built from the addresses of the three members above, which must
    // also outlive it.
    qvsdo::StateDelegate delegate{&hardware, &positions, &timestamps};

    DelegateParts() {
        // 100 stands out from the 0 that a successful initiate leaves behind.
        positions.setReadPosition(1, 3, 100);
        timestamps.emplace(3, qvsdo::RecordTimestamp{5, 7, true});
    }
    uint64_t position() { return positions.getReadPosition(1, 3, false); }
};

TEST(StateDelegate, InitiateWithTheDataClockUnlockedFailsAndStartsNothing) {
    DelegateParts p;
    p.hardware.dataClockLocked = false;
    const auto [code, json] = catchStatus([&] { p.delegate.initiate(); });
    EXPECT_EQ(code, qverr::code(0xBFFA90E8));
    const Payload payload(json.c_str());
    EXPECT_EQ(payload.member("error_constant"), "qvmxl::kErrorSampClkDCMLock");
    EXPECT_EQ(payload.member("translator"), "mxlator_qvK47API");
    EXPECT_TRUE(payload.entries().empty());

    // The clock is checked before the device is started, so no call reaches it.
    EXPECT_TRUE(p.hardware.calls.empty());
    EXPECT_FALSE(p.delegate.isInitiated());
    EXPECT_EQ(p.position(), 100u);
    EXPECT_EQ(p.timestamps.size(), 1u);
}

TEST(StateDelegate, InitiateStartsResetsReadPositionsAndEmptiesTheTimestampCache) {
    DelegateParts p;
    p.delegate.initiate();
    EXPECT_EQ(p.hardware.calls, std::vector<std::string>{"initiate"});
    EXPECT_TRUE(p.delegate.isInitiated());
    EXPECT_EQ(p.position(), 0u);
    EXPECT_TRUE(p.timestamps.empty());

    // Uncommit only forgets the start; abort reaches the device.
    p.delegate.uncommit();
    EXPECT_FALSE(p.delegate.isInitiated());
    p.delegate.abort();
    p.delegate.invalidate();
    EXPECT_EQ(p.hardware.calls, (std::vector<std::string>{"initiate", "abort"}));
}

TEST(StateDelegate, AStartTheDeviceRefusesLeavesTheSessionNotInitiated) {
    DelegateParts p;
    // The fake throws from the call named here.
    p.hardware.throwFrom = "initiate";
    EXPECT_THROW(p.delegate.initiate(), std::runtime_error);
    EXPECT_FALSE(p.delegate.isInitiated());
    // Position and cache survive, so they are cleared only once the device has accepted the start.
    EXPECT_EQ(p.position(), 100u);
    EXPECT_EQ(p.timestamps.size(), 1u);
}

TEST(StateDelegate, StepsOnTheRuleGraphRefuseToRunWithoutOne) {
    DelegateParts p;
    // Pointers to members let one loop run the steps that share a signature; each must refuse on
    // its own.
    for (auto step : {&qvsdo::StateDelegate::verify, &qvsdo::StateDelegate::commit,
                      &qvsdo::StateDelegate::invalidateCommitted}) {
        const auto [code, json] = catchStatus([&] { (p.delegate.*step)(); });
        EXPECT_EQ(code, qverr::kErrorInternal);
        EXPECT_EQ(Payload(json.c_str()).entries().at(0).comment, "The session has no rule graph.");
    }
    EXPECT_EQ(catchStatus([&] { p.delegate.verifyFetch(); }).first, qverr::kErrorInternal);
}

TEST(HardwareIsDone, UnlockedClockOrAFailingQueryCountsAsDone) {
    struct Case {
        bool locked;
        bool done;
        const char* throwFrom;
        bool expected;
    };
    // The first three rows give the rule: done when the clock is unlocked or the acquisition has
    // finished. The last two have a locked clock and an unfinished acquisition, which alone would
    // give false as in row two, so their true comes from the failing query.
    const Case cases[] = {
        {true, true, "", true},
        {true, false, "", false},
        {false, false, "", true},
        {true, false, "isAcquisitionDone", true},
        {true, false, "isDataClockPllLocked", true},
    };
    for (const Case& c : cases) {
        testing_hardware::FakeHardwareInterface hardware;
        hardware.dataClockLocked = c.locked;
        hardware.acquisitionDone = c.done;
        hardware.throwFrom = c.throwFrom;
        qvsdo::HardwareIsDone adapter(&hardware);
        EXPECT_EQ(adapter.isHardwareDone(), c.expected)
            << c.locked << " " << c.done << " " << c.throwFrom;
    }
}

} // namespace
