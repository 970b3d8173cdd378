// Counts the heap allocations of the whole process while an AllocationCounter lives
// (malloc, calloc, realloc and aligned_alloc, and operator new through them): a hook of the
// sanitizer's allocator in sanitized builds, else the C allocator's entry points
// replaced by counting ones. The same hook runs a thread's one-shot allocation hook.
#pragma once

#include <cstdint>

namespace meastest {

class AllocationCounter {
public:
    AllocationCounter();
    ~AllocationCounter();
    AllocationCounter(const AllocationCounter&) = delete;
    AllocationCounter& operator=(const AllocationCounter&) = delete;

    /// Allocations since construction.
    std::uint64_t count() const;
};

/// Runs HOOK once, at the next heap allocation of the calling thread, inside
/// the call that allocates: a test stops a thread in the middle of a library
/// call that allocates while it holds a lock of its own.
void onNextAllocationOfThisThread(void (*hook)());

} // namespace meastest
