// What a user trying the driver without hardware pays for one waveform: a
// 1,000,000-point TarvexK47_ReadWaveform (initiate, wait, fetch as volts) of
// channel 0 of a simulated K47 at 100 MS/s with an immediate trigger, through
// the plug-in's exported function.
//
//   BM_ReadWaveform   its CPU time is the calling thread's (the simulated
//                     session does its work on the caller's thread).
#include <benchmark/benchmark.h>

#include <vector>

#include "TarvexK47.h"

namespace {

constexpr ViInt32 kPoints = 1000000;

void BM_ReadWaveform(benchmark::State& state) {
    ViSession vi = VI_NULL;
    if (TarvexK47_InitWithOptions(const_cast<ViRsrc>("BenchReadK47"), VI_FALSE, VI_TRUE,
                                  "Simulate=1,DriverSetup=Model:K47", &vi) < 0) {
        state.SkipWithError("no simulated session");
        return;
    }
    std::vector<ViReal64> volts(kPoints);
    ViInt32 points = 0;
    ViReal64 x0 = 0.0, dx = 0.0;
    const auto read = [&] {
        return TarvexK47_ReadWaveform(vi, "0", kPoints, 5000, volts.data(), &points, &x0, &dx);
    };
    if (TarvexK47_ConfigureVertical(vi, "0", 2.0, 0.0, TARVEXK47_VAL_DC, 1.0, VI_TRUE) < 0 ||
        TarvexK47_ConfigureHorizontalTiming(vi, 1.0e8, kPoints, 50.0, 1, VI_TRUE) < 0 ||
        TarvexK47_ConfigureTriggerImmediate(vi) < 0 || read() < 0 || points != kPoints) {
        state.SkipWithError("the simulated session did not deliver the waveform");
    } else {
        for (auto _ : state) {
            benchmark::DoNotOptimize(read());
            benchmark::ClobberMemory();
        }
        state.SetItemsProcessed(state.iterations() * kPoints);
    }
    TarvexK47_close(vi);
}
BENCHMARK(BM_ReadWaveform)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
