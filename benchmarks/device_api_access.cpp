// Typed attribute get/set through the exported device C API against the
// session's own accessors, with 1 and 64 sessions open. Each benchmark
// iteration is one round: a batch through the accessors and a batch through
// the exports, in alternating order, each timed in thread CPU time. Reported:
// the median of the per-round ratios exports / accessors and their spread
// (lowest, highest), the time per call of each, and the allocations per
// export call (counted by the allocator below; a call without a warning must
// make none).
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <ctime>
#include <stdexcept>
#include <string>
#include <vector>

#include "qvK47API.h"
#include "qvK47ProductIds.h"
#include "session/DeviceApi.h"

// Counting allocator: the process's malloc family, counted while a batch asks.
extern "C" {
void* __libc_malloc(std::size_t);
void* __libc_calloc(std::size_t, std::size_t);
void* __libc_realloc(void*, std::size_t);
}

namespace {
std::atomic<bool> gCounting{false};
std::atomic<long> gAllocations{0};
inline void countOne() {
    if (gCounting.load(std::memory_order_relaxed))
        gAllocations.fetch_add(1, std::memory_order_relaxed);
}
} // namespace

extern "C" void* malloc(std::size_t n) {
    countOne();
    return __libc_malloc(n);
}
extern "C" void* calloc(std::size_t n, std::size_t size) {
    countOne();
    return __libc_calloc(n, size);
}
extern "C" void* realloc(void* p, std::size_t n) {
    countOne();
    return __libc_realloc(p, n);
}

namespace {

constexpr int32_t kMinSampleRate = 1150009;
constexpr int kPairs = 5000; // per batch: 10^4 calls
constexpr int kRounds = 31;

/// Opens `count` simulated sessions; the last one is measured.
struct OpenSessions {
    explicit OpenSessions(int count) {
        for (int i = 0; i < count; ++i) {
            uint64_t h = 0;
            const std::string name = "BenchSlot" + std::to_string(i);
            if (qvK47API_OpenSimulatedSession("", name.c_str(), QVK47_PRODUCT_ID_K47, &h, 0,
                                              nullptr) != 0)
                throw std::runtime_error("open failed");
            handles.push_back(h);
        }
    }
    ~OpenSessions() {
        for (uint64_t h : handles)
            qvK47API_CloseSession(h, nullptr);
    }
    uint64_t last() const { return handles.back(); }
    std::vector<uint64_t> handles;
};

double threadSeconds() {
    timespec t{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + 1e-9 * static_cast<double>(t.tv_nsec);
}

// Not inlined, so that a profiler (callgrind) can count each batch on its own.
[[gnu::noinline]] void exportsBatch(uint64_t h, double& rate) {
    for (int i = 0; i < kPairs; ++i) {
        qvK47API_GetAttributeDouble(h, "", kMinSampleRate, &rate, nullptr);
        qvK47API_SetAttributeDouble(h, "", kMinSampleRate, rate, nullptr);
    }
}

[[gnu::noinline]] void accessorsBatch(qvsdo::ScopeSession& session, double& rate) {
    for (int i = 0; i < kPairs; ++i) {
        session.getAttribute<double>(kMinSampleRate, "", &rate);
        session.setAttribute<double>(kMinSampleRate, "", rate);
    }
}

void BM_ExportsOverAccessors(benchmark::State& state) {
    OpenSessions open(static_cast<int>(state.range(0)));
    const uint64_t h = open.last();
    qvsdo::ScopeSession* session = nullptr;
    qvK47API::deviceSessions().findSession(h, session);
    double rate = 0.0;
    accessorsBatch(*session, rate); // warm both roads
    exportsBatch(h, rate);

    // A get/set pair without a warning allocates nothing; the allocator is
    // first shown to count.
    gAllocations = 0;
    gCounting = true;
    benchmark::DoNotOptimize(std::string(100, 'x'));
    gCounting = false;
    if (gAllocations.load() != 1) {
        state.SkipWithError("the counting allocator does not count");
        return;
    }
    gAllocations = 0;
    gCounting = true;
    exportsBatch(h, rate);
    gCounting = false;
    const double allocationsPerCall = static_cast<double>(gAllocations.load()) / (2.0 * kPairs);

    std::vector<double> ratios, exportTimes, accessorTimes;
    bool exportsFirst = false;
    for (auto _ : state) {
        double tExports = 0, tAccessors = 0;
        for (int half = 0; half < 2; ++half) {
            const bool runExports = (half == 0) == exportsFirst;
            const double start = threadSeconds();
            if (runExports)
                exportsBatch(h, rate);
            else
                accessorsBatch(*session, rate);
            (runExports ? tExports : tAccessors) = threadSeconds() - start;
        }
        exportsFirst = !exportsFirst;
        benchmark::DoNotOptimize(rate);
        ratios.push_back(tExports / tAccessors);
        exportTimes.push_back(tExports);
        accessorTimes.push_back(tAccessors);
    }
    atat::Session::releaseReference(session);

    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v[v.size() / 2];
    };
    const double calls = 2.0 * kPairs;
    state.counters["ratio_median"] = median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["export_ns"] = median(exportTimes) / calls * 1e9;
    state.counters["accessor_ns"] = median(accessorTimes) / calls * 1e9;
    state.counters["allocs_per_call"] = allocationsPerCall;
    if (allocationsPerCall != 0.0)
        state.SkipWithError("a get/set without a warning allocated");
}

BENCHMARK(BM_ExportsOverAccessors)->Arg(1)->Arg(64)->Iterations(kRounds)->Unit(
    benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
