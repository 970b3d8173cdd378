/*
 * Checks the measurement settings as a plain value: what init fills in, which code validate
 * returns, and when equals takes two sets as the same. The tests start from the defaults, change
 * one or a few fields and look at the answer. Validation reports a single code, so the order of
 * its checks is tested along with the limits. Comparison is tried one field at a time.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "measurement/measSettings.h"

namespace {

// The values come from init(), not from the declaration. Each call returns a separate copy, so
// changes in one test do not reach another.
measSettings defaults() {
    measSettings s;
    s.init();
    return s;
}

// EXPECT_EQ compares doubles exactly, so a default that is computed and only comes near one of
// these literals fails.
TEST(MeasSettings, DefaultsOfANewLibrary) {
    const measSettings s = defaults();
    EXPECT_EQ(s.lowRef, 10.0);
    EXPECT_EQ(s.midRef, 50.0);
    EXPECT_EQ(s.highRef, 90.0);
    EXPECT_EQ(s.percentageMethod, 2);
    EXPECT_EQ(s.refLevelUnits, 1);
    EXPECT_EQ(s.hysteresis, 0.001);
    EXPECT_EQ(s.otherChannel, nullptr);
    EXPECT_EQ(s.lastAcqHistogramSize, 256);
    EXPECT_EQ(s.statisticsMode, 1);
    EXPECT_EQ(s.voltageHistogramSize, 256);
    EXPECT_EQ(s.voltageHistogramLowVolts, -10.0);
    EXPECT_EQ(s.voltageHistogramHighVolts, 10.0);
    EXPECT_EQ(s.timeHistogramSize, 256);
    EXPECT_EQ(s.timeHistogramLowTime, -0.0005);
    EXPECT_EQ(s.timeHistogramHighTime, 0.0005);
    EXPECT_EQ(s.timeHistogramLowVolts, -10.0);
    EXPECT_EQ(s.timeHistogramHighVolts, 10.0);
    EXPECT_EQ(s.polynomialInterpolationOrder, 1);
    EXPECT_EQ(s.interpolationSamplingFactor, 5.0);
    EXPECT_EQ(s.filterCutoffFreq, 500000.0);
    EXPECT_EQ(s.filterCenterFreq, 500000.0);
    EXPECT_EQ(s.filterWidth, 100000.0);
    EXPECT_EQ(s.filterRipple, 0.1);
    EXPECT_EQ(s.filterTransientWaveformPercent, 20.0);
    EXPECT_EQ(s.filterType, 0);
    EXPECT_EQ(s.filterOrder, 2);
    EXPECT_EQ(s.filterTaps, 25);
    EXPECT_EQ(s.firFilterWindow, 0);
    EXPECT_EQ(s.arrayOffset, 0.0);
    EXPECT_EQ(s.arrayGain, 1.0);
    // The validation cases build on this: if the defaults broke a rule themselves, its code could
    // hide the one a case expects.
    EXPECT_EQ(s.validate(), 0u);
}

// change edits a set of defaults in place; code is what validate must then return, 0 for accepted
// settings.
struct ValidateCase {
    const char* what;
    std::function<void(measSettings&)> change;
    std::uint32_t code;
};

// Each case may break several rules; the first in the check order is reported.
TEST(MeasSettings, ValidateReportsTheFirstFailingCheck) {
    // Many cases break two rules at once to pin the order: filter order 0 with interpolation order
    // 0 gives 32, not 41. Limits are tried at the edge: 2^20 = 1048576 bins pass and one more
    // gives 39; a high level of 100 percent passes, a transient of 100 percent gives 43. Levels in
    // volts must be finite and in order but may leave 0 to 100, so -200, 150, 300 pass. A low
    // level of minus infinity percent gives 51, not 8, so the finite check has to come before the
    // range check.
    const ValidateCase cases[] = {
        {"low above 100 percent", [](measSettings& s) { s.lowRef = 101; s.midRef = 102; s.highRef = 103; }, 8},
        {"negative low percent", [](measSettings& s) { s.lowRef = -1; }, 8},
        {"high of exactly 100 percent", [](measSettings& s) { s.highRef = 100; }, 0},
        {"low above mid", [](measSettings& s) { s.lowRef = 60; s.filterOrder = 0; }, 8},
        {"mid above high", [](measSettings& s) { s.midRef = 95; }, 8},
        {"volts outside 0 to 100", [](measSettings& s) { s.refLevelUnits = 0; s.lowRef = -200; s.midRef = 150; s.highRef = 300; }, 0},
        {"volts out of order", [](measSettings& s) { s.refLevelUnits = 0; s.lowRef = -1; s.midRef = -2; }, 8},
        {"filter order 0 before interpolation order", [](measSettings& s) { s.filterOrder = 0; s.polynomialInterpolationOrder = 0; }, 32},
        {"interpolation order 0 before filter type", [](measSettings& s) { s.polynomialInterpolationOrder = 0; s.filterType = 4; }, 41},
        {"filter type above 3 before taps", [](measSettings& s) { s.filterType = 4; s.filterTaps = 0; }, 35},
        {"taps 0 before sampling factor", [](measSettings& s) { s.filterTaps = 0; s.interpolationSamplingFactor = 0; }, 36},
        {"sampling factor 0 before transient", [](measSettings& s) { s.interpolationSamplingFactor = 0; s.filterTransientWaveformPercent = 100; }, 42},
        {"negative sampling factor", [](measSettings& s) { s.interpolationSamplingFactor = -1; }, 42},
        {"transient of 100 percent", [](measSettings& s) { s.filterTransientWaveformPercent = 100; s.percentageMethod = 3; }, 43},
        {"negative transient", [](measSettings& s) { s.filterTransientWaveformPercent = -0.5; }, 43},
        {"percentage method above 2 before units", [](measSettings& s) { s.percentageMethod = 3; s.refLevelUnits = 2; }, 11},
        {"units above 1 before histogram size", [](measSettings& s) { s.refLevelUnits = 2; s.timeHistogramSize = 0; }, 9},
        {"last acquisition histogram size 0", [](measSettings& s) { s.lastAcqHistogramSize = 0; }, 39},
        {"voltage histogram size 0", [](measSettings& s) { s.voltageHistogramSize = 0; }, 39},
        {"time histogram size 0", [](measSettings& s) { s.timeHistogramSize = 0; }, 39},
        {"2^20 bins", [](measSettings& s) { s.lastAcqHistogramSize = s.voltageHistogramSize = s.timeHistogramSize = 1 << 20; }, 0},
        {"2^20 + 1 bins", [](measSettings& s) { s.voltageHistogramSize = (1 << 20) + 1; }, 39},
        {"INT32_MAX bins", [](measSettings& s) { s.lastAcqHistogramSize = INT32_MAX; }, 39},
        {"NaN level in volts", [](measSettings& s) { s.refLevelUnits = 0; s.midRef = NAN; }, 51},
        {"infinite level in volts", [](measSettings& s) { s.refLevelUnits = 0; s.highRef = INFINITY; }, 51},
        {"NaN level in percent", [](measSettings& s) { s.lowRef = NAN; }, 51},
        {"-infinite level in percent", [](measSettings& s) { s.lowRef = -INFINITY; }, 51},
        {"NaN array gain", [](measSettings& s) { s.arrayGain = NAN; }, 34},
        {"infinite array offset", [](measSettings& s) { s.arrayOffset = -INFINITY; }, 34},
    };
    for (const ValidateCase& c : cases) {
        // Starting afresh keeps a field broken by one case out of the next.
        measSettings s = defaults();
        c.change(s);
        EXPECT_EQ(s.validate(), c.code) << c.what;
    }
}

// Every field counts, the reference pointer included; NaN is never equal.
TEST(MeasSettings, EqualsComparesEveryField) {
    // Only lends a non-null address for otherChannel. It is not a measLib, so equals may compare
    // the pointer but must not follow it.
    measSettings other{};
    // Each entry has to move its field away from the default, as statisticsMode from 1 to 2;
    // writing the default again would leave the sets equal and fail the test. A new field needs
    // its own entry, since nothing here notices a missing one.
    const std::vector<std::function<void(measSettings&)>> changes = {
        [](auto& s) { s.lowRef += 1; }, [](auto& s) { s.midRef += 1; },
        [](auto& s) { s.highRef += 1; }, [](auto& s) { s.percentageMethod = 1; },
        [](auto& s) { s.refLevelUnits = 0; }, [](auto& s) { s.hysteresis = 0.2; },
        [&](auto& s) { s.otherChannel = reinterpret_cast<measLib*>(&other); },
        [](auto& s) { s.lastAcqHistogramSize = 10; }, [](auto& s) { s.statisticsMode = 2; },
        [](auto& s) { s.voltageHistogramSize = 10; }, [](auto& s) { s.voltageHistogramLowVolts = -1; },
        [](auto& s) { s.voltageHistogramHighVolts = 1; }, [](auto& s) { s.timeHistogramSize = 10; },
        [](auto& s) { s.timeHistogramLowTime = -1; }, [](auto& s) { s.timeHistogramHighTime = 1; },
        [](auto& s) { s.timeHistogramLowVolts = -1; }, [](auto& s) { s.timeHistogramHighVolts = 1; },
        [](auto& s) { s.polynomialInterpolationOrder = 3; }, [](auto& s) { s.interpolationSamplingFactor = 2; },
        [](auto& s) { s.filterCutoffFreq = 1; }, [](auto& s) { s.filterCenterFreq = 1; },
        [](auto& s) { s.filterWidth = 1; }, [](auto& s) { s.filterRipple = 1; },
        [](auto& s) { s.filterTransientWaveformPercent = 1; }, [](auto& s) { s.filterType = 1; },
        [](auto& s) { s.filterOrder = 1; }, [](auto& s) { s.filterTaps = 1; },
        [](auto& s) { s.firFilterWindow = 409; }, [](auto& s) { s.arrayOffset = 1; },
        [](auto& s) { s.arrayGain = 2; },
    };
    const measSettings base = defaults();
    EXPECT_TRUE(base.equals(defaults()));
    for (std::size_t i = 0; i < changes.size(); ++i) {
        measSettings changed = base;
        changes[i](changed);
        EXPECT_FALSE(base.equals(changed)) << "change " << i;
        EXPECT_FALSE(changed.equals(base)) << "change " << i;
    }
    measSettings withNaN = base;
    withNaN.filterRipple = std::nan("");
    // Comparing the object with itself rules out a shortcut on equal addresses or equal bytes,
    // since either would answer true here.
    EXPECT_FALSE(withNaN.equals(withNaN));
}

} // namespace
