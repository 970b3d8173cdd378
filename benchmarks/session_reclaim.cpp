// What the first session initialisation of a process pays to reclaim the watcher objects
// (two semaphores, a state file and its lock file per watched session) that processes
// killed before it left: with 0, 1,000 and 4,000 of them. The objects are made by a child
// process that is then killed, as a process killed while it held so many sessions leaves
// them; the reclaim of the automatic-close objects' factory is timed alone, in thread CPU
// time, once per round (median of the rounds). After every reclaim each object the child
// made must be gone, or the run fails.
//
//   BM_ReclaimOfKilledProcesses/<objects>   "reclaim_us": one reclaim; "per_object_us": the
//                                           time above the reclaim with none, per object
//
// The program keeps everything it makes to itself: it runs the benchmarks in a process of
// its own whose state folder is a new folder below TMPDIR, and names the objects after this
// run (process id, start time and a random number). Once that process has ended, the folder
// goes, and an object of this run's names left in /dev/shm is removed and fails the run.
// The stand-ins must be on the library path (the build's own are, through its run path).
#include <benchmark/benchmark.h>

#include <dirent.h>
#include <signal.h>
#include <spawn.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "PrivateStateFolder.h"
#include "SideBySide.h"
#include "qvslid/CrossProcessAutoClose.h"
#include "qvslid/ProcessChecker.h"
#include "support/installPaths.h"

namespace {

constexpr int kObjectsPerWatcher = 4;
/// Where the C library keeps a named semaphore.
constexpr const char* kSemaphoreFolder = "/dev/shm";
constexpr const char* kSemaphorePrefix = "sem.";
/// Set in the benchmarks' process: its state folder's root and its objects' base name.
constexpr const char* kRootVariable = "QV_BENCH_RECLAIM_ROOT";
constexpr const char* kBaseVariable = "QV_BENCH_RECLAIM_BASE";

bool g_failed = false;

/// The objects' base name, given by the starting process (once, before any fork).
const std::string& baseName() {
    static const std::string name = [] {
        const char* base = std::getenv(kBaseVariable);
        return std::string(base != nullptr ? base : "");
    }();
    return name;
}

/// The names in FOLDER that start with PREFIX.
std::vector<std::string> namesIn(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr)
        return names;
    while (const dirent* entry = ::readdir(dir))
        if (std::string(entry->d_name).rfind(prefix, 0) == 0)
            names.emplace_back(entry->d_name);
    ::closedir(dir);
    return names;
}

/// The number of this run's objects in /dev/shm and in the state folder.
std::size_t objectsLeft() {
    const std::string state = std::string(std::getenv(kRootVariable)) + "/var/tarvex";
    return namesIn(kSemaphoreFolder, kSemaphorePrefix + baseName()).size() +
           namesIn(state + "/shm", baseName()).size() + namesIn(state + "/lock", baseName()).size();
}

bool stateIsPrivate() { return !baseName().empty() && qvbench::stateIsPrivate(kRootVariable); }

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
        state.SkipWithError("the state folder is not the run's own (stand-ins not on the library path?)");
        g_failed = true;
        return;
    }
    const int objects = static_cast<int>(state.range(0));
    qvslid::CrossProcessAutoCloseSharedObjectsFactory factory(baseName().c_str(), 4);
    std::vector<double> times;
    for (auto _ : state) {
        if (objects > 0 && (!leaveObjectsOfAKilledProcess(objects / kObjectsPerWatcher) ||
                            objectsLeft() != static_cast<std::size_t>(objects) + 1)) {
            // One more than the objects: the killed process's lifetime mark.
            state.SkipWithError("the killed process could not make its objects");
            g_failed = true;
            return;
        }
        const double start = qvbench::threadSeconds();
        factory.removeOfEndedProcesses();
        const double time = qvbench::threadSeconds() - start;
        if (const std::size_t left = objectsLeft(); left != 0) {
            std::fprintf(stderr, "%zu objects of the killed process were not reclaimed\n", left);
            state.SkipWithError("the reclaim left objects of the killed process");
            g_failed = true;
            return;
        }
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

/// Runs this program again with a state folder of its own and a base name of this run's.
/// Its exit status, or 1 when it did not end normally or left an object.
int runInAStateOfItsOwn(char** argv) {
    std::uint32_t random = 0;
    if (::getrandom(&random, sizeof random, 0) != sizeof random)
        random = static_cast<std::uint32_t>(::time(nullptr));
    char base[96];
    std::snprintf(base, sizeof base, "QvBenchReclaim%lld_%llu_%08x_",
                  static_cast<long long>(::getpid()),
                  static_cast<unsigned long long>(qvslid::readProcessStartTime(::getpid())),
                  static_cast<unsigned>(random));
    int result = qvbench::runInAStateOfItsOwn(argv, kRootVariable, "qvBenchReclaim",
                                              {std::string(kBaseVariable) + "=" + base});
    const std::vector<std::string> left = namesIn(kSemaphoreFolder, kSemaphorePrefix + std::string(base));
    for (const std::string& name : left)
        ::unlink((std::string(kSemaphoreFolder) + "/" + name).c_str());
    if (!left.empty()) {
        std::fprintf(stderr, "%zu semaphores of this run were left in %s (removed)\n", left.size(),
                     kSemaphoreFolder);
        result = 1;
    }
    return result;
}

} // namespace

BENCHMARK(BM_ReclaimOfKilledProcesses)
    ->Arg(0)
    ->Arg(1000)
    ->Arg(4000)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (std::getenv(kRootVariable) == nullptr)
        return runInAStateOfItsOwn(argv);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return g_failed ? 1 : 0;
}
