// What the write-back of a refused configuration call costs every call that
// succeeds: an exported Configure* function of a simulated K47 (Noise:0)
// against the same operation of the session object in the same export frame
// (lock, privilege check, session object) without the write-back's keeping of
// the attributes it writes.
//
//   BM_ConfigureWriteBack/<function>   (ConfigureVertical, ConfigureHorizontalTiming,
//                      ConfigureChanCharacteristics)
//                      both sides in rotating rounds (SideBySideRounds.h), in
//                      thread CPU time, on one session, each row's rounds running
//                      its two sides and no other; every call writes
//                      values other than the call before it (two sets in
//                      turn), so the engine's cache never spares a write:
//                        with_over_without  the exported call / the same
//                                           writes without write-back, the
//                                           figure of the goal (at most 1.3);
//                        with_us, without_us their times of one call.
//                      Medians of the per-round figures, with "_spread". The
//                      engine stand-in's call log is off (the test platform's
//                      cost, no part of an engine's).
#include <cstdint>
#include <vector>

#include "SideBySide.h"
#include "SideBySideRounds.h"
#include "TarvexK47.h"
#include "TarvexSDI/ExportFrame.h"
#include "ivi_standin.h"

namespace {

using tarvexcommon::cTarvexBasicImpl;

enum Function : std::int64_t { kVertical, kHorizontalTiming, kChanCharacteristics };

// Session VI configured by FUNCTION with the set of values SET (0 or 1),
// through the export (withWriteBack) or straight to the session object.
ViStatus configure(ViSession vi, std::int64_t function, int set, bool withWriteBack) {
    const ViReal64 range = set ? 4.0 : 2.0;
    const ViReal64 offset = set ? 0.25 : 0.0;
    const ViReal64 rate = set ? 5.0e7 : 1.0e8;
    const ViInt32 points = set ? 2000 : 1000;
    const ViReal64 position = set ? 20.0 : 50.0;
    const ViReal64 impedance = set ? 50.0 : 1.0e6;
    const ViReal64 frequency = set ? 2.0e7 : 1.0e8;
    switch (function) {
    case kVertical:
        if (withWriteBack)
            return TarvexK47_ConfigureVertical(vi, "0", range, offset, TARVEXK47_VAL_DC, 1.0,
                                               VI_TRUE);
        return tarvexk47::callSessionObject(vi, [&](cTarvexBasicImpl& object) {
            return object.configureVertical(vi, "0", range, offset, TARVEXK47_VAL_DC, 1.0,
                                            VI_TRUE);
        });
    case kHorizontalTiming:
        if (withWriteBack)
            return TarvexK47_ConfigureHorizontalTiming(vi, rate, points, position, 1, VI_TRUE);
        return tarvexk47::callSessionObject(vi, [&](cTarvexBasicImpl& object) {
            return object.configureHorizontalTiming(vi, rate, points, position, 1, VI_TRUE);
        });
    default:
        if (withWriteBack)
            return TarvexK47_ConfigureChanCharacteristics(vi, "0", impedance, frequency);
        return tarvexk47::callSessionObject(vi, [&](cTarvexBasicImpl& object) {
            return object.configureChanCharacteristics(vi, "0", impedance, frequency);
        });
    }
}

void BM_ConfigureWriteBack(benchmark::State& state, std::int64_t function) {
    ViSession vi = VI_NULL;
    if (TarvexK47_InitWithOptions(const_cast<ViRsrc>("BenchConfigureK47"), VI_FALSE, VI_TRUE,
                                  "Simulate=1,DriverSetup=Model:K47;Noise:0", &vi) < 0) {
        state.SkipWithError("no simulated session");
        return;
    }
    ivi_standin_setLogging(0);
    // One turn for both sides: no call writes what the call before it wrote.
    int set = 0;
    bool failed = false;
    const auto with = [&] { failed |= configure(vi, function, set ^= 1, true) < 0; };
    const auto without = [&] { failed |= configure(vi, function, set ^= 1, false) < 0; };
    with();
    without();
    if (failed) {
        state.SkipWithError("the simulated session refused the configuration");
    } else {
        const auto seconds = qvbench::rotatingRounds(
            state, {qvbench::plainSide(with), qvbench::plainSide(without)});
        if (failed)
            state.SkipWithError("a configuration call failed");
        std::vector<double> withMicroseconds = seconds[0], withoutMicroseconds = seconds[1];
        for (double& t : withMicroseconds)
            t *= 1e6;
        for (double& t : withoutMicroseconds)
            t *= 1e6;
        qvbench::reportMedian(state, "with_over_without",
                              qvbench::perRoundRatios(seconds[0], seconds[1]));
        qvbench::reportMedian(state, "with_us", withMicroseconds);
        qvbench::reportMedian(state, "without_us", withoutMicroseconds);
    }
    ivi_standin_setLogging(1);
    TarvexK47_close(vi);
}

} // namespace

BENCHMARK_CAPTURE(BM_ConfigureWriteBack, ConfigureVertical, kVertical)
    ->Iterations(41)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ConfigureWriteBack, ConfigureHorizontalTiming, kHorizontalTiming)
    ->Iterations(41)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ConfigureWriteBack, ConfigureChanCharacteristics, kChanCharacteristics)
    ->Iterations(41)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
