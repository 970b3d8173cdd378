// Which thread is changing a session's settings: from its first write of
// them (an attribute, or the device behind them) to the end of its outermost
// call on the session, whatever that call is (a set whose callbacks write
// other attributes or the channels of a list one by one, a configuration, an
// automatic setup, a reset, an import or restore driven by the auxiliary
// library). A process forked meanwhile lacks that thread, and the session it
// finds may hold part of the change; the engine drops the vanished thread's
// session lock and cannot know, so the driver refuses such a session there
// until it is closed.
#pragma once

#include <atomic>
#include <cstdint>

#include "support/forkAware.h"

namespace tarvexcommon {

/// One per session, written and read only under the session's lock: relaxed
/// loads and stores (a fork copies whatever it finds), no atomic
/// read-modify-write and nothing shared with another session.
class SessionChangeMark {
public:
    /// The calling thread begins a change; nested changes of the same thread
    /// count. A change begun by a thread a forked child lacks stays marked.
    void begin() noexcept {
        const std::uint32_t self = qvsupport::forkAwareThreadNumber();
        const std::uint32_t owner = thread_.load(std::memory_order_relaxed);
        if (owner == 0) {
            generation_.store(qvsupport::forkGeneration(), std::memory_order_relaxed);
            depth_ = 1;
            thread_.store(self, std::memory_order_relaxed);
        } else if (owner == self) {
            ++depth_;
        }
    }

    /// Ends the calling thread's innermost change.
    void end() noexcept {
        if (thread_.load(std::memory_order_relaxed) != qvsupport::forkAwareThreadNumber() ||
            depth_ == 0)
            return;
        if (--depth_ == 0)
            thread_.store(0, std::memory_order_relaxed);
    }

    /// True in a forked child whose parent had a thread (not this one) inside
    /// a change of the session at the fork. One load while nothing changes.
    bool leftHalfChanged() const noexcept {
        const std::uint32_t owner = thread_.load(std::memory_order_relaxed);
        return owner != 0 &&
               generation_.load(std::memory_order_relaxed) != qvsupport::forkGeneration() &&
               owner != qvsupport::forkAwareThreadNumber();
    }

private:
    std::atomic<std::uint32_t> thread_{0};
    std::atomic<std::uint32_t> generation_{0};
    std::uint32_t depth_ = 0;
};

} // namespace tarvexcommon
