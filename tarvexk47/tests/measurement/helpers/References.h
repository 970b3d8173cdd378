// Reference tables of the measurement tests (tarvexk47/tests/data/, written by
// scripts/gen-measurement-references) and the input generator they share with it.
#pragma once

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "helpers/TestPaths.h"

namespace measref {

/// n values of splitmix64 started at `seed`, each (z >> 11) * 2^-52 - 1, in [-1, 1).
inline std::vector<double> inputs(std::uint64_t seed, std::size_t n) {
    std::vector<double> out(n);
    std::uint64_t state = seed;
    for (double& v : out) {
        state += 0x9E3779B97F4A7C15ULL;
        std::uint64_t z = state;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
        z ^= z >> 31;
        v = std::ldexp(static_cast<double>(z >> 11), -52) - 1.0;
    }
    return out;
}

/// One record: '@ kind key=value ...' and its values.
struct Record {
    std::string kind;
    std::map<std::string, std::string> keys;
    std::vector<double> values;

    double number(const std::string& key) const {
        const auto it = keys.find(key);
        EXPECT_NE(it, keys.end()) << "no key " << key << " in a " << kind << " record";
        return it == keys.end() ? 0.0 : std::strtod(it->second.c_str(), nullptr);
    }
    std::int64_t integer(const std::string& key) const {
        return static_cast<std::int64_t>(number(key));
    }
    std::string describe() const {
        std::string s = kind;
        for (const auto& [k, v] : keys) s += " " + k + "=" + v;
        return s;
    }
};

/// The records of one table, optionally only those of one kind.
inline std::vector<Record> load(const std::string& file, const std::string& kind = "") {
    const std::string path = std::string(qvtest::sourceDir()) + "/tarvexk47/tests/data/" + file;
    std::ifstream in(path);
    EXPECT_TRUE(in.good()) << "cannot read " << path;
    std::vector<Record> records;
    std::string line;
    while (std::getline(in, line)) {
        if (line.empty() || line[0] == '#') continue;
        std::istringstream words(line);
        if (line[0] == '@') {
            std::string at, word;
            Record r;
            words >> at >> r.kind;
            while (words >> word) {
                const auto eq = word.find('=');
                r.keys[word.substr(0, eq)] = word.substr(eq + 1);
            }
            records.push_back(std::move(r));
            continue;
        }
        std::string word;
        while (words >> word) records.back().values.push_back(std::strtod(word.c_str(), nullptr));
    }
    if (kind.empty()) return records;
    std::vector<Record> selected;
    for (auto& r : records)
        if (r.kind == kind) selected.push_back(std::move(r));
    EXPECT_FALSE(selected.empty()) << "no " << kind << " records in " << file;
    return selected;
}

/// Largest magnitude of a vector.
inline double maxAbs(const std::vector<double>& v) {
    double m = 0.0;
    for (double x : v) m = std::fmax(m, std::fabs(x));
    return m;
}

/// The distance from |x| to the next larger double (the smallest subnormal at 0).
inline double ulpOf(double x) {
    const double a = std::fabs(x);
    return std::nextafter(a, INFINITY) - a;
}

/// Within `ulps` units in the last place of `expected` (NaN matches NaN).
inline bool withinUlps(double actual, double expected, double ulps) {
    if (std::isnan(expected) || std::isnan(actual)) return std::isnan(expected) && std::isnan(actual);
    return std::fabs(actual - expected) <= ulps * ulpOf(expected);
}

/// The first index in [from, to) at which `holds` is false, or `to` when it holds at
/// every one. Tests check long arrays this way and assert once: an assertion per element
/// costs far more than the comparison in the unoptimised test code.
template <class Holds>
std::int64_t firstFailing(std::int64_t from, std::int64_t to, Holds holds) {
    for (std::int64_t i = from; i < to; ++i)
        if (!holds(i)) return i;
    return to;
}

/// An array of n doubles, every one `value`, filled by copying the filled part onto the
/// rest, doubling it each time: a vector fills its millions of elements one by one in
/// the unoptimised test code, which takes longer than the transforms they feed.
inline std::unique_ptr<double[]> filledArray(std::size_t n, double value) {
    std::unique_ptr<double[]> p(new double[n]);
    if (n > 0) p[0] = value;
    for (std::size_t done = 1; done < n; done *= 2)
        std::memcpy(p.get() + done, p.get(), (done < n - done ? done : n - done) * sizeof(double));
    return p;
}

/// Every element within `tolerance` of the reference; reports the first mismatch only.
inline ::testing::AssertionResult near(const std::vector<double>& actual,
                                       const std::vector<double>& expected, double tolerance) {
    if (actual.size() != expected.size())
        return ::testing::AssertionFailure()
               << "size " << actual.size() << ", expected " << expected.size();
    for (std::size_t i = 0; i < actual.size(); ++i)
        if (!(std::fabs(actual[i] - expected[i]) <= tolerance))
            return ::testing::AssertionFailure() << "element " << i << " is " << actual[i]
                                                 << ", expected " << expected[i]
                                                 << " within " << tolerance;
    return ::testing::AssertionSuccess();
}

} // namespace measref
