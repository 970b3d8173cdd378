#include "qvslid/ForkOwnership.h"

#include <pthread.h>

#include <atomic>

namespace qvslid {

namespace {

std::atomic<std::uint32_t> g_generation{0};

void countForkedChild() noexcept { g_generation.fetch_add(1, std::memory_order_relaxed); }

// Registered while the library loads, before anything can fork past it.
const int g_registered = pthread_atfork(nullptr, nullptr, &countForkedChild);

} // namespace

std::uint32_t forkGeneration() noexcept {
    static_cast<void>(g_registered);
    return g_generation.load(std::memory_order_relaxed);
}

} // namespace qvslid
