/*
 * Checks the array results computed sample by sample and the impulse, which takes only its length
 * from the record. Each test loads a short record, fetches into a buffer with room to spare,
 * compares values and axis exactly, then fetches again into a shorter buffer for the leading
 * values.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "measurement/helpers/MeasLibFixture.h"

namespace {

constexpr std::uint32_t kInverse = 4008, kOffset = 4025, kGain = 4026, kImpulse = 4027;

class MeasArithmetic : public meastest::MeasLibFixture {};

struct PointwiseCase {
    std::uint32_t id;
    void (*set)(measSettings&);
    std::vector<double> expected;
};

// On the record's time axis; a destination of 2 samples gets the first 2.
TEST_F(MeasArithmetic, SampleBySampleResults) {
    // The zero sample must invert to 0, not infinity. The -0.0 compares equal to 0.0, so the sign
    // of that zero is not checked.
    const PointwiseCase cases[] = {
        {kInverse, [](measSettings&) {}, {0.5, -0.25, 0.0, 8.0}},
        {kOffset, [](measSettings& s) { s.arrayOffset = 1.5; }, {3.5, -2.5, 1.5, 1.625}},
        {kGain, [](measSettings& s) { s.arrayGain = -2.0; }, {-4.0, 8.0, -0.0, -0.25}},
    };
    for (const PointwiseCase& c : cases) {
        SCOPED_TRACE(c.id);
        lib_.settings.init();
        c.set(lib_.settings);
        load({2.0, -4.0, 0.0, 0.125}, 0.5, -1.0);
        // Room for 6 with 4 samples: array() cuts the values to the reported count, so a wrong
        // count fails the comparison.
        const ArrayResult all = array(c.id, 6);
        ASSERT_EQ(all.code, 0u);
        EXPECT_EQ(all.values, c.expected);
        EXPECT_EQ(all.xIncrement, 0.5);
        EXPECT_EQ(all.initialX, -1.0);
        EXPECT_EQ(array(c.id, 2).values, (std::vector<double>{c.expected[0], c.expected[1]}));
    }
}

// As long as the record, on an axis of its own: 1 at 0, then zeros 1 apart.
TEST_F(MeasArithmetic, ImpulseIsOneThenZeros) {
    load({5.0, 6.0, 7.0, 8.0, 9.0}, 0.5, -1.0);
    const ArrayResult impulse = array(kImpulse, 8);
    ASSERT_EQ(impulse.code, 0u);
    EXPECT_EQ(impulse.values, (std::vector<double>{1.0, 0.0, 0.0, 0.0, 0.0}));
    EXPECT_EQ(impulse.xIncrement, 1.0);
    EXPECT_EQ(impulse.initialX, 0.0);
    EXPECT_EQ(array(kImpulse, 3).values, (std::vector<double>{1.0, 0.0, 0.0}));
}

} // namespace
