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
//   BM_ExportedAmpSpectrum/n
//                      TarvexK47_FetchArrayMeasurement of the amplitude spectrum of
//                      n samples of channel 0 of a simulated K47 (Noise:0), each call
//                      fetching them anew from the acquired record (fetch offsets 0 and 1
//                      in turn), against dspSpectrum
//                      (amplitudes only) and the bare transform dspRealFFTCopy of the same
//                      record, in rotating rounds (SideBySideRounds.h): "vs_spectrum" and
//                      "vs_fft" are the medians of the per-round ratios reference time /
//                      exported time. The engine stand-in's call log is off (it is the
//                      test platform's cost, no part of an engine's).
#include <cstdint>
#include <memory>
#include <vector>

#include "SideBySide.h"
#include "SideBySideRounds.h"
#include "TarvexK47.h"
#include "ivi_standin.h"
#include "measurement/dsp/dspFFT.h"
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

void BM_ExportedAmpSpectrum(benchmark::State& state) {
    const auto n = static_cast<ViInt32>(state.range(0));
    const auto points = static_cast<std::int64_t>(paddedLength(static_cast<std::uint64_t>(n)));
    const auto lines = static_cast<ViInt32>(points / 2);
    ivi_standin_setLogging(0);
    ViSession vi = VI_NULL;
    if (TarvexK47_InitWithOptions(const_cast<ViRsrc>("BenchSpectrumK47"), VI_FALSE, VI_TRUE,
                                  "Simulate=1,DriverSetup=Model:K47;Noise:0", &vi) < 0) {
        state.SkipWithError("no simulated session");
        return;
    }
    // A record one sample longer than the measured n: every call measures n samples from
    // offset 0 or 1 in turn, so that each fetches and transforms anew (a repeated call of
    // the same samples is served from the session's measurement cache).
    std::vector<ViReal64> record(static_cast<std::size_t>(n) + 1), amplitudes(lines),
        work(static_cast<std::size_t>(points)), exported(lines);
    ViInt32 actual = 0;
    ViReal64 x0 = 0.0, dx = 0.0;
    WaveformInfo info{};
    bool failed =
        TarvexK47_ConfigureHorizontalTiming(vi, 1.0e8, n + 1, 50.0, 1, VI_TRUE) < 0 ||
        TarvexK47_ConfigureTriggerImmediate(vi) < 0 ||
        TarvexK47_ReadWaveform(vi, "0", n + 1, 5000, record.data(), &actual, &x0, &dx) < 0 ||
        actual != n + 1 ||
        TarvexK47_SetAttributeViInt64(vi, "", TARVEXK47_ATTR_FETCH_MEAS_NUM_SAMPLES, n) < 0;
    ViInt64 offset = 0;
    const auto exportedSpectrum = [&] {
        offset ^= 1;
        failed |= TarvexK47_SetAttributeViInt64(vi, "", TARVEXK47_ATTR_FETCH_OFFSET, offset) < 0;
        failed |= TarvexK47_FetchArrayMeasurement(vi, "0", 5.0, TARVEXK47_VAL_AMPLITUDE_SPECTRUM,
                                                  lines, exported.data(), &info) < 0;
        benchmark::DoNotOptimize(exported.data());
    };
    double step = 0.0;
    const auto spectrum = [&] {
        dspSpectrum(record.data(), points, n, false, amplitudes.data(), nullptr, dx, &step,
                    work.data());
        benchmark::DoNotOptimize(amplitudes.data());
    };
    const auto transform = [&] {
        dspRealFFTCopy(record.data(), n, work.data(), points, dspLog2(points));
        benchmark::DoNotOptimize(work.data());
    };
    if (!failed) {
        exportedSpectrum();
        exportedSpectrum();
        spectrum();
        // Offset 0 again: the library's lines of the first n samples of the record.
        failed = failed || exported != amplitudes;
    }
    if (failed) {
        state.SkipWithError("the simulated session did not give the spectrum of its record");
    } else {
        const auto seconds = qvbench::rotatingRounds(
            state, {qvbench::plainSide(exportedSpectrum), qvbench::plainSide(spectrum),
                    qvbench::plainSide(transform)});
        if (failed)
            state.SkipWithError("a measurement failed");
        qvbench::reportMedian(state, "vs_spectrum", qvbench::perRoundRatios(seconds[1], seconds[0]));
        qvbench::reportMedian(state, "vs_fft", qvbench::perRoundRatios(seconds[2], seconds[0]));
    }
    TarvexK47_close(vi);
    ivi_standin_setLogging(1);
}

} // namespace

BENCHMARK(BM_ExportedAmpSpectrum)
    ->RangeMultiplier(8)
    ->Range(1 << 10, 1 << 22)
    ->Arg(1 << 23)
    ->Iterations(11)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK(BM_AmpSpectrum)
    ->Apply(lengths)
    ->Iterations(21)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
