// A thread inside a call of the driver while the process ends goes on after
// every library of the driver, and the libraries they brought, were finalised
// (the driver keeps its own state for it). Its nested calls must not use
// what those libraries destroyed, nor load a library: the loader would run
// the initialisers of the finalised ones again.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "PluginHost.h"
#include "qvslid/SharedStateFolder.h"

namespace {

// The host holds the end of its process for at most 30 s.
constexpr std::chrono::seconds kEndOfProcessStall{90};

} // namespace

TEST(EndOfProcessCalls, ANestedCallAfterTheLibrariesWereFinalised) {
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    const sharedstate::OwnState state("QvTest" + std::to_string(getpid()) + "EndOfProcess");
    // The case, and what its nested call did on the code before: the system
    // configuration's statics were destroyed under the look-up (death by
    // signal); the automatic setup loaded the main driver, for which the
    // loader ran the initialisers of the C++ runtime again (exit 1).
    for (const char* which : {"DirectoryLookUp", "FirstLoad"}) {
        SCOPED_TRACE(which);
        EXPECT_EQ(plugin_host::run("qvaux_endofprocess_host", which, 1, kEndOfProcessStall), 0)
            << "-1: the process died; 1: the nested call did not do what it should; 2: it did "
               "not return within 30 s; 10 to 16: the host could not set up";
    }
}
