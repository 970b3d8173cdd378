// Small measurement classes for the registry and library tests, filed in place of some
// real classes through a test class table.
#pragma once

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

#include "measurement/baseMeas.h"
#include "measurement/measClassTable.h"
#include "measurement/measRegistry.h"
#include "measurement/measSettings.h"

namespace meastest {

// What the test classes saw; reset by every fixture.
struct Probe {
    static inline int sumRuns = 0;
    static inline int extremePasses = 0;
    static inline int gainRuns = 0;
    static inline int trimRuns = 0;
    static inline measSettings seen{};
    static void reset() {
        sumRuns = extremePasses = gainRuns = trimRuns = 0;
        seen = measSettings{};
    }
};

// Sum of the samples (filed as the voltage average, id 10); records the settings.
class Sum : public baseMeas {
public:
    double compute(const double* s, std::uint32_t n, double, double) override {
        ++Probe::sumRuns;
        Probe::seen = settings();
        double total = 0.0;
        for (std::uint32_t i = 0; i < n; ++i) total += s[i];
        return total;
    }
};

// Maximum and minimum in one pass, each handing the other its result (ids 6 and 7,
// linked under roles 7 and 6).
template <bool Maximum>
class Extremes : public baseMeas {
public:
    double compute(const double* s, std::uint32_t n, double, double) override {
        ++Probe::extremePasses;
        const auto [lo, hi] = std::minmax_element(s, s + n);
        dependency(Maximum ? 7 : 6)->setValue(Maximum ? *lo : *hi);
        return Maximum ? *hi : *lo;
    }
};

// Array result: every sample times the settings' array gain (id 4026).
class Gain : public baseMeas {
public:
    double compute(const double* s, std::uint32_t n, double dt, double x0) override {
        ++Probe::gainRuns;
        measArray& w = work();
        const std::uint32_t m = std::min(n, w.capacity);
        for (std::uint32_t i = 0; i < m; ++i) w.data[i] = s[i] * settings().arrayGain;
        w.count = m;
        w.xIncrement = dt;
        w.initialX = x0;
        valid = false;
        return 0.0;
    }
};

// Array result without the first and the last sample (id 4007).
class Trim : public baseMeas {
public:
    std::uint32_t outputLength(std::uint32_t n) override { return n >= 2 ? n - 2 : 0; }
    double compute(const double* s, std::uint32_t n, double dt, double x0) override {
        ++Probe::trimRuns;
        measArray& w = work();
        const std::uint32_t m = std::min(outputLength(n), w.capacity);
        for (std::uint32_t i = 0; i < m; ++i) w.data[i] = s[i + 1];
        w.count = m;
        w.xIncrement = dt;
        w.initialX = x0 + dt;
        valid = false;
        return 0.0;
    }
};

// Array result: the samples before the first negative one, from an output length of the
// whole input (id 4008), so that it writes fewer values than that length.
class BeforeNegative : public baseMeas {
public:
    double compute(const double* s, std::uint32_t n, double dt, double x0) override {
        measArray& w = work();
        std::uint32_t m = 0;
        while (m < n && m < w.capacity && s[m] >= 0.0) {
            w.data[m] = s[m];
            ++m;
        }
        w.count = m;
        w.xIncrement = dt;
        w.initialX = x0;
        valid = false;
        return 0.0;
    }
};

// A result that is not a number (id 4).
class NotANumber : public baseMeas {
public:
    double compute(const double*, std::uint32_t, double, double) override {
        return std::numeric_limits<double>::quiet_NaN();
    }
};

/// The library's classes with the test classes in place of the voltage maximum and
/// minimum (6, 7), average (10), RMS (4), array gain (4026), derivative (4007) and
/// inverse (4008), and overshoot (18) left unimplemented; `extra` entries take
/// precedence over all of them.
inline std::vector<measClassEntry> classes(std::vector<measClassEntry> extra = {}) {
    std::vector<measClassEntry> table = std::move(extra);
    table.insert(table.end(), {
                                  {measClass::measVoltageMax, measNew<Extremes<true>>},
                                  {measClass::measVoltageMin, measNew<Extremes<false>>},
                                  {measClass::measVoltageAverage, measNew<Sum>},
                                  {measClass::measVoltageRMS, measNew<NotANumber>},
                                  {measClass::measArrayGain, measNew<Gain>},
                                  {measClass::measDerivative, measNew<Trim>},
                                  {measClass::measInverse, measNew<BeforeNegative>},
                                  {measClass::measOvershoot, nullptr},
                              });
    for (const measClassEntry& e : measStandardClasses()) table.push_back(e);
    return table;
}

/// Fills `a` with the samples and the time axis.
inline void fill(measArray& a, const std::vector<double>& samples, double dt = 0.5,
                 double x0 = -1.0) {
    a.allocate(static_cast<std::uint32_t>(samples.size()));
    std::copy(samples.begin(), samples.end(), a.data);
    a.count = static_cast<std::uint32_t>(samples.size());
    a.xIncrement = dt;
    a.initialX = x0;
}

} // namespace meastest
