#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "measurement/helpers/MeasLibFixture.h"

namespace {

constexpr std::uint32_t kAverage = 4016, kAll = 10000;

class MeasAverage : public meastest::MeasLibFixture {};

// Records of 1, 2 and 3 average to 2 after three records; fetching the same record again
// adds nothing; clearing the statistics (of 4016 or of all) starts a new average.
TEST_F(MeasAverage, AveragesEveryNewRecordUntilCleared) {
    for (double level : {1.0, 2.0, 3.0}) {
        load(std::vector<double>(4, level), 0.5, level);
        ASSERT_EQ(array(kAverage, 4).code, 0u);
    }
    const ArrayResult average = array(kAverage, 4);
    EXPECT_EQ(average.values, std::vector<double>(4, 2.0));
    EXPECT_EQ(average.initialX, 1.0); // the first record's axis
    EXPECT_EQ(average.xIncrement, 0.5);
    EXPECT_EQ(measure(kAverage), 3.0);

    for (std::uint32_t which : {kAverage, kAll}) {
        ASSERT_EQ(lib_.clearStatistics(which), 0u);
        load(std::vector<double>(4, 5.0), 0.25, 9.0);
        EXPECT_EQ(array(kAverage, 4).values, std::vector<double>(4, 5.0)) << which;
        EXPECT_EQ(measure(kAverage), 1.0);
    }
}

// The first record fixes the length: a shorter record averages into its first samples,
// a longer one only into as many as the average holds.
TEST_F(MeasAverage, FirstRecordFixesTheLength) {
    load({1.0, 1.0, 1.0, 1.0});
    EXPECT_EQ(array(kAverage, 0).count, 4u);
    ASSERT_EQ(array(kAverage, 4).code, 0u);
    load({3.0, 3.0});
    EXPECT_EQ(array(kAverage, 0).count, 4u);
    EXPECT_EQ(array(kAverage, 4).values, (std::vector<double>{2.0, 2.0, 1.0, 1.0}));
    load({7.0, 7.0, 7.0, 7.0, 7.0, 7.0});
    const ArrayResult r = array(kAverage, 6);
    EXPECT_EQ(r.count, 4u);
    EXPECT_EQ(r.values, (std::vector<double>{11.0 / 3, 11.0 / 3, 3.0, 3.0}));
}

} // namespace
