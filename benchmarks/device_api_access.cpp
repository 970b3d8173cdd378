// Typed attribute get/set through the exported device C API against the
// session's own accessors, with 1 and 64 sessions open, side by side
// (SideBySide.h): "exports_over_accessors" is the median of the per-round
// ratios export time / accessor time, with its spread; the iteration time is
// one accessor batch of 10^4 calls. Also reported: the allocations per export
// call (counted by the allocator below; a call without a warning must make
// none).
#include <benchmark/benchmark.h>

#include <atomic>
#include <cstddef>
#include <stdexcept>
#include <string>
#include <vector>

#include "qvK47API.h"
#include "qvK47ProductIds.h"
#include "session/DeviceApi.h"

#include "SideBySide.h"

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

    // Accessors as the operation, exports as the reference: the counter reads
    // export time / accessor time, and the iteration time is an accessor batch.
    qvbench::sideBySide(
        state, "exports_over_accessors", [&] { accessorsBatch(*session, rate); },
        [&] { exportsBatch(h, rate); });
    benchmark::DoNotOptimize(rate);
    atat::Session::releaseReference(session);

    state.counters["allocs_per_call"] = allocationsPerCall;
    if (allocationsPerCall != 0.0)
        state.SkipWithError("a get/set without a warning allocated");
}

BENCHMARK(BM_ExportsOverAccessors)->Arg(1)->Arg(64)->Iterations(kRounds)->UseManualTime()->Unit(
    benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
