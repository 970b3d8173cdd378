// Readers of a table that its writers replace whole, without a lock: a look-up
// in every call must not make every thread take one lock (threads on sessions
// of their own would then wait for each other). A reader counts itself on a
// stripe of its own thread's, on a cache line no other thread writes while the
// threads are fewer than the stripes; a writer publishes the new table, waits
// until no reader can still see the old one, and only then frees it.
//
// Fork-aware as the locks: a count is tagged with the fork generation of the
// process that made it, so that a child never waits for a reader its parent
// had on another thread (only the forking thread lives on, and it forks from
// no read).
//
// Header only, with its state in each library that includes it.
#pragma once

#include <sched.h>

#include <atomic>
#include <cstdint>

#include "support/forkAware.h"

namespace qvsupport {

class ForkAwareReaders {
    static constexpr unsigned kStripes = 64;
    struct alignas(64) Stripe {
        std::atomic<std::uint64_t> count{0};
    };

public:
    constexpr ForkAwareReaders() noexcept = default;
    ForkAwareReaders(const ForkAwareReaders&) = delete;
    ForkAwareReaders& operator=(const ForkAwareReaders&) = delete;

    /// While it lives, what the reader loaded of the table (with a
    /// sequentially consistent load, after the section began) stays.
    class Section {
    public:
        explicit Section(ForkAwareReaders& readers) noexcept {
            // With one thread no writer can run until the read is over.
            if (forkaware::singleThreaded())
                return;
            stripe_ = &readers.stripes_[forkAwareThreadNumber() % kStripes];
            const std::uint64_t tag = tagOf(forkGeneration());
            std::uint64_t word = stripe_->count.load(std::memory_order_relaxed);
            // A count of an earlier process's readers is not this one's.
            // Sequentially consistent, as the writer's publication and its
            // reads of the counts: either the writer sees this count, or this
            // reader's (sequentially consistent) load of the table sees what
            // the writer published.
            while (!stripe_->count.compare_exchange_weak(
                word, (word & kTagMask) == tag ? word + 1 : tag | 1, std::memory_order_seq_cst,
                std::memory_order_relaxed)) {
            }
        }
        ~Section() {
            if (stripe_ != nullptr)
                stripe_->count.fetch_sub(1, std::memory_order_release);
        }
        Section(const Section&) = delete;
        Section& operator=(const Section&) = delete;

    private:
        Stripe* stripe_ = nullptr;
    };

    /// By a writer (one at a time, under the table's lock), after it
    /// published the replacement with a sequentially consistent store:
    /// returns once no reader of this process can still see what was
    /// replaced. Readers never wait, so neither does this for long.
    void waitForReaders() noexcept {
        const std::uint64_t tag = tagOf(forkGeneration());
        for (Stripe& stripe : stripes_) {
            for (;;) {
                const std::uint64_t word = stripe.count.load(std::memory_order_seq_cst);
                if ((word & kTagMask) != tag || (word & kCountMask) == 0)
                    break;
                ::sched_yield();
            }
        }
    }

private:
    static constexpr std::uint64_t kCountMask = 0xFFFFFFFFu;
    static constexpr std::uint64_t kTagMask = ~kCountMask;
    static constexpr std::uint64_t tagOf(std::uint32_t generation) noexcept {
        // Generation 0 is tagged too: an untouched stripe (0) counts no one.
        return (static_cast<std::uint64_t>(generation) + 1) << 32;
    }

    Stripe stripes_[kStripes];
};

} // namespace qvsupport
