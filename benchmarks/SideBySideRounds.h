// Side by side (SideBySide.h) for more than two sides, or for sides that must
// prepare outside their timing (a fresh session per repetition). Each side
// times itself: given a number of repetitions it runs its work that often and
// returns the thread CPU seconds of the work alone. Every round runs every
// side once, in an order that rotates from round to round, so each side runs
// first as often as the others; each side repeats its work enough times for
// about `roundSeconds` of its CPU time, and its time of one repetition is
// kept. The iteration time (manual time) is the first side's (the
// operation's) time of one repetition, so a benchmark using it fixes its
// number of rounds (Iterations).
//
// The caller turns the rounds' times into per-round figures (a ratio, a share)
// and reports each with reportMedian: the median as "<name>", with
// "<name>_spread", the distance of the quartiles over the median, or, for a
// figure that may lie near zero (a share), "<name>_iqr", the distance of the
// quartiles itself.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "SideBySide.h"

namespace qvbench {

/// Runs its work `repetitions` times; returns the thread CPU seconds of the work.
using TimedSide = std::function<double(std::int64_t repetitions)>;

/// A side without preparation: `work` timed as it stands.
template <class Work> TimedSide plainSide(Work& work) {
    return [&work](std::int64_t repetitions) { return timed(work, repetitions); };
}

/// The seconds of one repetition of every side in every round, [side][round];
/// empty when the run was skipped with an error.
inline std::vector<std::vector<double>> rotatingRounds(benchmark::State& state,
                                                       const std::vector<TimedSide>& sides,
                                                       double roundSeconds = 2e-3) {
    std::vector<std::vector<double>> seconds(sides.size());
    std::vector<std::int64_t> repetitions;
    // Warm every side (caches, first-use page faults) and size its rounds.
    for (const TimedSide& side : sides) {
        side(1);
        const double one = std::max(side(1), 1e-9);
        repetitions.push_back(
            std::max<std::int64_t>(1, static_cast<std::int64_t>(roundSeconds / one)));
    }
    std::size_t round = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < sides.size(); ++i) {
            const std::size_t side = (round + i) % sides.size();
            seconds[side].push_back(sides[side](repetitions[side]) /
                                    static_cast<double>(repetitions[side]));
        }
        state.SetIterationTime(seconds[0].back());
        ++round;
    }
    if (!repetitions.empty()) {
        state.counters["reps"] = static_cast<double>(repetitions[0]);
    }
    return seconds;
}

/// Per round: numerator / denominator (0 where the denominator is 0).
inline std::vector<double> perRoundRatios(const std::vector<double>& numerator,
                                          const std::vector<double>& denominator) {
    std::vector<double> ratios(std::min(numerator.size(), denominator.size()));
    for (std::size_t r = 0; r < ratios.size(); ++r) {
        ratios[r] = denominator[r] > 0 ? numerator[r] / denominator[r] : 0.0;
    }
    return ratios;
}

} // namespace qvbench
