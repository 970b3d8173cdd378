// Locks that know the process of their holder. A child forked while another
// thread of its parent held one finds it taken by a thread it does not have:
// the child's first user takes it over (whoever runs first: a fork handler of
// the program's or the library's own code) and the owner of the lock drops or
// rebuilds what that thread was changing. Nothing is held across a fork, so a
// fork waits for no thread and no other process, and a program's own
// fork-safe locks never meet ours in a fixed order.
//
// Header only, with its state in each library that includes it: a stand-in
// and a driver library each count the forks of the process for themselves.
#pragma once

#include <linux/futex.h>
#include <pthread.h>
#include <sys/single_threaded.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include "support/sanitizerBuild.h"

#if defined(QV_UNDER_TSAN)
#include <sanitizer/tsan_interface.h>
#endif

namespace qvsupport {

namespace forkaware {

// The process the generation is counted for, and the generation: 0 in the
// process that loaded the library, one more in each child forked from it
// (and from those). Constant-initialised, never destroyed.
struct ProcessCount {
    std::atomic<std::uint32_t> generation{0};
    std::atomic<pid_t> process{0};
    std::atomic<std::uint32_t> threads{0};
    // The thread that forked this process, and the earliest generation from
    // which it forked every one up to this: its holds of those stay its own.
    std::atomic<std::uint32_t> survivor{0};
    std::atomic<std::uint32_t> survivorSince{0};
};
inline ProcessCount gProcessCount;

// Static TLS: read on every lock, also while a library is being loaded, where a
// dynamic block would be asked for through __tls_get_addr.
inline thread_local std::uint32_t tThreadNumber __attribute__((tls_model("initial-exec"))) = 0;
// On a thread between the library's prepare handler and its parent or child
// handler: only there can the process have changed under it.
inline thread_local bool tForking __attribute__((tls_model("initial-exec"))) = false;

inline std::uint32_t threadNumber() noexcept {
    std::uint32_t number = tThreadNumber;
    if (number == 0) {
        do
            number = gProcessCount.threads.fetch_add(1, std::memory_order_relaxed) + 1;
        while (number == 0);
        tThreadNumber = number;
    }
    return number;
}

// In a forked child only its forking thread runs until the library's child
// handler returns: the first call here there is on that thread.
inline std::uint32_t recount() noexcept {
    const pid_t self = ::getpid();
    const pid_t counted = gProcessCount.process.load(std::memory_order_relaxed);
    if (counted != self) {
        gProcessCount.process.store(self, std::memory_order_relaxed);
        if (counted != 0) {
            const std::uint32_t forked = gProcessCount.generation.load(std::memory_order_relaxed);
            const std::uint32_t forking = threadNumber();
            if (gProcessCount.survivor.load(std::memory_order_relaxed) != forking) {
                gProcessCount.survivor.store(forking, std::memory_order_relaxed);
                gProcessCount.survivorSince.store(forked, std::memory_order_relaxed);
            }
            gProcessCount.generation.store(forked + 1, std::memory_order_relaxed);
        }
    }
    return gProcessCount.generation.load(std::memory_order_relaxed);
}

// Only counters: a handler that took a lock would order it against every lock
// of the program. The process id is asked for only on the forking thread
// while its fork is under way (a child handler of the program's, registered
// before the library loaded, runs before the library's and may call it); the
// program's other threads go on at full speed meanwhile, also the one whose
// call the fork may be waiting for in a program's own prepare handler.
inline void prepare() noexcept {
    recount();
    tForking = true;
}
inline void parent() noexcept {
    tForking = false;
}
inline void child() noexcept {
    recount();
    tForking = false;
}

// Registered while the library loads, before anything can fork past it.
inline const int gHandlers = ::pthread_atfork(&prepare, &parent, &child);

inline long futex(std::atomic<std::uint32_t>& word, int operation, std::uint32_t value,
                  const timespec* timeout = nullptr) noexcept {
    static_assert(sizeof(std::atomic<std::uint32_t>) == sizeof(std::uint32_t));
    return ::syscall(SYS_futex, reinterpret_cast<std::uint32_t*>(&word), operation, value, timeout,
                     nullptr, 0);
}

// For tests only, never set by a library: called with the lock by a thread
// that read a lock word an earlier process took, before it reads the holder,
// which is the window where another thread may take the hold over and let go.
inline std::atomic<void (*)(const void* lock) noexcept> gTakeOverWindow{nullptr};

// For tests only, never set by a library: called with the lock by the
// forking thread letting go in its child of a hold it took before the fork,
// between clearing the holder and freeing the word.
inline std::atomic<void (*)(const void* lock) noexcept> gReleaseWindow{nullptr};

inline void wait(std::atomic<std::uint32_t>& word, std::uint32_t seen,
                 const timespec* timeout = nullptr) noexcept {
    futex(word, FUTEX_WAIT_PRIVATE, seen, timeout);
}

inline void wake(std::atomic<std::uint32_t>& word, int count) noexcept {
    futex(word, FUTEX_WAKE_PRIVATE, static_cast<std::uint32_t>(count));
}

// While the process never had a second thread, no other thread can see a
// lock: plain loads and stores do (libstdc++ and the C library do the same).
inline bool singleThreaded() noexcept {
#if defined(QV_UNDER_TSAN)
    return false; // the detector is told of every atomic
#else
    return __libc_single_threaded != 0;
#endif
}

} // namespace forkaware

/// The fork generation of the calling process: equal in two places of one
/// library only when they are the same process.
inline std::uint32_t forkGeneration() noexcept {
    static_cast<void>(forkaware::gHandlers);
    if (forkaware::tForking ||
        forkaware::gProcessCount.process.load(std::memory_order_relaxed) == 0)
        return forkaware::recount();
    return forkaware::gProcessCount.generation.load(std::memory_order_relaxed);
}

/// A number of the calling thread, never given twice in one process, and kept
/// by the forking thread in its child.
inline std::uint32_t forkAwareThreadNumber() noexcept {
    return forkaware::threadNumber();
}

/// A recursive mutex whose holder is known by its process and thread. In a
/// forked child, a hold by a thread that did not survive the fork is taken
/// over by the child's first user; the forking thread keeps its own holds,
/// and the child's other threads wait for it to let go.
/// The first hold in a process other than the last holder's calls ADOPT (with
/// `heldAtFork` true when the hold was taken over), under the lock, before
/// the locker goes on: there the owner drops or rebuilds what that holder may
/// have been changing and forgets what the parent's other threads held.
/// Constant-initialised and trivially destroyed: usable from any static's
/// construction or destruction.
///
/// The lock word is the classic three-state futex lock (free, held, held with
/// sleepers: only an unlock that finds sleepers makes a system call, and
/// sleepers wait on the word itself), tagged with the fork generation of the
/// process that took it. The holder's generation and thread sit in a second
/// word that the slow path reads to nest and to decide a take-over, and the
/// unlock to tell a hold taken before a fork.
/// While the process never had a second thread no atomic instruction is used,
/// as the C library does for its own locks.
class ForkAwareMutex {
public:
    using Adopt = void (*)(void* owner, bool heldAtFork) noexcept;

    constexpr ForkAwareMutex() noexcept = default;
    constexpr ForkAwareMutex(Adopt adopt, void* owner) noexcept : adopt_(adopt), owner_(owner) {}
    ForkAwareMutex(const ForkAwareMutex&) = delete;
    ForkAwareMutex& operator=(const ForkAwareMutex&) = delete;

    void lock() noexcept {
        annotate(kPreLock);
        if (!takeFree())
            acquireSlow(true);
        annotate(kPostLock);
    }

    bool try_lock() noexcept {
        annotate(kPreTryLock);
        const bool taken = takeFree() || acquireSlow(false);
        annotate(taken ? kPostTryLock : kPostTryLockFailed);
        return taken;
    }

    /// Only by the thread that holds it.
    void unlock() noexcept {
        annotate(kPreUnlock);
        if (--depth_ == 0) {
            if (forkaware::singleThreaded()) {
                holder_.store(0, std::memory_order_relaxed);
                state_.store(0, std::memory_order_relaxed);
            } else if (generationOf(holder_.load(std::memory_order_relaxed)) !=
                       forkaware::gProcessCount.generation.load(std::memory_order_relaxed))
                [[unlikely]] {
                // Taken before a fork: in a child only its forking thread holds
                // such a hold. The count is read without the forking check: a
                // child handler that runs before the count moved runs in a
                // child with no other thread, where the plain order below is
                // as safe as in the parent.
                releaseTakenEarlier();
            } else {
                holder_.store(0, std::memory_order_relaxed);
                letGo();
            }
        }
        annotate(kPostUnlock);
    }

    /// True on the thread that holds it.
    bool heldByThisThread() const noexcept {
        const std::uint64_t held = holder_.load(std::memory_order_relaxed);
        return held != 0 && threadOf(held) == forkAwareThreadNumber();
    }

    /// Holds of the calling thread (0 when another thread, or none, holds it).
    std::uint32_t depthHeldByThisThread() const noexcept { return heldByThisThread() ? depth_ : 0; }

    /// Whether ADOPT ran for the calling process (or it is the one that loaded
    /// the library): until it did, a reader that bypasses the lock for what it
    /// guards takes it once, so that the owner can rebuild first.
    bool adoptedHere() const noexcept {
        return adoptedGeneration_.load(std::memory_order_acquire) == forkGeneration();
    }

private:
    // The lock word: the generation's tag above two bits of state.
    static constexpr std::uint32_t kHeld = 1;
    static constexpr std::uint32_t kSleepers = 2;
    static constexpr std::uint32_t kBusyMask = 3;
    static constexpr std::uint32_t tagOf(std::uint32_t generation) noexcept {
        return generation << 2;
    }

    static constexpr std::uint64_t holderOf(std::uint32_t generation,
                                            std::uint32_t thread) noexcept {
        return static_cast<std::uint64_t>(generation) << 32 | thread;
    }
    static constexpr std::uint32_t threadOf(std::uint64_t held) noexcept {
        return static_cast<std::uint32_t>(held);
    }
    static constexpr std::uint32_t generationOf(std::uint64_t held) noexcept {
        return static_cast<std::uint32_t>(held >> 32);
    }

    // The fast path: a free lock taken with one compare-exchange (a plain
    // store while the process has a single thread).
    bool takeFree() noexcept {
        const std::uint32_t generation = forkGeneration();
        const std::uint32_t word = tagOf(generation) | kHeld;
        if (forkaware::singleThreaded()) {
            if (state_.load(std::memory_order_relaxed) != 0)
                return false;
            state_.store(word, std::memory_order_relaxed);
        } else {
            std::uint32_t expected = 0;
            if (!state_.compare_exchange_strong(expected, word, std::memory_order_acquire,
                                                std::memory_order_relaxed))
                return false;
        }
        taken(generation, false);
        return true;
    }

    void taken(std::uint32_t generation, bool heldAtFork) noexcept {
        holder_.store(holderOf(generation, forkAwareThreadNumber()), std::memory_order_relaxed);
        depth_ = 1;
        adoptIn(generation, heldAtFork);
    }

    bool acquireSlow(bool block) noexcept {
        const std::uint32_t generation = forkGeneration();
        const std::uint32_t self = forkAwareThreadNumber();
        const std::uint64_t mine = holderOf(generation, self);
        // Once this thread slept, it takes the lock as "with sleepers": others
        // may still sleep behind it, and its unlock must wake one.
        std::uint32_t busy = kHeld;
        for (;;) {
            std::uint32_t word = state_.load(std::memory_order_relaxed);
            if ((word & kBusyMask) == 0) {
                if (state_.compare_exchange_weak(word, tagOf(generation) | busy,
                                                 std::memory_order_acquire,
                                                 std::memory_order_relaxed)) {
                    taken(generation, false);
                    return true;
                }
                continue;
            }
            if ((word & ~kBusyMask) != tagOf(generation)) {
                if (const auto window = forkaware::gTakeOverWindow.load(std::memory_order_relaxed))
                    window(this);
            }
            const std::uint64_t held = holder_.load(std::memory_order_acquire);
            if (held != 0 && threadOf(held) == self) {
                // Ours already; after a fork from inside a hold, in the child too,
                // where it keeps the generation it was taken in (the word's):
                // the unlock tells a hold taken before the fork by it alone.
                ++depth_;
                adoptIn(generation, false);
                return true;
            }
            if (!holderHere(word, held, generation)) {
                // Held by a thread of a process this one was forked from, which
                // is not here. Such a word is never written again once it
                // changed, so the take-over is one compare-exchange from the
                // very word judged: a thread whose holder was read after
                // another took the hold over and let go finds another word
                // and judges again (as when a waiter marked it). The holder
                // names itself after, as on the fast path.
                if (!state_.compare_exchange_strong(word, tagOf(generation) | kSleepers,
                                                    std::memory_order_acquire,
                                                    std::memory_order_relaxed))
                    continue;
                holder_.store(mine, std::memory_order_relaxed);
                depth_ = 1;
                adoptIn(generation, true);
                return true;
            }
            if (!block)
                return false;
            // No spinning, as the C library's default mutex: on a loaded
            // machine a spinning waiter takes the processor from the holder.
            busy = kSleepers;
            if ((word & kBusyMask) != kSleepers &&
                !state_.compare_exchange_weak(word, (word & ~kBusyMask) | kSleepers,
                                              std::memory_order_relaxed, std::memory_order_relaxed))
                continue;
            forkaware::wait(state_, (word & ~kBusyMask) | kSleepers);
        }
    }

    void letGo() noexcept {
        if ((state_.exchange(0, std::memory_order_release) & kBusyMask) == kSleepers)
            forkaware::wake(state_, 1);
    }

    // The forking thread letting go, in its child, of a hold it took before
    // the fork. Another thread of the child would take the earlier process's
    // word without a holder for a vanished thread's between its two writes,
    // and take it over: the word gets this process's tag first (keeping its
    // sleepers), and only then is the holder cleared, published to whoever
    // reads it so that its take-over from the old word then fails. Out of
    // line: the unlock's fast path then needs no frame.
    [[gnu::noinline, gnu::cold]] void releaseTakenEarlier() noexcept {
        const std::uint32_t tag = tagOf(forkGeneration());
        std::uint32_t word = state_.load(std::memory_order_relaxed);
        while (!state_.compare_exchange_weak(
            word, tag | (word & kBusyMask), std::memory_order_relaxed, std::memory_order_relaxed)) {
        }
        holder_.store(0, std::memory_order_release);
        if (const auto window = forkaware::gReleaseWindow.load(std::memory_order_relaxed))
            window(this);
        letGo();
    }

    // Whether the holder of WORD (HELD its identity) is a thread of this process.
    static bool holderHere(std::uint32_t word, std::uint64_t held,
                           std::uint32_t generation) noexcept {
        if ((word & ~kBusyMask) == tagOf(generation))
            return true; // taken in this process (its holder may not have named itself yet)
        if (held == 0)
            return false; // an earlier process's thread between its two writes
        return generationOf(held) == generation || survived(held);
    }

    // A hold of an earlier process's thread that is here: the thread that
    // forked every process since (it lets go in time, as anywhere).
    static bool survived(std::uint64_t held) noexcept {
        return threadOf(held) ==
                   forkaware::gProcessCount.survivor.load(std::memory_order_relaxed) &&
               generationOf(held) >=
                   forkaware::gProcessCount.survivorSince.load(std::memory_order_relaxed);
    }

    void adoptIn(std::uint32_t generation, bool heldAtFork) noexcept {
        if (generation == lastGeneration_ && !heldAtFork)
            return;
        lastGeneration_ = generation;
        if (adopt_ != nullptr)
            adopt_(owner_, heldAtFork);
        // After the owner rebuilt: a reader that sees it sees what it rebuilt.
        adoptedGeneration_.store(generation, std::memory_order_release);
    }

    enum Event {
        kPreLock,
        kPostLock,
        kPreTryLock,
        kPostTryLock,
        kPostTryLockFailed,
        kPreUnlock,
        kPostUnlock
    };
    void annotate([[maybe_unused]] Event event) noexcept {
#if defined(QV_UNDER_TSAN)
        // The detector gives up on a child of a process with threads, and holds
        // of threads a child lacks would read to it as double locks: only the
        // process that loaded the library is told; the atomics still order.
        if (forkGeneration() != 0)
            return;
        switch (event) {
        case kPreLock:
            __tsan_mutex_pre_lock(this, 0);
            break;
        case kPostLock:
            __tsan_mutex_post_lock(this, 0, 0);
            break;
        case kPreTryLock:
            __tsan_mutex_pre_lock(this, __tsan_mutex_try_lock);
            break;
        case kPostTryLock:
            __tsan_mutex_post_lock(this, __tsan_mutex_try_lock, 0);
            break;
        case kPostTryLockFailed:
            __tsan_mutex_post_lock(this, __tsan_mutex_try_lock | __tsan_mutex_try_lock_failed, 0);
            break;
        case kPreUnlock:
            __tsan_mutex_pre_unlock(this, 0);
            break;
        case kPostUnlock:
            __tsan_mutex_post_unlock(this, 0);
            break;
        }
#endif
    }

    std::atomic<std::uint32_t> state_{0};
    std::atomic<std::uint64_t> holder_{0};
    // By the holder only.
    std::uint32_t depth_ = 0;
    std::uint32_t lastGeneration_ = 0;
    // The same once ADOPT returned; read by readers that bypass the lock.
    std::atomic<std::uint32_t> adoptedGeneration_{0};
    Adopt adopt_ = nullptr;
    void* owner_ = nullptr;
};

/// A condition over a ForkAwareMutex held once: no lock of its own, so a
/// child never finds it taken. Waits may wake without a notification; a wait
/// under a nested hold is refused (the process stops with a message) in
/// builds with assertions.
class ForkAwareCondition {
public:
    constexpr ForkAwareCondition() noexcept = default;
    ForkAwareCondition(const ForkAwareCondition&) = delete;
    ForkAwareCondition& operator=(const ForkAwareCondition&) = delete;

    template <class Lock> void wait(Lock& lock) noexcept { waitFor(lock, nullptr); }

    template <class Lock, class Predicate> void wait(Lock& lock, Predicate done) {
        while (!done())
            wait(lock);
    }

    /// False when the time passed (on the monotonic clock) before a notification.
    template <class Lock, class Rep, class Period>
    bool waitFor(Lock& lock, std::chrono::duration<Rep, Period> time) noexcept {
        const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(time).count();
        if (ns <= 0)
            return false;
        timespec timeout{static_cast<time_t>(ns / 1000000000), static_cast<long>(ns % 1000000000)};
        return waitFor(lock, &timeout);
    }

    /// Waits until DONE or until the deadline (steady clock): DONE's last answer.
    template <class Lock, class Predicate>
    bool waitUntil(Lock& lock, std::chrono::steady_clock::time_point deadline, Predicate done) {
        while (!done()) {
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= std::chrono::steady_clock::duration::zero())
                return done();
            waitFor(lock, left);
        }
        return true;
    }

    void notify_all() noexcept { notify(INT_MAX); }
    void notify_one() noexcept { notify(1); }

private:
    static ForkAwareMutex& mutexOf(ForkAwareMutex& mutex) noexcept { return mutex; }
    template <class Lock> static ForkAwareMutex& mutexOf(Lock& lock) noexcept {
        return *lock.mutex();
    }

    template <class Lock> bool waitFor(Lock& lock, const timespec* timeout) noexcept {
#if !defined(NDEBUG)
        // A wait gives up one hold: under a nested one it would sleep holding
        // the mutex, and whoever should notify would wait for it for ever.
        if (mutexOf(lock).depthHeldByThisThread() != 1) {
            std::fprintf(stderr,
                         "ForkAwareCondition: a wait needs its mutex held once by the waiting "
                         "thread (held %u times)\n",
                         mutexOf(lock).depthHeldByThisThread());
            std::abort();
        }
#endif
        const std::uint32_t seen = sequence_.load(std::memory_order_acquire);
        waiters_.fetch_add(1, std::memory_order_seq_cst);
        lock.unlock();
        const long result = forkaware::futex(sequence_, FUTEX_WAIT_PRIVATE, seen, timeout);
        const int error = result == 0 ? 0 : errno;
        waiters_.fetch_sub(1, std::memory_order_relaxed);
        lock.lock();
        return error != ETIMEDOUT;
    }

    void notify(int count) noexcept {
        sequence_.fetch_add(1, std::memory_order_seq_cst);
        if (waiters_.load(std::memory_order_seq_cst) != 0)
            forkaware::wake(sequence_, count);
    }

    std::atomic<std::uint32_t> sequence_{0};
    std::atomic<std::uint32_t> waiters_{0};
};

} // namespace qvsupport
