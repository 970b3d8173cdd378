// How long a process waits for the session table beside a process that keeps it busy: a
// process of six threads opens and closes sessions of its own devices without pause, and
// a second process opens and closes one session every 50 ms; both run on the same two
// cores (the first two this program may use, or QV_BENCH_CPUS="a,b"). A session is opened
// and closed as the initialisation and the close do it in the table: under the table's
// lock the conflicts are closed and the session registered, then, under it again, the
// session is unregistered. Each open and close of the second process is timed whole, on
// the monotonic clock (the wait is the point, not the work).
//
//   BM_TableWaitBesideABusyProcess   "longest_ms" and "p99_ms": the longest and the
//                                    99th-percentile open and close of the second process
//                                    over its 200 rounds; "median_ms"; "busy_cycles": the
//                                    opens and closes of the busy process meanwhile
//
// The run fails when a process could not open or close, when the second process did not
// take its 200 rounds, or when the busy process took none. It runs in a process of its
// own whose state folder is a new folder below TMPDIR, removed at its end.
#include <benchmark/benchmark.h>

#include <sched.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <thread>
#include <vector>

#include "PrivateStateFolder.h"
#include "qvslid/ProcessChecker.h"
#include "qvslid/SessionInformationManagerSingleton.h"
#include "support/installPaths.h"

namespace {

constexpr int kBusyThreads = 6;
constexpr int kRounds = 200;
constexpr std::chrono::milliseconds kPause{50};
constexpr std::int32_t kDeviceInUse = static_cast<std::int32_t>(0xBFFA402E);

struct Shared {
    std::atomic<std::int64_t> busyCycles{0};
    std::atomic<bool> stop{false};
    std::atomic<bool> failed{false};
    std::atomic<int> rounds{0};
    double seconds[kRounds];
};

bool g_failed = false;

/// The two cores both processes run on.
cpu_set_t twoCores() {
    cpu_set_t chosen;
    CPU_ZERO(&chosen);
    if (const char* cpus = std::getenv("QV_BENCH_CPUS")) {
        int a = -1, b = -1;
        if (std::sscanf(cpus, "%d,%d", &a, &b) == 2 && a >= 0 && b >= 0) {
            CPU_SET(a, &chosen);
            CPU_SET(b, &chosen);
            return chosen;
        }
    }
    cpu_set_t allowed;
    CPU_ZERO(&allowed);
    sched_getaffinity(0, sizeof allowed, &allowed);
    for (int cpu = 0, n = 0; cpu < CPU_SETSIZE && n < 2; ++cpu)
        if (CPU_ISSET(cpu, &allowed)) {
            CPU_SET(cpu, &chosen);
            ++n;
        }
    return chosen;
}

/// Opens and closes session SESSION of the device numbered DEVICE; false on any error.
bool openAndClose(qvslid::SessionInformationManagerInterface& manager, std::uint8_t device,
                  std::uint32_t session) {
    qvslid::DeviceKey key{0x51, 0x56, 0x42, 0x65, 0x6e, 0x63, 0x68, 0, 0, 0, 0, 0, 0, 0, 0, device};
    qverr::ScopedStatus status;
    {
        qvslid::tScopedLock lock(manager, status.get());
        manager.closeConflictingSessionsInThisProcess(lock, key, kDeviceInUse, 0, ~std::uint64_t{0}, 0,
                                                      status.get());
        qvslid::SessionRegistration registration;
        registration.session = session;
        registration.channelMask = ~std::uint64_t{0};
        registration.channelCount = 64;
        registration.resourceName = "BenchDev";
        manager.registerSessionInThisProcess(lock, key, registration, status.get());
    }
    {
        qvslid::tScopedLock lock(manager, status.get());
        manager.unregisterSessionInThisProcess(lock, session, status.get());
    }
    return status.code() >= 0;
}

/// This process on CORES, and its session-table manager (null, marked failed, when
/// there is none).
qvslid::SessionInformationManagerInterface* managerOn(Shared& shared, const cpu_set_t& cores) {
    sched_setaffinity(0, sizeof cores, &cores);
    qverr::ScopedStatus status;
    qvslid::SessionInformationManagerInterface* manager =
        qvslid::SessionInformationManagerSingleton::getManager(status.get());
    if (manager == nullptr)
        shared.failed = true;
    return manager;
}

[[noreturn]] void busyProcess(Shared& shared, const cpu_set_t& cores) {
    qvslid::SessionInformationManagerInterface* manager = managerOn(shared, cores);
    std::vector<std::thread> threads;
    for (int t = 0; t < kBusyThreads && manager != nullptr; ++t)
        threads.emplace_back([&, t] {
            while (!shared.stop.load()) {
                if (!openAndClose(*manager, static_cast<std::uint8_t>(t + 1),
                                  static_cast<std::uint32_t>(1000 + t))) {
                    shared.failed = true;
                    shared.stop = true;
                }
                ++shared.busyCycles;
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    std::fflush(nullptr);
    ::_exit(0);
}

[[noreturn]] void pausingProcess(Shared& shared, const cpu_set_t& cores) {
    qvslid::SessionInformationManagerInterface* manager = managerOn(shared, cores);
    while (manager != nullptr && shared.busyCycles.load() < 100 && !shared.stop.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    for (int r = 0; r < kRounds && !shared.stop.load(); ++r) {
        std::this_thread::sleep_for(kPause);
        const auto start = std::chrono::steady_clock::now();
        if (!openAndClose(*manager, 100, 2000)) {
            shared.failed = true;
            break;
        }
        shared.seconds[r] =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        ++shared.rounds;
    }
    shared.stop = true;
    std::fflush(nullptr);
    ::_exit(0);
}

void BM_TableWaitBesideABusyProcess(benchmark::State& state) {
    void* memory = ::mmap(nullptr, sizeof(Shared), PROT_READ | PROT_WRITE, MAP_SHARED | MAP_ANONYMOUS,
                          -1, 0);
    if (memory == MAP_FAILED) {
        state.SkipWithError("no shared memory");
        g_failed = true;
        return;
    }
    Shared& shared = *new (memory) Shared;
    const cpu_set_t cores = twoCores();
    for (auto _ : state) {
        std::fflush(nullptr);
        const pid_t busy = ::fork();
        if (busy == 0)
            busyProcess(shared, cores);
        const pid_t pausing = busy > 0 ? ::fork() : -1;
        if (pausing == 0)
            pausingProcess(shared, cores);
        if (pausing < 0)
            shared.stop = true;
        int busyStatus = 0, pausingStatus = 0;
        if (pausing > 0)
            ::waitpid(pausing, &pausingStatus, 0);
        shared.stop = true;
        if (busy > 0)
            ::waitpid(busy, &busyStatus, 0);
        if (busy < 0 || pausing < 0 || pausingStatus != 0 || busyStatus != 0 || shared.failed.load() ||
            shared.rounds.load() != kRounds || shared.busyCycles.load() == 0) {
            state.SkipWithError("a process could not open and close, or did not take its rounds");
            g_failed = true;
            break;
        }
    }
    if (!g_failed) {
        std::vector<double> ms(shared.seconds, shared.seconds + kRounds);
        for (double& t : ms)
            t *= 1e3;
        std::sort(ms.begin(), ms.end());
        state.counters["longest_ms"] = ms.back();
        state.counters["p99_ms"] = ms[static_cast<std::size_t>(0.99 * (kRounds - 1))];
        state.counters["median_ms"] = ms[kRounds / 2];
        state.counters["busy_cycles"] = static_cast<double>(shared.busyCycles.load());
    }
    shared.~Shared();
    ::munmap(memory, sizeof(Shared));
}

constexpr const char* kRootVariable = "QV_BENCH_TABLE_ROOT";

} // namespace

BENCHMARK(BM_TableWaitBesideABusyProcess)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    if (std::getenv(kRootVariable) == nullptr)
        return qvbench::runInAStateOfItsOwn(argv, kRootVariable, "qvBenchTable");
    if (!qvbench::stateIsPrivate(kRootVariable)) {
        std::fprintf(stderr, "the state folder is not the run's own (stand-ins not on the library path?)\n");
        return 1;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return g_failed ? 1 : 0;
}
