/*
 * Drives the session state machine up and down its ladder of states 1, 2, 4 and 8 and checks the
 * delegate calls made, the state reached and the error raised. The delegate double records calls
 * and can be told to fail by name; the hardware double answers whether the running acquisition is
 * done. A table covers the operations with a working delegate, and the tests after it cover
 * refusals and failing calls. Where calls are compared after a preparing move, the recorded ones
 * are cleared first.
 */
#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "amiss/SmartSessionStateTransition.h"
#include "helpers/PayloadJson.h"
#include "helpers/StateDoubles.h"

namespace {

using testing_payload::catchStatus;
using testing_payload::Payload;
using MachineCalls = std::vector<std::string>;

constexpr int32_t kMachineBusy = static_cast<int32_t>(0xBFFA4009);

class StateMachine : public ::testing::Test {
protected:
    testing_state::RecordingStateDelegate delegate;
    testing_state::FakeHardwareDone hardware;
    amiss::SmartSessionStateTransition machine{kMachineBusy, &hardware, &delegate};

    /// Brings a fresh machine to `state` and forgets the calls it took.
    void driveTo(int32_t state) {
        // The hardware must be done before moving: a machine left in state 8 by an earlier round
        // would otherwise refuse to initiate again.
        hardware.done = true;
        // At most one branch runs, since the machine climbs the lower rungs itself: commit() from
        // 1 also verifies, and initiate() from 1 verifies and commits.
        if (state == 2) machine.verify();
        if (state == 4) machine.commit();
        if (state == 8) machine.initiate();
        ASSERT_EQ(machine.getState(), state);
        delegate.takeCalls();
    }
};

struct MachineRow {
    const char* operation;
    int32_t from;
    bool hardwareDone;
    MachineCalls calls;
    int32_t to;
    bool busy;
};

// An unknown name falls through and does nothing, so a row's operation must be spelled exactly as
// here.
void run(amiss::SmartSessionStateTransition& m, const std::string& op) {
    if (op == "verify") m.verify();
    else if (op == "commit") m.commit();
    else if (op == "initiate") m.initiate();
    else if (op == "uncommit") m.uncommit();
    else if (op == "invalidate") m.invalidate();
    else if (op == "abort") m.abort();
}

TEST_F(StateMachine, NewMachineIsNotVerified) { EXPECT_EQ(machine.getState(), 1); }

TEST(StateMachineTable, EveryOperationFromEveryState) {
    // Climbing passes each rung in turn, and leaving 8 starts with an abort down to 4. So commit
    // from 8 needs only the abort, as 4 is already committed, while initiate from 8 aborts and
    // then starts again. With the hardware still running these are refused without a call, but
    // verify is already satisfied and abort goes ahead.
    const MachineRow rows[] = {
        {"verify", 1, true, {"verify"}, 2, false},
        {"verify", 2, true, {}, 2, false},
        {"verify", 4, true, {}, 4, false},
        {"verify", 8, false, {}, 8, false},
        {"commit", 1, true, {"verify", "commit"}, 4, false},
        {"commit", 2, true, {"commit"}, 4, false},
        {"commit", 4, true, {}, 4, false},
        {"commit", 8, true, {"abort"}, 4, false},
        {"commit", 8, false, {}, 8, true},
        {"initiate", 1, true, {"verify", "commit", "initiate"}, 8, false},
        {"initiate", 2, true, {"commit", "initiate"}, 8, false},
        {"initiate", 4, true, {"initiate"}, 8, false},
        {"initiate", 8, true, {"abort", "initiate"}, 8, false},
        {"initiate", 8, false, {}, 8, true},
        {"uncommit", 1, true, {}, 1, false},
        {"uncommit", 2, true, {}, 2, false},
        {"uncommit", 4, true, {"uncommit"}, 2, false},
        {"uncommit", 8, true, {"abort", "uncommit"}, 2, false},
        {"uncommit", 8, false, {}, 8, true},
        {"invalidate", 1, true, {}, 1, false},
        {"invalidate", 2, true, {"invalidate"}, 1, false},
        {"invalidate", 4, true, {"uncommit", "invalidate"}, 1, false},
        {"invalidate", 8, true, {"abort", "uncommit", "invalidate"}, 1, false},
        {"invalidate", 8, false, {}, 8, true},
        {"abort", 1, true, {}, 1, false},
        {"abort", 2, true, {}, 2, false},
        {"abort", 4, true, {}, 4, false},
        {"abort", 8, false, {"abort"}, 4, false},  // abort never checks
    };
    for (const MachineRow& row : rows) {
        testing_state::RecordingStateDelegate delegate;
        testing_state::FakeHardwareDone hardware;
        amiss::SmartSessionStateTransition machine(kMachineBusy, &hardware, &delegate);
        if (row.from == 2) machine.verify();
        if (row.from == 4) machine.commit();
        if (row.from == 8) machine.initiate();
        delegate.takeCalls();
        // Set after the starting state is reached, so the row's answer affects the operation under
        // test and not the preparation.
        hardware.done = row.hardwareDone;

        const std::string label = std::string(row.operation) + " from " + std::to_string(row.from);
        if (row.busy) {
            const auto [code, json] = catchStatus([&] { run(machine, row.operation); });
            EXPECT_EQ(code, kMachineBusy) << label;
        } else {
            EXPECT_NO_THROW(run(machine, row.operation)) << label;
        }
        EXPECT_EQ(delegate.takeCalls(), row.calls) << label;
        EXPECT_EQ(machine.getState(), row.to) << label;
    }
}

TEST_F(StateMachine, RefusalWhileRunningCarriesTheStateComment) {
    driveTo(8);
    hardware.done = false;
    EXPECT_FALSE(machine.isHardwareDone());
    const auto [code, json] = catchStatus([&] { machine.commit(); });
    EXPECT_EQ(code, kMachineBusy);
    const Payload payload(json.c_str());
    EXPECT_EQ(payload.member("error_constant"), "errorDeviceIsRunning");
    EXPECT_EQ(payload.member("file"), "amiss/sessionState/SmartSessionStateTransition");
    EXPECT_EQ(payload.member("line"), "143");
    EXPECT_EQ(payload.member("component"), "qvk47api");
    EXPECT_EQ(payload.member("translator"), "mxlator_qvK47API");
    const auto entries = payload.entries();
    ASSERT_EQ(entries.size(), 1u);
    EXPECT_EQ(entries[0].type, "comment");
    EXPECT_EQ(entries[0].comment, "Session State: 8");
}

TEST_F(StateMachine, FailuresOnTheWayUpLeaveTheRungBelow) {
    struct Case {
        const char* failing;
        int32_t stateAfter;
    };
    // initiate() from 1 attempts three steps, so a failure at verify, commit or initiate leaves
    // the last state reached: 1, 2 or 4.
    for (const Case& c : {Case{"verify", 1}, Case{"commit", 2}, Case{"initiate", 4}}) {
        testing_state::RecordingStateDelegate d;
        testing_state::FakeHardwareDone h;
        amiss::SmartSessionStateTransition m(kMachineBusy, &h, &d);
        d.failOn({c.failing});
        EXPECT_THROW(m.initiate(), std::runtime_error) << c.failing;
        EXPECT_EQ(m.getState(), c.stateAfter) << c.failing;
    }
}

TEST_F(StateMachine, AFailedCommitIsRetriedFromVerified) {
    delegate.failOn({"commit"});
    EXPECT_THROW(machine.commit(), std::runtime_error);
    EXPECT_EQ(machine.getState(), 2);
    delegate.failOn({});
    delegate.takeCalls();
    machine.commit();
    // Only the commit is repeated; the verification reached before the failure still counts, so no
    // second verify is recorded.
    EXPECT_EQ(delegate.takeCalls(), (MachineCalls{"commit"}));
    EXPECT_EQ(machine.getState(), 4);
}

TEST_F(StateMachine, FailedAbortWhenLeavingRunningStopsAtCommitted) {
    for (const char* op : {"commit", "initiate"}) {
        driveTo(8);
        delegate.failOn({"abort"});
        EXPECT_THROW(run(machine, op), std::runtime_error) << op;
        EXPECT_EQ(delegate.takeCalls(), (MachineCalls{"abort"})) << op;  // no initiate after it
        // The state drops to 4 even though abort threw, so the machine does not stay in 8.
        EXPECT_EQ(machine.getState(), 4) << op;
        delegate.failOn({});
        // Lifts the machine from 4 back to 8 with a working delegate; in the next round driveTo()
        // aborts and initiates once more and ends at 8 again.
        machine.initiate();
    }
}

TEST_F(StateMachine, DescentGoesOnAfterAFailureAndRethrowsTheFirst) {
    driveTo(8);
    delegate.failOn({"abort", "uncommit"});
    try {
        machine.invalidate();
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        // The double's exception text names the call that failed, so this text shows that the
        // abort failure survived and not the later one from uncommit.
        EXPECT_STREQ(e.what(), "abort");
    }
    EXPECT_EQ(delegate.takeCalls(), (MachineCalls{"abort", "uncommit", "invalidate"}));
    EXPECT_EQ(machine.getState(), 1);
}

TEST_F(StateMachine, NonStandardFailureOnTheWayDownIsHeldToo) {
    struct OddDelegate : testing_state::RecordingStateDelegate {
        void uncommit() override {
            RecordingStateDelegate::uncommit();
            throw 7;
        }
    } odd;
    amiss::SmartSessionStateTransition m(kMachineBusy, &hardware, &odd);
    m.commit();
    odd.takeCalls();
    // An int is not a std::exception, so the descent must hold any thrown type to get as far as
    // invalidate and then rethrow the int unchanged.
    EXPECT_THROW(m.invalidate(), int);
    EXPECT_EQ(odd.takeCalls(), (MachineCalls{"uncommit", "invalidate"}));
    EXPECT_EQ(m.getState(), 1);
}

} // namespace
