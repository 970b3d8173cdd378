#include "atat/KeptForEver.h"

#include <atomic>
#include <cstdlib>
#include <cstring>

namespace {

struct Kept {
    Kept* next;
};

// Pushed without a lock: a child may keep what it takes over from any thread.
std::atomic<Kept*> gKept{nullptr};

} // namespace

namespace atat {

void keepForEver(const void* object, std::size_t size) noexcept {
    auto* block = static_cast<Kept*>(std::malloc(sizeof(Kept) + size));
    if (block == nullptr)
        return;
    std::memcpy(block + 1, object, size);
    block->next = gKept.load(std::memory_order_relaxed);
    while (!gKept.compare_exchange_weak(block->next, block))
        ;
}

} // namespace atat
