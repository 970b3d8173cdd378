// Amplitude spectrum measurement (4003) of a record of n samples through the library,
// as the driver asks for it after every fetch: new data, settings refresh, validation,
// zero padding to the next power of two P, transform, amplitude and phase, and the copy
// into the caller's buffer.
//
//   BM_AmpSpectrum/n   the record of n samples against a record of exactly P samples
//                      (each in a library of its own), timed side by side in
//                      thread CPU time (SideBySide.h): "vs_padded" is the median of the
//                      per-round ratios time of P / time of n, with its "_spread".
//                      n runs over 2^10 to 2^23 (ratio 1 by construction: the time is
//                      the figure) and 2^k + 1, which pads to twice its length.
#include <cstdint>
#include <memory>
#include <vector>

#include "SideBySide.h"
#include "measurement/measLib.h"

namespace {

constexpr std::uint32_t kAmpSpectrum = 4003;

std::uint64_t paddedLength(std::uint64_t n) {
    std::uint64_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

// A library over a record of n samples, measured into a buffer of P / 2 lines.
struct SpectrumOf {
    measArray input;
    std::unique_ptr<measLib> lib;
    std::vector<double> lines;
    benchmark::State* state;
    SpectrumOf(std::uint32_t n, benchmark::State& s) : state(&s) {
        input.allocate(n);
        std::uint64_t x = 12345;
        for (std::uint32_t i = 0; i < n; ++i) {
            x = x * 6364136223846793005ULL + 1442695040888963407ULL;
            input.data[i] = static_cast<double>(x >> 11) * 0x1.0p-52 - 1.0;
        }
        input.count = n;
        lib = std::make_unique<measLib>(&input); // which resets the time axis
        input.xIncrement = 1e-6;
        lines.resize(paddedLength(n) / 2);
    }
    void operator()() {
        std::uint32_t count = 0;
        double x0 = 0.0, dx = 0.0;
        lib->markNewData();
        if (lib->measureArray(kAmpSpectrum, static_cast<std::uint32_t>(lines.size()), lines.data(),
                              &count, &x0, &dx) != 0)
            state->SkipWithError("measurement failed");
        benchmark::DoNotOptimize(lines.data());
        benchmark::ClobberMemory();
    }
};

void BM_AmpSpectrum(benchmark::State& state) {
    const auto n = static_cast<std::uint32_t>(state.range(0));
    const auto p = static_cast<std::uint32_t>(paddedLength(n));
    SpectrumOf record(n, state);
    SpectrumOf reference(p, state);
    qvbench::sideBySide(state, "vs_padded", record, reference);
    state.counters["P"] = static_cast<double>(p);
}

void lengths(benchmark::internal::Benchmark* b) {
    for (int k = 10; k <= 23; ++k) b->Arg(std::int64_t{1} << k);
    for (int k = 10; k <= 22; ++k) b->Arg((std::int64_t{1} << k) + 1);
}

} // namespace

BENCHMARK(BM_AmpSpectrum)
    ->Apply(lengths)
    ->Iterations(21)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
