// The progress-judging wait itself: a child that keeps taking steps outlives
// the bound, one that takes none is killed, and the failure names where it
// waited: in a call, or behind the holder of the file lock it waits for.
#include "helpers/BoundedWait.h"
#include "support/sanitizerBuild.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/file.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace {

constexpr std::chrono::milliseconds kBwBound{500};
// A stepping child's bound leaves its steps seconds of slack: on a loaded
// machine a sleeper may wait that long for a core.
constexpr std::chrono::milliseconds kBwSteppingBound{3000};

// Forked children below end without exit's handlers.
template <class Body>
pid_t bwFork(Body&& body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        body();
        ::_exit(0);
    }
    return pid;
}

} // namespace

TEST(BoundedWait, AChildThatKeepsTakingStepsOutlivesTheBound) {
    const qvtest::Steps steps;
    const pid_t child = bwFork([&] {
        // Longer in all than the bound, each step well within it.
        for (int i = 0; i < 40; ++i) {
            std::this_thread::sleep_for(kBwSteppingBound / 30);
            steps.step();
        }
    });
    ASSERT_GT(child, 0);
    const qvtest::Ended ended = qvtest::waitForProcess(child, kBwSteppingBound, &steps, false);
    EXPECT_FALSE(ended.killed) << ended.verdict;
    EXPECT_EQ(ended.code, 0);
    EXPECT_EQ(steps.count(), 40u);
}

TEST(BoundedWait, AChildThatTakesNoStepIsKilledNamingTheCallItWaitsIn) {
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t child = bwFork([&] {
        ::close(ready[1]);
        for (;;)
            ::pause();
    });
    ASSERT_GT(child, 0);
    // Once the child let go of the pipe, it is about to pause.
    ::close(ready[1]);
    char none;
    EXPECT_EQ(::read(ready[0], &none, 1), 0);
    ::close(ready[0]);
    const qvtest::Ended ended = qvtest::waitForProcess(child, kBwBound, nullptr, false);
    EXPECT_TRUE(ended.killed);
    EXPECT_EQ(ended.code, -1);
    EXPECT_EQ(::kill(child, 0), -1) << "not killed";
    EXPECT_EQ(ended.verdict.rfind("hung in ", 0), 0u) << ended.verdict;
    EXPECT_NE(qvtest::howItEnded(ended, kBwBound).find("took no step for 0 s and was killed: hung in "),
              std::string::npos);
}

// The holder sleeps with the lock: the waiter is hung behind it, named by
// its process id and the locked file, a whole-file lock (flock) or an open
// file description's (which /proc/locks names no process for).
TEST(BoundedWait, AChildWaitingForAFileLockNamesItsHolder) {
    const struct {
        const char* kind;
        const char* call;
        bool (*take)(int fd, bool wait);
    } kinds[] = {
        {"flock", "flock",
         [](int fd, bool wait) { return ::flock(fd, LOCK_EX | (wait ? 0 : LOCK_NB)) == 0; }},
        {"open file description", "fcntl", [](int fd, bool wait) {
             struct flock lock {};
             lock.l_type = F_WRLCK;
             lock.l_whence = SEEK_SET;
             return ::fcntl(fd, wait ? F_OFD_SETLKW : F_OFD_SETLK, &lock) == 0;
         }},
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.kind);
        const std::string path = (std::filesystem::temp_directory_path() /
                                  ("qvBoundedWait" + std::to_string(::getpid())))
                                     .string();
        const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(file, 0);
        ::close(file);
        const pid_t holder = bwFork([&] {
            const int own = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            kind.take(own, true);
            for (;;)
                ::pause();
        });
        ASSERT_GT(holder, 0);
        // The holder holds it once a try of the parent's is refused.
        for (;;) {
            const int probe = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            const bool held = !kind.take(probe, false);
            ::close(probe);
            if (held)
                break;
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        const pid_t waiter = bwFork([&] {
            const int own = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
            kind.take(own, true);
        });
        ASSERT_GT(waiter, 0);
        const qvtest::Ended ended = qvtest::waitForProcess(waiter, kBwBound, nullptr, false);
        ::kill(holder, SIGKILL);
        ::waitpid(holder, nullptr, 0);
        std::filesystem::remove(path);
        EXPECT_TRUE(ended.killed);
#if defined(QV_UNDER_TSAN)
        // The detector's own thread in the paused holder may take a tick of
        // processor time between the two looks: the holder then reads as running.
        const char* judged =
            ended.verdict.rfind("starved behind ", 0) == 0 ? "starved behind " : "hung behind ";
#else
        const char* judged = "hung behind ";
#endif
        EXPECT_EQ(ended.verdict.rfind(judged + std::string("process ") + std::to_string(holder), 0),
                  0u)
            << ended.verdict;
        EXPECT_NE(ended.verdict.find(std::string("waits in ") + kind.call + " for the lock of " +
                                     path),
                  std::string::npos)
            << ended.verdict;
    }
}
