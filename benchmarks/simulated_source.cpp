// The simulated device's waveform source against the sine it draws: one
// record of 1,000,000 samples of channel 0 as a simulated K47 session makes it
// (100 MS/s, 8 bits, noise level 0.04, half the record before the trigger,
// immediate trigger, so every record starts after a random delay of up to a
// record length taken as seconds), timed side by side (SideBySide.h) with a
// plain loop storing the sine of already reduced arguments (within half a
// period) of the same samples.
//
//   BM_SimulatedSource/<type>  type 8: volts (doubles), as a fetch of volts
//                              asks; type 2: 16-bit codes; type 1: 8-bit
//                              codes. "vs_sine_loop" is
//                              the median of the per-round ratios sine loop
//                              time / source time, with its spread;
//                              "source_over_sine_loop" its inverse (the source's
//                              cost in sine loops). The iteration time is the
//                              source's CPU time for one record.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "SideBySide.h"
#include "qvsdo/ScopeTypes.h"
#include "qvsdo/SimulatedDevice.h"

namespace {

constexpr std::uint64_t kSamples = 1000000;
constexpr double kSampleRate = 1e8;

void BM_SimulatedSource(benchmark::State& state) {
    const auto dataType = static_cast<std::int32_t>(state.range(0));
    qvsdo::SimulatedWaveformSource source(2);
    source.setResolutionAndNoise(8, 0.04);
    source.setSampleRate(kSampleRate);
    source.setRecordGeometry(kSamples, kSamples / 2);
    source.setTriggerFlag(true);
    source.restart();

    std::vector<double> out(kSamples);
    std::uint64_t record = 0;
    const auto generate = [&] {
        std::int32_t extra = 0;
        double x0 = 0.0;
        // A new record every time: its random start delay is drawn anew.
        source.generateRecord(0, record++, kSamples, 0,
                              static_cast<std::int32_t>(qvsdo::FetchRelativeTo::Pretrigger),
                              dataType, out.data(), extra, x0, 1.0 / 65536.0, 0.0);
        benchmark::ClobberMemory();
    };

    // Ten periods per record from an arbitrary start, each argument within
    // half a period of zero.
    constexpr double kTwoPi = 2.0 * 3.141592653589793;
    std::vector<double> arguments(kSamples);
    for (std::uint64_t i = 0; i < kSamples; ++i) {
        const double cycles = 0.3 + 10.0 * static_cast<double>(i) / kSamples;
        arguments[i] = kTwoPi * (cycles - std::nearbyint(cycles));
    }
    std::vector<double> sines(kSamples);
    const auto sineLoop = [&] {
        for (std::uint64_t i = 0; i < kSamples; ++i)
            sines[i] = std::sin(arguments[i]);
        benchmark::ClobberMemory();
    };

    qvbench::sideBySide(state, "vs_sine_loop", generate, sineLoop);
    const double ratio = state.counters["vs_sine_loop"];
    state.counters["source_over_sine_loop"] = ratio > 0 ? 1.0 / ratio : 0.0;
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kSamples));
}
// An odd number of rounds: the inverse of the median is the median of the inverses.
BENCHMARK(BM_SimulatedSource)
    ->Arg(8)
    ->Arg(2)
    ->Arg(1)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(21);

} // namespace

BENCHMARK_MAIN();
