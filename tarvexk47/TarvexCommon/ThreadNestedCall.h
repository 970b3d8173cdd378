// Which thread runs a session's outermost call of one kind, with how deeply
// it nests such calls, and the fork generation it began in: a process forked
// meanwhile lacks that thread, and sees the call as left by it.
#pragma once

#include <atomic>
#include <cstdint>

#include "support/forkAware.h"

namespace tarvexcommon {

/// One per session and kind of call, written and read only under the
/// session's lock: relaxed loads and stores (a fork copies whatever it
/// finds), no atomic read-modify-write and nothing shared with another session.
class ThreadNestedCall {
public:
    /// Ends the calling thread's innermost call.
    void end() noexcept {
        if (thread_.load(std::memory_order_relaxed) != qvsupport::forkAwareThreadNumber() ||
            depth_ == 0)
            return;
        if (--depth_ == 0)
            thread_.store(0, std::memory_order_relaxed);
    }

    /// True in a forked child whose parent had a thread (not this one) inside
    /// such a call at the fork. One load while none runs.
    bool leftByVanishedThread() const noexcept {
        const std::uint32_t owner = thread_.load(std::memory_order_relaxed);
        return owner != 0 &&
               generation_.load(std::memory_order_relaxed) != qvsupport::forkGeneration() &&
               owner != qvsupport::forkAwareThreadNumber();
    }

protected:
    /// The calling thread begins a call; nested ones of the same thread
    /// count. An outermost call runs FRESH before the thread is its owner.
    template <class Fresh> void beginNested(Fresh&& fresh) noexcept {
        const std::uint32_t self = qvsupport::forkAwareThreadNumber();
        const std::uint32_t owner = thread_.load(std::memory_order_relaxed);
        if (owner == 0) {
            generation_.store(qvsupport::forkGeneration(), std::memory_order_relaxed);
            depth_ = 1;
            fresh();
            thread_.store(self, std::memory_order_relaxed);
        } else if (owner == self) {
            ++depth_;
        }
    }

    /// True while the calling thread runs such a call.
    bool ownedByCallingThread() const noexcept {
        return thread_.load(std::memory_order_relaxed) == qvsupport::forkAwareThreadNumber();
    }

    /// No call runs any more (in a child, once it took over what was left).
    void release() noexcept {
        depth_ = 0;
        thread_.store(0, std::memory_order_relaxed);
    }

private:
    std::atomic<std::uint32_t> thread_{0};
    std::atomic<std::uint32_t> generation_{0};
    std::uint32_t depth_ = 0;
};

} // namespace tarvexcommon
