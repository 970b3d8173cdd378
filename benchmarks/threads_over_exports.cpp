// Throughput of attribute calls through the exports when threads share one
// session or each has its own: the cost of the driver's locks and call frames
// under contention. K threads (1, 2, 4, 8, 16) call Get and Set of one attribute
// for a fixed time each round, on the device API (a simulated K47, minimum
// sample rate) or on the plug-in (a simulated K47, channel 0's vertical
// range).
//
//   BM_Threads/<api>/<sessions>/<threads>  (api 2: a plain loop, no driver)
//     "calls_per_s"    every thread's calls over the round's wall time
//     "slowest_share"  the slowest thread's calls over the mean (1: fair)
//     "jain"           Jain's fairness index of the threads' calls
//   BM_OneThread/<api>: one call pair's thread CPU time (manual time), in a
//     process that ran no other thread before it when run alone
//     (--benchmark_filter=OneThread).
//   BM_OneThreadConfigure/<function>: the same for one plug-in Configure call
//     (0 ConfigureVertical, 1 ConfigureHorizontalTiming), two sets of values
//     in turn, so that every call changes what it writes.
//
// It uses the exports only, so the same binary measures another build of the
// libraries when LD_LIBRARY_PATH points at it; run the two alternately to
// compare them (scripts/bench-threads-ab).
#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "TarvexK47.h"
#include "ivi_standin.h"
#include "qvK47API.h"
#include "qvK47ProductIds.h"

namespace {

constexpr int32_t kMinSampleRate = 1150009;
constexpr std::chrono::milliseconds kRoundTime{300};

// kLoop: no driver, a plain loop of about a device call's length; its rows
// show what the scheduler alone makes of K threads' shares.
enum Api : std::int64_t { kDevice, kPlugin, kLoop };
enum Sessions : std::int64_t { kShared, kOwn };

struct Session {
    Session(Api api, int index) : api(api) {
        // The engine stand-in's call log would measure itself.
        ivi_standin_setLogging(0);
        if (api == kLoop)
            return;
        const std::string name = "BenchThreads" + std::to_string(index);
        if (api == kDevice) {
            if (qvK47API_OpenSimulatedSession("", name.c_str(), QVK47_PRODUCT_ID_K47, &device, 0,
                                              nullptr) != 0)
                throw std::runtime_error("device open failed");
        } else if (TarvexK47_InitWithOptions(const_cast<ViRsrc>(name.c_str()), VI_FALSE, VI_TRUE,
                                             "Simulate=1,DriverSetup=Model:K47", &vi) < 0) {
            throw std::runtime_error("plug-in init failed");
        }
    }
    ~Session() {
        if (api == kDevice)
            qvK47API_CloseSession(device, nullptr);
        else if (api == kPlugin)
            TarvexK47_close(vi);
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    // One Get and one Set; false when either failed.
    bool pair() {
        if (api == kLoop) {
            std::uint64_t spin = 0; // on the thread's own stack: nothing shared
            for (int i = 0; i < 200; ++i) {
                spin = spin * 3 + 1;
                benchmark::DoNotOptimize(spin);
            }
            return true;
        }
        if (api == kDevice) {
            double rate = 0;
            return qvK47API_GetAttributeDouble(device, "", kMinSampleRate, &rate, nullptr) == 0 &&
                   qvK47API_SetAttributeDouble(device, "", kMinSampleRate, rate, nullptr) == 0;
        }
        ViReal64 range = 0;
        return TarvexK47_GetAttributeViReal64(vi, const_cast<ViChar*>("0"),
                                              TARVEXK47_ATTR_VERTICAL_RANGE, &range) >= 0 &&
               TarvexK47_SetAttributeViReal64(vi, const_cast<ViChar*>("0"),
                                              TARVEXK47_ATTR_VERTICAL_RANGE, range) >= 0;
    }

    Api api;
    std::uint64_t device = 0;
    ViSession vi = 0;
};

void BM_Threads(benchmark::State& state) {
    const auto api = static_cast<Api>(state.range(0));
    const auto sessions = static_cast<Sessions>(state.range(1));
    const int threads = static_cast<int>(state.range(2));
    std::vector<std::unique_ptr<Session>> open;
    for (int i = 0; i < (sessions == kShared ? 1 : threads); ++i)
        open.push_back(std::make_unique<Session>(api, i));
    double callsPerSecond = 0, slowest = 0, jain = 0;
    std::atomic<bool> failed{false};
    for (auto _ : state) {
        std::vector<std::int64_t> calls(threads, 0);
        std::atomic<int> ready{0};
        std::atomic<bool> go{false}, stop{false};
        std::vector<std::thread> workers;
        for (int t = 0; t < threads; ++t)
            workers.emplace_back([&, t] {
                Session& session = *open[sessions == kShared ? 0 : t];
                ++ready;
                while (!go.load())
                    std::this_thread::yield();
                std::int64_t n = 0;
                while (!stop.load(std::memory_order_relaxed)) {
                    if (!session.pair())
                        failed = true;
                    n += 2;
                }
                calls[t] = n;
            });
        while (ready.load() != threads)
            std::this_thread::yield();
        const auto start = std::chrono::steady_clock::now();
        go = true;
        std::this_thread::sleep_for(kRoundTime);
        stop = true;
        for (std::thread& w : workers)
            w.join();
        const double seconds =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        double sum = 0, squares = 0;
        for (std::int64_t n : calls) {
            sum += static_cast<double>(n);
            squares += static_cast<double>(n) * static_cast<double>(n);
        }
        callsPerSecond += sum / seconds;
        slowest +=
            static_cast<double>(*std::min_element(calls.begin(), calls.end())) / (sum / threads);
        jain += sum * sum / (threads * squares);
        state.SetIterationTime(seconds);
    }
    if (failed.load())
        state.SkipWithError("a call failed");
    const auto rounds = static_cast<double>(state.iterations());
    state.counters["calls_per_s"] = callsPerSecond / rounds;
    state.counters["slowest_share"] = slowest / rounds;
    state.counters["jain"] = jain / rounds;
}
BENCHMARK(BM_Threads)
    ->ArgsProduct({{kDevice, kPlugin}, {kShared, kOwn}, {1, 2, 4, 8, 16}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Threads)
    ->ArgsProduct({{kLoop}, {kOwn}, {1, 2, 4, 8, 16}})
    ->Iterations(3)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);

double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

void BM_OneThread(benchmark::State& state) {
    Session session(static_cast<Api>(state.range(0)), 0);
    constexpr int kPairs = 20000;
    bool ok = true;
    for (auto _ : state) {
        const double start = threadSeconds();
        for (int i = 0; i < kPairs; ++i)
            ok &= session.pair();
        state.SetIterationTime((threadSeconds() - start) / kPairs);
    }
    if (!ok)
        state.SkipWithError("a call failed");
}
BENCHMARK(BM_OneThread)
    ->Arg(kDevice)
    ->Arg(kPlugin)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kNanosecond);

void BM_OneThreadConfigure(benchmark::State& state) {
    const Session session(kPlugin, 0);
    const bool vertical = state.range(0) == 0;
    constexpr int kCalls = 5000;
    bool ok = true;
    for (auto _ : state) {
        const double start = threadSeconds();
        for (int i = 0; i < kCalls; ++i) {
            const bool odd = (i & 1) != 0;
            ok &= (vertical ? TarvexK47_ConfigureVertical(session.vi, "0",
                                                          odd ? 4.0 : 2.0, odd ? 0.25 : 0.0,
                                                          TARVEXK47_VAL_DC, 1.0, VI_TRUE)
                            : TarvexK47_ConfigureHorizontalTiming(
                                  session.vi, odd ? 5.0e7 : 1.0e8, odd ? 2000 : 1000,
                                  odd ? 20.0 : 50.0, 1, VI_TRUE)) >= 0;
        }
        state.SetIterationTime((threadSeconds() - start) / kCalls);
    }
    if (!ok)
        state.SkipWithError("a call failed");
}
BENCHMARK(BM_OneThreadConfigure)
    ->Arg(0)
    ->Arg(1)
    ->Iterations(15)
    ->UseManualTime()
    ->Unit(benchmark::kNanosecond);

} // namespace

BENCHMARK_MAIN();
