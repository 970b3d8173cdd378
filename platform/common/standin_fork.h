// A stand-in's state lock across fork: taken before every fork and given back
// after it, so that a child forked while another thread was inside the
// stand-in finds its state whole and the lock free. Only for a lock under
// which the stand-in calls nothing outside itself.
//
// The locks of every stand-in of the process are held by one fork handler
// (libstandin_fork.so, never unloaded), which takes them in the order of their
// addresses and gives them back in the reverse order: one order whatever the
// stand-ins loaded, unloaded and loaded again before (a handler of each
// stand-in's own would be registered anew at each load, and fork runs those
// in the reverse order of registration). A lock leaves the list when its
// library unloads. By address, as the race detector knows a lock, also when a
// lock of a library loaded later takes the place of one unloaded; and any one
// order is sound, since no stand-in takes one of these locks inside another.
#pragma once

#include <mutex>
#include <new>
#include <type_traits>

namespace standin {

struct ForkHeldLock {
    const void* lock;
    void (*take)();
    void (*giveBack)();
    void (*freeInChild)();
};

/// Adds LOCK to the locks held across fork.
__attribute__((visibility("default"))) void holdLockAcrossForks(const ForkHeldLock& lock) noexcept;
/// Removes the lock at LOCK from them.
__attribute__((visibility("default"))) void forgetForkHeldLock(const void* lock) noexcept;
/// True on the thread that forks, from the moment every lock is held for its
/// fork until they are given back: a program's prepare handler that runs
/// after the one that holds them (registered before the stand-ins loaded),
/// or its child handler that runs before the one that frees them, is on that
/// thread.
__attribute__((visibility("default"))) bool heldForThisFork() noexcept;

/// A stand-in's state lock that the thread holding every lock for a fork
/// enters freely: its handlers may call the stand-in, whose state is whole
/// while the locks are held. That thread holds MUTEX itself then (it took it
/// for the fork), so that a wait on a condition variable over native() is
/// sound on it as on any other thread.
template <class Mutex> class BasicForkHeldMutex {
public:
    void lock() {
        if (!heldForThisFork())
            m_mutex.lock();
    }
    void unlock() {
        if (!heldForThisFork())
            m_mutex.unlock();
    }
    /// Held by the caller whenever it holds this lock.
    Mutex& native() noexcept { return m_mutex; }

private:
    Mutex m_mutex;
};
using ForkHeldMutex = BasicForkHeldMutex<std::mutex>;
using ForkHeldRecursiveMutex = BasicForkHeldMutex<std::recursive_mutex>;

template <class T> void remake(T& object) noexcept {
    new (&object) T;
}

template <class Mutex> void freeInChild(Mutex& mutex) noexcept {
    // Unlocked, so that a race detector sees it given back. A recursive lock
    // refuses (the thread that took it has another id in the child, which it
    // does not take for its owner) and is made anew.
    mutex.unlock();
    if constexpr (!std::is_same_v<Mutex, std::mutex>)
        remake(mutex);
}

/// Holds the lock STATE().*LOCK across forks from its construction, while the
/// library loads, to its destruction, when it unloads; in the child the members
/// STATE().*REMADE are made anew too (what its parent's threads may have
/// waited on).
template <auto state, auto lock, auto... remade> class HeldAcrossForks {
public:
    // The state is built first, so that it outlives the lock's entry.
    HeldAcrossForks() noexcept : m_held(&(state().*lock)) {
        holdLockAcrossForks({m_held, &take, &giveBack, &inChild});
    }
    ~HeldAcrossForks() { forgetForkHeldLock(m_held); }
    HeldAcrossForks(const HeldAcrossForks&) = delete;
    HeldAcrossForks& operator=(const HeldAcrossForks&) = delete;

private:
    static void take() { (state().*lock).lock(); }
    static void giveBack() { (state().*lock).unlock(); }
    static void inChild() {
        freeInChild(state().*lock);
        (remake(state().*remade), ...);
    }

    const void* m_held;
};

} // namespace standin
