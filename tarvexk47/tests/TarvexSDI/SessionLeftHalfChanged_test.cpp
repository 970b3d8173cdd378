// A child forked while a thread of its parent is inside one of the plug-in's
// own calls that change a session in several engine calls (an automatic
// setup, a configuration function, a reset) refuses that session with a text
// that says why, closes it, and opens and uses sessions of its own.
#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "TarvexK47.h"
#include "common/HeldRangeWrites.h"
#include "common/PluginTest.h"
#include "helpers/ForkWhileCalling.h"

namespace {

// What the refusal's text says, in the session's language (English).
constexpr const char* kSlhWhy =
    "A thread of the process this one was forked from was changing the session at the fork";
constexpr std::chrono::seconds kSlhChildBound{60};
// A measurement setting every reset writes back to its default, per channel.
constexpr ViAttr kSlhHysteresisPercent = 1150019;
constexpr ViReal64 kSlhHysteresisDefault = 2.0;

struct SlhChange {
    const char* name;
    std::function<ViStatus(ViSession)> run;
    // The write the change is held at: of this attribute, a value the picker
    // chooses.
    ViAttr held;
    bool (*picks)(ViReal64);
};

bool slhTwoVolts(ViReal64 value) {
    return value == 2.0;
}

bool slhHysteresisDefault(ViReal64 value) {
    return value == kSlhHysteresisDefault;
}

const SlhChange kSlhChanges[] = {
    {"an automatic setup", [](ViSession vi) { return TarvexK47_AutoSetup(vi); },
     heldrange::kVerticalRange, &heldrange::anyValue},
    // The range first, the offset, coupling and enable after it.
    {"a vertical configuration",
     [](ViSession vi) { return TarvexK47_ConfigureVertical(vi, "0", 2.0, 0.1, 0, 1.0, VI_TRUE); },
     heldrange::kVerticalRange, &slhTwoVolts},
    // The resets write every default after the device is reopened.
    {"a reset", [](ViSession vi) { return TarvexK47_reset(vi); }, kSlhHysteresisPercent,
     &slhHysteresisDefault},
    {"a device reset", [](ViSession vi) { return TarvexK47_ResetDevice(vi); },
     kSlhHysteresisPercent, &slhHysteresisDefault},
    // Only what the user set goes back, the channels one after the other.
    {"a reset of the attributes the user set",
     [](ViSession vi) {
         const ViStatus set = TarvexK47_SetAttributeViReal64(vi, "0", kSlhHysteresisPercent, 5.0);
         return set < 0 ? set : TarvexK47_ResetAllAttributes(vi);
     },
     kSlhHysteresisPercent, &slhHysteresisDefault},
};

/// The child's part: 0, or the number of failed expectations.
int slhChild(ViSession a) {
    heldrange::ChildExpectations expect;
    heldrange::expectRangeRead(expect, a, heldrange::kRefused);
    ViStatus code = 0;
    ViChar description[2048] = "";
    expect(TarvexK47_GetError(a, &code, sizeof description, description) == VI_SUCCESS,
           "the error");
    expect(code == heldrange::kRefused && std::strstr(description, kSlhWhy) != nullptr,
           "the error " + std::to_string(code) + ": " + description);
    // Refused again: nothing of the refusal made the session usable.
    expect(TarvexK47_AutoSetup(a) == heldrange::kRefused, "automatic setup");
    expect(TarvexK47_close(a) == VI_SUCCESS, "close");
    // A session of the child's own is its to use.
    const ViSession own = heldrange::openSimulated("SimHalfChangedOwn");
    ViReal64 range = -1.0;
    expect(TarvexK47_GetAttributeViReal64(own, "0", heldrange::kVerticalRange, &range) ==
               VI_SUCCESS,
           "the child's own session");
    expect(TarvexK47_close(own) == VI_SUCCESS, "the child's own close");
    return expect.failed();
}

class SessionLeftHalfChanged : public plugintest::PluginTest {};

} // namespace

TEST_F(SessionLeftHalfChanged, AChildRefusesItWithATextSayingWhyAndClosesIt) {
    for (const SlhChange& change : kSlhChanges) {
        SCOPED_TRACE(change.name);
        const ViSession a = heldrange::openSimulated("SimHalfChanged");
        heldrange::forkInsideChange(
            a, change.picks, [&] { return change.run(a); }, [&] { return slhChild(a); },
            kSlhChildBound, change.held);
    }
}
