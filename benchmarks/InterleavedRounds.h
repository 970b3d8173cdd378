// Two workloads timed round by round in thread CPU time: in every round each runs the
// same number of repetitions back to back (the order alternating between rounds), and
// the round's ratio is the first's time over the second's. The median of the per-round
// ratios and their spread (the quartiles) are reported as counters, so a change of the
// machine's speed during the run touches both sides of every ratio alike.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <ctime>
#include <vector>

namespace qvbench {

inline double threadCpuSeconds() {
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return static_cast<double>(ts.tv_sec) + 1e-9 * static_cast<double>(ts.tv_nsec);
}

template <class Work>
double timed(Work& work, std::int64_t repetitions) {
    const double start = threadCpuSeconds();
    for (std::int64_t i = 0; i < repetitions; ++i) work();
    return threadCpuSeconds() - start;
}

/// Runs one round per benchmark iteration (each side about `roundSeconds` of CPU time)
/// and reports "ratio" (median of ours / reference), "q1" and "q3" (its quartiles) and
/// the manual time of one repetition of ours.
template <class Ours, class Reference>
void interleave(benchmark::State& state, Ours&& ours, Reference&& reference,
                double roundSeconds = 2e-3) {
    // Warm both (caches, page faults of first use) and size the rounds.
    ours();
    reference();
    const double one = std::max(timed(ours, 1), 1e-9);
    const auto repetitions =
        std::max<std::int64_t>(1, static_cast<std::int64_t>(roundSeconds / one));
    std::vector<double> ratios;
    bool oursFirst = true;
    for (auto _ : state) {
        double a, b;
        if (oursFirst) {
            a = timed(ours, repetitions);
            b = timed(reference, repetitions);
        } else {
            b = timed(reference, repetitions);
            a = timed(ours, repetitions);
        }
        oursFirst = !oursFirst;
        ratios.push_back(a / b);
        state.SetIterationTime(a / static_cast<double>(repetitions));
    }
    if (ratios.empty()) return; // the run was skipped with an error
    std::sort(ratios.begin(), ratios.end());
    const auto at = [&](double q) { return ratios[static_cast<std::size_t>(q * (ratios.size() - 1))]; };
    state.counters["ratio"] = at(0.5);
    state.counters["q1"] = at(0.25);
    state.counters["q3"] = at(0.75);
    state.counters["reps"] = static_cast<double>(repetitions);
}

} // namespace qvbench
