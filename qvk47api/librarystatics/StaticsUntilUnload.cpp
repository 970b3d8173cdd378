// Linked into each shared library of the driver: the destructors of the
// library's statics (namespace-scope and function-local alike) run when the
// library unloads, after every exit handler of the program, instead of when
// the C++ runtime would run them among those handlers. A program that
// registers an exit handler and then loads the library (dlopen, as a class
// driver does) may call the library from that handler, which runs after
// every handler registered later, the statics' among them.
//
// The compiler registers each static's destructor with __cxa_atexit; this
// library's own definition, hidden, is the one its code binds to.
//
// At the end of the process the program's other threads may still be inside
// calls of the driver, of this library or another: then nothing is destroyed
// (support/libraryCalls.h).
#include <atomic>
#include <cstdlib>

#include "support/libraryCalls.h"

namespace {

struct Destructor {
    void (*run)(void*);
    void* object;
    Destructor* next;
};

// The latest first. Pushed without a lock: a function-local static may be
// built by any thread, also in a child forked while another thread pushed.
std::atomic<Destructor*> gDestructors{nullptr};

} // namespace

extern "C" __attribute__((visibility("hidden"))) int __cxa_atexit(void (*run)(void*), void* object,
                                                                  void* /*library*/) {
    auto* entry = static_cast<Destructor*>(std::malloc(sizeof(Destructor)));
    if (entry == nullptr)
        return -1; // the static then lives on
    entry->run = run;
    entry->object = object;
    entry->next = gDestructors.load(std::memory_order_relaxed);
    while (!gDestructors.compare_exchange_weak(entry->next, entry, std::memory_order_release,
                                               std::memory_order_relaxed)) {
    }
    return 0;
}

namespace {

// The last of the library's destructor functions, so that the others still
// find its statics. A destructor that builds another static registers it,
// and it is run too.
__attribute__((destructor(101))) void destroyStatics() {
    if (!qvsupport::closeLibraryCalls())
        return;
    while (Destructor* entry = gDestructors.exchange(nullptr, std::memory_order_acquire)) {
        while (entry != nullptr) {
            Destructor* next = entry->next;
            entry->run(entry->object);
            std::free(entry);
            entry = next;
        }
    }
}

} // namespace
