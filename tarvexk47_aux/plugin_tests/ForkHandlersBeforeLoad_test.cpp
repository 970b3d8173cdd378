// A program that registers its own fork handlers and then loads the plug-in
// with dlopen (so that the plug-in's prepare handlers run before the
// program's and its child handlers after them) calls the plug-in from those
// handlers while its other threads open and close sessions, build error
// texts and use a session: every fork returns, and every child ends.
// The same program loading and unloading the plug-in leaves its heap as it
// found it.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "PluginHost.h"
#include "helpers/Sanitizers.h"
#include "qvslid/SharedStateFolder.h"

namespace {

// The host's progress: a step at each fork that returned, each child that
// ended, and while a child it waits for runs. A host that takes no step for
// this long is stuck (a fork that does not return; the host's own watchdog
// gives a child 60 s without processor time).
constexpr std::chrono::seconds kHostStall{90};

int fhRunHost(const std::string& which, int rounds) {
    return plugin_host::run("qvaux_forkhandlers_host", which, rounds, kHostStall);
}

struct FhCase {
    const char* name;
    const char* what;
};

const FhCase kFhCases[] = {
    {"PrepareOpens", "a prepare handler opens and closes a session"},
    {"ChildOpens", "a child handler opens and closes a session"},
    {"PrepareBuildsText", "a prepare handler builds a refused setting's text"},
    {"PrepareReadsError", "a prepare handler reads the error of a session"},
    {"ChildClosesUsed", "the child closes its copy of a session a parent's thread uses"},
    {"PrepareOpensDevice",
     "a prepare handler opens and closes a session of a device while a thread opens another's"},
    {"ChildOpensDevice",
     "a child handler opens and closes a session of a device while a thread opens another's"},
    {"PrepareOpensFirstDirectoryDevice",
     "a prepare handler opens and closes the process's first session of a configured device"},
    {"ChildOpensFirstDirectoryDevice",
     "a child handler opens and closes the process's first session of a configured device"},
    {"PrepareOpensDirectoryDevice",
     "a prepare handler opens and closes a session of a configured device while a thread opens "
     "another's"},
    {"PrepareReadsErrorBesideDevices",
     "a prepare handler reads the error of a session another thread uses all the time, while a "
     "thread opens configured devices"},
    {"PrepareReadsSharedBesideDevices",
     "a prepare handler reads an attribute of a session another thread uses all the time, while "
     "a thread opens configured devices"},
};

class ForkHandlersBeforeLoad : public ::testing::TestWithParam<FhCase> {};

} // namespace

// The program's handler does what the case says, the other threads busy all
// the while: every fork of the run returns, and each child ends with every
// call of the handler and of the child a success.
TEST_P(ForkHandlersBeforeLoad, CallThePluginWhileOtherThreadsAreBusy) {
#if defined(QV_UNDER_TSAN)
    GTEST_SKIP() << "ThreadSanitizer's runtime takes none of its allocator's locks around fork";
#endif
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    const sharedstate::OwnState state("QvTest" + std::to_string(getpid()) + "ForkHandlers");
    EXPECT_EQ(fhRunHost(GetParam().name, qvtest::rounds(20, 4)), 0)
        << GetParam().what
        << " (exit 2: a call in the handler failed; 3: a child hung; -2: a fork did not return)";
}

INSTANTIATE_TEST_SUITE_P(Cases, ForkHandlersBeforeLoad, ::testing::ValuesIn(kFhCases),
                         [](const ::testing::TestParamInfo<FhCase>& info) {
                             return std::string(info.param.name);
                         });

// A program that registers its exit handlers and then loads the plug-in:
// its handler exports, builds texts, closes its sessions and opens and closes
// new ones of the plug-in and of the device library, every call a success,
// and the handler it registered first still runs.
TEST(ExitHandlersBeforeLoad, CallThePluginAndTheDeviceLibrary) {
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    const sharedstate::OwnState state("QvTest" + std::to_string(getpid()) + "ExitAfterLoad");
    EXPECT_EQ(fhRunHost("ExitAfterLoad", 1), 0) << "exit 2: a call in the handler failed";
}

// A program that loads the plug-in, opens, reads and closes a session, and
// unloads it, again and again: the heap in use stays where it was (under the
// sanitizers, their leak check at the host's end finds nothing the unloaded
// copies left).
TEST(PluginUnload, LeavesTheHeapAsItFoundIt) {
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    const sharedstate::OwnState state("QvTest" + std::to_string(getpid()) + "LoadUnload");
    EXPECT_EQ(fhRunHost("LoadUnload", qvtest::rounds(50, 10)), 0);
}
