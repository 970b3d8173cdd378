/*
 * Checks how reading and changing an attribute drives the session state machine through its getter
 * and setter. A read goes through the getter, which verifies a session still in state 1; a set or
 * reset goes through the setter, which walks the session back to state 1 or refuses while the
 * hardware runs. Getter, setter and test share one machine, so the outcome is read from its state,
 * the calls the delegate recorded and the attribute's own values.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "amiss/SmartStateStrategies.h"
#include "atat/Attribute.h"
#include "helpers/PayloadJson.h"
#include "helpers/StateDoubles.h"

namespace {

using testing_payload::catchStatus;
using testing_payload::Payload;
using StrategyCalls = std::vector<std::string>;

constexpr int32_t kStrategyBusy = static_cast<int32_t>(0xBFFA4009);

class StateAware : public ::testing::Test {
protected:
    // Declaration order matters: each member below takes the address of members above it, so it is
    // built after what it points to and destroyed before it.
    testing_state::RecordingStateDelegate delegate;
    testing_state::FakeHardwareDone hardware;
    amiss::SmartSessionStateTransition machine{kStrategyBusy, &hardware, &delegate};
    amiss::SmartStateGetter<double> getter{&machine};
    amiss::SmartStateSetter<double> setter{kStrategyBusy, &machine};
    atat::Attribute<double> range{1250001, "0", true, 10.0, nullptr, &getter, &setter};

    // The hardware flag is set after initiate() so that it governs only what follows, and the
    // recorded climb to state 8 is dropped so that tests see just the calls of their own step.
    void startAcquisition(bool stillRunning) {
        machine.initiate();
        hardware.done = !stillRunning;
        delegate.takeCalls();
    }
};

TEST_F(StateAware, FirstReadVerifiesOnceSecondDoesNot) {
    EXPECT_EQ(range.getValue(), 10.0);
    EXPECT_EQ(delegate.takeCalls(), (StrategyCalls{"verify"}));
    EXPECT_EQ(machine.getState(), 2);
    EXPECT_EQ(range.getValue(), 10.0);
    EXPECT_TRUE(delegate.takeCalls().empty());
}

TEST_F(StateAware, FailedVerificationPropagatesAndTheNextReadTriesAgain) {
    delegate.failOn({"verify"});
    EXPECT_THROW(range.getValue(), std::runtime_error);
    EXPECT_EQ(machine.getState(), 1);
    delegate.failOn({});
    range.getValue();
    EXPECT_EQ(delegate.count("verify"), 2u);
}

TEST_F(StateAware, EveryAcceptedChangeDropsTheSessionToNotVerified) {
    machine.commit();
    delegate.takeCalls();
    range.setValue(10.0);  // same value, same author after the first set below
    EXPECT_EQ(machine.getState(), 1);
    EXPECT_EQ(delegate.takeCalls(), (StrategyCalls{"uncommit", "invalidate"}));
    machine.verify();
    delegate.takeCalls();
    // Value and author are both unchanged here, yet the session still falls from 2 to 1: the
    // setter's hooks run even on a set that stores nothing.
    range.setValue(10.0);
    EXPECT_EQ(machine.getState(), 1);
    EXPECT_EQ(delegate.takeCalls(), (StrategyCalls{"invalidate"}));
}

TEST_F(StateAware, ReadWhileRunningNeitherVerifiesNorWaits) {
    startAcquisition(true);
    // writeCoerced() runs no hook, so it can plant 5.0 in state 8 where setValue() would be
    // refused; 5.0 differs from the desired 10.0, which shows which value the read returns.
    range.writeCoerced(5.0);
    EXPECT_EQ(range.getValue(), 5.0);
    EXPECT_TRUE(delegate.takeCalls().empty());
}

TEST_F(StateAware, ChangesWhileTheHardwareRunsAreRefusedWithTheIdentifierOnly) {
    startAcquisition(true);
    for (bool reset : {false, true}) {
        const auto [code, json] = catchStatus([&] {
            if (reset) range.reset();
            else range.setValue(20.0);
        });
        EXPECT_EQ(code, kStrategyBusy);
        const Payload payload(json.c_str());
        EXPECT_EQ(payload.member("error_constant"), "errorDeviceIsRunning");
        EXPECT_EQ(payload.member("file"), "amiss/attributes/SmartStateSetter");
        EXPECT_EQ(payload.member("line"), "86");
        EXPECT_EQ(payload.member("translator"), "mxlator_qvK47API");
        const auto entries = payload.entries();
        ASSERT_EQ(entries.size(), 1u);  // no channel usage, although the channel is "0"
        EXPECT_EQ(entries[0].usage, "kUsageTypeAttributeIdentifier");
        EXPECT_EQ(entries[0].value, "1250001");
        EXPECT_EQ(range.readDesired(), 10.0);
        EXPECT_EQ(machine.getState(), 8);
        EXPECT_TRUE(delegate.takeCalls().empty());
    }
}

TEST_F(StateAware, ChangeAfterTheHardwareIsDoneSucceedsAndLeavesNotVerified) {
    startAcquisition(false);
    range.setValue(20.0);
    EXPECT_EQ(range.readDesired(), 20.0);
    EXPECT_EQ(machine.getState(), 1);
    EXPECT_EQ(delegate.takeCalls(), (StrategyCalls{"abort", "uncommit", "invalidate"}));
}

TEST_F(StateAware, FailedInvalidationRollsTheChangeBack) {
    machine.commit();
    delegate.failOn({"uncommit"});
    // The failing uncommit does not stop the descent from 4, but its exception still reaches the
    // caller and the desired value is 10.0 again.
    EXPECT_THROW(range.setValue(30.0), std::runtime_error);
    EXPECT_EQ(range.readDesired(), 10.0);
    EXPECT_TRUE(range.isDirty());
    EXPECT_EQ(machine.getState(), 1);  // the descent went on to 1
}

TEST_F(StateAware, ResetChecksThroughTheOverridableBeforeSet) {
    struct Refusing : amiss::SmartStateSetter<double> {
        using SmartStateSetter::SmartStateSetter;
        // reset() enters through the setter's beforeReset hook, so a count of 1 in the overridden
        // beforeSet shows that SmartStateSetter routes the reset check through that virtual
        // method.
        int checks = 0;
        void beforeSet(iattr::AttributeInterface<double>&) override {
            ++checks;
            throw std::logic_error("refused");
        }
    } refusing{kStrategyBusy, &machine};
    atat::Attribute<double> attr(1, nullptr, false, 0.0, nullptr, nullptr, &refusing);
    EXPECT_THROW(attr.reset(), std::logic_error);
    EXPECT_EQ(refusing.checks, 1);
}

} // namespace
