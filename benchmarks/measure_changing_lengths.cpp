// A client whose record lengths change: a record of 2,000 points, then a long
// one, each configured, read, measured (peak-to-peak) and transformed (the
// amplitude spectrum) on a simulated K47, with a small block kept by the
// caller after each; the engine stand-in's call log is off.
//
// Side by side (SideBySide.h) with an earlier allocator of the measurement
// arrays, each copied here as it stood, one row per long record and earlier
// allocator:
//   c_heap   aligned blocks of the C heap (before any block had a mapping of
//            its own);
//   kept4MiB large blocks mapped on their own, up to 8 freed ones of at most
//            4 MiB kept for reuse (the allocator before today's).
// The program links the library's objects with its two allocation functions
// wrapped (-Wl,--wrap, benchmarks/CMakeLists.txt), so that each side's pairs
// allocate from their own allocator; a block is freed by the one that made it.
//
//   BM_MeasureChangingLengths/<long record>/<earlier allocator: 0 c_heap, 1 kept4MiB>
//       one pair (short, then long) of this allocator; "<earlier>_over_current"
//       is the earlier allocator's time of a pair over this one's (above 1
//       this one is the faster), the median of the rounds with its spread;
//       "faults_current" and "faults_<earlier>" the page faults of a pair;
//       "allocator_MB" the C allocator's total afterwards (arenas and mapped
//       blocks) and "mapped_MB" the regions of the arrays, kept ones included.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/mman.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

#include "SideBySide.h"
#include "TarvexK47.h"
#include "ivi_standin.h"
#include "measurement/dsp/dspArrays.h"

extern "C" {
double* __real__Z18dspAllocateAlignedm(std::size_t n);
void __real__Z14dspFreeAlignedPd(double* block);
}

namespace {

// The C-heap allocator, as it stood: whole lines of the C heap.
double* cHeapAllocate(std::size_t n) {
    constexpr std::size_t perLine = kDspArrayAlignment / sizeof(double);
    if (n > SIZE_MAX / sizeof(double) - perLine) return nullptr;
    const std::size_t lines = (n == 0 ? 1 : (n + perLine - 1) / perLine);
    return static_cast<double*>(std::aligned_alloc(kDspArrayAlignment, lines * kDspArrayAlignment));
}

void cHeapFree(double* block) { std::free(block); }

// The allocator before today's, as it stood: blocks of 128 KiB and more mapped on
// their own, up to 8 freed mappings of at most 4 MiB kept for the next request of
// about their size; smaller blocks from malloc at their exact size.
namespace kept4MiB {

struct BlockOrigin {
    void* base;
    std::size_t mapped; // 0: from malloc
};

constexpr std::size_t kOwnMappingBytes = std::size_t{128} << 10;
constexpr int kKeptSlots = 8;
constexpr std::size_t kKeptPagesMax = 1025; // 4 MiB of values and the first line
std::atomic<std::uintptr_t> kept[kKeptSlots];

std::size_t pageSize() {
    static const std::size_t size = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return size;
}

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

double* allocate(std::size_t n) {
    constexpr std::size_t spare = sizeof(BlockOrigin) + kDspArrayAlignment - 1;
    if (n > (SIZE_MAX - spare) / sizeof(double)) return nullptr;
    const std::size_t bytes = (n == 0 ? 1 : n) * sizeof(double) + spare;
    void* base = nullptr;
    std::size_t mapped = 0;
    if (bytes >= kOwnMappingBytes) {
        const std::size_t page = pageSize();
        if (bytes > SIZE_MAX - page) return nullptr;
        base = takeKept(bytes, mapped);
        if (base == nullptr) {
            mapped = (bytes + page - 1) / page * page;
            base = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                          -1, 0);
            if (base == MAP_FAILED) return nullptr;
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

void free(double* block) {
    const BlockOrigin origin = *(reinterpret_cast<BlockOrigin*>(block) - 1);
    if (origin.mapped == 0) {
        std::free(origin.base);
        return;
    }
    if (keep(origin.base, origin.mapped)) return;
    ::munmap(origin.base, origin.mapped);
}

} // namespace kept4MiB

// An earlier allocator: its name in the counters and its two functions.
struct Earlier {
    const char* name;
    double* (*allocate)(std::size_t);
    void (*free)(double*);
};
const Earlier kEarlier[] = {{"c_heap", cHeapAllocate, cHeapFree},
                            {"kept4MiB", kept4MiB::allocate, kept4MiB::free}};

// The earlier allocator the pairs running now take their blocks from; null: today's.
std::atomic<const Earlier*> useEarlier{nullptr};
std::mutex earlierLock;
// Every block an earlier allocator made, with the one that made it.
std::unordered_map<const double*, const Earlier*> earlierBlocks;
std::atomic<std::uint64_t> earlierAllocations{0};

} // namespace

extern "C" {
double* __wrap__Z18dspAllocateAlignedm(std::size_t n) {
    const Earlier* earlier = useEarlier.load(std::memory_order_relaxed);
    if (earlier == nullptr) return __real__Z18dspAllocateAlignedm(n);
    double* block = earlier->allocate(n);
    if (block != nullptr) {
        const std::lock_guard<std::mutex> hold(earlierLock);
        earlierBlocks.emplace(block, earlier);
        earlierAllocations.fetch_add(1, std::memory_order_relaxed);
    }
    return block;
}

void __wrap__Z14dspFreeAlignedPd(double* block) {
    if (block == nullptr) return;
    const Earlier* maker = nullptr;
    {
        const std::lock_guard<std::mutex> hold(earlierLock);
        const auto found = earlierBlocks.find(block);
        if (found != earlierBlocks.end()) {
            maker = found->second;
            earlierBlocks.erase(found);
        }
    }
    if (maker != nullptr) {
        maker->free(block);
        return;
    }
    __real__Z14dspFreeAlignedPd(block);
}
}

namespace {

constexpr ViInt32 kShort = 2000, kLines = 131072;

long pageFaults() {
    rusage usage{};
    getrusage(RUSAGE_THREAD, &usage);
    return usage.ru_minflt + usage.ru_majflt;
}

void BM_MeasureChangingLengths(benchmark::State& state) {
    const auto longRecord = static_cast<ViInt32>(state.range(0));
    const Earlier& earlier = kEarlier[state.range(1)];
    const std::string name = earlier.name;
    ivi_standin_setLogging(0);
    ViSession vi = VI_NULL;
    if (TarvexK47_InitWithOptions(const_cast<ViRsrc>("BenchLengthsK47"), VI_FALSE, VI_TRUE,
                                  "Simulate=1,DriverSetup=Model:K47", &vi) < 0) {
        state.SkipWithError("no simulated session");
        ivi_standin_setLogging(1);
        return;
    }
    std::vector<ViReal64> volts(static_cast<std::size_t>(longRecord)), lines(kLines);
    std::vector<std::unique_ptr<char[]>> kept;
    const auto measure = [&](ViInt32 length) {
        ViInt32 points = 0;
        ViReal64 x0 = 0.0, dx = 0.0, peakToPeak = 0.0;
        WaveformInfo info{};
        const bool done =
            TarvexK47_ConfigureHorizontalTiming(vi, 1.0e8, length, 50.0, 1, VI_TRUE) >= 0 &&
            TarvexK47_ReadWaveform(vi, "0", length, 5000, volts.data(), &points, &x0, &dx) >= 0 &&
            points == length &&
            TarvexK47_FetchWaveformMeasurement(vi, "0", 5, &peakToPeak) >= 0 && peakToPeak > 0.0 &&
            TarvexK47_FetchArrayMeasurement(vi, "0", 5.0, 4003, kLines, lines.data(), &info) >= 0 &&
            info.actualSamples > 0;
        kept.push_back(std::make_unique<char[]>(100));
        return done;
    };
    const std::uint64_t allocationsBefore = earlierAllocations.load();
    bool failed = false;
    bool reachedCurrent = false;
    long faults[2] = {0, 0};
    std::int64_t pairs[2] = {0, 0};
    const auto pair = [&](bool old) {
        useEarlier.store(old ? &earlier : nullptr, std::memory_order_relaxed);
        const dspInternal::Mappings before = dspInternal::mappings();
        const long faultsBefore = pageFaults();
        failed |= !measure(kShort) || !measure(longRecord);
        faults[old] += pageFaults() - faultsBefore;
        ++pairs[old];
        // The earlier allocator's pairs neither make nor take a region of today's.
        const dspInternal::Mappings after = dspInternal::mappings();
        if (old && (after.made != before.made || after.kept < before.kept))
            reachedCurrent = true;
        useEarlier.store(nullptr, std::memory_order_relaxed);
    };
    if (TarvexK47_ConfigureVertical(vi, "0", 2.0, 0.0, TARVEXK47_VAL_DC, 1.0, VI_TRUE) < 0 ||
        TarvexK47_ConfigureTriggerImmediate(vi) < 0 || !measure(kShort)) {
        state.SkipWithError("the simulated session did not measure");
    } else {
        qvbench::sideBySide(
            state, name + "_over_current", [&] { pair(false); }, [&] { pair(true); });
        if (failed) {
            state.SkipWithError("a measurement failed");
        } else if (reachedCurrent || earlierAllocations.load() == allocationsBefore) {
            state.SkipWithError("the earlier allocator's pairs did not run on their own");
        } else {
            state.counters["faults_current"] = static_cast<double>(faults[0]) / pairs[0];
            state.counters["faults_" + name] = static_cast<double>(faults[1]) / pairs[1];
            const struct mallinfo2 m = mallinfo2();
            state.counters["allocator_MB"] = static_cast<double>(m.arena + m.hblkhd) / 1e6;
            state.counters["mapped_MB"] =
                static_cast<double>(dspInternal::mappings().bytes) / 1e6;
        }
    }
    TarvexK47_close(vi);
    ivi_standin_setLogging(1);
}
BENCHMARK(BM_MeasureChangingLengths)
    ->ArgsProduct({{200000, 1000000, 2000000}, {0, 1}})
    ->UseManualTime()
    ->Iterations(21)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
