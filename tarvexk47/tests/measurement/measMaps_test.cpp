/*
 * Checks the two lookup tables that take an id to a measurement object: one probes the slots of an
 * array, the other chains entries in buckets. Both get a size and a default object through init
 * before the first insert, and find answers with that default when an id is not filed.
 */
#include <gtest/gtest.h>

#include "measurement/measMaps.h"
#include "measurement/measPreprocess.h"

namespace {

// Distinct objects to file; never used as measurements.
struct Objects {
    measPreprocessed a, b, c, fallback;
};

TEST(MeasProbeMap, FindsEveryFiledIdAndTheDefaultOtherwise) {
    Objects o;
    measProbeMap map;
    ASSERT_EQ(map.init(3, &o.fallback), 0u);
    // Id 4 starts at slot (4 + 1) mod 3 = 2; ids 1 and 7 start there too and wrap
    // around to slots 0 and 1.
    ASSERT_EQ(map.insert(4, &o.a), 0u);
    ASSERT_EQ(map.insert(1, &o.b), 0u);
    ASSERT_EQ(map.insert(7, &o.c), 0u);
    EXPECT_EQ(map.find(4), &o.a);
    EXPECT_EQ(map.find(1), &o.b);
    EXPECT_EQ(map.find(7), &o.c);
    // Id 10 also starts at slot (10 + 1) mod 3 = 2 and meets only taken slots, so the search has
    // to end after one round.
    EXPECT_EQ(map.find(10), &o.fallback);
    EXPECT_EQ(map.getAt(0), &o.b);
    EXPECT_EQ(map.getAt(1), &o.c);
    EXPECT_EQ(map.getAt(2), &o.a);
    EXPECT_EQ(map.getAt(3), &o.fallback);
}

TEST(MeasProbeMap, FullOrEmptyTablesRefuseNewIds) {
    Objects o;
    measProbeMap map;
    ASSERT_EQ(map.init(1, &o.fallback), 0u);
    ASSERT_EQ(map.insert(7, &o.a), 0u);
    // A full table answers 2 and one without slots 3; ids filed earlier stay findable.
    EXPECT_EQ(map.insert(9, &o.b), 2u);
    EXPECT_EQ(map.find(7), &o.a);
    EXPECT_EQ(map.find(9), &o.fallback);
    measProbeMap none;
    ASSERT_EQ(none.init(0, &o.fallback), 0u);
    EXPECT_EQ(none.insert(1, &o.a), 3u);
    EXPECT_EQ(none.find(1), &o.fallback);
}

TEST(MeasChainMap, NewestEntryOfAKeyWins) {
    Objects o;
    measChainMap map;
    ASSERT_EQ(map.init(4, &o.fallback), 0u);
    ASSERT_EQ(map.insert(6, &o.a), 0u);
    ASSERT_EQ(map.insert(10, &o.b), 0u); // same bucket as 6
    // A repeated key is accepted and hides the older entry.
    ASSERT_EQ(map.insert(6, &o.c), 0u);
    EXPECT_EQ(map.find(6), &o.c);
    EXPECT_EQ(map.find(10), &o.b);
    EXPECT_EQ(map.find(2), &o.fallback);
    map.clear();
    EXPECT_EQ(map.find(6), &o.fallback);
}

TEST(MeasChainMap, WithoutBucketsNothingIsFiled) {
    Objects o;
    measChainMap map;
    ASSERT_EQ(map.init(0, &o.fallback), 0u);
    EXPECT_EQ(map.insert(1, &o.a), 1u);
    EXPECT_EQ(map.find(1), &o.fallback);
}

} // namespace
