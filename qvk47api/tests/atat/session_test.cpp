#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "atat/Session.h"
#include "support/trace.h"

namespace {

struct CountedSession : atat::Session {
    explicit CountedSession(int* deletions) : deletions(deletions) {}
    ~CountedSession() override { ++*deletions; }
    const char* getName() override { return "PXI1Slot2"; }
    int* deletions;
};

TEST(Session, LastReleaseDeletesExactlyOnce) {
    int deletions = 0;
    auto* s = new CountedSession(&deletions);
    EXPECT_EQ(s->getReferenceCount(), 0);
    EXPECT_EQ(s->addReference(), 1);  // table
    EXPECT_EQ(s->acquire(), 2);       // a call
    atat::Session::releaseReference(s);
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(s->decrementReference(), 0);  // the table lets go: never deletes
    EXPECT_EQ(deletions, 0);
    s->addReference();
    atat::Session::releaseReference(s);
    EXPECT_EQ(deletions, 1);
}

TEST(Session, ReleaseBelowZeroDeletesNothing) {
    int deletions = 0;
    auto* s = new CountedSession(&deletions);
    atat::Session::releaseReference(s);
    EXPECT_EQ(deletions, 0);
    EXPECT_EQ(s->getReferenceCount(), -1);
    delete s;
}

TEST(Session, ConcurrentReleasesDeleteOnce) {
    int deletions = 0;
    auto* s = new CountedSession(&deletions);
    constexpr int kThreads = 8;
    constexpr int kPerThread = 200;
    s->addReference();  // held until every thread is done
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([s] {
            for (int i = 0; i < kPerThread; ++i) {
                s->acquire();
                atat::Session::releaseReference(s);
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(deletions, 0);
    atat::Session::releaseReference(s);
    EXPECT_EQ(deletions, 1);
}

/// Replaces the wait's sleep and the trace output for one test.
class SessionWait : public ::testing::Test {
protected:
    void SetUp() override {
        sleeps = 0;
        onSleep = nullptr;
        lines.clear();
        atat::detail::sessionWaitSleep = [] {
            ++sleeps;
            if (onSleep) onSleep();
        };
        savedOutput = qvsdbg_outputHook;
        qvsdbg_outputHook = [](const char* text) { lines.emplace_back(text); };
    }
    void TearDown() override {
        atat::detail::sessionWaitSleep = atat::detail::sleepFiveMilliseconds;
        qvsdbg_outputHook = savedOutput;
    }

    static inline int sleeps;
    static inline std::function<void()> onSleep;
    static inline std::vector<std::string> lines;
    qvsdbg_OutputHook savedOutput = nullptr;
};

TEST_F(SessionWait, ReturnsAtOnceWhenOnlyTheCloserHoldsIt) {
    int deletions = 0;
    auto* s = new CountedSession(&deletions);
    s->acquire();
    s->waitUntilRefCountIsOne();
    EXPECT_EQ(sleeps, 0);
    atat::Session::releaseReference(s);
    EXPECT_EQ(deletions, 1);
}

TEST_F(SessionWait, TracesAfterEvery1001SleepsUntilTheOtherHolderLetsGo) {
    int deletions = 0;
    auto* s = new CountedSession(&deletions);
    s->acquire();  // the closer
    s->acquire();  // a caller that is slow to let go
    onSleep = [s] {
        if (sleeps == 2003) atat::Session::releaseReference(s);
    };
    s->waitUntilRefCountIsOne();
    EXPECT_EQ(sleeps, 2003);
    const std::string expected =
        "[  qvk47api|            atat/session/Session|0053] "
        "Session::waitUntilRefCountIsOne - Seemingly stuck.\n";
    EXPECT_EQ(lines, (std::vector<std::string>{expected, expected}));
    atat::Session::releaseReference(s);
    EXPECT_EQ(deletions, 1);
}

TEST(SessionWaitRealTime, ReturnsSoonAfterAnotherThreadReleases) {
    int deletions = 0;
    auto* s = new CountedSession(&deletions);
    s->acquire();
    s->acquire();
    std::atomic<bool> released{false};
    std::thread user([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        released = true;
        atat::Session::releaseReference(s);
    });
    s->waitUntilRefCountIsOne();
    EXPECT_TRUE(released.load());
    user.join();
    atat::Session::releaseReference(s);
    EXPECT_EQ(deletions, 1);
}

} // namespace
