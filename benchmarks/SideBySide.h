// A measured operation and its reference timed side by side: both run in every
// round, in alternating order, each timed in the thread's CPU time, so a load
// that slows the machine slows both alike. A round repeats each side the same
// number of times, enough for about `roundSeconds` of CPU time per side.
//
// The figure is the median of the per-round ratios
//     reference time / operation time
// (above 1 the operation is the faster), reported as the counter "<name>",
// with "<name>_spread", the distance of the quartiles over the median. The
// iteration time (manual time) is the operation's time of one repetition, so
// a benchmark using it fixes its number of rounds (Iterations) rather than
// leaving it to the library's sizing by time.
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace qvbench {

inline double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <class F> double timed(F& f, std::int64_t repetitions) {
    const double start = threadSeconds();
    for (std::int64_t i = 0; i < repetitions; ++i) {
        f();
    }
    benchmark::ClobberMemory();
    return threadSeconds() - start;
}

enum class Spread { OverMedian, Absolute };

/// Reports the median of `values` as "<name>" with "<name>_spread" (quartiles'
/// distance over the median) or "<name>_iqr" (their distance).
inline void reportMedian(benchmark::State& state, const std::string& name,
                         std::vector<double> values, Spread spread = Spread::OverMedian) {
    if (values.empty()) {
        return;
    }
    std::sort(values.begin(), values.end());
    const auto at = [&](double q) {
        return values[static_cast<std::size_t>(q * static_cast<double>(values.size() - 1))];
    };
    const double median = at(0.5);
    const double quartiles = at(0.75) - at(0.25);
    state.counters[name] = median;
    if (spread == Spread::Absolute) {
        state.counters[name + "_iqr"] = quartiles;
    } else {
        state.counters[name + "_spread"] = median != 0 ? quartiles / std::fabs(median) : 0.0;
    }
}

/// Runs the benchmark's rounds, one per iteration, and reports the counters.
template <class Operation, class Reference>
void sideBySide(benchmark::State& state, const std::string& name, Operation&& operation,
                Reference&& reference, double roundSeconds = 2e-3) {
    // Warm both (caches, first-use page faults) and size the rounds.
    operation();
    reference();
    const double one = std::max(timed(operation, 1), 1e-9);
    const auto repetitions =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(roundSeconds / one));
    std::vector<double> ratios;
    for (auto _ : state) {
        double operationTime = 0;
        double referenceTime = 0;
        if (ratios.size() % 2 == 0) {
            operationTime = timed(operation, repetitions);
            referenceTime = timed(reference, repetitions);
        } else {
            referenceTime = timed(reference, repetitions);
            operationTime = timed(operation, repetitions);
        }
        ratios.push_back(operationTime > 0 ? referenceTime / operationTime : 0.0);
        state.SetIterationTime(operationTime / static_cast<double>(repetitions));
    }
    if (ratios.empty()) {
        return; // the run was skipped with an error
    }
    reportMedian(state, name, std::move(ratios));
    state.counters["reps"] = static_cast<double>(repetitions);
}

} // namespace qvbench
