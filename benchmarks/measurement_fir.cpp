// Convolution of the FIR filter: overlap-add through the real FFT against the direct
// sum, over records of 1,000 to 1,048,576 samples, timed side by side in thread CPU time
// (SideBySide.h). "vs_direct" is the median of the per-round ratios direct /
// transform: where it rises above 1 the transform is the faster, which is the
// crossover that dspConvolve uses (kDspDirectTapsShort, kDspDirectTapsLong). Lengths just past a power
// of two (1025) show the padded transform's doubling.
//
//   BM_ConvolveTransformVsDirect/samples/taps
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
    const std::int64_t n = state.range(0), m = state.range(1);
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
    ->ArgsProduct({{1000, 1025, 4096, 16384, 131072, 1048576},
                   {2, 4, 8, 16, 24, 32, 48, 64, 72, 80, 88, 96, 104, 112, 128, 192, 256}})
    ->Iterations(11)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
