// Which thread is changing a session in more than one engine call (an
// automatic setup, a reset, a configuration of several attributes, an import
// or restore driven by the auxiliary library). A process forked meanwhile
// lacks that thread, and the session it finds may hold half of the change;
// the engine drops the vanished thread's session lock and cannot know, so the
// driver refuses such a session there until it is closed.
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

    /// A change for its scope (none for null).
    class Scope {
    public:
        explicit Scope(SessionChangeMark* mark) noexcept : mark_(mark) {
            if (mark_)
                mark_->begin();
        }
        ~Scope() {
            if (mark_)
                mark_->end();
        }
        Scope(const Scope&) = delete;
        Scope& operator=(const Scope&) = delete;

    private:
        SessionChangeMark* mark_;
    };

private:
    std::atomic<std::uint32_t> thread_{0};
    std::atomic<std::uint32_t> generation_{0};
    std::uint32_t depth_ = 0;
};

} // namespace tarvexcommon
