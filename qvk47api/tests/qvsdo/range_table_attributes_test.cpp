/*
 * Checks the range tables that are published as attributes whose unsigned long value is the
 * address of a table in memory. A build call fills a block and registers six attributes. readTable
 * then follows an attribute's value to the entries and copies them out up to the end marker, and
 * expectTriples compares them with literal rows. The other tests cover the rate helpers on their
 * own, a refused write, a second build on the same registry and an empty range list.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "atat/AttributeRegistry.h"
#include "helpers/PayloadJson.h"
#include "qvsdo/attributes/RangeTableAttributes.h"

namespace {

using testing_payload::catchStatus;
using testing_payload::Payload;

// The casts turn codes with the top bit set into negative int32_t values, the form in which
// catchStatus returns them.
constexpr int32_t kRangeTableNotFound = static_cast<int32_t>(0xBFFA000C);
constexpr int32_t kRangeTableMismatch = static_cast<int32_t>(0xBFFA0014);
constexpr int32_t kRangeTableInternal = static_cast<int32_t>(0xBFFA4001);

struct Triple {
    double min, max, coerced;
};

/// Reads a table the way an IVI client does: through the attribute's value.
std::vector<Triple> readTable(atat::AttributeRegistry& registry, int32_t id) {
    // The id must name an unsigned long attribute, because the cast result is used on the next
    // line and EXPECT_NE does not end the function.
    auto* attribute = dynamic_cast<iattr::APIAttribute<unsigned long>*>(registry.get(id, ""));
    EXPECT_NE(attribute, nullptr);
    const auto* table = reinterpret_cast<const qvsdo::RangeTable*>(attribute->getValue());
    EXPECT_EQ(table->type, 2);
    EXPECT_EQ(table->hasMin, 1);
    EXPECT_EQ(table->hasMax, 1);
    EXPECT_EQ(table->customInfo, nullptr);
    std::vector<Triple> out;
    const qvsdo::RangeTableEntry* e = table->rangeValues;
    // The end is marked by an all-ones cmdString, not by null: null is what every ordinary entry
    // holds. The table carries no entry count that is read here, so the loop relies on that
    // marker.
    for (; e->cmdString != reinterpret_cast<char*>(~std::uintptr_t{0}); ++e) {
        EXPECT_EQ(e->cmdString, nullptr);
        EXPECT_EQ(e->cmdValue, 0);
        out.push_back({e->discreteOrMinValue, e->maxValue, e->coercedValue});
    }
    // After the loop e stands on the marker entry, whose other fields must be zero.
    EXPECT_EQ(e->discreteOrMinValue, 0.0);
    EXPECT_EQ(e->maxValue, 0.0);
    EXPECT_EQ(e->coercedValue, 0.0);
    EXPECT_EQ(e->cmdValue, 0);
    return out;
}

// The size check guards the indexing below. ASSERT_EQ leaves only this helper, so the calling test
// goes on with its next table.
void expectTriples(const std::vector<Triple>& actual, const std::vector<Triple>& expected) {
    ASSERT_EQ(actual.size(), expected.size());
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_DOUBLE_EQ(actual[i].min, expected[i].min) << i;
        EXPECT_DOUBLE_EQ(actual[i].max, expected[i].max) << i;
        EXPECT_DOUBLE_EQ(actual[i].coerced, expected[i].coerced) << i;
    }
}

class RangeTables : public ::testing::Test {
protected:
    // The third code is the one a duplicate id raises, as the duplicate test below expects.
    atat::AttributeRegistry registry{kRangeTableNotFound, kRangeTableMismatch, kRangeTableInternal};
    qvsdo::RangeTableBlock block;
};

TEST_F(RangeTables, SessionTablesHoldRangesCompanionsRatesAndNominalRanges) {
    qvsdo::createRangeTableAttributes(block, registry, {0.2, 1.0, 5.0}, {1.0, 10.0}, 65535,
                                      3000000000.0);
    EXPECT_EQ(registry.size(), 6u);

    // Each range's upper limit is the next one's lower limit, and a request is coerced up: 0.3
    // lies in 0.2 to 1.0 and gives 1.0. One more row takes everything above the largest range and
    // coerces it back down to 5.0.
    expectTriples(readTable(registry, 1150446),
                  {{0, 0.2, 0.2}, {0.2, 1.0, 1.0}, {1.0, 5.0, 5.0}, {5.0, 100000000.0, 5.0}});
    // The companion table has a row for each row of the range table, the extra top row included:
    // three ranges give 4 rows, two give 3.
    expectTriples(readTable(registry, 1150448), std::vector<Triple>(4, {0.05, 0.05, 0.05}));
    expectTriples(readTable(registry, 1150514),
                  {{0, 1.0, 1.0}, {1.0, 10.0, 10.0}, {10.0, 100000000.0, 10.0}});
    expectTriples(readTable(registry, 1150515), std::vector<Triple>(3, {0.05, 0.05, 0.05}));

    const auto rates = readTable(registry, 1150447);
    // The rows are the maximum rate over rising divisors, in ascending order: 3e9 / 50000 = 60000
    // comes first, and the last row starts at 3e9 / 2 = 1.5e9.
    ASSERT_EQ(rates.size(), 15u);
    expectTriples({rates.front()}, {{0, 60000, 60000}});
    expectTriples({rates.back()}, {{1500000000, 3000000000, 3000000000}});

    // Here the coerced value lies inside its row instead of at the upper limit: 60 gives 50, while
    // 80 gives 100.
    expectTriples(readTable(registry, 1150449), {{0, 75, 50},
                                                 {75, 150, 100},
                                                 {150, 250, 200},
                                                 {250, 750, 500},
                                                 {750, 1250, 1000},
                                                 {1250, 1750, 1500},
                                                 {1750, 2250, 2000}});
}

TEST(RangeTableHelpers, DividedRatesSkipDivisorsAboveTheLimit) {
    const auto all = qvsdo::makeDividedRates(65535, 3000000000.0);
    ASSERT_EQ(all.size(), 15u);
    EXPECT_DOUBLE_EQ(all.front(), 60000.0);
    EXPECT_DOUBLE_EQ(all.back(), 3000000000.0);

    // With divisors up to 1000 the lowest rate is 3e9 / 1000 = 3e6, which becomes the upper limit
    // and the nominal value of the first range, starting at 0.
    const auto limited = qvsdo::toNominalRanges(qvsdo::makeDividedRates(1000, 3000000000.0));
    ASSERT_EQ(limited.size(), 10u);
    EXPECT_EQ(limited.front().lower, 0.0);
    EXPECT_DOUBLE_EQ(limited.front().upper, 3000000.0);
    EXPECT_DOUBLE_EQ(limited.front().nominal, 3000000.0);
    // A limit of 0 admits no divisor, so the list is empty.
    EXPECT_TRUE(qvsdo::makeDividedRates(0, 1e9).empty());
}

TEST_F(RangeTables, TablesAreReadOnlyAndUnchangedByARefusedWrite) {
    qvsdo::createRangeTableAttributes(block, registry, {1.0}, {1.0}, 65535, 1e9);
    auto* attribute = dynamic_cast<iattr::APIAttribute<unsigned long>*>(registry.get(1150449, ""));
    const unsigned long before = attribute->getValue();
    const auto [code, json] = catchStatus([&] { attribute->set(42); });
    EXPECT_EQ(code, static_cast<int32_t>(0xBFFA000D));
    EXPECT_EQ(Payload(json.c_str()).entries().at(0).value, "1150449");
    // The address, the desired value and the dirty flag must all be as before, so that no later
    // commit finds a pending write of 42.
    EXPECT_EQ(attribute->getValue(), before);
    EXPECT_EQ(attribute->getDesired(), before);
    EXPECT_FALSE(attribute->isDirty());
}

TEST_F(RangeTables, DuplicateIdentifierPropagatesTheRegistryError) {
    qvsdo::createRangeTableAttributes(block, registry, {1.0}, {1.0}, 65535, 1e9);
    // The clash is between ids in the shared registry, so a block of its own does not let the
    // second build through.
    qvsdo::RangeTableBlock second;
    const auto [code, json] = catchStatus(
        [&] { qvsdo::createRangeTableAttributes(second, registry, {1.0}, {1.0}, 65535, 1e9); });
    EXPECT_EQ(code, kRangeTableInternal);
    EXPECT_EQ(registry.size(), 6u);
}

TEST_F(RangeTables, EmptyRangeListIsRefusedInsteadOfReadPastItsEnd) {
    const auto [code, json] = catchStatus(
        [&] { qvsdo::createRangeTableAttributes(block, registry, {}, {1.0}, 65535, 1e9); });
    // The empty list has its own code, distinct from the registry's three, and leaves no attribute
    // registered.
    EXPECT_EQ(code, static_cast<int32_t>(0xBFFA9178));
    EXPECT_EQ(registry.size(), 0u);
}

} // namespace
