// Real FFT and amplitude/phase spectrum of the measurement library against FFTW, timed
// side by side in thread CPU time (SideBySide.h): "vs_fftw" and "vs_transform" are the
// medians of the per-round ratios reference / ours (above 1 ours is the faster), with
// their "_spread".
//
//   BM_RealFFTvsFftw/n   ours: dspRealFFTCopy, the record of n samples transformed into a
//                        work array of the next power of two P (zero padding, input
//                        kept); reference: FFTW's real-to-complex transform of the n
//                        samples (FFTW_MEASURE plan made outside the timing within 10 s
//                        of planning, input kept).
//                        n runs over 2^10 to 2^23 and 2^k + 1.
//   BM_SpectrumVsFFT/n   ours: dspSpectrum of the record (padded transform, amplitude,
//                        phase and unwrap, work buffer kept by the caller); reference:
//                        the transform of BM_RealFFTvsFftw alone.
#include <fftw3.h>

#include <cstring>
#include <vector>

#include "SideBySide.h"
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

std::int64_t padded(std::int64_t n) {
    std::int64_t p = 1;
    while (p < n) p <<= 1;
    return p;
}

// The record transformed into a padded work array (dspRealFFTCopy, input kept).
struct OurTransform {
    const std::vector<double>& x;
    std::vector<double> work;
    std::int64_t bits;
    explicit OurTransform(const std::vector<double>& record)
        : x(record), work(padded(static_cast<std::int64_t>(record.size()))),
          bits(dspLog2(static_cast<std::int64_t>(work.size()))) {}
    void operator()() {
        benchmark::DoNotOptimize(dspRealFFTCopy(x.data(), static_cast<std::int64_t>(x.size()),
                                                work.data(),
                                                static_cast<std::int64_t>(work.size()), bits));
        benchmark::ClobberMemory();
    }
};

void BM_RealFFTvsFftw(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const std::vector<double> x = samples(n);
    OurTransform ours(x);
    double* in = fftw_alloc_real(n);
    fftw_complex* out = fftw_alloc_complex(n / 2 + 1);
    fftw_set_timelimit(10.0); // planning of the long odd lengths stops at a plan in time
    fftw_plan plan = fftw_plan_dft_r2c_1d(static_cast<int>(n), in, out, FFTW_MEASURE);
    std::memcpy(in, x.data(), n * sizeof(double)); // planning overwrites the arrays
    qvbench::sideBySide(state, "vs_fftw", ours, [&] {
        fftw_execute(plan);
        benchmark::ClobberMemory();
    });
    fftw_destroy_plan(plan);
    fftw_free(in);
    fftw_free(out);
    state.counters["P"] = static_cast<double>(padded(n));
}

void BM_SpectrumVsFFT(benchmark::State& state) {
    const std::int64_t n = state.range(0);
    const std::int64_t p = padded(n);
    const std::vector<double> x = samples(n);
    OurTransform transform(x);
    std::vector<double> amplitude(p / 2), phase(p / 2), work(p);
    double step = 0.0;
    qvbench::sideBySide(
        state, "vs_transform",
        [&] {
            benchmark::DoNotOptimize(dspSpectrum(x.data(), p, n, true, amplitude.data(),
                                                 phase.data(), 1e-6, &step, work.data()));
            benchmark::ClobberMemory();
        },
        transform);
    state.counters["P"] = static_cast<double>(p);
}

void lengths(benchmark::internal::Benchmark* b) {
    for (int k = 10; k <= 23; ++k) b->Arg(std::int64_t{1} << k);
    for (int k = 10; k <= 22; ++k) b->Arg((std::int64_t{1} << k) + 1);
}

void rounds(benchmark::internal::Benchmark* b) {
    b->Apply(lengths)->Iterations(21)->UseManualTime()->Unit(benchmark::kMicrosecond);
}

} // namespace

BENCHMARK(BM_RealFFTvsFftw)->Apply(rounds);
BENCHMARK(BM_SpectrumVsFFT)->Apply(rounds);

BENCHMARK_MAIN();
