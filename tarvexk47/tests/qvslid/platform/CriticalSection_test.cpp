// Recursive critical section and the real-time kernel test.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <fstream>
#include <thread>
#include <vector>

#include "helpers/BoundedWait.h"
#include "qvslid/platform/CriticalSection.h"

using CodeMart::CqvCS;

namespace {

/// A thread that locks the section and holds it until it is joined.
class Contender {
public:
    // The thread starts in the initialiser list, so thread_ must stay the last member: the flags
    // it uses are then set up before it runs. Lock and unlock both happen on this thread, since
    // another thread's unlock has no effect.
    explicit Contender(CqvCS& section)
        : thread_([this, &section] {
              section.lock(0);
              locked_ = true;
              qvtest::waitForThreads("the test to let a contender go",
                                     [&] { return done_.load(); });
              section.unlock();
          }) {}
    // The flag must be set before the join, as the thread waits for it. The section must be free
    // or already held by the contender by then, or the join waits for a thread still blocked in
    // lock(0).
    ~Contender() {
        done_ = true;
        thread_.join();
    }
    /// Whether it got the section within a short grace period.
    bool lockedSoon() {
        // False means "not within 50 ms". Tests use this to show that the section is still held,
        // and waitLocked() where the lock must succeed.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        return locked_;
    }
    void waitLocked() {
        qvtest::waitForThreads("a contender to lock the section", [&] { return locked_.load(); });
    }

private:
    std::atomic<bool> locked_{false};
    std::atomic<bool> done_{false};
    std::thread thread_;
};

} // namespace

TEST(CriticalSection, OwnerMustUnlockAsOftenAsItLocked) {
    CqvCS section;
    EXPECT_TRUE(section.lock(0));
    EXPECT_TRUE(section.lock(0));
    // The owner gets in again whatever number it passes. Three locks are now held, so the two
    // unlocks below leave one and the contender stays out until the third.
    EXPECT_TRUE(section.lock(12345));
    Contender other(section);
    section.unlock();
    section.unlock();
    EXPECT_FALSE(other.lockedSoon());
    section.unlock();
    other.waitLocked();
}

TEST(CriticalSection, UnlockFromAnotherThreadChangesNothing) {
    CqvCS section;
    section.lock(0);
    // Joined at once, so the foreign unlock is over before the contender tries the section.
    std::thread([&] { section.unlock(); }).join();
    {
        // The inner scope ends the contender, and with it its hold on the section, before the test
        // thread locks again; otherwise that lock would wait for a contender that is released only
        // at the end of the test.
        Contender other(section);
        EXPECT_FALSE(other.lockedSoon());
        section.unlock();
        other.waitLocked();
    }
    // Free again: the owner's own lock and unlock still pair up.
    section.lock(0);
    section.unlock();
}

TEST(CriticalSection, RealtimeKernelFollowsTheSystemFile) {
    std::ifstream file("/sys/kernel/realtime");
    char c = '\0';
    // Where the file is missing or empty, get() fails and the expected answer is false.
    const bool expected = file.get(c) && c == '1';
    std::vector<std::thread> callers;
    std::atomic<int> disagreements{0};
    // Several threads ask at the same time, so that a first call made concurrently is covered;
    // they only count disagreements, and the check itself follows after the join.
    for (int i = 0; i < 4; ++i)
        callers.emplace_back([&] {
            if (CodeMart::isRealtimeKernel() != expected)
                ++disagreements;
        });
    for (std::thread& t : callers)
        t.join();
    EXPECT_EQ(disagreements, 0);
    EXPECT_EQ(CodeMart::isRealtimeKernel(), expected);
}
