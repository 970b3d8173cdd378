// Children forked one at a time while other threads of the parent are inside
// calls, each waited for within a bound: a child that inherited a lock held
// by one of those threads never ends, and is killed at the bound, where it
// waits printed first.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "helpers/BoundedWait.h"
#include "support/cLibraryLocks.h"

namespace testing_fork {

/// A thread that holds LOCK from construction to destruction (a fork in
/// between leaves the hold to a thread the child does not have).
template <class Lock> class HeldByAnotherThread {
public:
    explicit HeldByAnotherThread(Lock& lock)
        : thread_([this, &lock] {
              lock.lock();
              stage_ = 1;
              qvtest::waitForThreads("the test to let a held lock go",
                                     [this] { return stage_.load() == 2; });
              lock.unlock();
          }) {
        qvtest::waitForThreads("a thread to take a lock", [this] { return stage_.load() == 1; });
    }
    ~HeldByAnotherThread() {
        stage_ = 2;
        thread_.join();
    }
    HeldByAnotherThread(const HeldByAnotherThread&) = delete;
    HeldByAnotherThread& operator=(const HeldByAnotherThread&) = delete;

private:
    std::atomic<int> stage_{0};
    std::thread thread_;
};

/// The child's exit code; -1 when it ended otherwise, or took no step (in
/// STEPS, when given) for BOUND: it is killed then, after what it waits for
/// is printed, and HOW (when given) says where it waited.
inline int waitForChild(pid_t child, std::chrono::seconds bound,
                        const qvtest::Steps* steps = nullptr, std::string* how = nullptr) {
    const qvtest::Ended ended = qvtest::waitForProcess(child, bound, steps);
    if (how != nullptr)
        *how = qvtest::howItEnded(ended, bound);
    return ended.code;
}

/// Forks, runs CHILD there (its result the child's exit code) and waits for it
/// within BOUND: success when it exits with 0, or a failure that says how it
/// ended. A step (qvtest::step) once the fork returned and once the child ended.
template <class Child>
::testing::AssertionResult forkAndWait(std::chrono::seconds bound, Child&& child) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(child());
    if (pid < 0)
        return ::testing::AssertionFailure() << "the fork failed";
    qvtest::step();
    std::string how;
    const int code = waitForChild(pid, bound, nullptr, &how);
    qvtest::step();
    if (code == 0)
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << "the child " << (code < 0 ? how : "failed at step " + std::to_string(code));
}

/// Forks up to CHILDREN children, each once READERS more calls were counted
/// in CALLS (so that the calling threads are busy), and runs CHILD(the
/// parent's pid) in each, whose result is the child's exit code. Stops at the
/// first child that fails (one is enough to know); returns what failed. A step
/// (qvtest::step) at each fork that returned and each child that ended.
template <class Child>
std::vector<std::string> forkWhileCalling(int children, int readers,
                                          const std::atomic<int>& calls,
                                          std::chrono::seconds bound, Child&& child) {
    std::vector<std::string> failures;
    const pid_t self = ::getpid();
    for (int i = 0; i < children && failures.empty(); ++i) {
        const int before = calls.load();
        qvtest::waitForThreads("the calling threads to count more calls",
                               [&] { return calls.load() >= before + readers; });
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0)
            ::_exit(child(self));
        if (pid < 0) {
            failures.push_back("child " + std::to_string(i) + ": fork failed");
            break;
        }
        qvtest::step();
        std::string how;
        const int code = waitForChild(pid, bound, nullptr, &how);
        qvtest::step();
        if (code != 0)
            failures.push_back("child " + std::to_string(i) + ": " +
                               (code < 0 ? how : "step " + std::to_string(code)));
    }
    return failures;
}

/// A call of the C library that takes LOCK, as a lock a thread holds: the
/// holder is counted inside it.
class InsideCLibraryCall {
public:
    explicit InsideCLibraryCall(qvsupport::CLibraryLock lock) : lock_(lock) {}
    void lock() { inside_.emplace(lock_); }
    void unlock() { inside_.reset(); }

private:
    const qvsupport::CLibraryLock lock_;
    std::optional<qvsupport::InsideCLibrary> inside_;
};

/// Forks while another thread is inside a call of the C library that takes
/// LOCK, runs CHILD in the child (its result the child's exit code) and waits
/// for it within BOUND: the child's exit code, or -1 (HOW says how it ended).
template <class Child>
int forkInsideCLibrary(qvsupport::CLibraryLock lock, std::chrono::seconds bound, std::string& how,
                       Child&& child) {
    InsideCLibraryCall call(lock);
    std::optional<HeldByAnotherThread<InsideCLibraryCall>> held(std::in_place, call);
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(child());
    held.reset();
    if (pid < 0) {
        how = "the fork failed";
        return -1;
    }
    return waitForChild(pid, bound, nullptr, &how);
}

} // namespace testing_fork
