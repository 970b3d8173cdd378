// The records a carried measurement has counted, against a plain set of the records
// noted: records noted in any order, again, at the ends of the number range and across
// acquisitions; no record is never counted.
#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "measurement/measCountedRecords.h"

namespace {

constexpr std::int64_t kHighest = std::numeric_limits<std::int64_t>::max();
constexpr std::int64_t kLowest = kMeasNoRecord + 1;

struct CountedCase {
    const char* name;
    std::vector<std::int64_t> noted;
};

class MeasCountedRecords : public testing::TestWithParam<CountedCase> {};

// Every record noted is counted, every neighbour not noted is not, in the acquisition
// noted; in the next acquisition none is.
TEST_P(MeasCountedRecords, CountsWhatWasNotedInItsAcquisition) {
    measCountedRecords counted;
    std::set<std::int64_t> want;
    for (std::int64_t n : GetParam().noted) {
        ASSERT_EQ(counted.add({7, n}), 0u);
        want.insert(n);
        for (std::int64_t probe : want) {
            for (std::int64_t d : {-1, 0, 1}) {
                if ((d < 0 && probe == kLowest) || (d > 0 && probe == kHighest))
                    continue;
                const std::int64_t p = probe + d;
                EXPECT_EQ(counted.contains({7, p}), want.count(p) == 1)
                    << "record " << p << " after noting " << n;
            }
        }
    }
    for (std::int64_t n : want) {
        EXPECT_FALSE(counted.contains({8, n})) << n;
        EXPECT_FALSE(counted.contains({6, n})) << n;
    }
    // A record of another acquisition forgets the earlier ones.
    ASSERT_EQ(counted.add({8, 1}), 0u);
    for (std::int64_t n : want)
        EXPECT_EQ(counted.contains({8, n}), n == 1) << n;
    counted.clear();
    EXPECT_FALSE(counted.contains({8, 1}));
}

const CountedCase kCases[] = {
    {"InOrder", {0, 1, 2, 3, 4}},
    {"Reversed", {4, 3, 2, 1, 0}},
    {"GapsFilledLater", {0, 2, 4, 6, 1, 5, 3}},
    {"Again", {3, 3, 2, 3, 4, 2}},
    {"JoinsBothNeighbours", {10, 12, 11, 20, 22, 21, 13, 19, 14, 18, 15, 17, 16}},
    {"EndsOfTheRange", {kHighest, kLowest, kHighest - 1, kLowest + 1, 0}},
};

INSTANTIATE_TEST_SUITE_P(Sequences, MeasCountedRecords, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<CountedCase>& info) {
                             return std::string(info.param.name);
                         });

// The placeholder of a size query is no record: never counted, whatever was noted.
TEST(MeasCountedRecordsNone, NoRecordIsNeverCounted) {
    measCountedRecords counted;
    ASSERT_EQ(counted.add({3, kMeasNoRecord}), 0u);
    EXPECT_FALSE(counted.contains({3, kMeasNoRecord}));
    ASSERT_EQ(counted.add({3, kLowest}), 0u);
    EXPECT_FALSE(counted.contains({3, kMeasNoRecord}));
    EXPECT_TRUE(counted.contains({3, kLowest}));
}

} // namespace
