// The cross-process mutex hands over between processes: a process that waits
// for it gets it before a thread of the holding process, which releases it and
// at once asks again (as the session table's users do, opening and closing
// without pause), takes it back. Judged in turns taken, never in time.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <fstream>
#include <new>
#include <string>
#include <thread>

#include "helpers/Sanitizers.h"
#include "qvslid/DriverStateFiles.h"
#include "qvslid/MutexCrossProcess.h"
#include "qvslid/SharedStateFolder.h"

namespace {

// Hand-overs judged.
const int kFairRounds = qvtest::rounds(20, 8);
// A waiter passed this many times in one hand-over is starved: the holder
// stops taking the mutex back, so the run ends in turns, not in time.
constexpr std::int64_t kFairStarved = 2000;
// A run that takes no step for this long is hung, not slow.
constexpr std::chrono::seconds kFairNoStep{120};

struct FairShared {
    std::atomic<int> held{0};      // rounds the holder has started, holding the mutex
    std::atomic<int> asking{0};    // rounds the waiter has asked for the mutex in
    std::atomic<int> got{0};       // rounds the waiter has had the mutex in
    std::atomic<std::int64_t> passes{0}; // times the holder took it back before the waiter
    std::atomic<std::int64_t> worst{0};  // most of them in one round
    std::atomic<std::int64_t> steps{0};
    std::atomic<bool> failed{false};
};

/// Whether the process PID sleeps (blocked in a call).
bool fairSleeps(pid_t pid) {
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const std::size_t end = line.rfind(')');
    return end != std::string::npos && end + 2 < line.size() && line[end + 2] == 'S';
}

bool fairLock(qvslid::MutexCrossProcess& mutex, FairShared& shared) {
    qverr::ScopedStatus status;
    mutex.lock(status.get());
    if (status.code() != 0)
        shared.failed = true;
    return status.code() == 0;
}

void fairPause() { std::this_thread::sleep_for(std::chrono::microseconds(200)); }

/// Each round: holds the mutex until the waiter sleeps in its lock, then
/// releases it and asks again at once, until the waiter has had it.
[[noreturn]] void fairHolder(FairShared& shared, const std::string& name, pid_t waiter) {
    qverr::ScopedStatus status;
    qvslid::MutexCrossProcess mutex(name.c_str(), status.get());
    if (!fairLock(mutex, shared))
        ::_exit(1);
    for (int round = 1; round <= kFairRounds; ++round) {
        shared.held = round;
        while (shared.asking.load() < round || !fairSleeps(waiter)) {
            if (shared.failed.load())
                ::_exit(1);
            ++shared.steps;
            fairPause();
        }
        std::int64_t passed = 0;
        for (;;) {
            mutex.unlock();
            if (passed >= kFairStarved) {
                while (shared.got.load() < round && !shared.failed.load())
                    fairPause();
            }
            if (!fairLock(mutex, shared))
                ::_exit(1);
            ++shared.steps;
            if (shared.got.load() >= round)
                break;
            ++passed;
        }
        shared.passes += passed;
        if (passed > shared.worst.load())
            shared.worst = passed;
    }
    mutex.unlock();
    ::_exit(0);
}

[[noreturn]] void fairWaiter(FairShared& shared, const std::string& name) {
    qverr::ScopedStatus status;
    qvslid::MutexCrossProcess mutex(name.c_str(), status.get());
    for (int round = 1; round <= kFairRounds; ++round) {
        while (shared.held.load() < round) {
            if (shared.failed.load())
                ::_exit(1);
            fairPause();
        }
        shared.asking = round;
        if (!fairLock(mutex, shared))
            ::_exit(1);
        shared.got = round;
        ++shared.steps;
        mutex.unlock();
    }
    ::_exit(0);
}

} // namespace

TEST(MutexCrossProcessFairness, AWaitingProcessGoesBeforeTheHolderTakesItBack) {
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    const std::string name = "QvTestFairness" + std::to_string(::getpid());
    void* memory = ::mmap(nullptr, sizeof(FairShared), PROT_READ | PROT_WRITE,
                          MAP_SHARED | MAP_ANONYMOUS, -1, 0);
    ASSERT_NE(memory, MAP_FAILED);
    FairShared& shared = *new (memory) FairShared;

    std::fflush(nullptr);
    const pid_t waiter = ::fork();
    if (waiter == 0)
        fairWaiter(shared, name);
    ASSERT_GT(waiter, 0);
    const pid_t holder = ::fork();
    if (holder == 0)
        fairHolder(shared, name, waiter);
    if (holder < 0)
        shared.failed = true;

    // A bound counts from the last step of either process.
    pid_t running[2] = {waiter, holder};
    int codes[2] = {-1, -1};
    std::int64_t lastSteps = -1;
    auto lastStep = std::chrono::steady_clock::now();
    bool hung = false;
    for (int left = holder > 0 ? 2 : 1; left > 0;) {
        for (int i = 0; i < 2; ++i) {
            int status = 0;
            if (running[i] > 0 && ::waitpid(running[i], &status, WNOHANG) == running[i]) {
                codes[i] = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
                running[i] = 0;
                --left;
            }
        }
        const std::int64_t steps = shared.steps.load();
        if (steps != lastSteps) {
            lastSteps = steps;
            lastStep = std::chrono::steady_clock::now();
        } else if (left > 0 && std::chrono::steady_clock::now() - lastStep > kFairNoStep) {
            hung = true;
            for (pid_t& pid : running)
                if (pid > 0) {
                    ::kill(pid, SIGKILL);
                    ::waitpid(pid, nullptr, 0);
                    pid = 0;
                }
            left = 0;
        }
        if (left > 0)
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    qvslid::removeStateFile("lock", name.c_str());

    EXPECT_FALSE(hung) << "no step for " << kFairNoStep.count() << " s: the waiter had "
                       << shared.got.load() << " of " << kFairRounds << " rounds";
    EXPECT_FALSE(shared.failed.load()) << "a lock failed";
    EXPECT_EQ(codes[0], 0);
    EXPECT_EQ(codes[1], 0);
    EXPECT_EQ(shared.got.load(), kFairRounds);
    EXPECT_EQ(shared.passes.load(), 0)
        << "the holder took the mutex back before the waiting process " << shared.passes.load()
        << " times in " << kFairRounds << " hand-overs (at most " << shared.worst.load()
        << " in one)";
    shared.~FairShared();
    ::munmap(memory, sizeof(FairShared));
}
