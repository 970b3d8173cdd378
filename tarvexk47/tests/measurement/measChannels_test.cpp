#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <vector>

#include "measurement/helpers/MeasLibFixture.h"
#include "measurement/helpers/References.h"

namespace {

constexpr std::uint32_t kMult = 4012, kAdd = 4013, kSub = 4014, kDiv = 4015, kChannelsGain = 4026,
                        kChannelsMaximum = 6;
constexpr double kLargest = std::numeric_limits<double>::max();

// This channel and a reference channel with records and time axes of their own.
class MeasChannels : public meastest::MeasLibFixture {
protected:
    MeasChannels() { lib_.settings.otherChannel = &reference_; }

    void loadBoth(const std::vector<double>& x, const std::vector<double>& reference) {
        meastest::fill(referenceInput_, reference, 2.0, 7.0);
        reference_.markNewData();
        load(x, 0.5, -1.0);
    }

    measArray referenceInput_;
    measLib reference_{&referenceInput_};
};

struct ArithmeticCase {
    std::uint32_t id;
    std::vector<double> expected;
};

// Output on this channel's time axis. A zero reference sample divides into the largest
// double; a reference shorter than the record counts as zeros beyond its end.
TEST_F(MeasChannels, SampleBySampleWithTheReference) {
    const ArithmeticCase full[] = {
        {kAdd, {3.0, 2.5, 2.0, 4.0}},
        {kSub, {-1.0, 1.5, 4.0, 4.0}},
        {kMult, {2.0, 1.0, -3.0, 0.0}},
        {kDiv, {0.5, 4.0, -3.0, kLargest}},
    };
    for (const ArithmeticCase& c : full) {
        SCOPED_TRACE(c.id);
        loadBoth({1.0, 2.0, 3.0, 4.0}, {2.0, 0.5, -1.0, 0.0, 9.0});
        const ArrayResult r = array(c.id, 8);
        ASSERT_EQ(r.code, 0u);
        EXPECT_EQ(r.values, c.expected);
        EXPECT_EQ(r.xIncrement, 0.5);
        EXPECT_EQ(r.initialX, -1.0);
    }
    const ArithmeticCase shortReference[] = {
        {kAdd, {3.0, 2.0, 3.0}},
        {kMult, {2.0, 0.0, 0.0}},
        {kDiv, {0.5, kLargest, kLargest}},
    };
    for (const ArithmeticCase& c : shortReference) {
        SCOPED_TRACE(c.id);
        loadBoth({1.0, 2.0, 3.0}, {2.0});
        EXPECT_EQ(array(c.id, 3).values, c.expected);
    }
    loadBoth({-1.0, 0.0, 1.0}, {0.0, 0.0, 0.0});
    EXPECT_EQ(array(kDiv, 3).values, (std::vector<double>(3, kLargest)));
}

// The reference's processing steps apply to what this channel reads of it.
TEST_F(MeasChannels, ReferenceIsReadProcessed) {
    reference_.settings.arrayGain = 10.0;
    ASSERT_EQ(reference_.addProcessingStep(kChannelsGain), 0u);
    loadBoth({1.0, 2.0}, {1.0, 2.0});
    EXPECT_EQ(array(kAdd, 2).values, (std::vector<double>{11.0, 22.0}));
}

// As a step of this channel: every measurement reads the difference.
TEST_F(MeasChannels, DifferenceAsAProcessingStep) {
    ASSERT_EQ(lib_.addProcessingStep(kSub), 0u);
    loadBoth({5.0, 1.0, 2.0}, {1.0, -3.0, 2.0});
    EXPECT_EQ(measure(kChannelsMaximum), 4.0);
    EXPECT_EQ(array(4000, 3).values, (std::vector<double>{4.0, 4.0, 0.0}));
}

TEST_F(MeasChannels, ReferenceFailuresArePassedOn) {
    load({1.0, 2.0});
    EXPECT_EQ(array(kAdd, 2).code, 7u); // the reference holds no samples
    lib_.settings.otherChannel = nullptr;
    EXPECT_EQ(array(kAdd, 2).code, 7u);
    lib_.settings.otherChannel = &reference_;
    loadBoth({1.0, 2.0}, {1.0, 2.0});
    reference_.settings.lowRef = 60.0; // out of order with its mid level
    EXPECT_EQ(array(kMult, 2).code, 8u);
}

} // namespace
