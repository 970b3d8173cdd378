#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <functional>
#include <future>
#include <string>
#include <thread>
#include <vector>

#include "atat/Session.h"
#include "helpers/BoundedWait.h"
#include "helpers/FreshProcess.h"
#include "support/exception.h"
#include "support/trace.h"

namespace {

struct CountedSession : atat::Session {
    // Atomic: with simultaneous last releases, a faulty count could delete on two threads.
    explicit CountedSession(std::atomic<int>* deletions) : deletions(deletions) {}
    ~CountedSession() override { ++*deletions; }
    const char* getName() override { return "PXI1Slot2"; }
    std::atomic<int>* deletions;
};

TEST(Session, LastReleaseDeletesExactlyOnce) {
    std::atomic<int> deletions{0};
    auto* s = new CountedSession(&deletions);
    EXPECT_EQ(s->getReferenceCount(), 0);
    EXPECT_EQ(s->addReference(), 1);  // table
    EXPECT_EQ(s->acquire(), 2);       // a call
    atat::Session::releaseReference(s);
    EXPECT_EQ(deletions.load(), 0);
    EXPECT_EQ(s->decrementReference(), 0);  // the table lets go: never deletes
    EXPECT_EQ(deletions.load(), 0);
    s->addReference();
    atat::Session::releaseReference(s);
    EXPECT_EQ(deletions.load(), 1);
}

TEST(Session, ReleaseBelowZeroDeletesNothing) {
    std::atomic<int> deletions{0};
    auto* s = new CountedSession(&deletions);
    atat::Session::releaseReference(s);
    EXPECT_EQ(deletions.load(), 0);
    EXPECT_EQ(s->getReferenceCount(), -1);
    delete s;
}

TEST(Session, ConcurrentReleasesDeleteOnce) {
    // The threads take references concurrently, then, let through one gate, share the
    // releasing of all of them: every thread keeps releasing until none is left, so the
    // last releases, the one that reaches 0 among them, run on several threads at once,
    // and exactly one must delete. Repeated, as a round may not overlap at the end.
    constexpr int kThreads = 4;
    constexpr int kHeld = 1000; // references per thread
    for (int round = 0; round < 100; ++round) {
        std::atomic<int> deletions{0};
        auto* s = new CountedSession(&deletions);
        std::atomic<int> arrived{0};
        std::atomic<int> toRelease{kThreads * kHeld};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([s, &arrived, &go, &toRelease] {
                for (int i = 0; i < kHeld; ++i)
                    s->acquire();
                ++arrived;
                while (!go.load()) {
                } // no yield: leave the gate together
                while (toRelease.fetch_sub(1) > 0)
                    atat::Session::releaseReference(s);
            });
        }
        qvtest::waitForThreads("every thread to arrive",
                               [&] { return arrived.load() >= kThreads; });
        go = true;
        for (auto& t : threads)
            t.join();
        ASSERT_EQ(deletions.load(), 1) << "round " << round;
    }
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
    std::atomic<int> deletions{0};
    auto* s = new CountedSession(&deletions);
    s->acquire();
    s->waitUntilRefCountIsOne();
    EXPECT_EQ(sleeps, 0);
    atat::Session::releaseReference(s);
    EXPECT_EQ(deletions.load(), 1);
}

TEST_F(SessionWait, TracesAfterEvery1001SleepsUntilTheOtherHolderLetsGo) {
    std::atomic<int> deletions{0};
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
    EXPECT_EQ(deletions.load(), 1);
}

TEST_F(SessionWait, ANegativeCountFailsAtOnceInsteadOfWaitingForever) {
    std::atomic<int> deletions{0};
    auto* s = new CountedSession(&deletions);
    s->decrementReference(); // one release too many
    try {
        s->waitUntilRefCountIsOne();
        ADD_FAILURE() << "no exception";
    } catch (const qverr::Exception& e) {
        EXPECT_EQ(e.code(), static_cast<int32_t>(0xBFFA4001));
    }
    EXPECT_EQ(sleeps, 0);
    delete s;
}

TEST(SessionWaitRealTime, ReturnsSoonAfterAnotherThreadReleases) {
    std::atomic<int> deletions{0};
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
    EXPECT_EQ(deletions.load(), 1);
}

// A child forked while another thread reads the time zone finds the C
// library's time-zone lock taken for ever: the close's wait must not take it.
// The fresh process reads its time zone from a FIFO, which holds that lock as
// long as nothing is written.
TEST(SessionWaitRealTime, EndsWhileAnotherThreadHoldsTheTimeZoneLock) {
    EXPECT_EQ(testing_process::runDisabledTest("SessionWaitRealTime",
                                               "EndsWhileTheTimeZoneIsRead"),
              0);
}

TEST(SessionWaitRealTime, DISABLED_EndsWhileTheTimeZoneIsRead) {
    std::string folder = (std::filesystem::temp_directory_path() / "qvZoneXXXXXX").string();
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const std::string zone = folder + "/zone";
    ASSERT_EQ(::mkfifo(zone.c_str(), 0600), 0);
    ASSERT_EQ(::setenv("TZ", zone.c_str(), 1), 0);
    std::thread reader([] { tzset(); });
    // Open for writing once the reader has it open: it then waits for the
    // zone's bytes under the lock.
    int writer = -1;
    while ((writer = ::open(zone.c_str(), O_WRONLY | O_NONBLOCK)) < 0)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));

    std::atomic<int> deletions{0};
    auto* s = new CountedSession(&deletions);
    s->acquire();
    s->acquire();
    std::thread user([s] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        atat::Session::releaseReference(s);
    });
    auto waited = std::async(std::launch::async, [s] { s->waitUntilRefCountIsOne(); });
    // Far longer than the wait takes; a wait that takes the lock never ends
    // while the FIFO stays empty.
    EXPECT_EQ(waited.wait_for(std::chrono::seconds(30)), std::future_status::ready);
    ::close(writer);
    reader.join();
    user.join();
    waited.wait();
    atat::Session::releaseReference(s);
    EXPECT_EQ(deletions.load(), 1);
    std::filesystem::remove_all(folder);
}

} // namespace
