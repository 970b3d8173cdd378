// The measurements that carry state from one record to the next (the average over
// records, the running voltage and time histograms), as processing steps and fetched on
// their own: every record counts once however often it is computed (size queries,
// settings changed on the same record, the step's result fetched again), and a
// computation the caller sets aside leaves them as they were, against a recomputation
// from the records.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "measurement/helpers/CarriedReference.h"
#include "measurement/helpers/MeasLibFixture.h"
#include "measurement/helpers/References.h"

namespace {

using meastest::CarriedReference;
using meastest::kCarriedAverage;
using meastest::kCarriedTimeHistogram;
using meastest::kCarriedVoltageHistogram;

constexpr std::uint32_t kProcessedWaveform = 4000, kCarriedMaximum = 6;
constexpr std::uint32_t kRecordLength = 200;
constexpr double kCarriedDt = 1e-6, kCarriedX0 = -1e-4;

struct CarriedUse {
    std::uint32_t id;
    bool asStep;
};

std::string carriedName(const testing::TestParamInfo<CarriedUse>& info) {
    const std::uint32_t id = info.param.id;
    return std::string(id == kCarriedAverage            ? "Average"
                       : id == kCarriedVoltageHistogram ? "VoltageHistogram"
                                                        : "TimeHistogram") +
           (info.param.asStep ? "AsStep" : "OnItsOwn");
}

class MeasCarried : public meastest::MeasLibFixture,
                    public testing::WithParamInterface<CarriedUse> {
protected:
    void SetUp() override {
        measSettings& s = lib_.settings;
        s.voltageHistogramSize = 16;
        s.voltageHistogramLowVolts = -1.0;
        s.voltageHistogramHighVolts = 1.0;
        s.timeHistogramSize = 20;
        s.timeHistogramLowVolts = 0.0;
        s.timeHistogramHighVolts = 1.0;
        s.timeHistogramLowTime = -1.2e-4;
        s.timeHistogramHighTime = 1.2e-4;
        if (GetParam().asStep) {
            ASSERT_EQ(lib_.addProcessingStep(GetParam().id), 0u);
        }
    }

    // Record k of the series.
    static std::vector<double> record(std::uint64_t k) {
        return measref::inputs(7100 + k, kRecordLength);
    }
    // The carried result: the processed record after the step, or the measurement's
    // own array result.
    std::vector<double> result() {
        const ArrayResult r =
            array(GetParam().asStep ? kProcessedWaveform : GetParam().id, kRecordLength + 8);
        EXPECT_EQ(r.code, 0u);
        return r.values;
    }
    void expectRecomputed(const CarriedReference& reference) {
        const std::vector<double> got = result();
        const std::vector<double>& want = reference.values();
        ASSERT_EQ(got.size(), want.size());
        std::size_t differing = 0;
        for (std::size_t i = 0; i < got.size(); ++i)
            if (!(std::fabs(got[i] - want[i]) <= 1e-12 * (1.0 + std::fabs(want[i]))))
                ++differing;
        EXPECT_EQ(differing, 0u) << "of " << got.size() << " values differ after "
                                 << reference.records() << " records";
    }
};

// Between the first and the last computation of every other record: a size query, the
// result, a setting changed (which invalidates every result), a scalar measurement,
// another size query and the result again.
TEST_P(MeasCarried, EveryRecordCountsOnceHoweverOftenItIsComputed) {
    CarriedReference reference(GetParam().id, lib_.settings);
    for (std::uint64_t k = 0; k < 5; ++k) {
        SCOPED_TRACE(testing::Message() << "record " << k);
        const std::vector<double> x = record(k);
        load(x, kCarriedDt, kCarriedX0);
        reference.add(x, kCarriedDt, kCarriedX0);
        if (k % 2 == 1) {
            EXPECT_EQ(array(kProcessedWaveform, 0).code, 0u);
            expectRecomputed(reference);
            lib_.settings.hysteresis += 0.125;
            measure(kCarriedMaximum);
            EXPECT_EQ(array(GetParam().id, 0).code, 0u);
        }
        expectRecomputed(reference);
        expectRecomputed(reference);
    }
}

// A computation set aside runs the chain over data that count as no record (here the
// record itself): what was carried comes back, and the next measurement counts the
// record once, before the next record joins. Set aside around nothing, the library
// keeps every result.
TEST_P(MeasCarried, ComputationSetAsideLeavesWhatIsCarried) {
    CarriedReference reference(GetParam().id, lib_.settings);
    const std::vector<double> first = record(0);
    load(first, kCarriedDt, kCarriedX0);
    reference.add(first, kCarriedDt, kCarriedX0);
    expectRecomputed(reference);

    const std::vector<double> second = record(1);
    load(second, kCarriedDt, kCarriedX0);
    measLib::Aside aside;
    ASSERT_EQ(lib_.setAside(aside), 0u);
    // Computes what a later fetch would, the result of the step included.
    EXPECT_EQ(array(kProcessedWaveform, 0).code, 0u);
    EXPECT_EQ(array(GetParam().id, kRecordLength).code, 0u);
    lib_.giveBack(aside);
    reference.add(second, kCarriedDt, kCarriedX0);
    expectRecomputed(reference);

    double value, mean, stdev, low, high;
    std::int32_t count = 0;
    ASSERT_EQ(lib_.measureStatistics(kCarriedMaximum, &value, &mean, &stdev, &low, &high, &count),
              0u);
    ASSERT_EQ(count, 1);
    ASSERT_EQ(lib_.setAside(aside), 0u);
    lib_.giveBack(aside);
    ASSERT_EQ(lib_.measureStatistics(kCarriedMaximum, &value, &mean, &stdev, &low, &high, &count),
              0u);
    EXPECT_EQ(count, 1) << "a result computed before was computed again";
    expectRecomputed(reference);

    // What the next record joins.
    const std::vector<double> third = record(2);
    load(third, kCarriedDt, kCarriedX0);
    reference.add(third, kCarriedDt, kCarriedX0);
    expectRecomputed(reference);
}

INSTANTIATE_TEST_SUITE_P(EveryCarriedMeasurement, MeasCarried,
                         testing::Values(CarriedUse{kCarriedAverage, true},
                                         CarriedUse{kCarriedAverage, false},
                                         CarriedUse{kCarriedVoltageHistogram, true},
                                         CarriedUse{kCarriedVoltageHistogram, false},
                                         CarriedUse{kCarriedTimeHistogram, true},
                                         CarriedUse{kCarriedTimeHistogram, false}),
                         carriedName);

} // namespace
