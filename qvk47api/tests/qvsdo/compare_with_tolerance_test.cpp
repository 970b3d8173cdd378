/*
 * Checks the tolerant comparison of doubles and its agreement with the default comparison used for
 * attributes of type double, then the default comparison of texts, integers and enumerations.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "atat/Strategies.h"
#include "qvsdo/ScopeTypes.h"
#include "qvsdo/compareWithTolerance.h"

namespace {

TEST(CompareWithTolerance, TableOfCases) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double a, b;
        int32_t expected;
    };
    // Differences count relative to the operands, or absolutely when one of them is zero, and have
    // to be strictly below 1e-12 to be ignored. NaN yields 1 on either side, even against itself,
    // so the result is no valid sort order once NaN occurs. Equal infinities need care because
    // their difference is NaN.
    const Case cases[] = {
        {1.0, 1.0, 0},
        {1.0, 1.0000000000001, 0},      // relative 1e-13
        {1.0000000000001, 1.0, 0},
        {1.0, 1.000000000002, -1},      // relative 2e-12
        {1.000000000002, 1.0, 1},
        {0.0, 1e-13, 0},                // against zero: absolute
        {1e-13, 0.0, 0},
        {0.0, 1e-12, -1},               // not strictly below the tolerance
        {0.0, -1e-12, 1},
        {1e-13, -1e-13, 1},             // relative difference 2
        {-1e-13, 1e-13, -1},
        {0.0, -0.0, 0},
        {1e300, 1e300 * (1 + 1e-13), 0},
        {nan, nan, 1},
        {nan, 1.0, 1},
        {1.0, nan, 1},
        {0.0, nan, 1},
        {inf, inf, 0},
        {-inf, inf, -1},
        {inf, 1.0, 1},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(qvsdo::compareWithTolerance(c.a, c.b), c.expected) << c.a << " vs " << c.b;
        EXPECT_EQ(atat::DefaultComparison<double>::isEqual(c.a, c.b), c.expected == 0)
            << c.a << " vs " << c.b;
    }
}

TEST(DefaultComparison, TextsIgnoreCaseOtherTypesAreExact) {
    using atat::DefaultComparison;
    EXPECT_TRUE(DefaultComparison<std::string>::isEqual("VAL_PXI_CLK", "val_pxi_clk"));
    // The sharp s folds to "ss", so texts of different length can be equal. The literal is split
    // because the following e would otherwise be read as part of the hex escape.
    EXPECT_TRUE(DefaultComparison<std::string>::isEqual("Stra\xC3\x9F" "e", "STRASSE"));
    EXPECT_FALSE(DefaultComparison<std::string>::isEqual("ab", "abc"));
    EXPECT_TRUE(DefaultComparison<long>::isEqual(5, 5));
    EXPECT_FALSE(DefaultComparison<long>::isEqual(5, 6));
    EXPECT_FALSE(DefaultComparison<qvsdo::TriggerType>::isEqual(qvsdo::TriggerType::Edge,
                                                                qvsdo::TriggerType::Window));
}

} // namespace
