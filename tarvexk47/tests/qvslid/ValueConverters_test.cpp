// Conversions of DriverSetup values into numbers and Booleans.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "SlidStatus.h"
#include "qvslid/ValueConverters.h"

namespace slidtest {
namespace {

using testing_status::Record;

// convert(text, status) -> the result as text.
using Convert = std::function<std::string(const char*, qverr_Status*)>;

template <class F>
Convert converter(F f) {
    return [f](const char* text, qverr_Status* s) {
        const auto v = f(text, s);
        if constexpr (std::is_same_v<decltype(v), const bool>)
            return std::string(v ? "true" : "false");
        else
            return std::to_string(v);
    };
}

const Convert kUInt64 = converter(qvslid::parseUInt64);
const Convert kUInt32 = converter(qvslid::parseUInt32);
const Convert kInt64 = converter(qvslid::parseInt64);
const Convert kInt32 = converter(qvslid::parseInt32);
const Convert kBoolean = converter(qvslid::parseBoolean);

TEST(ValueConverters, AcceptedTexts) {
    struct Case {
        const Convert& convert;
        const char* text;
        const char* value;
    } cases[] = {
        {kUInt64, "0", "0"},
        {kUInt64, "007", "7"},
        {kUInt64, "18446744073709551615", "18446744073709551615"},
        {kUInt32, "4294967295", "4294967295"},
        {kInt64, "9223372036854775807", "9223372036854775807"},
        {kInt64, "-9223372036854775807", "-9223372036854775807"},
        {kInt64, "-0", "0"},
        {kInt32, "-2147483648", "-2147483648"},
        {kInt32, "2147483647", "2147483647"},
        {kBoolean, "1", "true"},
        {kBoolean, "vi_true", "true"},
        {kBoolean, "True", "true"},
        {kBoolean, "0", "false"},
        {kBoolean, "VI_FALSE", "false"},
        {kBoolean, "FALSE", "false"},
    };
    for (const Case& c : cases) {
        Record status;
        EXPECT_EQ(c.convert(c.text, &status), c.value) << c.text;
        EXPECT_EQ(status.s.code, 0) << c.text;
    }
}

TEST(ValueConverters, RefusedTextsGiveZeroAndBadOptionValue) {
    struct Case {
        const Convert& convert;
        const char* text;
        const char* value;
    } cases[] = {
        {kUInt64, "", "0"},
        {kUInt64, "+1", "0"},
        {kUInt64, "1 2", "0"},
        {kUInt64, "0x10", "0"},
        // Beyond 64 bits: refused, not wrapped to 0 or 1.
        {kUInt64, "18446744073709551616", "0"},
        {kUInt64, "99999999999999999999999", "0"},
        {kUInt32, "4294967296", "0"},
        {kUInt32, "18446744073709551617", "0"},
        {kInt64, "-", "0"},
        {kInt64, "--1", "0"},
        {kInt64, "-9223372036854775808", "0"},
        {kInt64, "9223372036854775808", "0"},
        {kInt32, "2147483648", "0"},
        {kInt32, "-2147483649", "0"},
        {kInt32, "-18446744073709551615", "0"},
        {kBoolean, "yes", "false"},
        {kBoolean, "2", "false"},
        {kBoolean, "", "false"},
    };
    for (const Case& c : cases) {
        Record status;
        EXPECT_EQ(c.convert(c.text, &status), c.value) << c.text;
        EXPECT_EQ(raised(status.s), badOption()) << c.text;
    }
}

TEST(ValueConverters, DoNothingForAnErrorStatus) {
    Record status;
    status.s.code = -1;
    EXPECT_EQ(qvslid::parseUInt32("5", &status), 0u);
    EXPECT_EQ(status.s.code, -1);
}

} // namespace
} // namespace slidtest
