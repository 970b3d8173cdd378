// What the first session initialisation of a process pays to reclaim the watcher objects
// (two semaphores, a state file and its lock file per watched session) that processes
// killed before it left: with 0, 1,000 and 4,000 of them. The objects are made by a child
// process that is then killed, as a process killed while it held so many sessions leaves
// them; the reclaim of the automatic-close objects' factory is timed alone, in thread CPU
// time, once per round (median of the rounds).
//
//   BM_ReclaimOfKilledProcesses/<objects>   "reclaim_us": one reclaim; "per_object_us": the
//                                           time above the reclaim with none, per object
//
// Run it with QVRELOCATIONS_ANSWERS naming a private sharedstatedir (as the tests do), and
// the stand-ins on the library path:
//
//   state=$(mktemp -d); LD_LIBRARY_PATH=build/release/platform/lib
//   QVRELOCATIONS_ANSWERS="sharedstatedir=$state;sysconfdir=$state"
//   build/release/benchmarks/bench_session_reclaim   (with both variables exported)
#include <benchmark/benchmark.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "SideBySide.h"
#include "qvslid/CrossProcessAutoClose.h"
#include "qvslid/ProcessChecker.h"
#include "support/installPaths.h"

namespace {

constexpr int kObjectsPerWatcher = 4;

/// The objects' base name: this process's alone, so that nothing of another's is met.
std::string baseName() { return "QvBenchReclaim" + std::to_string(::getpid()); }

bool stateIsPrivate() {
    qverr::ScopedStatus status;
    qvhtl::String folder;
    qvsysq_getPathRegistry(status.get())->lookup("sharedstatedir", folder, status.get());
    return status.code() == 0 && std::string(folder.c_str()).rfind("/var/lib", 0) != 0;
}

/// A child makes the objects of WATCHERS watched sessions and is killed.
bool leaveObjectsOfAKilledProcess(int watchers) {
    int ready[2];
    if (::pipe(ready) != 0)
        return false;
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(ready[0]);
        qvslid::CrossProcessAutoCloseSharedObjectsFactory objects(baseName().c_str(), 4);
        qverr::ScopedStatus status;
        const qvslid::ProcessIdentity self = qvslid::ProcessChecker().readStatFile(status.get());
        std::vector<std::unique_ptr<qvslid::CrossProcessAutoCloseSharedObjectsInterface>> kept;
        for (int i = 0; i < watchers && status.code() == 0; ++i)
            kept.push_back(objects.create({static_cast<std::uint32_t>(i + 1), self, self}, status.get()));
        const char done = status.code() == 0 ? 1 : 0;
        if (::write(ready[1], &done, 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char done = 0;
    const bool made = child > 0 && ::read(ready[0], &done, 1) == 1 && done == 1;
    ::close(ready[0]);
    if (child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return made;
}

double g_reclaimOfNone = 0;

void BM_ReclaimOfKilledProcesses(benchmark::State& state) {
    if (!stateIsPrivate()) {
        state.SkipWithError("run it with QVRELOCATIONS_ANSWERS naming a private sharedstatedir");
        return;
    }
    const int objects = static_cast<int>(state.range(0));
    qvslid::CrossProcessAutoCloseSharedObjectsFactory factory(baseName().c_str(), 4);
    std::vector<double> times;
    for (auto _ : state) {
        if (objects > 0 && !leaveObjectsOfAKilledProcess(objects / kObjectsPerWatcher)) {
            state.SkipWithError("the killed process could not make its objects");
            return;
        }
        const double start = qvbench::threadSeconds();
        factory.removeOfEndedProcesses();
        const double time = qvbench::threadSeconds() - start;
        state.SetIterationTime(time);
        times.push_back(time);
    }
    std::sort(times.begin(), times.end());
    const double median = times[times.size() / 2];
    state.counters["reclaim_us"] = median * 1e6;
    if (objects == 0)
        g_reclaimOfNone = median;
    else
        state.counters["per_object_us"] = (median - g_reclaimOfNone) * 1e6 / objects;
}

} // namespace

BENCHMARK(BM_ReclaimOfKilledProcesses)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(4000)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
