// A child forked while threads of its parent are inside calls of the plug-in
// counts none of their calls as its own: when it unloads the plug-in, the
// plug-in's statics go with it, and so does what it kept for a thread of the
// child (its translators, released when the thread ends). A thread that ends
// after the unload then runs nothing of the unloaded code.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <string>

#include "PluginHost.h"
#include "qvslid/SharedStateFolder.h"

namespace {

// The host's progress: a step at the fork, at each step of its child and at
// the child's end (the host gives the child 60 s without a step).
constexpr std::chrono::seconds kUnloadHostStall{90};

} // namespace

TEST(PluginUnloadInForkedChild, AThreadEndingAfterTheUnloadRunsNothingOfThePlugin) {
#if defined(QV_UNDER_TSAN)
    GTEST_SKIP() << "ThreadSanitizer's runtime starts no thread in a child forked from a process "
                    "with threads";
#endif
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    const sharedstate::OwnState state("QvTest" + std::to_string(getpid()) + "ChildUnloads");
    EXPECT_EQ(plugin_host::run("qvaux_forkhandlers_host", "ChildUnloadsBusyPlugin", 1,
                               kUnloadHostStall),
              0)
        << "exit 5: the child died once the plug-in was unloaded; 3: it hung; 20 to 22: a step "
           "of the child failed (its text, the unload, the plug-in still loaded); 18: the "
           "parent's opens failed; -2: the host took no step";
}
