// The import/export session registry in a child forked while another thread
// of the parent is inside it: the child finds it free (its fork handler).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "impexp/importexport/ImportExportSession.h"

namespace {

using impexp_auxTemplate::getSessionRegistry;

// Waits up to BOUND for CHILD; kills it when it has not ended. True when it
// ended by itself with status 0.
bool childEndsWell(pid_t child, std::chrono::seconds bound) {
    const auto until = std::chrono::steady_clock::now() + bound;
    int status = 0;
    while (std::chrono::steady_clock::now() < until) {
        const pid_t done = waitpid(child, &status, WNOHANG);
        if (done == child)
            return WIFEXITED(status) && WEXITSTATUS(status) == 0;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    kill(child, SIGKILL);
    waitpid(child, &status, 0);
    return false;
}

TEST(ImportExportRegistryFork, AChildForkedWhileAThreadIsInsideTheRegistryFindsItFree) {
    auto& registry = getSessionRegistry();
    // A thread that is inside a reader or writer section most of the time,
    // so that most forks below catch one held.
    std::atomic<bool> stop{false};
    std::thread busy([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            registry.add(7001, {});
            registry.find(7001);
            registry.remove(7001);
        }
    });
    constexpr int kChildren = 40;
    int forked = 0;
    int hung = -1;
    for (int i = 0; i < kChildren && hung < 0; ++i, ++forked) {
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            // Both kinds of section: a reader and a writer.
            registry.find(7002);
            registry.add(7002, {});
            registry.remove(7002);
            _exit(0);
        }
        // A child waiting on a section inherited held waits for ever: the
        // first one ends the test.
        if (!childEndsWell(child, std::chrono::seconds(20)))
            hung = i;
    }
    stop = true;
    busy.join();
    EXPECT_EQ(hung, -1) << "child " << hung << " of " << forked
                        << " forked did not end within 20 s";
}

} // namespace
