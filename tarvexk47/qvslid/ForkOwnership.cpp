#include "qvslid/ForkOwnership.h"

#include <pthread.h>
#include <unistd.h>

#include <atomic>

namespace qvslid {

namespace {

std::atomic<std::uint32_t> g_generation{0};
// The process the generation is counted for.
std::atomic<pid_t> g_process{0};

// Counted at the first question in a forked child as well as in our child
// handler: a program's own child handler, registered before the library
// loaded, runs before ours and may call the driver. Until our handler has run
// the child has only the forking thread, so one thread counts.
void countForkedChild() noexcept {
    const pid_t self = ::getpid();
    if (g_process.load(std::memory_order_relaxed) != self) {
        g_process.store(self, std::memory_order_relaxed);
        g_generation.fetch_add(1, std::memory_order_relaxed);
    }
}

// Registered while the library loads, before anything can fork past it.
const int g_registered = [] {
    g_process.store(::getpid(), std::memory_order_relaxed);
    return pthread_atfork(nullptr, nullptr, &countForkedChild);
}();

} // namespace

std::uint32_t forkGeneration() noexcept {
    static_cast<void>(g_registered);
    countForkedChild();
    return g_generation.load(std::memory_order_relaxed);
}

} // namespace qvslid
