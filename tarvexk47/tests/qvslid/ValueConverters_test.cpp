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

// Hides the different result types of the parsers behind one signature, so that a single table can
// hold cases for all of them and compare the results as text.
template <class F>
Convert converter(F f) {
    return [f](const char* text, qverr_Status* s) {
        const auto v = f(text, s);
        // The const belongs in the comparison because v is declared const; against plain bool the
        // branch would never be taken, and std::to_string would turn true into "1".
        if constexpr (std::is_same_v<decltype(v), const bool>)
            return std::string(v ? "true" : "false");
        else
            return std::to_string(v);
    };
}

// The case tables below refer to these objects instead of copying them, so they have to outlive
// the tests, as objects at namespace scope do.
const Convert kConverterUInt64 = converter(qvslid::parseUInt64);
const Convert kConverterUInt32 = converter(qvslid::parseUInt32);
const Convert kConverterInt64 = converter(qvslid::parseInt64);
const Convert kConverterInt32 = converter(qvslid::parseInt32);
const Convert kConverterWord32 = converter(qvslid::parseWord32);
const Convert kConverterBoolean = converter(qvslid::parseBoolean);

// Covers the limits of each range and the less obvious spellings. Leading zeros stay decimal, so
// "007" is 7. A Word32 takes signed and unsigned texts for the same 32 bits: "-1" gives
// 4294967295, and "-2147483648" gives 2^32 - 2^31 = 2147483648.
TEST(ValueConverters, AcceptedTexts) {
    struct Case {
        const Convert& convert;
        const char* text;
        const char* value;
    } cases[] = {
        {kConverterUInt64, "0", "0"},
        {kConverterUInt64, "007", "7"},
        {kConverterUInt64, "18446744073709551615", "18446744073709551615"},
        {kConverterUInt32, "4294967295", "4294967295"},
        {kConverterInt64, "9223372036854775807", "9223372036854775807"},
        {kConverterInt64, "-9223372036854775807", "-9223372036854775807"},
        {kConverterInt64, "-0", "0"},
        {kConverterInt32, "-2147483648", "-2147483648"},
        {kConverterInt32, "2147483647", "2147483647"},
        {kConverterWord32, "4294967295", "4294967295"},
        {kConverterWord32, "-1", "4294967295"},
        {kConverterWord32, "-2147483648", "2147483648"},
        {kConverterWord32, "17", "17"},
        {kConverterBoolean, "1", "true"},
        {kConverterBoolean, "vi_true", "true"},
        {kConverterBoolean, "True", "true"},
        {kConverterBoolean, "0", "false"},
        {kConverterBoolean, "VI_FALSE", "false"},
        {kConverterBoolean, "FALSE", "false"},
    };
    for (const Case& c : cases) {
        // Each case gets a fresh record, because the parsers do nothing once a status holds an
        // error and one failure would spread to the cases after it.
        Record status;
        EXPECT_EQ(c.convert(c.text, &status), c.value) << c.text;
        EXPECT_EQ(status.s.code, 0) << c.text;
    }
}

// The lower limits differ: Int32 takes -2147483648, but Int64 refuses -9223372036854775808 and
// ends at -9223372036854775807. "-18446744073709551615" is there because it would become 1 if it
// were reduced modulo 2^64.
TEST(ValueConverters, RefusedTextsGiveZeroAndBadOptionValue) {
    struct Case {
        const Convert& convert;
        const char* text;
        const char* value;
    } cases[] = {
        {kConverterUInt64, "", "0"},
        {kConverterUInt64, "+1", "0"},
        {kConverterUInt64, "1 2", "0"},
        {kConverterUInt64, "0x10", "0"},
        // Beyond 64 bits: refused, not wrapped to 0 or 1.
        {kConverterUInt64, "18446744073709551616", "0"},
        {kConverterUInt64, "99999999999999999999999", "0"},
        {kConverterUInt32, "4294967296", "0"},
        {kConverterUInt32, "18446744073709551617", "0"},
        {kConverterInt64, "-", "0"},
        {kConverterInt64, "--1", "0"},
        {kConverterInt64, "-9223372036854775808", "0"},
        {kConverterInt64, "9223372036854775808", "0"},
        {kConverterInt32, "2147483648", "0"},
        {kConverterInt32, "-2147483649", "0"},
        {kConverterInt32, "-18446744073709551615", "0"},
        {kConverterWord32, "4294967296", "0"},
        {kConverterWord32, "-2147483649", "0"},
        {kConverterWord32, "1.5", "0"},
        {kConverterBoolean, "yes", "false"},
        {kConverterBoolean, "2", "false"},
        {kConverterBoolean, "", "false"},
    };
    for (const Case& c : cases) {
        Record status;
        EXPECT_EQ(c.convert(c.text, &status), c.value) << c.text;
        // Compares the whole record, not the code alone: badOption() without arguments also
        // demands that the parser adds no entries.
        EXPECT_EQ(raised(status.s), badOption()) << c.text;
    }
}

// The text "5" is valid, so the result 0 can come just from the error already in the status. That
// code must also survive, so that a chain of conversions reports its first error.
TEST(ValueConverters, DoNothingForAnErrorStatus) {
    Record status;
    status.s.code = -1;
    EXPECT_EQ(qvslid::parseUInt32("5", &status), 0u);
    EXPECT_EQ(status.s.code, -1);
}

} // namespace
} // namespace slidtest
