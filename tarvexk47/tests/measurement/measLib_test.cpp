#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "measurement/helpers/MeasLibFixture.h"
#include "measurement/helpers/TestMeasurements.h"
#include "measurement/measLib.h"

namespace {

using meastest::Probe;

constexpr std::uint32_t kLibSum = 10, kLibGain = 4026;

// Every id the registry files (ids 0-19, 500, 1000-1018, 2000-2011, 3000-3011,
// 4000-4027).
std::vector<std::uint32_t> everyId() {
    std::vector<std::uint32_t> ids;
    for (std::uint32_t i = 0; i <= 19; ++i) ids.push_back(i);
    ids.push_back(500);
    for (std::uint32_t i = 1000; i <= 1018; ++i) ids.push_back(i);
    for (std::uint32_t i = 2000; i <= 2011; ++i) ids.push_back(i);
    for (std::uint32_t i = 3000; i <= 3011; ++i) ids.push_back(i);
    for (std::uint32_t i = 4000; i <= 4027; ++i) ids.push_back(i);
    return ids;
}

class MeasLib : public ::testing::Test {
protected:
    MeasLib() : classes_(meastest::classes()), a_(&inputA_, classes_), b_(&inputB_, classes_) {
        Probe::reset();
        meastest::fill(inputA_, {1.0, 2.0, 3.0});
        meastest::fill(inputB_, {5.0, 6.0});
        a_.settings.otherChannel = &b_;
        b_.settings.otherChannel = &a_;
    }

    double measure(measLib& lib, std::uint32_t id, std::uint32_t expectedCode = 0) {
        double v = 0.0;
        EXPECT_EQ(lib.measure(id, &v), expectedCode) << "id " << id;
        return v;
    }

    std::int32_t statisticsCount(measLib& lib, std::uint32_t id) {
        double v, mean, stdev, lo, hi;
        std::int32_t n = -1;
        EXPECT_EQ(lib.measureStatistics(id, &v, &mean, &stdev, &lo, &hi, &n), 0u);
        return n;
    }

    std::vector<measClassEntry> classes_;
    measArray inputA_, inputB_;
    measLib a_, b_;
};

// A null result pointer is reported before the two-channel rule and the settings check.
TEST_F(MeasLib, NullResultPointersGive40First) {
    a_.settings.otherChannel = &a_;
    a_.settings.lowRef = 60.0;
    double v, mean, stdev, lo, hi, buffer[4];
    std::int32_t n;
    std::uint32_t count;
    double x0, dx;
    EXPECT_EQ(a_.measure(1014, nullptr), 40u);
    EXPECT_EQ(a_.measureStatistics(1014, nullptr, &mean, &stdev, &lo, &hi, &n), 40u);
    EXPECT_EQ(a_.measureStatistics(1014, &v, nullptr, &stdev, &lo, &hi, &n), 40u);
    EXPECT_EQ(a_.measureStatistics(1014, &v, &mean, nullptr, &lo, &hi, &n), 40u);
    EXPECT_EQ(a_.measureStatistics(1014, &v, &mean, &stdev, nullptr, &hi, &n), 40u);
    EXPECT_EQ(a_.measureStatistics(1014, &v, &mean, &stdev, &lo, nullptr, &n), 40u);
    EXPECT_EQ(a_.measureStatistics(1014, &v, &mean, &stdev, &lo, &hi, nullptr), 40u);
    EXPECT_EQ(a_.measureArray(4012, 4, buffer, nullptr, &x0, &dx), 40u);
    EXPECT_EQ(a_.measureArray(4012, 4, buffer, &count, nullptr, &dx), 40u);
    EXPECT_EQ(a_.measureArray(4012, 4, buffer, &count, &x0, nullptr), 40u);
    // Room announced without a buffer to hold it.
    EXPECT_EQ(a_.measureArray(4000, 4, nullptr, &count, &x0, &dx), 40u);
    EXPECT_TRUE(a_.hasNewData());
}

TEST_F(MeasLib, TwoChannelMeasurementOnItselfGives46) {
    a_.settings.otherChannel = &a_;
    for (std::uint32_t id : {1014u, 1018u, 4012u, 4013u, 4014u, 4015u}) {
        EXPECT_TRUE(measIsTwoChannel(id));
        EXPECT_EQ(measure(a_, id, 46), 0.0);
        double v, mean, stdev, lo, hi, buffer[4];
        std::int32_t n;
        std::uint32_t count;
        double x0, dx;
        EXPECT_EQ(a_.measureStatistics(id, &v, &mean, &stdev, &lo, &hi, &n), 46u);
        EXPECT_EQ(a_.measureArray(id, 4, buffer, &count, &x0, &dx), 46u);
        EXPECT_EQ(a_.addProcessingStep(id), 46u);
    }
    EXPECT_FALSE(a_.isBusy());
    EXPECT_FALSE(measIsTwoChannel(1013));
    EXPECT_FALSE(measIsTwoChannel(4016));
    EXPECT_EQ(measure(a_, kLibSum), 6.0);
}

// A library whose chain reads its reference cannot serve as a reference in turn.
TEST_F(MeasLib, CrossedTwoChannelStepGives47) {
    EXPECT_EQ(a_.addProcessingStep(4012), 0u);
    EXPECT_TRUE(a_.isBusy());
    EXPECT_EQ(measure(b_, 1014, 47), 0.0);
    EXPECT_EQ(b_.addProcessingStep(4013), 47u);
    EXPECT_FALSE(b_.isBusy());
    EXPECT_EQ(measure(b_, kLibSum), 11.0);
    a_.clearProcessingSteps();
    EXPECT_FALSE(a_.isBusy());
    // Both records rise through their mid levels: 0.25 s into b, 0.5 s into a.
    EXPECT_DOUBLE_EQ(measure(b_, 1014), 0.25);
}

TEST_F(MeasLib, ReferenceLevelsOutOfOrderFailEveryMeasurement) {
    a_.settings.lowRef = 60.0;
    a_.settings.midRef = 50.0;
    for (std::uint32_t id : everyId()) {
        if (id == 4000) continue; // the processed waveform as a scalar is always 0
        EXPECT_EQ(measure(a_, id, 8), 0.0);
    }
    std::uint32_t count;
    double x0, dx, buffer[4];
    EXPECT_EQ(a_.measureArray(4000, 4, buffer, &count, &x0, &dx), 8u);
}

TEST_F(MeasLib, NewLibraryMeasuresWithTheDefaults) {
    EXPECT_EQ(measure(a_, kLibSum), 6.0);
    const measSettings& s = Probe::seen;
    EXPECT_EQ(s.lowRef, 10.0);
    EXPECT_EQ(s.midRef, 50.0);
    EXPECT_EQ(s.highRef, 90.0);
    EXPECT_EQ(s.refLevelUnits, 1);
    EXPECT_EQ(s.percentageMethod, 2);
    EXPECT_EQ(s.lastAcqHistogramSize, 256);
    EXPECT_EQ(s.voltageHistogramSize, 256);
    EXPECT_EQ(s.timeHistogramSize, 256);
    EXPECT_EQ(s.filterType, 0);
    EXPECT_EQ(s.filterCutoffFreq, 500000.0);
    EXPECT_EQ(s.filterOrder, 2);
    EXPECT_EQ(s.filterTaps, 25);
    EXPECT_EQ(s.otherChannel, &b_);
}

// Any change, even of a setting no measurement here reads, invalidates every cached
// result and adds one statistics value at the next fetch.
TEST_F(MeasLib, ChangingAnySettingInvalidatesEveryResult) {
    EXPECT_EQ(statisticsCount(a_, kLibSum), 1);
    EXPECT_EQ(statisticsCount(a_, kLibSum), 1);
    EXPECT_EQ(Probe::sumRuns, 1);
    a_.settings.timeHistogramHighTime = 0.25;
    EXPECT_EQ(statisticsCount(a_, kLibSum), 2);
    EXPECT_EQ(Probe::sumRuns, 2);
    EXPECT_EQ(Probe::seen.timeHistogramHighTime, 0.25);
    EXPECT_EQ(statisticsCount(a_, kLibSum), 2);
}

TEST_F(MeasLib, NewDataIsMeasuredAfterTheMark) {
    EXPECT_TRUE(a_.hasNewData());
    EXPECT_EQ(measure(a_, kLibSum), 6.0);
    EXPECT_FALSE(a_.hasNewData());
    meastest::fill(inputA_, {1.0, 1.0});
    EXPECT_EQ(measure(a_, kLibSum), 6.0); // cached: nobody said the data changed
    a_.markNewData();
    EXPECT_EQ(measure(a_, kLibSum), 2.0);
    EXPECT_EQ(a_.sampleCount(), 2u);
    EXPECT_EQ(a_.initialX(), -1.0);
    EXPECT_EQ(a_.xIncrement(), 0.5);
}

// A size query runs the processing chain over the record: like a fetch into a buffer it
// takes the new-data mark, so that the next measurement does not run the chain over the
// same record again.
TEST_F(MeasLib, SizeQueryTakesTheNewDataMark) {
    std::uint32_t count = 0;
    double x0, dx, buffer[4];
    ASSERT_EQ(a_.measureArray(4000, 0, nullptr, &count, &x0, &dx), 0u);
    EXPECT_EQ(count, 3u);
    EXPECT_FALSE(a_.hasNewData());
    a_.markNewData();
    ASSERT_EQ(a_.measureArray(4000, 4, buffer, &count, &x0, &dx), 0u);
    EXPECT_FALSE(a_.hasNewData());
}

// Steps keep their settings; changing the settings afterwards re-runs the measurements
// on the processed record without processing it again.
TEST_F(MeasLib, ProcessingStepsKeepTheirSettings) {
    a_.settings.arrayGain = 10.0;
    ASSERT_EQ(a_.addProcessingStep(kLibGain), 0u);
    a_.settings.arrayGain = 1.0;
    EXPECT_EQ(measure(a_, kLibSum), 60.0);
    a_.settings.hysteresis = 0.5;
    EXPECT_EQ(measure(a_, kLibSum), 60.0);
    // Without the step, the next run of the chain gives back the record as it arrived.
    a_.clearProcessingSteps();
    a_.settings.hysteresis = 0.25;
    EXPECT_EQ(measure(a_, kLibSum), 6.0);
}

TEST_F(MeasLib, ClearStatisticsReachesTheRegistry) {
    EXPECT_EQ(statisticsCount(a_, kLibSum), 1);
    EXPECT_EQ(a_.clearStatistics(measId::kAll), 0u);
    EXPECT_EQ(statisticsCount(a_, kLibSum), 0);
}

// A NaN or infinite sample first, in the middle or last of a record: every measurement
// of the class table that reads the samples, scalar or array, two-channel ones with a
// sound reference included, answers 50 and no value; the next sound record measures.
class MeasNonFinite : public meastest::MeasLibFixture {
protected:
    MeasNonFinite() {
        meastest::fill(referenceInput_, sine(), 1e-6, 0.0);
        lib_.settings.otherChannel = &reference_;
    }
    static std::vector<double> sine() {
        std::vector<double> x(1000);
        for (std::size_t i = 0; i < x.size(); ++i) x[i] = std::sin(2.0 * M_PI * i / 100.0);
        return x;
    }
    measArray referenceInput_;
    measLib reference_{&referenceInput_};
};

TEST_F(MeasNonFinite, EveryMeasurementOfTheSamplesAnswers50) {
    std::vector<std::uint32_t> scalars, arrays;
    for (std::uint32_t id : everyId()) {
        if (id == 500 || id == 4027) continue; // the chain itself; the impulse reads nothing
        (id >= 4000 ? arrays : scalars).push_back(id);
    }
    for (const double bad : {std::numeric_limits<double>::quiet_NaN(),
                             -std::numeric_limits<double>::quiet_NaN(),
                             std::numeric_limits<double>::infinity(),
                             -std::numeric_limits<double>::infinity()}) {
        for (const std::size_t at : {0u, 500u, 999u}) {
            SCOPED_TRACE(testing::Message() << bad << " at " << at);
            std::vector<double> x = sine();
            x[at] = bad;
            load(x, 1e-6);
            for (std::uint32_t id : scalars) {
                double v = -99.0;
                EXPECT_EQ(lib_.measure(id, &v), 50u) << "measurement " << id;
                EXPECT_EQ(v, 0.0) << "measurement " << id;
            }
            for (std::uint32_t id : arrays) {
                const ArrayResult r = array(id, 8192);
                EXPECT_EQ(r.code, 50u) << "measurement " << id;
            }
        }
    }
    load(sine(), 1e-6);
    EXPECT_DOUBLE_EQ(measure(6), 1.0);
    EXPECT_EQ(array(4003, 512).code, 0u);
}

// The amplitude spectrum finds a bad sample in its own first line, the magnitude of the sum
// of all samples, instead of scanning the record before it: one NaN or infinite sample at
// any place of records of several lengths (padded or not) answers 50 and leaves the
// caller's buffer as it was; so does a record of a single such sample, too short for a
// spectrum. A sound record of samples whose sum passes the largest double measures.
TEST_F(MeasNonFinite, SpectrumAnswers50ForABadSampleAnywhere) {
    constexpr double kCanary = -12345.0;
    constexpr std::uint32_t kCapacity = 1024;
    // One buffer for every case: each case finds it all canaries, as the next one needs
    // it (compared whole first; counted only for the message of a case that wrote it).
    const std::vector<double> canaries(kCapacity + 1, kCanary);
    std::vector<double> lines = canaries;
    for (const std::size_t length : {2u, 3u, 1000u, 1024u, 1025u}) {
        std::vector<double> x = sine();
        x.resize(length, 0.25);
        for (const double bad : {std::numeric_limits<double>::quiet_NaN(),
                                 std::numeric_limits<double>::infinity(),
                                 -std::numeric_limits<double>::infinity()}) {
            for (std::size_t at = 0; at < length; ++at) {
                const double sound = x[at];
                x[at] = bad;
                load(x, 1e-6);
                x[at] = sound;
                std::uint32_t count = 0;
                double x0 = 0.0, dx = 0.0;
                ASSERT_EQ(lib_.measureArray(4003, kCapacity, lines.data(), &count, &x0, &dx), 50u)
                    << length << " samples, " << bad << " at " << at;
                if (std::memcmp(lines.data(), canaries.data(), lines.size() * sizeof(double)) != 0) {
                    ASSERT_EQ(std::count(lines.begin(), lines.end(), kCanary),
                              static_cast<std::ptrdiff_t>(lines.size()))
                        << length << " samples, " << bad << " at " << at;
                }
            }
        }
    }
    load({std::numeric_limits<double>::quiet_NaN()}, 1e-6);
    EXPECT_EQ(array(4003, 8).code, 50u);
    load({1.0}, 1e-6);
    EXPECT_EQ(array(4003, 8).code, 49u);

    std::vector<double> x = sine();
    x[10] = x[20] = std::numeric_limits<double>::max();
    load(x, 1e-6);
    const ArrayResult spectrum = array(4003, 512);
    EXPECT_EQ(spectrum.code, 0u);
    ASSERT_FALSE(spectrum.values.empty());
    EXPECT_FALSE(std::isfinite(spectrum.values[0]));
}

// The largest finite magnitudes, the smallest subnormal and a negative zero are samples
// like any other: the extremes of such a record are those values.
TEST_F(MeasNonFinite, ExtremeFiniteSamplesAreMeasured) {
    constexpr double kLargest = std::numeric_limits<double>::max();
    for (const double edge : {kLargest, -kLargest, std::numeric_limits<double>::denorm_min(),
                              -std::numeric_limits<double>::denorm_min(), -0.0}) {
        SCOPED_TRACE(edge);
        std::vector<double> x = sine();
        x[500] = edge;
        load(x, 1e-6);
        double high = 0.0, low = 0.0;
        EXPECT_EQ(lib_.measure(6, &high), 0u);
        EXPECT_EQ(lib_.measure(7, &low), 0u);
        EXPECT_DOUBLE_EQ(high, std::max(edge, 1.0));
        EXPECT_DOUBLE_EQ(low, std::min(edge, -1.0));
    }
}

} // namespace
