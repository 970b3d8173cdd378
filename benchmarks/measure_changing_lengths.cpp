// A client whose record lengths change: a record of 2,000 points, then a long
// one, each configured, read, measured (peak-to-peak) and transformed (the
// amplitude spectrum) on a simulated K47, with a small block kept by the
// caller after each; the engine stand-in's call log is off.
//
// Side by side (SideBySide.h) with the allocator the measurement arrays had
// before any of their blocks lived in a mapping of its own: aligned blocks of
// the C heap. That is not the allocator just before this one (mappings, with
// freed ones of at most 4 MiB kept), which the rows do not measure.
// The program links the library's objects with its two allocation functions
// wrapped (-Wl,--wrap, benchmarks/CMakeLists.txt), so that each side's pairs
// allocate from their own allocator; a block is freed by the one that made it.
//
//   BM_MeasureChangingLengths/<long record>
//       one pair (short, then long) of this allocator; "c_heap_over_current"
//       is the C-heap allocator's time of a pair over this one's (above 1
//       this one is the faster), the median of the rounds with its spread;
//       "faults_current" and "faults_c_heap" the page faults of a pair;
//       "allocator_MB" the C allocator's total afterwards (arenas and mapped
//       blocks) and "mapped_MB" the regions of the arrays, kept ones included.
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>

#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <unordered_set>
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

std::atomic<bool> useCHeap{false};
std::mutex cHeapLock;
std::unordered_set<const double*> cHeapBlocks;
std::atomic<std::uint64_t> cHeapAllocations{0};

} // namespace

extern "C" {
double* __wrap__Z18dspAllocateAlignedm(std::size_t n) {
    if (!useCHeap.load(std::memory_order_relaxed)) return __real__Z18dspAllocateAlignedm(n);
    double* block = cHeapAllocate(n);
    if (block != nullptr) {
        const std::lock_guard<std::mutex> hold(cHeapLock);
        cHeapBlocks.insert(block);
        cHeapAllocations.fetch_add(1, std::memory_order_relaxed);
    }
    return block;
}

void __wrap__Z14dspFreeAlignedPd(double* block) {
    if (block == nullptr) return;
    {
        const std::lock_guard<std::mutex> hold(cHeapLock);
        if (cHeapBlocks.erase(block) != 0) {
            std::free(block);
            return;
        }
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
    bool failed = false;
    bool reachedCurrent = false;
    long faults[2] = {0, 0};
    std::int64_t pairs[2] = {0, 0};
    const auto pair = [&](bool cHeap) {
        useCHeap.store(cHeap, std::memory_order_relaxed);
        const dspInternal::Mappings before = dspInternal::mappings();
        const long faultsBefore = pageFaults();
        failed |= !measure(kShort) || !measure(longRecord);
        faults[cHeap] += pageFaults() - faultsBefore;
        ++pairs[cHeap];
        // The C-heap allocator's pairs neither make nor take a region of this one.
        const dspInternal::Mappings after = dspInternal::mappings();
        if (cHeap && (after.made != before.made || after.kept < before.kept))
            reachedCurrent = true;
        useCHeap.store(false, std::memory_order_relaxed);
    };
    if (TarvexK47_ConfigureVertical(vi, "0", 2.0, 0.0, TARVEXK47_VAL_DC, 1.0, VI_TRUE) < 0 ||
        TarvexK47_ConfigureTriggerImmediate(vi) < 0 || !measure(kShort)) {
        state.SkipWithError("the simulated session did not measure");
    } else {
        qvbench::sideBySide(
            state, "c_heap_over_current", [&] { pair(false); }, [&] { pair(true); });
        if (failed) {
            state.SkipWithError("a measurement failed");
        } else if (reachedCurrent || cHeapAllocations.load() == 0) {
            state.SkipWithError("the C-heap allocator's pairs did not run on their own");
        } else {
            state.counters["faults_current"] = static_cast<double>(faults[0]) / pairs[0];
            state.counters["faults_c_heap"] = static_cast<double>(faults[1]) / pairs[1];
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
    ->Arg(200000)
    ->Arg(1000000)
    ->Arg(2000000)
    ->UseManualTime()
    ->Iterations(21)
    ->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
