// A measured operation and its reference timed side by side: both run in every
// round, in alternating order, each timed in the thread's CPU time, so a load
// that slows the machine slows both alike. The figure is the median of the
// per-round ratios (reference time / operation time: above 1 the operation is
// the faster) with its spread, the quartiles' distance over the median.
#pragma once

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <string>
#include <vector>

namespace qvbench {

inline double threadSeconds() {
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) + static_cast<double>(now.tv_nsec) * 1e-9;
}

template <class F> double timed(F&& f) {
    const double start = threadSeconds();
    f();
    benchmark::ClobberMemory();
    return threadSeconds() - start;
}

class SideBySide {
public:
    /// One round; returns the operation's time, which the caller reports as
    /// the iteration's (manual) time.
    template <class Operation, class Reference>
    double round(Operation&& operation, Reference&& reference) {
        double operationTime = 0;
        double referenceTime = 0;
        if (ratios.size() % 2 == 0) {
            operationTime = timed(operation);
            referenceTime = timed(reference);
        } else {
            referenceTime = timed(reference);
            operationTime = timed(operation);
        }
        if (operationTime > 0) {
            ratios.push_back(referenceTime / operationTime);
        }
        return operationTime;
    }

    /// Counters "<name>" (median ratio) and "<name>_spread".
    void report(benchmark::State& state, const std::string& name) {
        if (ratios.empty()) {
            return;
        }
        std::vector<double> sorted = ratios;
        std::sort(sorted.begin(), sorted.end());
        const auto at = [&](double q) {
            return sorted[static_cast<std::size_t>(q * static_cast<double>(sorted.size() - 1))];
        };
        const double median = at(0.5);
        state.counters[name] = median;
        state.counters[name + "_spread"] = median > 0 ? (at(0.75) - at(0.25)) / median : 0.0;
    }

private:
    std::vector<double> ratios;
};

} // namespace qvbench
