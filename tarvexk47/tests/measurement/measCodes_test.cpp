/*
 * Runs sample back-end codes through measFromAnalysisCode and compares each result code.
 */
#include <gtest/gtest.h>

#include "measurement/measCodes.h"

namespace {

TEST(MeasCodes, BackEndCodesBecomeResultCodes) {
    // The mapping is not one-to-one: -20020 and -20023 share 33, and -1 and positive 5 give 38
    // like -20049.
    const std::pair<std::int32_t, std::uint32_t> cases[] = {
        {0, 0},       {-20001, 4},  {-20003, 7},  {-20009, 31}, {-20016, 10},
        {-20020, 33}, {-20023, 33}, {-20021, 32}, {-20024, 34}, {-20033, 36},
        {-20061, 35}, {-20066, 37}, {-20049, 38}, {-1, 38},     {5, 38},
    };
    for (auto [code, result] : cases) EXPECT_EQ(measFromAnalysisCode(code), result) << code;
}

} // namespace
