// Typed attribute get/set through the exported device C API against the
// session's own accessors, with 1 and 64 sessions open (the handle look-up is
// a scan of the table). 10^5 calls per run: 5 x 10^4 get+set pairs.
#include <benchmark/benchmark.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "qvK47API.h"
#include "qvK47ProductIds.h"
#include "session/DeviceApi.h"

namespace {

constexpr int32_t kMinSampleRate = 1150009;
constexpr int kPairs = 50000;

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

void BM_ThroughExports(benchmark::State& state) {
    OpenSessions open(static_cast<int>(state.range(0)));
    const uint64_t h = open.last();
    double rate = 0.0;
    qvK47API_GetAttributeDouble(h, "", kMinSampleRate, &rate, nullptr);
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            qvK47API_GetAttributeDouble(h, "", kMinSampleRate, &rate, nullptr);
            qvK47API_SetAttributeDouble(h, "", kMinSampleRate, rate, nullptr);
        }
        benchmark::DoNotOptimize(rate);
    }
    state.SetItemsProcessed(state.iterations() * 2 * kPairs);
}

void BM_ThroughAccessors(benchmark::State& state) {
    OpenSessions open(static_cast<int>(state.range(0)));
    qvsdo::ScopeSession* session = nullptr;
    qvK47API::deviceSessions().findSession(open.last(), session);
    double rate = 0.0;
    session->getAttribute<double>(kMinSampleRate, "", &rate);
    for (auto _ : state) {
        for (int i = 0; i < kPairs; ++i) {
            session->getAttribute<double>(kMinSampleRate, "", &rate);
            session->setAttribute<double>(kMinSampleRate, "", rate);
        }
        benchmark::DoNotOptimize(rate);
    }
    state.SetItemsProcessed(state.iterations() * 2 * kPairs);
    atat::Session::releaseReference(session);
}

BENCHMARK(BM_ThroughAccessors)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ThroughExports)->Arg(1)->Arg(64)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
