// Verify and commit of a scope session's rule graph on the simulated device.
//
//   BM_AllDefaults/n   a fresh session of n channels: every rule runs
//   BM_OneChange/n     one setting (the trigger delay) changed: only the rules that
//                      depend on it run
//
// BM_OneChange also reports "speedup", the time of a fresh verify and commit
// (measured alongside) divided by the time of one after a single change.
#include <benchmark/benchmark.h>

#include <chrono>
#include <memory>

#include "family/TestSession.h"

namespace {

using testing_family::TestSession;

void verifyAndCommit(TestSession& s) {
    s.expert.verify();
    s.expert.commit();
    s.device.clear();
}

double secondsOfFreshVerifyAndCommit(uint32_t channels, int repetitions) {
    double total = 0;
    for (int i = 0; i < repetitions; ++i) {
        auto s = std::make_unique<TestSession>(channels);
        const auto start = std::chrono::steady_clock::now();
        verifyAndCommit(*s);
        total += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    return total / repetitions;
}

void BM_AllDefaults(benchmark::State& state) {
    const auto channels = static_cast<uint32_t>(state.range(0));
    for (auto _ : state) {
        state.PauseTiming();
        auto s = std::make_unique<TestSession>(channels);
        state.ResumeTiming();
        verifyAndCommit(*s);
        state.PauseTiming();
        s.reset();
        state.ResumeTiming();
    }
}

void BM_OneChange(benchmark::State& state) {
    const auto channels = static_cast<uint32_t>(state.range(0));
    TestSession s(channels);
    verifyAndCommit(s);
    double delay = 0;
    for (auto _ : state) {
        delay = delay == 0 ? 1e-6 : 0;
        s.set(s.attributes.trigger.triggerDelayTime, delay);
        verifyAndCommit(s);
    }
    const double full = secondsOfFreshVerifyAndCommit(channels, 20);
    double one = 0;
    const int repetitions = 200;
    for (int i = 0; i < repetitions; ++i) {
        delay = delay == 0 ? 1e-6 : 0;
        s.set(s.attributes.trigger.triggerDelayTime, delay);
        const auto start = std::chrono::steady_clock::now();
        verifyAndCommit(s);
        one += std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
    state.counters["speedup"] = full / (one / repetitions);
}

} // namespace

BENCHMARK(BM_AllDefaults)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_OneChange)->Arg(1)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK_MAIN();
