// The one fork handler that holds the stand-ins' locks (standin_fork.h).
#include "standin_fork.h"

#include <pthread.h>

#include <algorithm>
#include <functional>
#include <mutex>
#include <vector>

namespace standin {
namespace {

struct Registry {
    // Held across fork too: no library adds or removes a lock meanwhile.
    std::mutex mutex;
    // By address.
    std::vector<ForkHeldLock> locks;
};

// Never destroyed: a stand-in may unload after the statics of this one.
Registry& registry() {
    static Registry& r = *new Registry;
    return r;
}

// Set on the forking thread while it holds every lock for its fork.
thread_local bool t_heldForFork = false;

bool before(const ForkHeldLock& a, const ForkHeldLock& b) {
    return std::less<const void*>()(a.lock, b.lock);
}

void takeAll() {
    Registry& r = registry();
    r.mutex.lock();
    for (const ForkHeldLock& held : r.locks)
        held.take();
    t_heldForFork = true;
}

void giveBackAll() {
    t_heldForFork = false;
    Registry& r = registry();
    for (auto held = r.locks.rbegin(); held != r.locks.rend(); ++held)
        held->giveBack();
    r.mutex.unlock();
}

void freeAllInChild() {
    t_heldForFork = false;
    Registry& r = registry();
    for (auto held = r.locks.rbegin(); held != r.locks.rend(); ++held)
        held->freeInChild();
    r.mutex.unlock();
}

// Registered once: the library is never unloaded.
const int g_forkHandlers = pthread_atfork(&takeAll, &giveBackAll, &freeAllInChild);

} // namespace

void holdLockAcrossForks(const ForkHeldLock& lock) noexcept {
    static_cast<void>(g_forkHandlers);
    Registry& r = registry();
    std::unique_lock<std::mutex> guard(r.mutex, std::defer_lock);
    if (t_heldForFork) {
        // A stand-in loaded by a fork handler of the program's, on the thread
        // that holds every lock (and the list) for its fork: its lock is held
        // as theirs are, and given back with them. No other thread knows it yet.
        t_heldForFork = false;
        lock.take();
        t_heldForFork = true;
    } else {
        guard.lock();
    }
    r.locks.insert(std::upper_bound(r.locks.begin(), r.locks.end(), lock, before), lock);
}

bool heldForThisFork() noexcept { return t_heldForFork; }

void forgetForkHeldLock(const void* lock) noexcept {
    Registry& r = registry();
    std::unique_lock<std::mutex> guard(r.mutex, std::defer_lock);
    if (t_heldForFork) {
        // Unloaded by a fork handler of the program's, on the thread that
        // holds every lock for its fork: given back before it goes.
        t_heldForFork = false;
        for (const ForkHeldLock& held : r.locks)
            if (held.lock == lock)
                held.giveBack();
        t_heldForFork = true;
    } else {
        guard.lock();
    }
    r.locks.erase(std::remove_if(r.locks.begin(), r.locks.end(),
                                 [&](const ForkHeldLock& held) { return held.lock == lock; }),
                  r.locks.end());
}

} // namespace standin
