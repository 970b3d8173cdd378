#include "measurement/dsp/dspArrays.h"

#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "support/sanitizerBuild.h"

#ifdef QV_UNDER_ASAN
#include <sanitizer/asan_interface.h>
#endif

// The measurement arrays and work buffers are freed and allocated again when record
// lengths change. Aligned blocks of the C heap were never reused then (each asked for
// more than the hole the last one left), and anything small kept in between pinned the
// holes, so the heap grew with every change. Large blocks live in regions of their own
// (mapped); small ones come from malloc at their exact size, which a hole of that size
// serves. Mapping a region anew costs a fault per page on its first use, which takes
// longer than the measurement of a long record: freed regions stay for the next
// requests of about their size, up to a bound on their total, whatever their sizes.

namespace {

// Where a block came from, just before its first value.
struct BlockOrigin {
    void* base;
    std::size_t length; // of its region; 0: from malloc
};

constexpr std::size_t kOwnRegionBytes = std::size_t{128} << 10;

// Under a sanitizer the regions come from its allocator, which checks and tracks them
// (leaks included); the rest, the kept regions included, is the same.
#if defined(QV_UNDER_ASAN) || defined(QV_UNDER_TSAN)
constexpr bool kRegionsFromTheHeap = true;
#else
constexpr bool kRegionsFromTheHeap = false;
#endif

// Freed regions stay, at most this many bytes in all: the arrays and buffers of a
// record of 2,000,000 samples (about 48 MiB) wait for the next such record.
constexpr std::size_t kKeptBytesMax = std::size_t{64} << 20;

// The kept regions: each slot holds a region's page-aligned base with its length coded in
// the low bits, or 0. Without a lock, so that a child forked while another thread frees a
// block finds nothing held.
constexpr int kKeptSlots = 16;
std::atomic<std::uintptr_t> kept[kKeptSlots];
std::atomic<std::size_t> keptBytes{0};

std::atomic<std::size_t> regionBytes{0};
std::atomic<std::uint64_t> regionsMade{0};

// The code of a region's length: its page count, exact up to kExactPages and in steps of
// kPageStep pages above (longer regions are rounded so: the pages past a block's last
// value are never touched), in the 12 bits that a page of at least 4 KiB leaves free.
constexpr std::uintptr_t kCodeMask = 4095;
constexpr std::size_t kExactPages = 2048;
constexpr std::size_t kPageStep = 8;
constexpr std::size_t kCodedPagesMax = kExactPages + (kCodeMask + 1 - kExactPages) * kPageStep;

std::size_t pageSize() {
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

std::size_t regionPages(std::size_t bytes) {
    const std::size_t page = pageSize();
    std::size_t pages = bytes / page + (bytes % page != 0 ? 1 : 0);
    if (pages > kExactPages) pages = (pages + kPageStep - 1) / kPageStep * kPageStep;
    return pages;
}

std::uintptr_t lengthCode(std::size_t pages) {
    return pages <= kExactPages ? pages - 1 : kExactPages - 1 + (pages - kExactPages) / kPageStep;
}

std::size_t codedLength(std::uintptr_t entry) {
    const std::uintptr_t code = entry & kCodeMask;
    const std::size_t pages =
        code < kExactPages ? code + 1 : kExactPages + (code + 1 - kExactPages) * kPageStep;
    return pages * pageSize();
}

// Under AddressSanitizer what no caller may touch is marked so by hand: a kept region
// whole, and around a block what is not its values.
void poison([[maybe_unused]] const void* from, [[maybe_unused]] std::size_t bytes) {
#ifdef QV_UNDER_ASAN
    ASAN_POISON_MEMORY_REGION(from, bytes);
#endif
}

void unpoison([[maybe_unused]] const void* from, [[maybe_unused]] std::size_t bytes) {
#ifdef QV_UNDER_ASAN
    ASAN_UNPOISON_MEMORY_REGION(from, bytes);
#endif
}

void* newRegion(std::size_t length) {
    if constexpr (kRegionsFromTheHeap) return std::aligned_alloc(pageSize(), length);
    void* base = ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return base == MAP_FAILED ? nullptr : base;
}

void dropRegion(void* base, std::size_t length) {
    if constexpr (kRegionsFromTheHeap) {
        std::free(base);
    } else {
        ::munmap(base, length);
    }
}

// The smallest kept region of at least `bytes` and at most twice as many, taken out of its
// slot; its length in `length`.
void* takeKept(std::size_t bytes, std::size_t& length) {
    for (;;) {
        std::atomic<std::uintptr_t>* best = nullptr;
        std::uintptr_t bestEntry = 0;
        std::size_t bestLength = 0;
        for (std::atomic<std::uintptr_t>& slot : kept) {
            const std::uintptr_t entry = slot.load(std::memory_order_acquire);
            if (entry == 0) continue;
            const std::size_t candidate = codedLength(entry);
            if (candidate < bytes || candidate / 2 > bytes) continue;
            if (best == nullptr || candidate < bestLength) {
                best = &slot;
                bestEntry = entry;
                bestLength = candidate;
            }
        }
        if (best == nullptr) return nullptr;
        // The same entry again is the same region: base and length.
        if (best->compare_exchange_strong(bestEntry, 0, std::memory_order_acq_rel)) {
            keptBytes.fetch_sub(bestLength, std::memory_order_relaxed);
            void* base = reinterpret_cast<void*>(bestEntry & ~kCodeMask);
            unpoison(base, bestLength);
            length = bestLength;
            return base;
        }
    }
}

// Keeps a freed region in an empty slot; false when the bound or the slots are full.
bool keep(void* base, std::size_t length) {
    const std::size_t pages = length / pageSize();
    if (pages > kCodedPagesMax) return false;
    // Counted before it is placed, so that threads keeping at once stay under the bound.
    if (keptBytes.fetch_add(length, std::memory_order_relaxed) + length > kKeptBytesMax) {
        keptBytes.fetch_sub(length, std::memory_order_relaxed);
        return false;
    }
    poison(base, length);
    const std::uintptr_t entry = reinterpret_cast<std::uintptr_t>(base) | lengthCode(pages);
    for (std::atomic<std::uintptr_t>& slot : kept) {
        std::uintptr_t empty = 0;
        if (slot.compare_exchange_strong(empty, entry, std::memory_order_acq_rel)) return true;
    }
    keptBytes.fetch_sub(length, std::memory_order_relaxed);
    return false;
}

// Empties every slot and gives its region back.
void dropKept() {
    for (std::atomic<std::uintptr_t>& slot : kept) {
        const std::uintptr_t entry = slot.exchange(0, std::memory_order_acq_rel);
        if (entry == 0) continue;
        const std::size_t length = codedLength(entry);
        void* base = reinterpret_cast<void*>(entry & ~kCodeMask);
        keptBytes.fetch_sub(length, std::memory_order_relaxed);
        unpoison(base, length);
        dropRegion(base, length);
        regionBytes.fetch_sub(length, std::memory_order_relaxed);
    }
}

// The kept regions go when the library is unloaded (or the process ends): a host that
// loads and unloads the driver would otherwise lose them with every load. Only the slots
// are emptied, which need no destructor: a block freed after this (a session closed by
// an exit handler) is kept or dropped as before.
struct KeptRegionsGoAtUnload {
    ~KeptRegionsGoAtUnload() { dropKept(); }
} keptRegionsGoAtUnload;

} // namespace

double* dspAllocateAligned(std::size_t n) {
    // Room for the origin and for moving the start up to the next line.
    constexpr std::size_t spare = sizeof(BlockOrigin) + kDspArrayAlignment - 1;
    if (n > (SIZE_MAX - spare) / sizeof(double)) return nullptr;
    const std::size_t values = (n == 0 ? 1 : n) * sizeof(double);
    const std::size_t bytes = values + spare;
    void* base = nullptr;
    std::size_t length = 0;
    if (bytes >= kOwnRegionBytes) {
        if (bytes > SIZE_MAX - kPageStep * pageSize()) return nullptr;
        base = takeKept(bytes, length);
        if (base == nullptr) {
            length = regionPages(bytes) * pageSize();
            base = newRegion(length);
            if (base == nullptr) return nullptr;
            regionBytes.fetch_add(length, std::memory_order_relaxed);
            regionsMade.fetch_add(1, std::memory_order_relaxed);
        }
    } else {
        base = std::malloc(bytes);
        if (base == nullptr) return nullptr;
    }
    const std::uintptr_t first = reinterpret_cast<std::uintptr_t>(base) + sizeof(BlockOrigin);
    auto* block = reinterpret_cast<double*>((first + kDspArrayAlignment - 1) &
                                            ~std::uintptr_t{kDspArrayAlignment - 1});
    new (reinterpret_cast<BlockOrigin*>(block) - 1) BlockOrigin{base, length};
    auto* const start = static_cast<char*>(base);
    auto* const end = reinterpret_cast<char*>(block) + values;
    poison(start, static_cast<std::size_t>(reinterpret_cast<char*>(block) - start));
    poison(end, static_cast<std::size_t>(start + (length != 0 ? length : bytes) - end));
    return block;
}

void dspFreeAligned(double* block) {
    if (block == nullptr) return;
    BlockOrigin* const header = reinterpret_cast<BlockOrigin*>(block) - 1;
    unpoison(header, sizeof *header);
    const BlockOrigin origin = *header;
    if (origin.length == 0) {
        std::free(origin.base);
        return;
    }
    if (keep(origin.base, origin.length)) return;
    dropRegion(origin.base, origin.length);
    regionBytes.fetch_sub(origin.length, std::memory_order_relaxed);
}

dspInternal::Mappings dspInternal::mappings() {
    return {regionBytes.load(std::memory_order_relaxed), keptBytes.load(std::memory_order_relaxed),
            regionsMade.load(std::memory_order_relaxed)};
}
