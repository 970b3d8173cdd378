/*
 * Checks five window functions that scale a buffer in place and return a status. The coefficient
 * tests go through windowOf, which applies a window to ones; the last two tests pass their own
 * data to every window in the map.
 */
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "measurement/dsp/dspWindows.h"
#include "measurement/helpers/References.h"

namespace {

using Window = std::int32_t (*)(double*, std::int64_t);

// Keys must match the record kinds in windows.txt, since at() throws on an unknown one.
const std::map<std::string, Window> kWindows = {
    {"hanning", dspHanningWindow},   {"hamming", dspHammingWindow},
    {"blackman", dspBlackmanWindow}, {"flattop", dspFlatTopWindow},
    {"triangle", dspTriangleWindow},
};

std::vector<double> windowOf(Window w, std::int64_t n) {
    std::vector<double> ones(n, 1.0);
    // ASSERT_EQ would not compile here, as it needs a void function.
    EXPECT_EQ(w(ones.data(), n), 0);
    return ones;
}

// The period is n, not n - 1: 0.5 - 0.5 cos(2 pi i / 4) peaks at i = 2.
TEST(Windows, HanningOfFourValues) {
    EXPECT_TRUE(measref::near(windowOf(dspHanningWindow, 4), {0.0, 0.5, 1.0, 0.5}, 1e-15));
}

// Hanning, Hamming and Blackman are scipy's periodic windows (n >= 2); flat top and
// triangle follow their formulas, w[0] included.
TEST(Windows, MatchReferences) {
    for (const measref::Record& r : measref::load("windows.txt")) {
        SCOPED_TRACE(r.describe());
        EXPECT_TRUE(measref::near(windowOf(kWindows.at(r.kind), r.integer("n")), r.values, 1e-14));
    }
}

TEST(Windows, FirstValueIsTheFormulaAtZero) {
    // Compared exactly: 0.42 - 0.5 + 0.08 leaves this rounding residue instead of zero.
    EXPECT_EQ(windowOf(dspBlackmanWindow, 16)[0], -1.3877787807814457e-17);
    EXPECT_NEAR(windowOf(dspFlatTopWindow, 16)[0], -0.041794347, 1e-16);
    EXPECT_NEAR(windowOf(dspHammingWindow, 16)[0], 0.08, 1e-16);
    EXPECT_EQ(windowOf(dspHanningWindow, 1)[0], 0.0);
    EXPECT_EQ(windowOf(dspTriangleWindow, 1)[0], 0.0);
}

TEST(Windows, MiddleOfAnEvenLengthIsLeftAsItIs) {
    for (const auto& [name, window] : kWindows) {
        std::vector<double> data(10, 3.0);
        ASSERT_EQ(window(data.data(), 10), 0);
        // Index n/2 = 5 has weight exactly 1.
        EXPECT_EQ(data[5], 3.0) << name;
    }
}

TEST(Windows, EmptyLengthIsRefused) {
    for (const auto& [name, window] : kWindows) {
        double data[] = {2.0};
        EXPECT_EQ(window(data, 0), -20003) << name;
        EXPECT_EQ(window(data, -3), -20003) << name;
        EXPECT_EQ(data[0], 2.0) << name;
    }
}

} // namespace
