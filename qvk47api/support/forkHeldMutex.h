// A recursive mutex that the library's prepare handler holds across a fork
// for the forking thread. Its owner is the thread as the threads library
// names it, not by its kernel id: the forking thread, the only thread of the
// child, keeps the same name there, so that it holds the mutex in the child
// too and enters it freely from any fork handler of the program's, also one
// that runs before the library's child handler releases it.
#pragma once

#include <pthread.h>

#include <atomic>
#include <mutex>

namespace qvsupport {

class ForkHeldMutex {
public:
    // Constant-initialised and trivially destroyed: usable from any static's
    // construction or destruction.
    constexpr ForkHeldMutex() noexcept = default;
    ForkHeldMutex(const ForkHeldMutex&) = delete;
    ForkHeldMutex& operator=(const ForkHeldMutex&) = delete;

    void lock() noexcept {
        if (ownedHere()) {
            ++depth_;
            return;
        }
        mutex_.lock();
        take();
    }

    bool try_lock() noexcept {
        if (ownedHere()) {
            ++depth_;
            return true;
        }
        if (!mutex_.try_lock())
            return false;
        take();
        return true;
    }

    /// Only by the thread that holds it.
    void unlock() noexcept {
        if (--depth_ != 0)
            return;
        owner_.store(pthread_t{}, std::memory_order_relaxed);
        mutex_.unlock();
    }

private:
    // Only the holder stores its own name; any other thread reads another.
    bool ownedHere() const noexcept {
        return pthread_equal(owner_.load(std::memory_order_relaxed), pthread_self()) != 0;
    }
    void take() noexcept {
        owner_.store(pthread_self(), std::memory_order_relaxed);
        depth_ = 1;
    }

    std::mutex mutex_;
    std::atomic<pthread_t> owner_{};
    // Only by the holder.
    int depth_ = 0;
};

} // namespace qvsupport
