// Amplitude spectrum measurement (4003) of a record of n samples through the library,
// as the driver asks for it after every fetch: new data, settings refresh, validation,
// zero padding to the next power of two P, transform, amplitude and phase, and the copy
// into the caller's buffer.
//
//   BM_AmpSpectrum/n   a record of n samples (1000, 1024, 1025 and the primes 65521,
//                      65537, 100003, 1048573)
//   BM_AmpSpectrum/P   the reference run beside each: a record of exactly P samples
//
// The counter "PlogP" is the time per P log2 P of the padded length: a record of n
// samples should cost no more than twice the record of P samples.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "measurement/measLib.h"

namespace {

constexpr std::uint32_t kAmpSpectrum = 4003;

std::uint64_t paddedLength(std::uint64_t n) {
    std::uint64_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

void BM_AmpSpectrum(benchmark::State& state) {
    const auto n = static_cast<std::uint32_t>(state.range(0));
    measArray input;
    measLib lib(&input);
    input.allocate(n);
    std::uint64_t s = 12345;
    for (std::uint32_t i = 0; i < n; ++i) {
        s = s * 6364136223846793005ULL + 1442695040888963407ULL;
        input.data[i] = static_cast<double>(s >> 11) * 0x1.0p-52 - 1.0;
    }
    input.count = n;
    input.xIncrement = 1e-6;
    const std::uint64_t p = paddedLength(n);
    std::vector<double> lines(p / 2);
    std::uint32_t count = 0;
    double x0 = 0.0, dx = 0.0;
    for (auto _ : state) {
        lib.markNewData();
        const std::uint32_t code = lib.measureArray(
            kAmpSpectrum, static_cast<std::uint32_t>(lines.size()), lines.data(), &count, &x0, &dx);
        if (code != 0) state.SkipWithError("measurement failed");
        benchmark::DoNotOptimize(lines.data());
        benchmark::ClobberMemory();
    }
    int log2p = 0;
    while ((std::uint64_t{1} << log2p) < p) ++log2p;
    state.counters["P"] = static_cast<double>(p);
    state.counters["PlogP"] = benchmark::Counter(
        static_cast<double>(p) * log2p,
        benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

} // namespace

BENCHMARK(BM_AmpSpectrum)
    ->Arg(1000)->Arg(1024)->Arg(1025)->Arg(2048)
    ->Arg(65521)->Arg(65536)->Arg(65537)->Arg(131072)
    ->Arg(100003)->Arg(1048573)->Arg(1048576)
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
