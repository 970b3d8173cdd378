// A child forked while another thread of its parent was inside the loader
// refuses the loads it would make: the plug-in's text of such a refusal names
// that cause, also without the translator manager on the library path.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>

#include "TarvexK47.h"
#include "helpers/ForkWhileCalling.h"
#include "helpers/FreshProcess.h"
#include "qvslid/SharedStateFolder.h"
#include "qvslid/SysapiDirectory.h"

namespace {

// The cause as the device library words its refusal.
constexpr const char* kRlcCause =
    "forked while another thread of its parent was inside the loader";
constexpr ViStatus kRlcRefusedLoad = -52005;

} // namespace

// In a fresh process, whose first session of a device of the directory loads
// what the child then refuses to load.
TEST(RefusedLoadInAForkedChild, TheInitialisationsTextNamesTheCause) {
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    const sharedstate::OwnState state("QvTest" + std::to_string(getpid()) + "RefusedLoad");
    EXPECT_EQ(testing_process::runDisabledTest("RefusedLoadInAForkedChildRun", "Initialises", {}),
              0);
}

TEST(RefusedLoadInAForkedChildRun, DISABLED_Initialises) {
    qvsysapi_standin_reset();
    sysapitest::setDirectory(
        {sysapitest::simulatedK47(1, "1A2b", {7, 1, 7, 1, 7, 1, 7, 1, 7, 1, 7, 1, 7, 1, 7, 1})});
    std::string how;
    const int code = testing_fork::forkInsideCLibrary(
        qvsupport::CLibraryLock::loader, std::chrono::seconds(60), how, [] {
            ViSession vi = 0;
            const ViStatus opened = TarvexK47_InitWithOptions(const_cast<ViRsrc>("Dev1"),
                                                              VI_FALSE, VI_FALSE, "", &vi);
            ViStatus error = 0;
            ViChar text[2048] = "";
            const ViStatus got = TarvexK47_GetError(vi, &error, sizeof text, text);
            if (opened != kRlcRefusedLoad || vi != VI_NULL || got != VI_SUCCESS ||
                error != kRlcRefusedLoad) {
                std::fprintf(stderr, "the child's initialisation: 0x%08X, error 0x%08X\n",
                             static_cast<unsigned>(opened), static_cast<unsigned>(error));
                return 1;
            }
            if (std::string(text).find(kRlcCause) == std::string::npos) {
                std::fprintf(stderr, "the child's text names no cause: \"%s\"\n", text);
                return 2;
            }
            return 0;
        });
    EXPECT_EQ(code, 0) << (code < 0 ? how : "exit " + std::to_string(code));
    qvsysapi_standin_reset();
}
