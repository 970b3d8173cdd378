// The progress-judging wait itself: a child that keeps taking steps outlives
// the bound, one that takes none is killed, and the failure names where it
// waited: in a call, or behind the holder of the file lock it waits for.
#include "helpers/BoundedWait.h"
#include "helpers/FreshProcess.h"
#include "helpers/Sanitizers.h"
#include "support/sanitizerBuild.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/futex.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/prctl.h>

#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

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

// The holder of a lock is named while other processes take and let go of
// many locks: /proc/locks, read a page at a time while its list changes,
// skips lines now and then, and a waiter always has a holder.
TEST(BoundedWait, NamesALocksHolderWhileOthersTakeAndLetGoOfLocks) {
    const std::filesystem::path folder = std::filesystem::temp_directory_path() /
                                         ("qvBoundedWaitChurn" + std::to_string(::getpid()));
    std::filesystem::remove_all(folder);
    std::filesystem::create_directory(folder);
    struct Removed {
        std::filesystem::path folder;
        ~Removed() { std::filesystem::remove_all(folder); }
    } removed{folder};
    const std::string path = (folder / "held").string();
    const struct {
        const char* kind;
        bool (*take)(int fd);
    } kinds[] = {
        {"flock", [](int fd) { return ::flock(fd, LOCK_EX | LOCK_NB) == 0; }},
        {"open file description", [](int fd) {
             struct flock lock {};
             lock.l_type = F_WRLCK;
             lock.l_whence = SEEK_SET;
             return ::fcntl(fd, F_OFD_SETLK, &lock) == 0;
         }},
    };
    // Enough locks that /proc/locks spans several pages. Its reads are slow
    // on a loaded machine (a quarter of a second each on two shared cores):
    // there a few dozen looks stand for all, of which a few missed the holder
    // where only /proc/locks was read.
    constexpr int kChurners = 2, kFilesEach = 200, kLooks = 200, kFewestLooks = 40;
    // Ended on every way out of the test, and with it.
    struct Churners {
        std::vector<pid_t> pids;
        ~Churners() {
            for (const pid_t churner : pids) {
                ::kill(churner, SIGKILL);
                ::waitpid(churner, nullptr, 0);
            }
        }
    } churners;
    for (int c = 0; c < kChurners; ++c)
        churners.pids.push_back(bwFork([&folder, c] {
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            std::vector<int> fds;
            for (int k = 0; k < kFilesEach; ++k)
                fds.push_back(::open((folder / ("c" + std::to_string(c) + "_" + std::to_string(k)))
                                         .c_str(),
                                     O_RDWR | O_CREAT | O_CLOEXEC, 0600));
            for (;;) {
                for (const int fd : fds)
                    ::flock(fd, LOCK_EX);
                for (const int fd : fds)
                    ::flock(fd, LOCK_UN);
            }
        }));
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.kind);
        const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
        ASSERT_GE(file, 0);
        ASSERT_TRUE(kind.take(file));
        struct stat info {};
        ASSERT_EQ(::fstat(file, &info), 0);
        qvtest::waits::LockWait wait;
        wait.waits = true;
        wait.device = info.st_dev;
        wait.inode = info.st_ino;
        wait.path = path;
        int unnamed = 0;
        qvtest::Budget looks("looks for the holder", kLooks, kFewestLooks, std::chrono::seconds(5));
        while (looks.next()) {
            std::set<pid_t> holders, queued;
            qvtest::waits::lockHolders(wait, holders, queued);
            unnamed += holders != std::set<pid_t>{::getpid()};
        }
        EXPECT_EQ(unnamed, 0) << "looks of " << looks.ran() << " that did not name the holder";
        ::close(file);
    }
}

namespace {

constexpr std::chrono::seconds kBwLongBound{120};
constexpr std::chrono::seconds kBwShortStall{1};

// Runs (is given a processor, or waits for one) for FOR, taking no step.
void bwRun(std::chrono::milliseconds span) {
    const auto end = std::chrono::steady_clock::now() + span;
    volatile unsigned long spin = 0;
    while (std::chrono::steady_clock::now() < end)
        spin = spin + 1;
}

// Where a process waits and why it was judged so, for a failure message.
std::string bwHow(const qvtest::Ended& ended) {
    return qvtest::howItEnded(ended, kBwLongBound) + "\n" + ended.details;
}

struct BwWatched {
    pid_t pid = -1;
    qvtest::Ended ended{};
    std::string text; // what it printed
};

/// Runs the disabled test BoundedWait.DISABLED_NAME in a process of its own
/// whose watch judges a stall after kBwShortStall.
BwWatched bwRunWatched(const char* name) {
    std::string outputPath =
        (std::filesystem::temp_directory_path() / "qvBoundedWatchXXXXXX").string();
    const int output = ::mkostemp(outputPath.data(), O_CLOEXEC);
    BwWatched run;
    if (output < 0) {
        run.text = std::string("no output file: ") + std::strerror(errno);
        return run;
    }
    ::unlink(outputPath.c_str());
    run.pid = testing_process::startDisabledTest(
        "BoundedWait", name,
        {std::string(qvtest::kHangWatchVariable) + "=" + std::to_string(kBwShortStall.count())},
        output);
    if (run.pid > 0)
        run.ended = qvtest::waitForProcess(run.pid, kBwLongBound, nullptr, false, kBwLongBound);
    else
        run.text = "the test process did not start\n";
    char buffer[4096];
    ssize_t n;
    for (off_t at = 0; (n = ::pread(output, buffer, sizeof buffer, at)) > 0; at += n)
        run.text.append(buffer, static_cast<std::size_t>(n));
    ::close(output);
    return run;
}

} // namespace

// Progress is judged, not the clock alone: a child asleep for good is hung
// long before its bound; one that sleeps while its own child runs, or behind
// a file lock whose holder runs, is slow and ends; one that spins without a
// step meets a bound of processor time.
TEST(BoundedWait, JudgesAHangByWhatTheThreadsDo) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("qvBoundedWaitJudged" + std::to_string(::getpid())))
                                 .string();
    const int file = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(file, 0);
    ::close(file);
    pid_t holder = 0;
    const struct {
        const char* kind;
        std::function<pid_t()> start;
        std::chrono::seconds processor;
        const char* reason; // nullptr: ends by itself, exit 0
    } cases[] = {
        {"asleep for good",
         [] { return bwFork([] { for (;;) ::pause(); }); }, {}, "was hung: no thread of it"},
        {"asleep while its child runs",
         [] {
             return bwFork([] {
                 const pid_t child = bwFork([] { bwRun(std::chrono::seconds(4)); });
                 ::waitpid(child, nullptr, 0);
             });
         },
         {}, nullptr},
        {"behind a file lock whose holder runs",
         [&path, &holder] {
             int held[2];
             if (::pipe(held) != 0)
                 return pid_t{-1};
             holder = bwFork([&] {
                 const int own = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
                 ::flock(own, LOCK_EX);
                 ::close(held[1]);
                 bwRun(std::chrono::seconds(4));
             });
             ::close(held[1]);
             char none;
             static_cast<void>(::read(held[0], &none, 1));
             ::close(held[0]);
             return bwFork([&] {
                 const int own = ::open(path.c_str(), O_RDWR | O_CLOEXEC);
                 ::flock(own, LOCK_EX);
             });
         },
         {}, nullptr},
        {"spinning without a step",
         [] { return bwFork([] { for (;;) bwRun(std::chrono::seconds(1)); }); },
         std::chrono::seconds(1), "used 1 s of processor time without a step"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        const pid_t pid = c.start();
        ASSERT_GT(pid, 0);
        const qvtest::Ended ended =
            qvtest::waitForProcess(pid, kBwLongBound, nullptr, false, kBwShortStall, c.processor);
        if (c.reason == nullptr) {
            EXPECT_FALSE(ended.killed) << bwHow(ended);
            EXPECT_EQ(ended.code, 0);
        } else {
            EXPECT_TRUE(ended.killed);
            EXPECT_EQ(ended.reason.rfind(c.reason, 0), 0u) << bwHow(ended);
        }
    }
    if (holder > 0)
        ::waitpid(holder, nullptr, 0);
    std::filesystem::remove(path);
}

// Run by the test below, with a watch of its own: joins a thread asleep for good.
TEST(BoundedWait, DISABLED_JoinsAThreadAsleepForGood) {
    std::thread asleep([] {
        for (;;)
            ::pause();
    });
    asleep.join();
}

// A test binary whose test waits on threads of its own asleep for good is
// ended by its watch, which names the test and where its threads wait.
TEST(BoundedWait, TheWatchOfATestBinaryEndsATestWhoseThreadsAllSleep) {
    // Not judged here: the watch ends it first.
    const auto [pid, ended, text] = bwRunWatched("JoinsAThreadAsleepForGood");
    ASSERT_GT(pid, 0) << text;
    EXPECT_FALSE(ended.killed) << bwHow(ended);
    EXPECT_EQ(ended.code, -1) << "it ended by itself";
    EXPECT_NE(text.find("hung: BoundedWait.DISABLED_JoinsAThreadAsleepForGood: no thread of the "
                        "test process " +
                        std::to_string(pid) + " or its children ran for 1 s: hung in "),
              std::string::npos)
        << text;
}

// Run by the test below, with a watch of its own: polls for what a thread
// asleep for good never does. Judged as after a failure: by the short stall.
TEST(BoundedWait, DISABLED_PollsForAThreadAsleepForGood) {
    qvtest::gRunningTestFailed = [] { return true; };
    std::atomic<bool> done{false};
    std::thread asleep([&done] {
        for (;;)
            ::pause();
        done = true;
    });
    qvtest::waitForThreads("a thread asleep for good", [&done] { return done.load(); });
    asleep.join();
}

// A thread that polls runs, which the watch takes for progress: the poll
// judges the other threads and ends the binary, naming the test, what it
// waited for and where they wait.
TEST(BoundedWait, APollForThreadsAsleepForGoodEndsNamingWhatItWaitedFor) {
    const auto [pid, ended, text] = bwRunWatched("PollsForAThreadAsleepForGood");
    ASSERT_GT(pid, 0) << text;
    EXPECT_FALSE(ended.killed) << bwHow(ended);
    EXPECT_EQ(ended.code, 97) << text;
    EXPECT_NE(text.find("hung: BoundedWait.DISABLED_PollsForAThreadAsleepForGood: waited for a "
                        "thread asleep for good, but no other thread of the process, nor of its "
                        "children, ran for " +
                        std::to_string(qvtest::kStallAfterAFailure.count()) +
                        " s (the test had failed already):\n  thread "),
              std::string::npos)
        << text;
    EXPECT_EQ(text.find("no thread of the test process"), std::string::npos)
        << "the watch took the poll for a hang: " << text;
}

// Once the running test has failed, a hang in it is judged by the short stall
// and without user-space stacks: a loop whose every case meets one fault does
// not spend a full stall and a debugger's attach on each.
TEST(BoundedWait, OnceTheTestFailedAHangIsJudgedByTheShortStall) {
    const auto hook = qvtest::gRunningTestFailed.load();
    ASSERT_NE(hook, nullptr) << "the test binary tells no failure of its tests";
    EXPECT_FALSE(hook()) << "this test has not failed yet";
    struct Restore {
        bool (*hook)();
        ~Restore() { qvtest::gRunningTestFailed = hook; }
    } restore{hook};
    qvtest::gRunningTestFailed = [] { return true; };
    const pid_t pid = bwFork([] {
        for (;;)
            ::pause();
    });
    ASSERT_GT(pid, 0);
    const qvtest::Ended ended = qvtest::waitForProcess(pid, kBwLongBound);
    EXPECT_TRUE(ended.killed);
    EXPECT_EQ(ended.reason, "was hung: no thread of it or its children ran for " +
                                std::to_string(qvtest::kStallAfterAFailure.count()) +
                                " s (the test had failed already)")
        << bwHow(ended);
    EXPECT_EQ(ended.details.find("user-space stacks"), std::string::npos) << ended.details;
}

// A process whose threads all sleep where only one of its own could wake them
// (a futex wait without a time-out on private memory, private by its flag or
// by its mapping) is hung however loaded the machine: judged once none ran for
// kAsleepForEachOther, not after the whole stall. One asleep on a word of
// shared memory may be woken by another process: woken so by its parent later
// than that, it ends by itself.
TEST(BoundedWait, ThreadsAsleepWhereOnlyTheirOwnProcessCouldWakeThemAreJudgedSooner) {
    void* shared = ::mmap(nullptr, sizeof(std::uint32_t), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(shared, MAP_FAILED);
    auto* sharedWord = static_cast<std::uint32_t*>(shared);
    static std::uint32_t privateWord = 0;
    const auto sleepOn = [](std::uint32_t* word, int operation) {
        while (__atomic_load_n(word, __ATOMIC_ACQUIRE) == 0)
            ::syscall(SYS_futex, word, operation, 0, nullptr, nullptr, 0);
    };
    for (const bool onSharedMemory : {false, true}) {
        SCOPED_TRACE(onSharedMemory ? "on shared memory" : "on private memory");
        *sharedWord = 0;
        const pid_t pid = bwFork([&] {
            // Threads of its own beside the first, which joins them.
            std::vector<std::thread> asleep;
            if (onSharedMemory) {
                asleep.emplace_back(sleepOn, sharedWord, FUTEX_WAIT);
            } else {
                asleep.emplace_back(sleepOn, &privateWord, FUTEX_WAIT_PRIVATE);
                asleep.emplace_back(sleepOn, &privateWord, FUTEX_WAIT);
            }
            for (std::thread& t : asleep)
                t.join();
        });
        ASSERT_GT(pid, 0);
        std::thread waker;
        if (onSharedMemory)
            waker = std::thread([sharedWord] {
                std::this_thread::sleep_for(qvtest::kAsleepForEachOther + std::chrono::seconds(1));
                __atomic_store_n(sharedWord, 1, __ATOMIC_RELEASE);
                ::syscall(SYS_futex, sharedWord, FUTEX_WAKE, 1, nullptr, nullptr, 0);
            });
        const qvtest::Ended ended = qvtest::waitForProcess(pid, kBwLongBound, nullptr, false);
        if (waker.joinable())
            waker.join();
        if (onSharedMemory) {
            EXPECT_FALSE(ended.killed) << bwHow(ended);
            EXPECT_EQ(ended.code, 0);
        } else {
            EXPECT_TRUE(ended.killed);
            EXPECT_EQ(ended.reason, "was hung: no thread of it or its children ran for " +
                                        std::to_string(qvtest::kAsleepForEachOther.count()) +
                                        " s" + qvtest::kAsleepForEachOtherText)
                << bwHow(ended);
        }
    }
    ::munmap(shared, sizeof(std::uint32_t));
}
