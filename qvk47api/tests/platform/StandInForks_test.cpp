// The locks the stand-ins hold across fork: taken in one order whatever
// stand-ins were loaded, unloaded and loaded again before, and given back in
// a child, so that a child that forks in turn takes them afresh. A wrong order
// deadlocks only when two forks meet, which the race detector sees at once:
// the children run under it, in a fresh process that has loaded nothing else.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include "helpers/FreshProcess.h"
#include "helpers/Sanitizers.h"
#include "helpers/TestPaths.h"

namespace {

void* load(const char* file, int mode = RTLD_NOW | RTLD_LOCAL) {
    const std::string path = std::string(qvtest::platformLibDir()) + "/" + file;
    return dlopen(path.c_str(), mode);
}

/// Forks a child that ends with what IN_CHILD returns: its exit code, -1 when
/// it ended otherwise.
template <class InChild> int forkRunning(InChild inChild) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(inChild());
    int status = 0;
    if (pid < 0 || ::waitpid(pid, &status, 0) != pid || !WIFEXITED(status))
        return -1;
    return WEXITSTATUS(status);
}

} // namespace

// The main library's stand-in (a recursive lock) loaded before the
// synchronisation library's, then unloaded and loaded after it.
TEST(StandInForks, DISABLED_TakeTheirLocksInOneOrder) {
    void* mainLibrary = load("libtarvex.so");
    ASSERT_NE(mainLibrary, nullptr) << dlerror();
    ASSERT_NE(load("libqvajel.so"), nullptr) << dlerror();
    EXPECT_EQ(forkRunning([] { return 0; }), 0);
    ASSERT_EQ(dlclose(mainLibrary), 0);
    ASSERT_EQ(load("libtarvex.so", RTLD_NOW | RTLD_NOLOAD), nullptr) << "not unloaded";
    ASSERT_NE(load("libtarvex.so"), nullptr) << dlerror();
    EXPECT_EQ(forkRunning([] { return forkRunning([] { return 0; }); }), 0)
        << "a child that forked again";
}

TEST(StandInForks, TakeTheirLocksInOneOrder) {
#ifndef QV_UNDER_TSAN
    GTEST_SKIP() << "only the race detector sees the order in which locks are taken";
#endif
    EXPECT_EQ(testing_process::runDisabledTest("StandInForks", "TakeTheirLocksInOneOrder"), 0);
}
