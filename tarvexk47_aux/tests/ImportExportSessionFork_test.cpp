// The import/export session registry and the language accessor in a child
// forked while another thread of the parent is inside them: the child finds
// them free (their fork handler).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <string>
#include <thread>

#include "helpers/BoundedWait.h"
#include "helpers/Sanitizers.h"
#include "impexp/importexport/ImportExportSession.h"
#include "miivi/iviwrapper/IviWrapper.h"

namespace {

using impexp_auxTemplate::getLanguageAccessor;
using impexp_auxTemplate::getSessionRegistry;

// Waits up to BOUND for CHILD; kills it when it has not ended, where it
// waits printed first. Empty when it ended by itself with status 0, else how
// it ended.
std::string howChildEnded(pid_t child, std::chrono::seconds bound) {
    const qvtest::Ended ended = qvtest::waitForProcess(child, bound);
    return ended.code == 0 ? "" : qvtest::howItEnded(ended, bound);
}

TEST(ImportExportRegistryFork, AChildForkedWhileAThreadIsInsideTheRegistryFindsItFree) {
    auto& registry = getSessionRegistry();
    auto& languages = getLanguageAccessor();
    // Session 0 reads the default language, in the accessor's own sections;
    // it is written back as it is, the process's default unchanged.
    miivi::IviWrapper noSession(0);
    const std::int32_t language = languages.getLanguage(noSession);
    // A thread that is inside a reader or writer section of either most of
    // the time, so that most forks below catch one held.
    std::atomic<bool> stop{false};
    std::thread busy([&] {
        while (!stop.load(std::memory_order_relaxed)) {
            registry.add(7001, {});
            registry.find(7001);
            registry.remove(7001);
            languages.getLanguage(noSession);
            languages.setLanguage(language);
        }
    });
    constexpr int kChildren = qvtest::rounds(40, 10);
    int forked = 0;
    int failed = -1;
    std::string ended;
    for (int i = 0; i < kChildren && failed < 0; ++i, ++forked) {
        const pid_t child = fork();
        ASSERT_NE(child, -1);
        if (child == 0) {
            // Both kinds of section of each: a reader and a writer.
            registry.find(7002);
            registry.add(7002, {});
            registry.remove(7002);
            languages.getLanguage(noSession);
            languages.setLanguage(language);
            _exit(0);
        }
        // A child that meets a section inherited held waits for ever or
        // fails: the first one ends the test.
        if (!(ended = howChildEnded(child, std::chrono::seconds(20))).empty())
            failed = i;
    }
    stop = true;
    busy.join();
    EXPECT_EQ(failed, -1) << "child " << failed << " of " << forked << " forked " << ended;
}

} // namespace
