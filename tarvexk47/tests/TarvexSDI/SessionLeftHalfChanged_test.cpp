// A child forked while a thread of its parent is inside one of the plug-in's
// own calls that change a session in several engine calls (an automatic
// setup, a configuration function) refuses that
// session with a text that says why, closes it, and opens and uses sessions
// of its own.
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

constexpr ViStatus kSlhRefused = static_cast<ViStatus>(0xBFFA1190);
// What the refusal's text says, in the session's language (English).
constexpr const char* kSlhWhy =
    "A thread of the process this one was forked from was changing the session at the fork";
constexpr std::chrono::seconds kSlhChildBound{60};
constexpr const char* kSlhOptions = "Simulate=1,DriverSetup=Model:K47";

ViSession slhOpen(const char* resource) {
    ViSession vi = 0;
    EXPECT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>(resource), VI_FALSE, VI_FALSE,
                                        kSlhOptions, &vi),
              VI_SUCCESS);
    return vi;
}

struct SlhChange {
    const char* name;
    std::function<ViStatus(ViSession)> run;
    // The range write the change is held at.
    bool (*picks)(ViReal64);
};

bool slhTwoVolts(ViReal64 value) {
    return value == 2.0;
}

const SlhChange kSlhChanges[] = {
    {"an automatic setup", [](ViSession vi) { return TarvexK47_AutoSetup(vi); },
     &heldrange::anyValue},
    // The range first, the offset, coupling and enable after it.
    {"a vertical configuration",
     [](ViSession vi) { return TarvexK47_ConfigureVertical(vi, "0", 2.0, 0.1, 0, 1.0, VI_TRUE); },
     &slhTwoVolts},
};

/// The child's part: 0, or the number of failed expectations.
int slhChild(ViSession a) {
    int failed = 0;
    const auto expect = [&failed](bool ok, const std::string& what) {
        if (!ok) {
            std::fprintf(stderr, "child: %s\n", what.c_str());
            ++failed;
        }
    };
    ViReal64 range = -1.0;
    const ViStatus read = TarvexK47_GetAttributeViReal64(a, "0", heldrange::kVerticalRange, &range);
    expect(read == kSlhRefused,
           "read " + std::to_string(read) + ", range " + std::to_string(range));
    ViStatus code = 0;
    ViChar description[2048] = "";
    expect(TarvexK47_GetError(a, &code, sizeof description, description) == VI_SUCCESS,
           "the error");
    expect(code == kSlhRefused && std::strstr(description, kSlhWhy) != nullptr,
           "the error " + std::to_string(code) + ": " + description);
    // Refused again: nothing of the refusal made the session usable.
    expect(TarvexK47_AutoSetup(a) == kSlhRefused, "automatic setup");
    expect(TarvexK47_close(a) == VI_SUCCESS, "close");
    // A session of the child's own is its to use.
    const ViSession own = slhOpen("SimHalfChangedOwn");
    expect(TarvexK47_GetAttributeViReal64(own, "0", heldrange::kVerticalRange, &range) ==
               VI_SUCCESS,
           "the child's own session");
    expect(TarvexK47_close(own) == VI_SUCCESS, "the child's own close");
    return failed;
}

class SessionLeftHalfChanged : public plugintest::PluginTest {};

} // namespace

TEST_F(SessionLeftHalfChanged, AChildRefusesItWithATextSayingWhyAndClosesIt) {
    for (const SlhChange& change : kSlhChanges) {
        SCOPED_TRACE(change.name);
        const ViSession a = slhOpen("SimHalfChanged");
        heldrange::forkInsideChange(
            a, change.picks, [&] { return change.run(a); }, [&] { return slhChild(a); },
            kSlhChildBound);
    }
}
