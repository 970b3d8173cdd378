#include "measurement/dsp/dspArrays.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

// The measurement arrays and work buffers are freed and allocated again when record
// lengths change. Aligned blocks of the C heap were never reused then (each asked for
// more than the hole the last one left), and anything small kept in between pinned the
// holes, so the heap grew with every change. Large blocks are mapped on their own;
// small ones come from malloc at their exact size, which a hole of that size serves.
// Mapping a block anew costs a fault per page on its first use, which took longer than
// the measurement of a long record: a few freed blocks stay mapped for the next request.

namespace {

// Where a block came from, just before its first value.
struct BlockOrigin {
    void* base;
    std::size_t mapped; // 0: from malloc
};

constexpr std::size_t kOwnMappingBytes = std::size_t{128} << 10;

// Under a sanitizer every block stays with its allocator, which checks and tracks it.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kMapLargeBlocks = false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
constexpr bool kMapLargeBlocks = false;
#else
constexpr bool kMapLargeBlocks = true;
#endif
#else
constexpr bool kMapLargeBlocks = true;
#endif

// The freed mappings kept: each slot holds a base address (page-aligned) with the
// mapping's page count less one in its low bits, or 0. Without a lock, so that a
// child forked while another thread frees a block finds nothing held.
constexpr int kKeptSlots = 8;
constexpr std::size_t kKeptPagesMax = 1025; // 4 MiB of values and the first line
std::atomic<std::uintptr_t> kept[kKeptSlots];

std::atomic<std::size_t> mappedTotal{0};
std::atomic<std::uint64_t> mappingsMade{0};

std::size_t pageSize() {
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

// A kept mapping of at least `bytes` and at most twice as many, taken out of its slot.
void* takeKept(std::size_t bytes, std::size_t& mapped) {
    const std::size_t page = pageSize();
    for (std::atomic<std::uintptr_t>& slot : kept) {
        std::uintptr_t entry = slot.load(std::memory_order_acquire);
        if (entry == 0) continue;
        const std::size_t length = ((entry & (page - 1)) + 1) * page;
        if (length < bytes || length / 2 > bytes) continue;
        if (!slot.compare_exchange_strong(entry, 0, std::memory_order_acq_rel)) continue;
        mapped = length;
        return reinterpret_cast<void*>(entry & ~std::uintptr_t{page - 1});
    }
    return nullptr;
}

// Keeps a freed mapping in an empty slot; false when it is too large or none is free.
bool keep(void* base, std::size_t mapped) {
    const std::size_t page = pageSize();
    const std::size_t pages = mapped / page;
    if (pages > kKeptPagesMax || pages > page) return false;
    const std::uintptr_t entry = reinterpret_cast<std::uintptr_t>(base) | (pages - 1);
    for (std::atomic<std::uintptr_t>& slot : kept) {
        std::uintptr_t empty = 0;
        if (slot.compare_exchange_strong(empty, entry, std::memory_order_acq_rel)) return true;
    }
    return false;
}

} // namespace

double* dspAllocateAligned(std::size_t n) {
    // Room for the origin and for moving the start up to the next line.
    constexpr std::size_t spare = sizeof(BlockOrigin) + kDspArrayAlignment - 1;
    if (n > (SIZE_MAX - spare) / sizeof(double)) return nullptr;
    const std::size_t bytes = (n == 0 ? 1 : n) * sizeof(double) + spare;
    void* base = nullptr;
    std::size_t mapped = 0;
    if (kMapLargeBlocks && bytes >= kOwnMappingBytes) {
        const std::size_t page = pageSize();
        if (bytes > SIZE_MAX - page) return nullptr;
        base = takeKept(bytes, mapped);
        if (base == nullptr) {
            mapped = (bytes + page - 1) / page * page;
            base = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                          -1, 0);
            if (base == MAP_FAILED) return nullptr;
            mappedTotal.fetch_add(mapped, std::memory_order_relaxed);
            mappingsMade.fetch_add(1, std::memory_order_relaxed);
        }
    } else {
        base = std::malloc(bytes);
        if (base == nullptr) return nullptr;
    }
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(base) + sizeof(BlockOrigin);
    auto* block = reinterpret_cast<double*>((first + kDspArrayAlignment - 1) &
                                            ~std::uintptr_t{kDspArrayAlignment - 1});
    new (reinterpret_cast<BlockOrigin*>(block) - 1) BlockOrigin{base, mapped};
    return block;
}

void dspFreeAligned(double* block) {
    if (block == nullptr) return;
    const BlockOrigin origin = *(reinterpret_cast<BlockOrigin*>(block) - 1);
    if (origin.mapped == 0) {
        std::free(origin.base);
        return;
    }
    if (keep(origin.base, origin.mapped)) return;
    ::munmap(origin.base, origin.mapped);
    mappedTotal.fetch_sub(origin.mapped, std::memory_order_relaxed);
}

dspInternal::Mappings dspInternal::mappings() {
    return {mappedTotal.load(std::memory_order_relaxed),
            mappingsMade.load(std::memory_order_relaxed)};
}
