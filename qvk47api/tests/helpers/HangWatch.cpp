// Every test binary is watched from a process of its own while a test runs:
// when no thread of the test process, nor of its children, was given a
// processor for qvtest::kStall, they wait for something that will not come
// (a lost wake-up, a join of a thread asleep for good). Where each thread
// waits is printed, naming the test, and the process with its children is
// killed, so that the run fails within a minute instead of at the time-out
// of its whole entry, naming nothing. Threads that all sleep where only one
// another could wake them (a futex wait without a time-out on private memory)
// are judged so after qvtest::kAsleepForEachOther: no load wakes them. A slow
// run is not asleep: a runnable thread waits for a processor, and a thread
// behind a file lock whose holder runs is starved, not hung. A thread of the
// test process would watch as well, but would make every test process one
// with threads, which changes what a fork does and what the single-threaded
// paths take.
//
// Not in a fresh process of the binary that the test which started it judges
// (qvtest::Steps) nor a death test's, and not where QV_TEST_HANG_WATCH is 0;
// another number there is the stall in seconds.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>

#include "helpers/BoundedWait.h"

namespace {

// Shared with the watcher: the running test's name, and a count that is odd
// while a test runs.
struct Running {
    std::atomic<std::uint64_t> sequence{0};
    char name[1024] = {};
};

void watch(Running& running, pid_t test, std::chrono::seconds stall) {
    using namespace qvtest::waits;
    const pid_t self = ::getpid();
    const auto treeOfTheTest = [&](bool descendants) {
        Tree tree = treeNow({test}, descendants);
        tree.erase(self);
        return tree;
    };
    std::uint64_t seen = running.sequence.load();
    auto lastMove = std::chrono::steady_clock::now();
    Tree direct, full;
    while (::kill(test, 0) == 0 && ::getppid() == test) {
        std::this_thread::sleep_for(std::chrono::milliseconds(500));
        auto now = std::chrono::steady_clock::now();
        const std::uint64_t sequence = running.sequence.load();
        if (sequence % 2 == 0 || sequence != seen) {
            seen = sequence;
            lastMove = now;
            continue;
        }
        Tree nowDirect = treeOfTheTest(false);
        if (treeProgressed(direct, nowDirect)) {
            lastMove = now;
        } else {
            Tree nowFull = treeOfTheTest(true);
            if (treeProgressed(full, nowFull))
                lastMove = now;
            full = std::move(nowFull);
        }
        direct = std::move(nowDirect);
        // FULL is this turn's look: had they moved, LASTMOVE would be now.
        const bool asleep = now - lastMove > qvtest::kAsleepForEachOther &&
                            now - lastMove <= stall && asleepForEachOther(full);
        if (now - lastMove <= stall && !asleep)
            continue;
        std::string details;
        const std::string verdict = qvtest::whereItWaits(test, details, false);
        if (verdict.rfind("starved behind ", 0) == 0 ||
            verdict.rfind("running without a step", 0) == 0 || running.sequence.load() != seen) {
            lastMove = std::chrono::steady_clock::now();
            continue;
        }
        // Judged: stopped before the stacks are read (a debugger's attach
        // wakes a sleeper, which could end the test as if it had passed), and
        // the watch no longer ends with it.
        ::prctl(PR_SET_PDEATHSIG, 0);
        const Tree tree = treeOfTheTest(true);
        std::string children;
        for (const auto& [pid, threads] : tree) {
            ::kill(pid, SIGSTOP);
            if (pid != test)
                children += "its descendant" + describeProcess(pid);
        }
        std::printf("hung: %s: no thread of the test process %d or its children ran for %lld s%s: "
                    "%s\n%s%suser-space stacks:\n%s",
                    running.name, test,
                    static_cast<long long>(asleep ? qvtest::kAsleepForEachOther.count()
                                                  : stall.count()),
                    asleep ? qvtest::kAsleepForEachOtherText : "", verdict.c_str(),
                    details.c_str(), children.c_str(), userStacks(test).c_str());
        std::fflush(stdout);
        for (const auto& [pid, threads] : tree)
            ::kill(pid, SIGKILL);
        return;
    }
}

class HangWatch : public testing::EmptyTestEventListener {
public:
    explicit HangWatch(std::chrono::seconds stall) : stall_(stall) {}
    void OnTestProgramStart(const testing::UnitTest&) override {
        void* shared = ::mmap(nullptr, sizeof(Running), PROT_READ | PROT_WRITE,
                              MAP_SHARED | MAP_ANONYMOUS, -1, 0);
        if (shared == MAP_FAILED)
            return;
        running_ = new (shared) Running;
        const pid_t test = ::getpid();
        std::fflush(nullptr);
        const pid_t watcher = ::fork();
        if (watcher > 0)
            qvtest::gHangWatcher = watcher;
        if (watcher == 0) {
            // Ends with the test process, and holds none of its files open.
            ::prctl(PR_SET_PDEATHSIG, SIGKILL);
            ::syscall(SYS_close_range, 3u, ~0u, 0u);
            if (::getppid() == test)
                watch(*running_, test, stall_);
            ::_exit(0);
        }
    }
    void OnTestStart(const testing::TestInfo& info) override {
        if (running_ == nullptr)
            return;
        std::snprintf(running_->name, sizeof running_->name, "%s.%s", info.test_suite_name(),
                      info.name());
        running_->sequence.fetch_add(1);
    }
    void OnTestEnd(const testing::TestInfo&) override {
        if (running_ != nullptr)
            running_->sequence.fetch_add(1);
    }

private:
    const std::chrono::seconds stall_;
    Running* running_ = nullptr;
};

/// The stall the watch judges by; 0 where there is no watch.
std::chrono::seconds watched() {
    const char* set = std::getenv(qvtest::kHangWatchVariable);
    const std::chrono::seconds stall =
        set != nullptr && *set != '\0' ? std::chrono::seconds(std::atoi(set)) : qvtest::kStall;
    if (stall.count() <= 0 || std::getenv(qvtest::kStepsVariable))
        return {};
    std::ifstream commandLine("/proc/self/cmdline");
    for (std::string word; std::getline(commandLine, word, '\0');)
        if (word.rfind("--gtest_internal_run_death_test", 0) == 0 ||
            word.rfind("--gtest_list_tests", 0) == 0)
            return {};
    return stall;
}

// Every binary, watched or not (a fresh process's own waits too): the waits
// after a failure of the running test judge faster (qvtest::gRunningTestFailed), and
// name the test (qvtest::gRunningTestName).
const bool gFailureKnown = [] {
    qvtest::gRunningTestFailed = [] { return ::testing::Test::HasFailure(); };
    qvtest::gRunningTestName = [] {
        static thread_local std::string name;
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        name = info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "";
        return name.c_str();
    };
    return true;
}();

const bool gWatching = [] {
    const std::chrono::seconds stall = watched();
    if (stall.count() <= 0)
        return false;
    testing::UnitTest::GetInstance()->listeners().Append(new HangWatch(stall));
    return true;
}();

} // namespace
