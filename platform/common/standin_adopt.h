// What a stand-in keeps of its state in a forked child whose first user took
// the stand-in's lock over from a thread the child does not have
// (support/forkAware.h): nothing is held across a fork, so that thread may
// have stopped half-way through a change. What it was changing in place is
// set aside whole (kept for ever, never used again) and made anew; what it
// could only replace whole is found as it was last published; the rest is
// kept. Header only: each stand-in keeps its own.
#pragma once

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>
#include <type_traits>
#include <utility>

namespace standin {

/// Parts of a stand-in's state (bits) that the holder of its lock is changing
/// in place. Written by the holder only.
class Changes {
public:
    /// Marks PARTS as being changed until it goes; nests on the holder's thread.
    class Mark {
    public:
        Mark(Changes& changes, unsigned parts) noexcept
            : changes_(changes), before_(changes.parts_.load(std::memory_order_relaxed)) {
            changes_.parts_.store(before_ | parts, std::memory_order_relaxed);
            // In memory before any part of the change: a child that sees part
            // of it sees the mark too.
            std::atomic_thread_fence(std::memory_order_seq_cst);
        }
        ~Mark() { changes_.parts_.store(before_, std::memory_order_release); }
        Mark(const Mark&) = delete;
        Mark& operator=(const Mark&) = delete;

    private:
        Changes& changes_;
        const unsigned before_;
    };

    /// Clears the marks while the holder gives the lock up in the middle of
    /// a call (a wait), with nothing half-changed, and puts them back after.
    class Pause {
    public:
        explicit Pause(Changes& changes) noexcept
            : changes_(changes), marked_(changes.parts_.exchange(0, std::memory_order_release)) {}
        ~Pause() {
            changes_.parts_.store(marked_, std::memory_order_relaxed);
            std::atomic_thread_fence(std::memory_order_seq_cst);
        }
        Pause(const Pause&) = delete;
        Pause& operator=(const Pause&) = delete;

    private:
        Changes& changes_;
        const unsigned marked_;
    };

    /// In a child, under the taken-over lock: the parts its last holder left
    /// marked, forgotten from here on.
    unsigned takeLeft() noexcept { return parts_.exchange(0, std::memory_order_relaxed); }

private:
    std::atomic<unsigned> parts_{0};
};

namespace adopt_detail {
struct SetAside {
    SetAside* next;
};
// Reachable from here, so that a leak checker sees what the blocks still
// point to as kept, not lost.
inline std::atomic<SetAside*> gSetAside{nullptr};
} // namespace adopt_detail

/// Keeps the SIZE bytes at OBJECT for ever as they are (pointers included),
/// without running anything of theirs.
inline void keepForEver(const void* object, std::size_t size) noexcept {
    auto* block =
        static_cast<adopt_detail::SetAside*>(std::malloc(sizeof(adopt_detail::SetAside) + size));
    if (block == nullptr)
        return;
    std::memcpy(block + 1, object, size);
    block->next = adopt_detail::gSetAside.load(std::memory_order_relaxed);
    while (!adopt_detail::gSetAside.compare_exchange_weak(block->next, block))
        ;
}

/// Keeps VALUE for ever: reachable, never destroyed.
template <class T> void keepValueForEver(T value) noexcept {
    alignas(T) unsigned char bytes[sizeof(T)];
    new (bytes) T(std::move(value));
    keepForEver(bytes, sizeof(T));
}

/// Sets OBJECT aside as it is and makes a new one in its place from ARGS: a
/// half-changed object is neither used nor destroyed.
template <class T, class... Args> void setAsideAndRemake(T& object, Args&&... args) noexcept {
    keepForEver(&object, sizeof(T));
    new (&object) T(std::forward<Args>(args)...);
}

/// A value its lock's holder replaces whole: a changed copy takes its place in
/// one store. A child that takes the lock over from a thread it does not have
/// finds the last value published, never a half-changed one (a copy that
/// thread was making is its own; the value it replaced may stay unfreed).
/// Read and changed under the owner's lock only; what get() returns is valid
/// until the next change.
template <class T> class Published {
public:
    Published() : current_(new T()) {}
    ~Published() { delete current_.load(std::memory_order_relaxed); }
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const noexcept { return *current_.load(std::memory_order_relaxed); }

    /// Publishes a copy changed by CHANGE (called with T&); returns what
    /// CHANGE returned.
    template <class Change> decltype(auto) change(Change&& change) {
        auto next = std::make_unique<T>(get());
        if constexpr (std::is_void_v<decltype(change(*next))>) {
            change(*next);
            publish(std::move(next));
        } else {
            decltype(auto) result = change(*next);
            publish(std::move(next));
            return result;
        }
    }

    /// Publishes VALUE in place of the current one.
    void replace(T value) { publish(std::make_unique<T>(std::move(value))); }

private:
    void publish(std::unique_ptr<T> next) {
        // Whole in memory before it is reachable.
        delete current_.exchange(next.release(), std::memory_order_acq_rel);
    }

    std::atomic<T*> current_;
};

} // namespace standin
