#include "measurement/helpers/AllocationCounter.h"

#include <atomic>
#include <cstddef>
#include "helpers/Sanitizers.h"

namespace {

std::atomic<bool> gCounting{false};
std::atomic<std::uint64_t> gAllocations{0};
thread_local void (*tNextAllocation)() = nullptr;

void counted() {
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
    if (void (*hook)() = tNextAllocation) {
        tNextAllocation = nullptr;
        hook();
    }
}

} // namespace

// A sanitizer's runtime owns malloc and calls it before main: a replacement
// of ours would run before the runtime is ready. Its hooks count instead.
#if defined(QV_UNDER_ASAN) || defined(QV_UNDER_TSAN)

extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*onMalloc)(const volatile void*, std::size_t), void (*onFree)(const volatile void*));

namespace {
void onMalloc(const volatile void*, std::size_t) { counted(); }
void onFree(const volatile void*) {}
void installHooks() {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree);
    (void)installed;
}
} // namespace

#else

// The C library's own allocator under the names it exports for replacements.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
void* __libc_memalign(std::size_t, std::size_t);
void __libc_free(void*);

void* malloc(std::size_t n) {
    counted();
    return __libc_malloc(n);
}
void* calloc(std::size_t n, std::size_t size) {
    counted();
    return __libc_calloc(n, size);
}
void* realloc(void* p, std::size_t n) {
    counted();
    return __libc_realloc(p, n);
}
void* aligned_alloc(std::size_t alignment, std::size_t n) {
    counted();
    return __libc_memalign(alignment, n);
}
void free(void* p) { __libc_free(p); }
}

namespace {
void installHooks() {}
} // namespace

#endif

namespace meastest {

AllocationCounter::AllocationCounter() {
    installHooks();
    gAllocations.store(0);
    gCounting.store(true);
}

AllocationCounter::~AllocationCounter() { gCounting.store(false); }

std::uint64_t AllocationCounter::count() const { return gAllocations.load(); }

void onNextAllocationOfThisThread(void (*hook)()) {
    installHooks();
    tNextAllocation = hook;
}

} // namespace meastest
