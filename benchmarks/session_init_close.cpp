// What a session costs to open and close: TarvexK47_InitWithOptions and
// TarvexK47_close of a simulated K47 (Noise:0), against a successful
// TarvexK47_ConfigureVertical of a session kept open, interleaved with it round
// by round (SideBySideRounds.h: thread CPU time, in rotating order; medians of
// the per-round figures, with "_spread").
//
//   BM_InitClose/Fresh          in a process that has opened sessions before,
//                               but never had a call refused
//   BM_InitClose/AfterRefusals  once a refused call has recorded its error
//                               information and its text was read
//   BM_InitClose/OnlySession    the process's only session, against an Init
//                               and close beside a session kept open (opened
//                               before and closed after that side's timing)
//
// Counters: "initClose_us", the time of one Init and close; "configure_us";
// and "initClose_over_configure", the per-round ratio of the two; for the only
// session "beside_us" and "initClose_over_beside" in their place. The engine
// stand-in's call log is off (the test platform's cost). Run it with
// QVRELOCATIONS_ANSWERS naming a private sharedstatedir, as the tests do, to
// keep the session table out of /var/lib.
#include <cstdint>
#include <string>
#include <vector>

#include "SideBySide.h"
#include "SideBySideRounds.h"
#include "TarvexK47.h"
#include "ivi_standin.h"

namespace {

constexpr const char* kOptions = "Simulate=1,DriverSetup=Model:K47;Noise:0";

ViSession open(const char* resource) {
    ViSession vi = VI_NULL;
    if (TarvexK47_InitWithOptions(const_cast<ViRsrc>(resource), VI_FALSE, VI_TRUE, kOptions, &vi) < 0)
        return VI_NULL;
    return vi;
}

enum Row : std::int64_t { kFresh, kAfterRefusals, kOnlySession };

void reportMicroseconds(benchmark::State& state, const std::vector<const char*>& names,
                        const std::vector<std::vector<double>>& seconds) {
    for (std::size_t side = 0; side < seconds.size(); ++side) {
        std::vector<double> microseconds = seconds[side];
        for (double& t : microseconds)
            t *= 1e6;
        qvbench::reportMedian(state, names[side], microseconds);
    }
}

void BM_InitCloseOnlySession(benchmark::State& state) {
    ivi_standin_setLogging(0);
    bool failed = false;
    const auto initClose = [&] {
        const ViSession vi = open("BenchInitClose");
        failed |= vi == VI_NULL || TarvexK47_close(vi) != VI_SUCCESS;
    };
    const qvbench::TimedSide beside = [&](std::int64_t repetitions) {
        const ViSession kept = open("BenchInitCloseKept");
        failed |= kept == VI_NULL;
        const double seconds = qvbench::timed(initClose, repetitions);
        failed |= TarvexK47_close(kept) != VI_SUCCESS;
        return seconds;
    };
    const auto seconds =
        qvbench::rotatingRounds(state, {qvbench::plainSide(initClose), beside});
    if (failed)
        state.SkipWithError("an Init or close failed");
    qvbench::reportMedian(state, "initClose_over_beside",
                          qvbench::perRoundRatios(seconds[0], seconds[1]));
    reportMicroseconds(state, {"initClose_us", "beside_us"}, seconds);
    ivi_standin_setLogging(1);
}

void BM_InitClose(benchmark::State& state, std::int64_t row) {
    if (row == kOnlySession) {
        BM_InitCloseOnlySession(state);
        return;
    }
    const ViSession kept = open("BenchInitCloseKept");
    if (kept == VI_NULL) {
        state.SkipWithError("no simulated session");
        return;
    }
    ivi_standin_setLogging(0);
    bool failed = false;
    if (row == kAfterRefusals) {
        ViChar text[1024];
        const ViStatus refused =
            TarvexK47_ConfigureVertical(kept, "7", 2.0, 0.0, TARVEXK47_VAL_DC, 1.0, VI_TRUE);
        ViStatus code = 0;
        failed = refused >= 0 || TarvexK47_GetError(kept, &code, sizeof text, text) != VI_SUCCESS ||
                 TarvexK47_error_message(kept, refused, text) != VI_SUCCESS;
    }
    const auto initClose = [&] {
        const ViSession vi = open("BenchInitClose");
        failed |= vi == VI_NULL || TarvexK47_close(vi) != VI_SUCCESS;
    };
    int set = 0;
    // Two sets of values in turn: no call writes what the call before it wrote.
    const auto configure = [&] {
        failed |= TarvexK47_ConfigureVertical(kept, "0", (set ^= 1) ? 4.0 : 2.0, 0.0,
                                              TARVEXK47_VAL_DC, 1.0, VI_TRUE) < 0;
    };
    if (failed) {
        state.SkipWithError("the simulated session did not answer as expected");
    } else {
        const auto seconds = qvbench::rotatingRounds(
            state, {qvbench::plainSide(initClose), qvbench::plainSide(configure)});
        if (failed)
            state.SkipWithError("an Init or close failed");
        qvbench::reportMedian(state, "initClose_over_configure",
                              qvbench::perRoundRatios(seconds[0], seconds[1]));
        reportMicroseconds(state, {"initClose_us", "configure_us"}, seconds);
    }
    ivi_standin_setLogging(1);
    TarvexK47_close(kept);
}

} // namespace

BENCHMARK_CAPTURE(BM_InitClose, Fresh, kFresh)
    ->Iterations(21)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_InitClose, AfterRefusals, kAfterRefusals)
    ->Iterations(21)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_InitClose, OnlySession, kOnlySession)
    ->Iterations(21)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
