// State that a library's exports may reach from a program's exit handlers,
// or from a thread still inside a call while the process exits: built in
// place on first use and never destroyed, so it outlives every exit handler,
// whenever the program registered it (a static destroyed at exit is gone
// before the handlers registered ahead of its construction run). No heap of
// its own: what the object holds is given back at unload by a destructor
// function of its library (which runs after every exit handler), or is
// nothing once its users are gone.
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
