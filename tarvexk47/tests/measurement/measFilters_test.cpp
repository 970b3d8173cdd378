#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <vector>

#include "measurement/helpers/MeasLibFixture.h"
#include "measurement/helpers/References.h"

namespace {

constexpr std::uint32_t kFir = 4021, kFilterImpulse = 4027, kFilterMaximum = 6;

class MeasFilters : public meastest::MeasLibFixture {
protected:
    // The filter settings of a reference record.
    void configure(const measref::Record& r) {
        measSettings& s = lib_.settings;
        s.filterType = static_cast<std::int32_t>(r.integer("shape"));
        s.filterCutoffFreq = r.number("cutoff");
        if (r.keys.count("centre")) {
            s.filterCenterFreq = r.number("centre");
            s.filterWidth = r.number("width");
        }
        if (r.keys.count("order")) s.filterOrder = static_cast<std::int32_t>(r.integer("order"));
        if (r.keys.count("ripple")) s.filterRipple = r.number("ripple");
        if (r.keys.count("transient")) s.filterTransientWaveformPercent = r.number("transient");
        if (r.keys.count("taps")) s.filterTaps = static_cast<std::int32_t>(r.integer("taps"));
        if (r.keys.count("window"))
            s.firFilterWindow = static_cast<std::int32_t>(r.integer("window"));
    }

    // Defaults, with frequencies a record at fs = 500 kHz can be filtered at.
    void saneSettings() {
        lib_.settings.init();
        lib_.settings.filterCutoffFreq = 5e4;
        lib_.settings.filterCenterFreq = 1e5;
        lib_.settings.filterWidth = 5e4;
    }

    void loadRecord(const measref::Record& r) {
        load(measref::inputs(r.integer("seed"), r.integer("n")), r.number("dt"), r.number("x0"));
    }
};

// Butterworth, Chebyshev and the cascade family against scipy: the whole record is
// filtered from zero state and the transient part dropped. A destination shorter than
// the kept part receives its last samples, and its initial x names the first of them.
TEST_F(MeasFilters, IirFiltersKeepTheSettledPartOfTheScipyFilteredRecord) {
    for (const measref::Record& r : measref::load("processing.txt", "iir")) {
        SCOPED_TRACE(r.describe());
        configure(r);
        loadRecord(r);
        const auto id = static_cast<std::uint32_t>(r.integer("id"));
        const auto n = static_cast<std::uint32_t>(r.integer("n"));
        const auto kept = static_cast<std::uint32_t>(r.integer("kept"));
        const double dt = r.number("dt"), x0 = r.number("x0");
        const double tolerance = 1e-12 * measref::maxAbs(r.values);

        EXPECT_EQ(array(id, 0).count, kept);
        const ArrayResult all = array(id, n + 3);
        ASSERT_EQ(all.code, 0u);
        EXPECT_EQ(all.count, kept);
        EXPECT_DOUBLE_EQ(all.initialX, x0 + (n - kept) * dt);
        EXPECT_EQ(all.xIncrement, dt);
        EXPECT_TRUE(measref::near(all.values, {r.values.end() - kept, r.values.end()}, tolerance));

        const std::uint32_t room = kept / 3;
        const ArrayResult part = array(id, room);
        ASSERT_EQ(part.code, 0u);
        EXPECT_EQ(part.count, room);
        EXPECT_DOUBLE_EQ(part.initialX, x0 + (n - room) * dt);
        EXPECT_TRUE(measref::near(part.values, {r.values.end() - room, r.values.end()}, tolerance));
    }
}

// Windowed-sinc filters against numpy's 'valid' convolution: n - T + 1 samples from
// x0 + (T - 1) dt, whether the full convolution fits the destination or not.
TEST_F(MeasFilters, FirFilterKeepsTheSamplesTheFilterCovers) {
    for (const measref::Record& r : measref::load("processing.txt", "fir")) {
        SCOPED_TRACE(r.describe());
        configure(r);
        loadRecord(r);
        const auto n = static_cast<std::uint32_t>(r.integer("n"));
        const auto taps = static_cast<std::uint32_t>(r.integer("taps"));
        const double dt = r.number("dt"), x0 = r.number("x0");
        const double tolerance = 1e-13 * measref::maxAbs(r.values);
        const std::uint32_t length = n - taps + 1;

        for (std::uint32_t room : {length, n + taps}) {
            const ArrayResult fir = array(kFir, room);
            ASSERT_EQ(fir.code, 0u);
            EXPECT_EQ(fir.count, length);
            EXPECT_DOUBLE_EQ(fir.initialX, x0 + (taps - 1) * dt);
            EXPECT_EQ(fir.xIncrement, dt);
            EXPECT_TRUE(measref::near(fir.values, r.values, tolerance)) << "room " << room;
        }
        const ArrayResult head = array(kFir, 10);
        EXPECT_TRUE(
            measref::near(head.values, {r.values.begin(), r.values.begin() + 10}, tolerance));
    }
}

// After an impulse the filter's output begins with the impulse itself: its windowed
// coefficients, then zeros.
TEST_F(MeasFilters, FirAfterAnImpulseReturnsTheImpulseResponse) {
    const measref::Record r = measref::load("processing.txt", "firimpulse").at(0);
    configure(r);
    load(measref::inputs(1, 1000), 1e-6, 2.0);
    ASSERT_EQ(lib_.addProcessingStep(kFilterImpulse), 0u);
    const ArrayResult fir = array(kFir, 1000);
    ASSERT_EQ(fir.code, 0u);
    ASSERT_EQ(fir.count, 976u);
    EXPECT_EQ(fir.xIncrement, 1.0);
    EXPECT_EQ(fir.initialX, 24.0);
    std::vector<double> expected(976, 0.0);
    std::copy(r.values.begin(), r.values.end(), expected.begin());
    EXPECT_TRUE(measref::near(fir.values, expected, 1e-15));
}

// The impulse marks the input of the chain it is a step of, and only while it is: as a
// step before the FIR step, the processed record is the impulse response; the FIR of a
// record is that record filtered after an impulse fetched on its own, or after the
// impulse step was cleared and the next record loaded.
TEST_F(MeasFilters, ImpulseMarksOnlyTheChainItIsAStepOf) {
    const measref::Record response = measref::load("processing.txt", "firimpulse").at(0);
    configure(response);
    load(measref::inputs(1, 1000), 1e-6, 2.0);
    ASSERT_EQ(lib_.addProcessingStep(kFilterImpulse), 0u);
    ASSERT_EQ(lib_.addProcessingStep(kFir), 0u);
    const ArrayResult processed = array(4000, 1000);
    ASSERT_EQ(processed.code, 0u);
    ASSERT_EQ(processed.count, 976u);
    EXPECT_EQ(processed.initialX, 24.0);
    std::vector<double> expected(976, 0.0);
    std::copy(response.values.begin(), response.values.end(), expected.begin());
    EXPECT_TRUE(measref::near(processed.values, expected, 1e-15));
    lib_.clearProcessingSteps();

    const measref::Record r = measref::load("processing.txt", "fir").at(0);
    const double tolerance = 1e-13 * measref::maxAbs(r.values);
    const struct {
        const char* before;
        std::function<void()> action;
    } befores[] = {
        {"an impulse fetched on its own",
         [this] { EXPECT_EQ(array(kFilterImpulse, 1000).code, 0u); }},
        {"the impulse step run and cleared",
         [this] {
             ASSERT_EQ(lib_.addProcessingStep(kFilterImpulse), 0u);
             EXPECT_EQ(array(4000, 1000).values.at(0), 1.0);
             lib_.clearProcessingSteps();
         }},
    };
    for (const auto& before : befores) {
        SCOPED_TRACE(before.before);
        configure(r);
        loadRecord(r);
        before.action();
        loadRecord(r);
        const ArrayResult fir = array(kFir, 1000);
        ASSERT_EQ(fir.code, 0u);
        EXPECT_EQ(fir.count, r.values.size());
        EXPECT_DOUBLE_EQ(fir.initialX, r.number("x0") + 24 * r.number("dt"));
        EXPECT_TRUE(measref::near(fir.values, r.values, tolerance));
    }
}

struct FilterFault {
    const char* what;
    std::uint32_t id;
    void (*set)(measSettings&);
    std::uint32_t code;
};

// Settings the settings check lets through reach the filters, which report them.
TEST_F(MeasFilters, FilterSettingsFaultsAreReported) {
    const FilterFault faults[] = {
        {"negative type", 4017, [](measSettings& s) { s.filterType = -1; }, 35},
        {"negative type", 4018, [](measSettings& s) { s.filterType = -2; }, 35},
        {"negative type", 4022, [](measSettings& s) { s.filterType = -1; }, 35},
        {"negative type", kFir, [](measSettings& s) { s.filterType = -1; }, 35},
        {"negative order", 4017, [](measSettings& s) { s.filterOrder = -1; }, 32},
        {"negative order", 4018, [](measSettings& s) { s.filterOrder = -1; }, 32},
        {"negative order", 4022, [](measSettings& s) { s.filterOrder = -1; }, 32},
        {"cutoff above fs/2", 4017, [](measSettings& s) { s.filterCutoffFreq = 2.6e5; }, 33},
        {"cutoff above fs/2", 4022, [](measSettings& s) { s.filterCutoffFreq = 2.6e5; }, 33},
        {"band edges reversed", 4018,
         [](measSettings& s) {
             s.filterType = 2;
             s.filterWidth = -1e4;
         },
         33},
        {"no ripple", 4018, [](measSettings& s) { s.filterRipple = 0.0; }, 34},
        {"even taps highpass", kFir,
         [](measSettings& s) {
             s.filterType = 1;
             s.filterTaps = 24;
         },
         36},
        {"window 411", kFir, [](measSettings& s) { s.firFilterWindow = 411; }, 45},
        {"negative taps", kFir, [](measSettings& s) { s.filterTaps = -3; }, 32},
        {"more taps than samples + 1", kFir, [](measSettings& s) { s.filterTaps = 42; }, 7},
    };
    for (const FilterFault& f : faults) {
        SCOPED_TRACE(f.what);
        saneSettings();
        f.set(lib_.settings);
        load(measref::inputs(3, 40), 2e-6);
        EXPECT_EQ(array(f.id, 40).code, f.code) << "id " << f.id;
    }
}

// Taps = samples + 1 leave no sample where the filter covers the whole record.
TEST_F(MeasFilters, FirWithOneTapMoreThanSamplesIsEmpty) {
    saneSettings();
    lib_.settings.filterTaps = 41;
    load(measref::inputs(3, 40), 2e-6);
    const ArrayResult fir = array(kFir, 80);
    EXPECT_EQ(fir.code, 0u);
    EXPECT_EQ(fir.count, 0u);
}

struct StepFault {
    const char* what;
    std::uint32_t id;
    void (*set)(measSettings&);
    std::uint32_t code;
};

// A processing step keeps the settings it was added with, unchecked: a bad one fails the
// measurements that run the chain with its code, and never sizes an output wrongly.
TEST_F(MeasFilters, StepsWithUncheckedSettingsFailCleanly) {
    const StepFault faults[] = {
        {"transient 150 %", 4017, [](measSettings& s) { s.filterTransientWaveformPercent = 150; },
         43},
        {"transient -10 %", 4018, [](measSettings& s) { s.filterTransientWaveformPercent = -10; },
         43},
        {"transient NaN", 4022,
         [](measSettings& s) {
             s.filterTransientWaveformPercent = std::numeric_limits<double>::quiet_NaN();
         },
         43},
        {"type 7", 4017, [](measSettings& s) { s.filterType = 7; }, 35},
        {"order 0", 4022, [](measSettings& s) { s.filterOrder = 0; }, 32},
        {"taps 0", kFir, [](measSettings& s) { s.filterTaps = 0; }, 32},
        {"interpolation order 0", 4011, [](measSettings& s) { s.polynomialInterpolationOrder = 0; },
         41},
        {"interpolation order -2", 4011,
         [](measSettings& s) { s.polynomialInterpolationOrder = -2; }, 41},
        {"sampling factor -2", 4011, [](measSettings& s) { s.interpolationSamplingFactor = -2; },
         42},
        {"sampling factor NaN", 4011,
         [](measSettings& s) {
             s.interpolationSamplingFactor = std::numeric_limits<double>::quiet_NaN();
         },
         42},
    };
    for (const StepFault& f : faults) {
        SCOPED_TRACE(f.what);
        lib_.clearProcessingSteps();
        saneSettings();
        load(measref::inputs(5, 64), 2e-6);
        f.set(lib_.settings);
        ASSERT_EQ(lib_.addProcessingStep(f.id), 0u);
        saneSettings();
        EXPECT_EQ(measure(kFilterMaximum, f.code), 0.0);
        EXPECT_EQ(array(4000, 64).code, f.code);
    }
}

} // namespace
