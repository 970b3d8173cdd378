// Real FFT and amplitude/phase spectrum of the measurement library against FFTW.
//
//   BM_RealFFT    copy of N samples into a work array, then the in-place transform
//                 (the transform destroys its input, so the copy is part of every use)
//   BM_Copy       the copy alone, for reference
//   BM_Spectrum   dspSpectrum: work copy, transform, amplitude, phase (atan2) and unwrap
//   BM_FftwR2c    FFTW's real-to-complex transform of the same N, FFTW_MEASURE plan made
//                 outside the timed loop (input kept, output N/2 + 1 complex values)
//
// The counter "NlogN" is the time per N log2 N.
#include <benchmark/benchmark.h>
#include <fftw3.h>

#include <cstring>
#include <vector>

#include "measurement/dsp/dspFFT.h"

namespace {

std::vector<double> samples(std::int64_t n) {
    std::vector<double> x(n);
    std::uint64_t state = 12345;
    for (double& v : x) {
        state = state * 6364136223846793005ULL + 1442695040888963407ULL;
        v = static_cast<double>(state >> 11) * 0x1.0p-52 - 1.0;
    }
    return x;
}

void setCounters(benchmark::State& state, std::int64_t n) {
    const double work = static_cast<double>(n) * static_cast<double>(dspLog2(n));
    state.counters["NlogN"] = benchmark::Counter(
        work, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void BM_RealFFT(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const std::vector<double> x = samples(n);
    std::vector<double> work(n);
    const std::int64_t bits = dspLog2(n);
    for (auto _ : state) {
        std::memcpy(work.data(), x.data(), n * sizeof(double));
        benchmark::DoNotOptimize(dspRealFFT(work.data(), n, bits));
        benchmark::ClobberMemory();
    }
    setCounters(state, n);
}

void BM_Copy(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const std::vector<double> x = samples(n);
    std::vector<double> work(n);
    for (auto _ : state) {
        std::memcpy(work.data(), x.data(), n * sizeof(double));
        benchmark::ClobberMemory();
    }
    setCounters(state, n);
}

void BM_Spectrum(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const std::vector<double> x = samples(n);
    std::vector<double> amplitude(n / 2), phase(n / 2);
    double step = 0.0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(
            dspSpectrum(x.data(), n, n, true, amplitude.data(), phase.data(), 1e-6, &step));
        benchmark::ClobberMemory();
    }
    setCounters(state, n);
}

void BM_FftwR2c(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const std::vector<double> x = samples(n);
    double* in = fftw_alloc_real(n);
    fftw_complex* out = fftw_alloc_complex(n / 2 + 1);
    fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_MEASURE);
    std::memcpy(in, x.data(), n * sizeof(double)); // planning overwrites the arrays
    for (auto _ : state) {
        fftw_execute(plan);
        benchmark::ClobberMemory();
    }
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
    setCounters(state, n);
}

} // namespace

BENCHMARK(BM_RealFFT)->RangeMultiplier(2)->Range(1 << 10, 1 << 20);
BENCHMARK(BM_Copy)->RangeMultiplier(2)->Range(1 << 10, 1 << 20);
BENCHMARK(BM_Spectrum)->RangeMultiplier(2)->Range(1 << 10, 1 << 20);
BENCHMARK(BM_FftwR2c)->RangeMultiplier(2)->Range(1 << 10, 1 << 20);

BENCHMARK_MAIN();
