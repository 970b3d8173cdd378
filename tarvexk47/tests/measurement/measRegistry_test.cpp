#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "measurement/measCodes.h"
#include "measurement/measRegistry.h"
#include "measurement/helpers/TestMeasurements.h"

namespace {

using meastest::Probe;

constexpr std::uint32_t kRegistryMax = 6, kRegistryMin = 7, kRegistrySum = 10, kNaN = 4, kRegistryGain = 4026, kTrim = 4007;
constexpr std::uint32_t kBeforeNegative = 4008;
constexpr std::uint32_t kUnfiled = 18; // overshoot: the test table leaves it unimplemented

class MeasRegistry : public ::testing::Test {
protected:
    MeasRegistry() : classes_(meastest::classes()), registry_(&input_, classes_) {
        Probe::reset();
        meastest::fill(input_, {1.0, 4.0, -2.0, 3.0, 0.5});
    }

    double scalar(std::uint32_t id, std::uint32_t expectedCode = 0) {
        double v = -99.0;
        EXPECT_EQ(registry_.measureScalar(id, &v), expectedCode) << "id " << id;
        return v;
    }

    struct ArrayResult {
        std::uint32_t code = 0, count = 0;
        double initialX = 0, xIncrement = 0;
        std::vector<double> samples;
    };
    ArrayResult array(std::uint32_t id, std::uint32_t capacity) {
        ArrayResult r;
        r.samples.assign(capacity, -99.0);
        r.code = registry_.measureArray(id, capacity, capacity ? r.samples.data() : nullptr,
                                        &r.count, &r.initialX, &r.xIncrement);
        r.samples.resize(std::min(r.count, capacity));
        return r;
    }

    std::int32_t statisticsCount(std::uint32_t id) {
        double v, mean, stdev, lo, hi;
        std::int32_t n = -1;
        EXPECT_EQ(registry_.measureStatistics(id, &v, &mean, &stdev, &lo, &hi, &n), 0u);
        return n;
    }

    std::vector<measClassEntry> classes_;
    measArray input_;
    measRegistry registry_;
};

// The classes that are not implemented stay unfiled, and their links are left out:
// the registry builds without error and the rest works.
TEST_F(MeasRegistry, UnfiledIdAnswersSix) {
    EXPECT_EQ(registry_.status, 0u);
    EXPECT_FALSE(registry_.isFiled(kUnfiled));
    EXPECT_DOUBLE_EQ(scalar(kRegistrySum), 6.5);
    EXPECT_EQ(scalar(kUnfiled, 6), 0.0);
    double v, mean, stdev, lo, hi;
    std::int32_t n;
    EXPECT_EQ(registry_.measureStatistics(kUnfiled, &v, &mean, &stdev, &lo, &hi, &n), 6u);
    EXPECT_EQ(array(kUnfiled, 4).code, 6u);
    EXPECT_EQ(array(99999, 4).code, 6u);
}

TEST_F(MeasRegistry, ProcessedWaveformAsScalarIsZeroBeforeAnyCheck) {
    input_.count = 0; // would fail validation with 7
    EXPECT_EQ(scalar(4000), 0.0);
    double v = 1, mean = 1, stdev = 1, lo = 1, hi = 1;
    std::int32_t n = 1;
    EXPECT_EQ(registry_.measureStatistics(4000, &v, &mean, &stdev, &lo, &hi, &n), 0u);
    EXPECT_EQ(v, 0.0);
    EXPECT_EQ(n, 0);
}

TEST_F(MeasRegistry, ProcessedWaveformIsTheInput) {
    const ArrayResult all = array(4000, 8);
    EXPECT_EQ(all.code, 0u);
    EXPECT_EQ(all.count, 5u);
    EXPECT_EQ(all.samples, (std::vector<double>{1.0, 4.0, -2.0, 3.0, 0.5}));
    EXPECT_EQ(all.initialX, -1.0);
    EXPECT_EQ(all.xIncrement, 0.5);
    // A destination smaller than the result gets its capacity.
    const ArrayResult part = array(4000, 3);
    EXPECT_EQ(part.count, 3u);
    EXPECT_EQ(part.samples, (std::vector<double>{1.0, 4.0, -2.0}));
}

// A fetch reports the values the measurement wrote, here fewer than its output length and
// than the room given: the rest of the destination is no result.
TEST_F(MeasRegistry, FetchReportsTheValuesWritten) {
    const ArrayResult size = array(kBeforeNegative, 0);
    EXPECT_EQ(size.count, 5u) << "the output length";
    const ArrayResult written = array(kBeforeNegative, 8);
    EXPECT_EQ(written.code, 0u);
    EXPECT_EQ(written.count, 2u);
    EXPECT_EQ(written.samples, (std::vector<double>{1.0, 4.0}));
}

// Capacity 0 and no buffer: the length, initial x and x increment of the last
// computation, and no computation.
TEST_F(MeasRegistry, SizeQueryReturnsTheLengthWithoutComputing) {
    const ArrayResult first = array(kTrim, 0);
    EXPECT_EQ(first.code, 0u);
    EXPECT_EQ(first.count, 3u);
    EXPECT_EQ(Probe::trimRuns, 0);
    const ArrayResult computed = array(kTrim, 10);
    EXPECT_EQ(computed.samples, (std::vector<double>{4.0, -2.0, 3.0}));
    EXPECT_EQ(computed.initialX, -0.5);
    EXPECT_EQ(Probe::trimRuns, 1);
    const ArrayResult size = array(kTrim, 0);
    EXPECT_EQ(size.count, 3u);
    EXPECT_EQ(size.initialX, -0.5);
    EXPECT_EQ(size.xIncrement, 0.5);
    EXPECT_EQ(Probe::trimRuns, 1);
}

TEST_F(MeasRegistry, FetchingTwiceAfterOneInvalidationAddsOneStatisticsValue) {
    EXPECT_EQ(statisticsCount(kRegistrySum), 1);
    EXPECT_EQ(statisticsCount(kRegistrySum), 1);
    EXPECT_EQ(Probe::sumRuns, 1);
    input_.data[0] = 3.0; // sum 8.5
    registry_.invalidateAll(measId::kAll);
    double v, mean, stdev, lo, hi;
    std::int32_t n;
    ASSERT_EQ(registry_.measureStatistics(kRegistrySum, &v, &mean, &stdev, &lo, &hi, &n), 0u);
    EXPECT_EQ(n, 2);
    EXPECT_DOUBLE_EQ(v, 8.5);
    EXPECT_DOUBLE_EQ(mean, 7.5);
    EXPECT_DOUBLE_EQ(stdev, std::sqrt(2.0));
    EXPECT_EQ(lo, 6.5);
    EXPECT_EQ(hi, 8.5);
    // A scalar fetch counts too, once.
    registry_.invalidateAll(measId::kAll);
    scalar(kRegistrySum);
    scalar(kRegistrySum);
    EXPECT_EQ(statisticsCount(kRegistrySum), 3);
}

TEST_F(MeasRegistry, InvalidateAllNeedsTheAllId) {
    scalar(kRegistrySum);
    registry_.invalidateAll(kRegistrySum);
    scalar(kRegistrySum);
    EXPECT_EQ(Probe::sumRuns, 1);
}

TEST_F(MeasRegistry, ClearStatisticsOfOneOrOfAll) {
    statisticsCount(kRegistrySum);
    statisticsCount(kRegistryMax);
    ASSERT_EQ(registry_.clearStatistics(kRegistrySum), 0u);
    EXPECT_EQ(statisticsCount(kRegistrySum), 0);
    EXPECT_EQ(statisticsCount(kRegistryMax), 1);
    ASSERT_EQ(registry_.clearStatistics(measId::kAll), 0u);
    EXPECT_EQ(statisticsCount(kRegistryMax), 0);
}

// Maximum and minimum read each other: whichever comes first computes both.
TEST_F(MeasRegistry, DependencyLoopIsComputedOnce) {
    EXPECT_EQ(scalar(kRegistryMin), -2.0);
    EXPECT_EQ(scalar(kRegistryMax), 4.0);
    EXPECT_EQ(Probe::extremePasses, 1);
    registry_.invalidateAll(measId::kAll);
    EXPECT_EQ(scalar(kRegistryMax), 4.0);
    EXPECT_EQ(scalar(kRegistryMin), -2.0);
    EXPECT_EQ(Probe::extremePasses, 2);
}

TEST_F(MeasRegistry, ValidationOpensEveryMeasurement) {
    registry_.settings->lowRef = 60.0;
    EXPECT_EQ(array(4000, 4).code, 8u);
    registry_.settings->lowRef = 10.0;
    input_.xIncrement = 0.0;
    EXPECT_EQ(scalar(kRegistrySum, 10), 0.0);
    input_.xIncrement = -1.0;
    EXPECT_EQ(scalar(kRegistrySum, 10), 0.0);
    input_.xIncrement = 0.5;
    input_.count = 0;
    EXPECT_EQ(scalar(kRegistrySum, 7), 0.0);
    EXPECT_EQ(Probe::sumRuns, 0);
}

TEST_F(MeasRegistry, NotANumberResultGives48) {
    EXPECT_TRUE(std::isnan(scalar(kNaN, 48)));
}

TEST_F(MeasRegistry, StepsBeyondAHundredAreRefused) {
    for (int i = 0; i < 100; ++i) ASSERT_EQ(registry_.addProcessingStep(kRegistryGain), 0u);
    EXPECT_EQ(registry_.addProcessingStep(kRegistryGain), 30u);
    EXPECT_EQ(registry_.stepCount, 100u);
    // The processed waveform as a step is accepted and ignored.
    registry_.clearProcessingSteps();
    EXPECT_EQ(registry_.addProcessingStep(4000), 0u);
    EXPECT_EQ(registry_.stepCount, 0u);
}

// Each step runs with the settings it was added with, in order; the chain runs once per
// invalidation and every measurement reads its output.
TEST_F(MeasRegistry, StepsProcessTheInputWithTheirOwnSettings) {
    registry_.settings->arrayGain = 2.0;
    ASSERT_EQ(registry_.addProcessingStep(kRegistryGain), 0u);
    ASSERT_EQ(registry_.addProcessingStep(kTrim), 0u);
    registry_.settings->arrayGain = 3.0;
    EXPECT_DOUBLE_EQ(scalar(kRegistrySum), 2.0 * (4.0 - 2.0 + 3.0));
    const ArrayResult processed = array(4000, 8);
    EXPECT_EQ(processed.samples, (std::vector<double>{8.0, -4.0, 6.0}));
    EXPECT_EQ(processed.initialX, -0.5);
    EXPECT_EQ(Probe::gainRuns, 1);
    EXPECT_EQ(Probe::trimRuns, 1);
    // The settings in force are back after the chain.
    EXPECT_EQ(registry_.settings->arrayGain, 3.0);
}

// A new run of the chain on the same data (new settings) starts from the record as it
// arrived, so a step is never applied twice; new data replaces that record.
TEST_F(MeasRegistry, ChainAlwaysStartsFromTheArrivedRecord) {
    registry_.settings->arrayGain = 2.0;
    ASSERT_EQ(registry_.addProcessingStep(kRegistryGain), 0u);
    ASSERT_EQ(registry_.addProcessingStep(kTrim), 0u);
    EXPECT_DOUBLE_EQ(scalar(kRegistrySum), 10.0);
    registry_.invalidateAll(measId::kAll);
    EXPECT_DOUBLE_EQ(scalar(kRegistrySum), 10.0);
    EXPECT_EQ(Probe::gainRuns, 2);

    meastest::fill(input_, {0.0, 1.0, 1.0, 1.0, 0.0});
    registry_.inputRenewed();
    registry_.invalidateAll(measId::kAll);
    EXPECT_DOUBLE_EQ(scalar(kRegistrySum), 6.0);

    // Without steps the measurements see the arrived record again.
    registry_.clearProcessingSteps();
    registry_.invalidateAll(measId::kAll);
    EXPECT_DOUBLE_EQ(scalar(kRegistrySum), 3.0);
    EXPECT_EQ(array(4000, 8).samples, (std::vector<double>{0.0, 1.0, 1.0, 1.0, 0.0}));
}

TEST(MeasRegistryBuild, FailedConstructionAnswersFiveEverywhere) {
    Probe::reset();
    const std::vector<measClassEntry> table =
        meastest::classes({{measClass::measVoltageHi, []() -> baseMeas* { return nullptr; }}});
    measArray input;
    measRegistry registry(&input, table);
    meastest::fill(input, {1.0, 2.0});
    EXPECT_EQ(registry.status, 5u);
    double v = -1;
    EXPECT_EQ(registry.measureScalar(10, &v), 5u);
    std::uint32_t count;
    double x0, dx;
    double buffer[2];
    EXPECT_EQ(registry.measureArray(4000, 2, buffer, &count, &x0, &dx), 5u);
    EXPECT_EQ(registry.addProcessingStep(kRegistryGain), 5u);
}

} // namespace
