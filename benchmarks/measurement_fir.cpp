// Convolution of the FIR filter: overlap-add through the real FFT against the direct
// sum, over a record of 2^17 samples, timed side by side in thread CPU time
// (SideBySide.h). "vs_direct" is the median of the per-round ratios direct /
// transform: the tap count where it rises above 1 is the crossover that dspConvolve
// uses (kDspConvolveCrossover).
//
//   BM_ConvolveTransformVsDirect/taps
#include <vector>

#include "SideBySide.h"
#include "measurement/dsp/dspFir.h"

namespace {

std::vector<double> samples(std::int64_t n, std::uint64_t seed) {
    std::vector<double> x(n);
    for (double& v : x) {
        seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
        v = static_cast<double>(seed >> 11) * 0x1.0p-52 - 1.0;
    }
    return x;
}

void BM_ConvolveTransformVsDirect(benchmark::State& state) {
    const std::int64_t n = std::int64_t{1} << 17, m = state.range(0);
    const std::vector<double> x = samples(n, 1), h = samples(m, 2);
    std::vector<double> y(n + m - 1);
    qvbench::sideBySide(
        state, "vs_direct",
        [&] {
            benchmark::DoNotOptimize(dspConvolveTransform(x.data(), n, h.data(), m, y.data()));
            benchmark::ClobberMemory();
        },
        [&] {
            benchmark::DoNotOptimize(dspConvolveDirect(x.data(), n, h.data(), m, y.data()));
            benchmark::ClobberMemory();
        },
        2e-2);
}

} // namespace

BENCHMARK(BM_ConvolveTransformVsDirect)
    ->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Arg(5)->Arg(6)->Arg(7)->Arg(8)->Arg(12)->Arg(16)->Arg(24)->Arg(32)->Arg(40)->Arg(48)->Arg(56)->Arg(64)->Arg(80)
    ->Arg(96)->Arg(128)->Arg(256)->Arg(1025)
    ->Iterations(11)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
