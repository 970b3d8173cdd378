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
//   BM_InitClose/OnlySessionOverBeside
//                               the process's only session, against an Init
//                               and close beside a session kept open (opened
//                               before and closed after that side's timing):
//                               two ways of one build, not a comparison with
//                               other code
//   BM_InitClose/LongDriverSetup
//                               Init and close of a simulated session whose
//                               DriverSetup holds 20,000 entries (about 238 KB),
//                               while another process opens and closes
//                               sessions of another resource with a short one
//                               (its calls take the machine-wide session table
//                               too); wall time, not a ratio: run it on two
//                               builds to compare them
//
// Counters: "initClose_us", the time of one Init and close; "configure_us";
// and "initClose_over_configure", the per-round ratio of the two; for the only
// session "beside_us" and "initClose_over_beside" in their place; for the long
// DriverSetup "init_ms" (its Init and close) and "otherInit_ms",
// "otherInitLongest_ms" (the other process's Init and close while it ran:
// median and longest) and "otherInitAloneLongest_ms" (the longest without it). The engine
// stand-in's call log is off (the test platform's cost). Run it with
// QVRELOCATIONS_ANSWERS naming a private sharedstatedir, as the tests do, to
// keep the session table out of /var/lib.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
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

enum Row : std::int64_t { kFresh, kAfterRefusals, kOnlySession, kLongDriverSetup };

double wallSeconds() {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

// Option string of a simulated K47 whose DriverSetup has ENTRIES entries
// (the two of kOptions, then "Knnnnn:n" ones the driver does not read).
std::string longOptions(int entries) {
    std::string options = kOptions;
    char entry[32];
    for (int i = 2; i < entries; ++i) {
        std::snprintf(entry, sizeof entry, ";K%05d:%d", i, i % 1000);
        options += entry;
    }
    return options;
}

// Init and close of another resource, as often as it can until STOP reads
// 1: the wall time of each, in milliseconds, written to FD as doubles.
[[noreturn]] void otherProcess(int stopFd, int resultFd) {
    std::vector<double> times;
    char stop = 0;
    do {
        const double start = wallSeconds();
        const ViSession vi = open("BenchInitCloseOther");
        if (vi == VI_NULL || TarvexK47_close(vi) != VI_SUCCESS)
            _exit(1);
        times.push_back((wallSeconds() - start) * 1e3);
        // Loaded and warm: the other side starts its work now.
        const double ready = -1;
        if (times.size() == 1 && write(resultFd, &ready, sizeof ready) != sizeof ready)
            _exit(1);
    } while (read(stopFd, &stop, 1) != 1);
    times.erase(times.begin());
    const ssize_t bytes = static_cast<ssize_t>(times.size() * sizeof(double));
    _exit(write(resultFd, times.data(), static_cast<std::size_t>(bytes)) == bytes ? 0 : 1);
}

constexpr const char* kOtherProcessVariable = "QV_BENCH_INIT_OTHER_PROCESS";

// The other process: this program started again with the variable naming its
// two descriptors (a program of its own, sharing no pages with this one).
const bool g_otherProcess = [] {
    int stopFd = -1, resultFd = -1;
    const char* fds = std::getenv(kOtherProcessVariable);
    if (fds != nullptr && std::sscanf(fds, "%d,%d", &stopFd, &resultFd) == 2)
        otherProcess(stopFd, resultFd);
    return false;
}();

// The other process's Init times while WORK runs (or for as long, alone).
std::vector<double> besideOtherProcess(const std::function<void()>& work, bool& failed) {
    int stop[2], result[2];
    if (pipe2(stop, O_CLOEXEC) != 0 || pipe2(result, O_CLOEXEC) != 0) {
        failed = true;
        return {};
    }
    fcntl(stop[0], F_SETFL, O_NONBLOCK);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    // Kept open in the child: dup2 onto themselves clears close-on-exec.
    posix_spawn_file_actions_adddup2(&actions, stop[0], stop[0]);
    posix_spawn_file_actions_adddup2(&actions, result[1], result[1]);
    const std::string variable = std::string(kOtherProcessVariable) + "=" +
                                 std::to_string(stop[0]) + "," + std::to_string(result[1]);
    std::vector<char*> environment;
    for (char** e = environ; *e != nullptr; ++e)
        environment.push_back(*e);
    environment.push_back(const_cast<char*>(variable.c_str()));
    environment.push_back(nullptr);
    char self[] = "/proc/self/exe";
    char* const arguments[] = {self, nullptr};
    pid_t child = -1;
    failed |= posix_spawn(&child, self, &actions, nullptr, arguments, environment.data()) != 0;
    posix_spawn_file_actions_destroy(&actions);
    close(stop[0]);
    close(result[1]);
    double ready = 0;
    failed |= read(result[0], &ready, sizeof ready) != static_cast<ssize_t>(sizeof ready);
    work();
    failed |= write(stop[1], "1", 1) != 1;
    close(stop[1]);
    std::vector<double> times;
    double t = 0;
    while (read(result[0], &t, sizeof t) == static_cast<ssize_t>(sizeof t))
        times.push_back(t);
    close(result[0]);
    int status = 0;
    failed |= child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) ||
              WEXITSTATUS(status) != 0 || times.empty();
    return times;
}

void BM_InitCloseLongDriverSetup(benchmark::State& state) {
    ivi_standin_setLogging(0);
    const std::string options = longOptions(20000);
    bool failed = false;
    std::vector<double> init, other, longest, alone;
    for (auto _ : state) {
        double seconds = 0;
        const std::vector<double> beside = besideOtherProcess(
            [&] {
                const double start = wallSeconds();
                ViSession vi = VI_NULL;
                failed |= TarvexK47_InitWithOptions(const_cast<ViRsrc>("BenchInitClose"), VI_FALSE,
                                                    VI_TRUE, options.c_str(), &vi) < 0 ||
                          TarvexK47_close(vi) != VI_SUCCESS;
                seconds = wallSeconds() - start;
            },
            failed);
        state.SetIterationTime(seconds);
        init.push_back(seconds * 1e3);
        if (!beside.empty()) {
            std::vector<double> sorted = beside;
            std::sort(sorted.begin(), sorted.end());
            other.push_back(sorted[sorted.size() / 2]);
            longest.push_back(sorted.back());
        }
        // The other process alone, for as long.
        const std::vector<double> quiet = besideOtherProcess(
            [&] {
                timespec pause{static_cast<time_t>(seconds),
                               static_cast<long>((seconds - static_cast<double>(
                                                                static_cast<time_t>(seconds))) *
                                                 1e9)};
                nanosleep(&pause, nullptr);
            },
            failed);
        if (!quiet.empty())
            alone.push_back(*std::max_element(quiet.begin(), quiet.end()));
    }
    if (failed)
        state.SkipWithError("an Init or close failed, or the other process did not report");
    state.counters["driverSetup_kB"] = static_cast<double>(options.size()) / 1e3;
    qvbench::reportMedian(state, "init_ms", init);
    qvbench::reportMedian(state, "otherInit_ms", other);
    qvbench::reportMedian(state, "otherInitLongest_ms", longest);
    qvbench::reportMedian(state, "otherInitAloneLongest_ms", alone);
    ivi_standin_setLogging(1);
}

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
    if (row == kLongDriverSetup) {
        BM_InitCloseLongDriverSetup(state);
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
BENCHMARK_CAPTURE(BM_InitClose, OnlySessionOverBeside, kOnlySession)
    ->Iterations(21)
    ->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_InitClose, LongDriverSetup, kLongDriverSetup)
    ->Iterations(5)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
