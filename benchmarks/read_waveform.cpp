// What a user trying the driver without hardware pays for one waveform: a
// 1,000,000-point TarvexK47_ReadWaveform (initiate, wait, fetch as volts) of
// channel 0 of a simulated K47 at 100 MS/s with an immediate trigger, through
// the plug-in's exported function.
//
//   BM_ReadWaveform   its CPU time is the calling thread's (the simulated
//                     session does its work on the caller's thread).
//   BM_MeasureChangingLengths
//                     one measurement of a client whose record lengths change:
//                     records of 200,000 and 2,000 points in turn, each
//                     configured, read, measured (peak-to-peak) and transformed
//                     (the amplitude spectrum), with a small block kept by the
//                     caller after each; "allocator_MB" is the allocator's
//                     total (arenas and mapped blocks) after the run, and
//                     "mapped_MB" what the measurements mapped on their own.
//                     The engine stand-in's call log is off.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <vector>

#include "TarvexK47.h"
#include "ivi_standin.h"
#include "measurement/dsp/dspArrays.h"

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

void BM_MeasureChangingLengths(benchmark::State& state) {
    constexpr ViInt32 kLong = 200000, kShort = 2000, kLines = 131072;
    ivi_standin_setLogging(0);
    ViSession vi = VI_NULL;
    if (TarvexK47_InitWithOptions(const_cast<ViRsrc>("BenchLengthsK47"), VI_FALSE, VI_TRUE,
                                  "Simulate=1,DriverSetup=Model:K47", &vi) < 0) {
        state.SkipWithError("no simulated session");
        ivi_standin_setLogging(1);
        return;
    }
    std::vector<ViReal64> volts(kLong), lines(kLines);
    std::vector<std::unique_ptr<char[]>> kept;
    bool longNext = true;
    const auto measure = [&] {
        const ViInt32 length = longNext ? kLong : kShort;
        longNext = !longNext;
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
    if (TarvexK47_ConfigureVertical(vi, "0", 2.0, 0.0, TARVEXK47_VAL_DC, 1.0, VI_TRUE) < 0 ||
        TarvexK47_ConfigureTriggerImmediate(vi) < 0 || !measure()) {
        state.SkipWithError("the simulated session did not measure");
    } else {
        for (auto _ : state) {
            if (!measure()) {
                state.SkipWithError("a measurement failed");
                break;
            }
        }
        const struct mallinfo2 m = mallinfo2();
        state.counters["allocator_MB"] = static_cast<double>(m.arena + m.hblkhd) / 1e6;
        state.counters["mapped_MB"] = static_cast<double>(dspInternal::mappings().bytes) / 1e6;
    }
    TarvexK47_close(vi);
    ivi_standin_setLogging(1);
}
BENCHMARK(BM_MeasureChangingLengths)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
