// A call made on a thread of its own that a test can hold at a point it
// planted inside the call (a callback, a hook of a stand-in), so that a fork
// or another thread certainly meets the call there.
#pragma once

#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <thread>

#include "helpers/BoundedWait.h"

namespace qvtest {

class HeldCall {
public:
    /// Starts CALL, which may hold itself at its planted point with pause().
    explicit HeldCall(std::function<std::int32_t(HeldCall&)> call)
        : thread_([this, call = std::move(call)] {
              tid_ = static_cast<pid_t>(::syscall(SYS_gettid));
              result_ = call(*this);
          }) {
        qvtest::waitForThreads("a held call's thread to start",
                               [this] { return tid_.load() != 0; });
    }
    ~HeldCall() { result(); }
    HeldCall(const HeldCall&) = delete;
    HeldCall& operator=(const HeldCall&) = delete;

    /// At the planted point, on the call's thread: held there until let go.
    void pause() {
        if (stage_.load() == 2)
            return;
        stage_ = 1;
        qvtest::waitForThreads("the test to let a held call go",
                               [this] { return stage_.load() == 2; });
    }
    /// pause() for a hook that takes its context as a pointer.
    static void pauseHook(void* held) { static_cast<HeldCall*>(held)->pause(); }

    /// Returns once the call holds at its planted point.
    void waitUntilHeld() const {
        qvtest::waitForThreads("a call to reach its held point",
                               [this] { return stage_.load() == 1; });
    }

    /// The call's thread.
    pid_t tid() const { return tid_.load(); }

    /// Lets the call go on; its result once it returned.
    std::int32_t result() {
        stage_ = 2;
        if (thread_.joinable())
            thread_.join();
        return result_;
    }

private:
    std::atomic<int> stage_{0};
    std::atomic<pid_t> tid_{0};
    std::int32_t result_ = -1;
    std::thread thread_;
};

} // namespace qvtest
