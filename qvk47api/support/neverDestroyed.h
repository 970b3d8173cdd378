// State that a library's exports may reach from a program's exit handlers,
// or from a thread still inside a call while the process exits: built in
// place on first use and never destroyed, so it outlives every exit handler,
// whenever the program registered it (a static destroyed at exit is gone
// before the handlers registered ahead of its construction run). No heap of
// its own: hold in it what keeps no memory once its users are gone (a lock,
// an emptied table), so that a library unloaded leaves nothing behind.
#pragma once

#include <new>
#include <utility>

namespace qvsupport {

template <class T> class NeverDestroyed {
public:
    template <class... Args> explicit NeverDestroyed(Args&&... args) {
        new (storage_) T(std::forward<Args>(args)...);
    }
    NeverDestroyed(const NeverDestroyed&) = delete;
    NeverDestroyed& operator=(const NeverDestroyed&) = delete;

    T& get() noexcept { return *std::launder(reinterpret_cast<T*>(storage_)); }
    T* operator->() noexcept { return &get(); }

private:
    alignas(T) unsigned char storage_[sizeof(T)];
};

} // namespace qvsupport
