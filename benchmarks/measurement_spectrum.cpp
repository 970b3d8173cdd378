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
//   BM_ExportedAmpSpectrum/<figure>/n
//                      TarvexK47_FetchArrayMeasurement of the amplitude spectrum of n
//                      samples of channel 0 of a simulated K47 (Noise:0), against what the
//                      figure compares it with. Each figure is a row of its own whose rounds
//                      (SideBySideRounds.h, rotating order, thread CPU time) run the sides
//                      of that figure and no other: a side measured beside others that
//                      leave the caches and the engine in another state would not be
//                      measured under the conditions of the side it is divided by. The
//                      sides:
//                        exported  the measurement; each call fetches anew (fetch offsets 0
//                                  and 1 in turn, as the caller and fetch sides do);
//                        caller    what a caller does for the same lines without the
//                                  measurement: TarvexK47_FetchWaveform of the same n
//                                  samples, dspSpectrum of them and the copy of the lines
//                                  into its own buffer;
//                        fetch     TarvexK47_FetchWaveform of the same n samples;
//                        cached    the measurement of a second session whose samples
//                                  stay put, so every call is served from the data and
//                                  the result the session holds: the floor of a call
//                                  (lock, fetch attributes, settings, validation, the
//                                  copy of the lines);
//                        spectrum  dspSpectrum (amplitudes only) of the same record;
//                        fft       the bare transform dspRealFFTCopy of it.
//                      The figures, medians of the per-round figures with "_spread":
//                        exported_over_caller  exported / caller, the figure of the goal
//                                           (the exported spectrum against a caller's
//                                           own fetch, spectrum and copy);
//                      and, since a simulated device computes every sample it delivers (a
//                      sine per sample), which costs more than the transform, the
//                      measurement's own cost as the exported call less the plain fetch:
//                        own_over_spectrum  (exported - fetch) / spectrum, sides exported,
//                                           fetch and spectrum;
//                        floor_over_fft     cached / fft;
//                        whole_over_fft     exported / fft, the device's fetch included.
//                      Each row also gives its sides' times of one call ("<side>_us").
//                      The engine stand-in's call log is off (it is the test platform's
//                      cost, no part of an engine's).
#include <algorithm>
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

// A simulated K47 session whose channel 0 holds an acquired record of `samples` samples.
struct SimulatedRecord {
    ViSession vi = VI_NULL;
    std::vector<ViReal64> record;
    double dx = 0.0;
    bool ready = false;

    SimulatedRecord(const char* resource, ViInt32 samples) : record(static_cast<std::size_t>(samples)) {
        ViInt32 actual = 0;
        ViReal64 x0 = 0.0;
        ready = TarvexK47_InitWithOptions(const_cast<ViRsrc>(resource), VI_FALSE, VI_TRUE,
                                          "Simulate=1,DriverSetup=Model:K47;Noise:0", &vi) >= 0 &&
                TarvexK47_ConfigureHorizontalTiming(vi, 1.0e8, samples, 50.0, 1, VI_TRUE) >= 0 &&
                TarvexK47_ConfigureTriggerImmediate(vi) >= 0 &&
                TarvexK47_ReadWaveform(vi, "0", samples, 5000, record.data(), &actual, &x0, &dx) >=
                    0 &&
                actual == samples;
    }
    ~SimulatedRecord() {
        if (vi != VI_NULL)
            TarvexK47_close(vi);
    }
    SimulatedRecord(const SimulatedRecord&) = delete;
    SimulatedRecord& operator=(const SimulatedRecord&) = delete;
};

// The figures of the exported spectrum, each a row with only its own sides.
enum class Figure { ExportedOverCaller, OwnOverSpectrum, FloorOverFft, WholeOverFft };

void BM_ExportedAmpSpectrum(benchmark::State& state, Figure figure) {
    const auto n = static_cast<ViInt32>(state.range(0));
    const auto points = static_cast<std::int64_t>(paddedLength(static_cast<std::uint64_t>(n)));
    const auto lines = static_cast<ViInt32>(points / 2);
    ivi_standin_setLogging(0);
    {
        // A record one sample longer than the measured n: the calls measure and fetch n
        // samples from offset 0 or 1 in turn, so that each fetches and transforms anew
        // (a repeated call of the same samples is served from what the session holds).
        SimulatedRecord fresh("BenchSpectrumK47", n + 1);
        SimulatedRecord still("BenchSpectrumK47Cached", n);
        std::vector<ViReal64> amplitudes(lines), work(static_cast<std::size_t>(points)),
            exported(lines), cached(lines), fetched(static_cast<std::size_t>(n)),
            callerAmplitudes(lines), callerWork(static_cast<std::size_t>(points)),
            callerLines(lines), callerFetched(static_cast<std::size_t>(n));
        WaveformInfo info{};
        bool failed = !fresh.ready || !still.ready ||
                      TarvexK47_SetAttributeViInt64(fresh.vi, "", TARVEXK47_ATTR_FETCH_MEAS_NUM_SAMPLES,
                                                    n) < 0 ||
                      TarvexK47_SetAttributeViInt64(still.vi, "", TARVEXK47_ATTR_FETCH_MEAS_NUM_SAMPLES,
                                                    n) < 0;
        ViInt64 measuredAt = 0, fetchedAt = 0, callerAt = 0;
        const auto exportedSpectrum = [&] {
            measuredAt ^= 1;
            failed |= TarvexK47_SetAttributeViInt64(fresh.vi, "", TARVEXK47_ATTR_FETCH_OFFSET,
                                                    measuredAt) < 0;
            failed |= TarvexK47_FetchArrayMeasurement(fresh.vi, "0", 5.0,
                                                      TARVEXK47_VAL_AMPLITUDE_SPECTRUM, lines,
                                                      exported.data(), &info) < 0;
            benchmark::DoNotOptimize(exported.data());
        };
        const auto fetch = [&] {
            fetchedAt ^= 1;
            ViInt32 actual = 0;
            ViReal64 x0 = 0.0, dx = 0.0;
            failed |= TarvexK47_SetAttributeViInt64(fresh.vi, "", TARVEXK47_ATTR_FETCH_OFFSET,
                                                    fetchedAt) < 0;
            failed |= TarvexK47_FetchWaveform(fresh.vi, "0", n, fetched.data(), &actual, &x0,
                                              &dx) < 0 ||
                      actual != n;
            benchmark::DoNotOptimize(fetched.data());
        };
        const auto caller = [&] {
            callerAt ^= 1;
            ViInt32 actual = 0;
            ViReal64 x0 = 0.0, dx = 0.0, callerStep = 0.0;
            failed |= TarvexK47_SetAttributeViInt64(fresh.vi, "", TARVEXK47_ATTR_FETCH_OFFSET,
                                                    callerAt) < 0;
            failed |= TarvexK47_FetchWaveform(fresh.vi, "0", n, callerFetched.data(), &actual,
                                              &x0, &dx) < 0 ||
                      actual != n;
            dspSpectrum(callerFetched.data(), points, n, false, callerAmplitudes.data(), nullptr,
                        dx, &callerStep, callerWork.data());
            std::copy(callerAmplitudes.begin(), callerAmplitudes.end(), callerLines.begin());
            benchmark::DoNotOptimize(callerLines.data());
        };
        const auto cachedSpectrum = [&] {
            WaveformInfo same{};
            failed |= TarvexK47_FetchArrayMeasurement(still.vi, "0", 5.0,
                                                      TARVEXK47_VAL_AMPLITUDE_SPECTRUM, lines,
                                                      cached.data(), &same) < 0;
            benchmark::DoNotOptimize(cached.data());
        };
        double step = 0.0;
        const auto spectrum = [&] {
            dspSpectrum(fresh.record.data(), points, n, false, amplitudes.data(), nullptr,
                        fresh.dx, &step, work.data());
            benchmark::DoNotOptimize(amplitudes.data());
        };
        const auto transform = [&] {
            dspRealFFTCopy(fresh.record.data(), n, work.data(), points, dspLog2(points));
            benchmark::DoNotOptimize(work.data());
        };
        if (!failed) {
            // Offset 1, then 0: the library's lines of the first n samples, and the plain
            // fetch of the same samples.
            exportedSpectrum();
            exportedSpectrum();
            fetch();
            fetch();
            caller();
            caller();
            spectrum();
            failed = exported != amplitudes || callerLines != amplitudes ||
                     !std::equal(fetched.begin(), fetched.end(), fresh.record.begin());
            cachedSpectrum();
            dspSpectrum(still.record.data(), points, n, false, amplitudes.data(), nullptr,
                        still.dx, &step, work.data());
            failed = failed || cached != amplitudes;
        }
        if (failed) {
            state.SkipWithError("the simulated sessions did not give the spectra of their records");
        } else {
            // The figure's sides, the measured one first, and their names.
            std::vector<qvbench::TimedSide> sides;
            std::vector<const char*> names;
            switch (figure) {
            case Figure::ExportedOverCaller:
                sides = {qvbench::plainSide(exportedSpectrum), qvbench::plainSide(caller)};
                names = {"exported_us", "caller_us"};
                break;
            case Figure::OwnOverSpectrum:
                sides = {qvbench::plainSide(exportedSpectrum), qvbench::plainSide(fetch),
                         qvbench::plainSide(spectrum)};
                names = {"exported_us", "fetch_us", "spectrum_us"};
                break;
            case Figure::FloorOverFft:
                sides = {qvbench::plainSide(cachedSpectrum), qvbench::plainSide(transform)};
                names = {"floor_us", "fft_us"};
                break;
            case Figure::WholeOverFft:
                sides = {qvbench::plainSide(exportedSpectrum), qvbench::plainSide(transform)};
                names = {"exported_us", "fft_us"};
                break;
            }
            const auto seconds = qvbench::rotatingRounds(state, sides);
            if (failed)
                state.SkipWithError("a measurement or fetch failed");
            switch (figure) {
            case Figure::ExportedOverCaller:
                qvbench::reportMedian(state, "exported_over_caller",
                                      qvbench::perRoundRatios(seconds[0], seconds[1]));
                break;
            case Figure::OwnOverSpectrum: {
                std::vector<double> own(seconds[0].size());
                for (std::size_t r = 0; r < own.size(); ++r)
                    own[r] = seconds[0][r] - seconds[1][r];
                qvbench::reportMedian(state, "own_over_spectrum",
                                      qvbench::perRoundRatios(own, seconds[2]));
                break;
            }
            case Figure::FloorOverFft:
                qvbench::reportMedian(state, "floor_over_fft",
                                      qvbench::perRoundRatios(seconds[0], seconds[1]));
                break;
            case Figure::WholeOverFft:
                qvbench::reportMedian(state, "whole_over_fft",
                                      qvbench::perRoundRatios(seconds[0], seconds[1]));
                break;
            }
            for (std::size_t side = 0; side < seconds.size(); ++side) {
                std::vector<double> microseconds = seconds[side];
                for (double& t : microseconds)
                    t *= 1e6;
                qvbench::reportMedian(state, names[side], microseconds);
            }
        }
    }
    ivi_standin_setLogging(1);
}

// More rounds where the fetch's share of a round is large next to the transform's and
// the difference of two times is the figure, and where the goal's figure lies a few
// hundredths from its bound: with 41 rounds the medians of three runs on a loaded
// machine lay up to 0.04 apart, more than the margin they are judged by.
void shortRecords(benchmark::internal::Benchmark* b) {
    b->Arg(1 << 10)->Arg(1 << 14)->Arg(1 << 17)->Iterations(201);
}
void longRecords(benchmark::internal::Benchmark* b) {
    b->Arg(1 << 21)->Arg(1 << 23)->Iterations(15);
}

} // namespace

#define QV_EXPORTED_SPECTRUM_ROWS(name, figure, records)                                           \
    BENCHMARK_CAPTURE(BM_ExportedAmpSpectrum, name, figure)                                        \
        ->Apply(records)                                                                           \
        ->UseManualTime()                                                                          \
        ->Unit(benchmark::kMicrosecond);
#define QV_EXPORTED_SPECTRUM_FIGURE(name, figure)                                                  \
    QV_EXPORTED_SPECTRUM_ROWS(name, figure, shortRecords)                                          \
    QV_EXPORTED_SPECTRUM_ROWS(name, figure, longRecords)
QV_EXPORTED_SPECTRUM_FIGURE(exported_over_caller, Figure::ExportedOverCaller)
QV_EXPORTED_SPECTRUM_FIGURE(own_over_spectrum, Figure::OwnOverSpectrum)
QV_EXPORTED_SPECTRUM_FIGURE(floor_over_fft, Figure::FloorOverFft)
QV_EXPORTED_SPECTRUM_FIGURE(whole_over_fft, Figure::WholeOverFft)
#undef QV_EXPORTED_SPECTRUM_FIGURE
#undef QV_EXPORTED_SPECTRUM_ROWS

BENCHMARK(BM_AmpSpectrum)
    ->Apply(lengths)
    ->Iterations(21)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
