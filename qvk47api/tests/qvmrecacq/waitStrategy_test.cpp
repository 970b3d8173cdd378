// The wait step of the engine's polling loops.
#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>

#include "qvmrecacq/WaitStrategy.h"
#include "qvmrecacq/simulatedEngine.h"

using qvmrecacq::WaitStrategy;

namespace {

constexpr const char* kWaitSource = "qvmrecacq/WaitStrategy";

std::atomic<int> signalsSeen{0};
void countSignal(int) {
    ++signalsSeen;
}

/// Time one wait step takes.
std::chrono::steady_clock::duration timeOneWait(WaitStrategy& strategy) {
    const auto start = std::chrono::steady_clock::now();
    strategy.wait();
    return std::chrono::steady_clock::now() - start;
}

} // namespace

TEST(WaitStrategy, RejectedKindsNameTheReasonAndLeaveTheKindInForce) {
    WaitStrategy strategy(qvmrecacq::kWaitSleep);
    qvtest::expectEngineError([&] { strategy.setStrategy(3); }, qvmrecacq::kErrorFeatureUnsupported,
                              kWaitSource, "wait strategy not implemented");
    // Kind 3 is known but not implemented; 4 and -1 lie outside the range and get a different
    // error.
    for (const std::int32_t kind : {4, -1}) {
        qvtest::expectEngineError([&] { strategy.setStrategy(kind); },
                                  qvmrecacq::kErrorInvalidParameter, kWaitSource,
                                  "unsupported wait strategy");
    }
    EXPECT_GE(timeOneWait(strategy), std::chrono::milliseconds(1)) << "still sleeping";
    EXPECT_THROW(WaitStrategy{3}, qverr::Exception);
}

TEST(WaitStrategy, TheSleepLastsItsMillisecondAcrossSignals) {
    struct sigaction action {};
    struct sigaction previous {};
    // A real handler is needed: SIGUSR1 would end the process by default, and an ignored signal
    // would not cut a sleep short.
    action.sa_handler = countSignal;
    sigemptyset(&action.sa_mask);
    ASSERT_EQ(::sigaction(SIGUSR1, &action, &previous), 0);

    WaitStrategy strategy(qvmrecacq::kWaitSleep);
    // Taken here because pthread_self inside the lambda would name the interrupter itself.
    const pthread_t sleeper = ::pthread_self();
    std::atomic<bool> done{false};
    std::thread interrupter([&] {
        while (!done) {
            ::pthread_kill(sleeper, SIGUSR1);
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
    });
    const int before = signalsSeen;
    // The minimum is what counts: one wait cut short by a signal is enough to fail the test. The
    // hour is merely replaced by the first measurement.
    std::chrono::steady_clock::duration shortest = std::chrono::hours(1);
    // At least 20 waits, and more until a signal came: on a loaded machine the interrupter
    // may not run at all during the first ones.
    for (int i = 0; i < 20 || (signalsSeen == before && i < 5000); ++i) {
        shortest = std::min(shortest, timeOneWait(strategy));
    }
    const int interruptions = signalsSeen - before;
    // The interrupter must be joined before the old action returns, since a late SIGUSR1 could
    // then end the process. The assertion on the count follows the join because it leaves the
    // function on failure, and destroying a joinable thread calls std::terminate.
    done = true;
    interrupter.join();
    ::sigaction(SIGUSR1, &previous, nullptr);
    ASSERT_GT(interruptions, 0);
    EXPECT_GE(shortest, std::chrono::milliseconds(1));
}
