// A stand-in's state lock across fork: taken before every fork and given back
// after it, so that a child forked while another thread was inside the
// stand-in finds its state whole and the lock free. In the child a recursive
// lock is made anew (the thread that took it has another id there, which a
// recursive lock does not take for its owner), and so is what its parent's
// threads may have waited on. Only for a lock under which the stand-in calls
// nothing outside itself. Header only: each stand-in registers its own.
#pragma once

#include <pthread.h>

#include <mutex>
#include <new>
#include <type_traits>

namespace standin {

template <class T> void remake(T& object) noexcept {
    new (&object) T;
}

template <class Mutex> void freeInChild(Mutex& mutex) noexcept {
    if constexpr (std::is_same_v<Mutex, std::mutex>)
        mutex.unlock();
    else
        remake(mutex);
}

/// Registers the handlers for the lock STATE().*LOCK; in the child the members
/// STATE().*REMADE are made anew. Called once, while the library loads.
template <auto state, auto lock, auto... remade> int holdAcrossForks() noexcept {
    return pthread_atfork([] { (state().*lock).lock(); }, [] { (state().*lock).unlock(); },
                          [] {
                              freeInChild(state().*lock);
                              (remake(state().*remade), ...);
                          });
}

} // namespace standin
