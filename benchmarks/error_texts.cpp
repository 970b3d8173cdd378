// What an error text costs a caller, through the plug-in's exports on a
// simulated K47 (Noise:0), each figure against a successful
// TarvexK47_ConfigureVertical of the same session interleaved with it round by
// round (SideBySideRounds.h: thread CPU time, the two sides alone in every
// round, in rotating order; medians of the per-round figures, with "_spread").
//
//   BM_ErrorText/RefusedConfigureVertical   the same call with a channel name
//                  the session does not have ("7"): the refusal and the texts
//                  it records
//   BM_ErrorText/RefusedStartTime           a start time before the trigger
//                  (TarvexK47_SetAttributeViReal64) refused while the session
//                  holds 0 records, whose time per record cannot be read: the
//                  refusal, its texts and the put-back of what its callback wrote
//   BM_ErrorText/GetError                   TarvexK47_GetError of the error
//                  information such a refusal leaves (put back before every
//                  call, outside its timing: the read clears it)
//   BM_ErrorText/ErrorMessageEnglish, ErrorMessageJapanese
//                  TarvexK47_error_message of the refusal's code in a session
//                  of that language
//
// Counters: "<side>_us", the side's time of one call; "successful_us"; and
// "<side>_over_successful", the per-round ratio of the two. Every side runs
// before the rounds (its first text, which makes the translators, is not
// timed). The engine stand-in's call log is off (the test platform's cost).
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "SideBySide.h"
#include "SideBySideRounds.h"
#include "TarvexK47.h"
#include "ivi_standin.h"

namespace {

enum Row : std::int64_t {
    kRefused,
    kRefusedStartTime,
    kGetError,
    kMessageEnglish,
    kMessageJapanese
};

constexpr const char* kSideNames[] = {"refused", "refusedStartTime", "getError", "errorMessage",
                                      "errorMessage"};
constexpr ViAttr kAcquisitionStartTime = 1250109;

ViSession open(const char* resource, const char* language) {
    ViSession vi = VI_NULL;
    const std::string options =
        std::string("Simulate=1,DriverSetup=Model:K47;Noise:0;Language:") + language;
    if (TarvexK47_InitWithOptions(const_cast<ViRsrc>(resource), VI_FALSE, VI_TRUE, options.c_str(),
                                  &vi) < 0)
        return VI_NULL;
    return vi;
}

void BM_ErrorText(benchmark::State& state, std::int64_t row) {
    const ViSession vi = open("BenchErrorTexts", row == kMessageJapanese ? "jp" : "en");
    if (vi == VI_NULL) {
        state.SkipWithError("no simulated session");
        return;
    }
    ivi_standin_setLogging(0);
    bool failed = false;
    int set = 0;
    // Two sets of values in turn: no call writes what the call before it wrote.
    const auto successful = [&] {
        failed |= TarvexK47_ConfigureVertical(vi, "0", (set ^= 1) ? 4.0 : 2.0, 0.0,
                                              TARVEXK47_VAL_DC, 1.0, VI_TRUE) < 0;
    };
    const auto refused = [&] {
        failed |= TarvexK47_ConfigureVertical(vi, "7", 2.0, 0.0, TARVEXK47_VAL_DC, 1.0,
                                              VI_TRUE) >= 0;
    };
    // The device refuses 0 records only when it verifies them: the
    // configuration is taken, the start time's read of the time per record
    // is not.
    if (row == kRefusedStartTime &&
        TarvexK47_ConfigureHorizontalTiming(vi, 1.0e8, 1000, 50.0, 0, VI_TRUE) < 0)
        failed = true;
    const auto refusedStartTime = [&] {
        failed |= TarvexK47_SetAttributeViReal64(vi, VI_NULL, kAcquisitionStartTime, -1.0e-6) >= 0;
    };

    // The refusal's error information, as GetError finds it.
    refused();
    ViStatus primary = 0, secondary = 0;
    ViChar elaboration[1024] = "";
    if (Ivi_GetAttributeViInt32(vi, VI_NULL, IVI_ATTR_PRIMARY_ERROR, 0, &primary) < 0 ||
        Ivi_GetAttributeViInt32(vi, VI_NULL, IVI_ATTR_SECONDARY_ERROR, 0, &secondary) < 0 ||
        Ivi_GetAttributeViString(vi, VI_NULL, IVI_ATTR_ERROR_ELABORATION, 0, sizeof elaboration,
                                 elaboration) < 0)
        failed = true;
    ViChar text[2048];
    const qvbench::TimedSide getError = [&](std::int64_t repetitions) {
        double seconds = 0;
        for (std::int64_t i = 0; i < repetitions; ++i) {
            Ivi_SetErrorInfo(vi, VI_TRUE, primary, secondary, elaboration);
            ViStatus code = 0;
            const double start = qvbench::threadSeconds();
            failed |= TarvexK47_GetError(vi, &code, sizeof text, text) != VI_SUCCESS ||
                      code != primary;
            seconds += qvbench::threadSeconds() - start;
        }
        return seconds;
    };
    const auto errorMessage = [&] {
        failed |= TarvexK47_error_message(vi, primary, text) != VI_SUCCESS;
    };

    qvbench::TimedSide operation;
    switch (row) {
    case kRefused: operation = qvbench::plainSide(refused); break;
    case kRefusedStartTime: operation = qvbench::plainSide(refusedStartTime); break;
    case kGetError: operation = getError; break;
    default: operation = qvbench::plainSide(errorMessage); break;
    }
    if (failed) {
        state.SkipWithError("the simulated session did not refuse as expected");
    } else {
        const auto seconds =
            qvbench::rotatingRounds(state, {operation, qvbench::plainSide(successful)});
        if (failed)
            state.SkipWithError("a call did not answer as expected");
        const std::string name = kSideNames[row];
        qvbench::reportMedian(state, name + "_over_successful",
                              qvbench::perRoundRatios(seconds[0], seconds[1]));
        for (std::size_t side = 0; side < seconds.size(); ++side) {
            std::vector<double> microseconds = seconds[side];
            for (double& t : microseconds)
                t *= 1e6;
            qvbench::reportMedian(state, (side == 0 ? name : "successful") + "_us",
                                  microseconds);
        }
    }
    ivi_standin_setLogging(1);
    TarvexK47_ClearError(vi);
    TarvexK47_close(vi);
}

} // namespace

BENCHMARK_CAPTURE(BM_ErrorText, RefusedConfigureVertical, kRefused)
    ->Iterations(21)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ErrorText, RefusedStartTime, kRefusedStartTime)
    ->Iterations(21)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ErrorText, GetError, kGetError)
    ->Iterations(21)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ErrorText, ErrorMessageEnglish, kMessageEnglish)
    ->Iterations(21)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_ErrorText, ErrorMessageJapanese, kMessageJapanese)
    ->Iterations(21)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

BENCHMARK_MAIN();
