// The probe-compensation switch and the device signal it drives.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "qvsdo/ProbeCompensationAttribute.h"

namespace {

struct RecordingControl : qvsdo::ProbeCompensationInterface {
    std::vector<std::string> calls;
    bool fail = false;
    void signalStart() override { record("start"); }
    void signalStop() override { record("stop"); }
    void record(const char* call) {
        // Throws before the push, so calls lists successful switches and nothing else.
        if (fail)
            throw std::runtime_error("device");
        calls.push_back(call);
    }
};

struct ProbeCompensation : ::testing::Test {
    RecordingControl control;
    // Declared after control because it takes its address; it is also destroyed first.
    qvsdo::ProbeCompensationAttribute probe{&control};
    atat::Attribute<bool>& attr() { return probe.getAttribute(); }
};

TEST_F(ProbeCompensation, IsASessionWideCleanFalseAttribute) {
    EXPECT_EQ(attr().getId(), 1150066);
    EXPECT_STREQ(attr().getChannelName(), "");
    EXPECT_FALSE(attr().isDirty());
    EXPECT_FALSE(attr().readDefault());
    EXPECT_FALSE(attr().readCoerced());
}

TEST_F(ProbeCompensation, EverySetSwitchesTheSignal) {
    attr().set(true);
    // The value is already true, yet the device is started again: a set is not skipped for an
    // equal value.
    attr().set(true);
    attr().set(false);
    EXPECT_EQ(control.calls, (std::vector<std::string>{"start", "start", "stop"}));
}

// The signal must not keep running while the attribute reads false after a reset.
TEST_F(ProbeCompensation, ResetStopsTheSignal) {
    attr().set(true);
    // Clears the mark left by set(true), so that the dirty flag seen below comes from reset()
    // itself.
    attr().setDirty(false);
    attr().reset();
    EXPECT_FALSE(attr().readCoerced());
    EXPECT_FALSE(attr().getDesired());
    EXPECT_TRUE(attr().isDirty());
    EXPECT_EQ(control.calls, (std::vector<std::string>{"start", "stop"}));
}

TEST_F(ProbeCompensation, AFailingDeviceRollsTheSetBack) {
    control.fail = true;
    // The device error reaches the caller and the value goes back to false, but the dirty mark is
    // not taken back.
    EXPECT_THROW(attr().set(true), std::runtime_error);
    EXPECT_FALSE(attr().readCoerced());
    EXPECT_FALSE(attr().isAuthorApi());
    EXPECT_TRUE(attr().isDirty());
}

} // namespace
