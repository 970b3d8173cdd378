// Multibyte text of the process locale as 4-byte characters.
#include <gtest/gtest.h>

#include <string>

#include "SlidStatus.h"
#include "helpers/ScopedLocale.h"
#include "qvslid/WideText.h"

namespace slidtest {
namespace {

using testing_status::Record;

// Takes the length from the string instead of stopping at the first null character, so the
// comparison covers all that the conversion stored.
std::wstring text(const qvslid::WideString& s) { return std::wstring(s.c_str(), s.length()); }

// The results depend on the character locale, hence the scoped UTF-8 one. The two bytes C3 9F
// become the single character U+00DF, and the four bytes F0 9F 93 88 become U+1F4C8, one element
// and no surrogate pair.
TEST(WideText, ConvertsWithTheProcessLocale) {
    const testing_env::ScopedCharacterLocale utf8("C.UTF-8");
    struct Case {
        const char* text;
        std::wstring wide;
    } cases[] = {
        {"Dev1", L"Dev1"},
        {"Stra\xC3\x9F" "e", L"Stra\u00DFe"},
        {"\xE6\xA9\x9F\xE5\x99\xA8 \xF0\x9F\x93\x88", L"\u6A5F\u5668 \U0001F4C8"},
        {"", L""},
        {nullptr, L""},
    };
    for (const Case& c : cases) {
        Record status;
        qvslid::WideString out;
        // The earlier content shows that the empty and the null text really clear the output
        // instead of leaving it alone.
        out.assign(L"previous", &status);
        qvslid::mbsToWide(c.text, out, &status);
        EXPECT_EQ(text(out), c.wide);
        EXPECT_EQ(status.s.code, 0);
    }
}

TEST(WideText, UnconvertibleTextKeepsTheOutput) {
    // The same bytes that convert under UTF-8 have no meaning as characters in the "C" locale,
    // which forces the failure.
    const testing_env::ScopedCharacterLocale plain("C");
    Record status;
    qvslid::WideString out;
    out.assign(L"previous", &status);
    qvslid::mbsToWide("Stra\xC3\x9F" "e", out, &status);
    EXPECT_EQ(text(out), L"previous");
    const Raised expected{static_cast<std::int32_t>(0xBFFA914Du),
                          "qvmxl::kErrorInvalidCharacterInString", "mxlator_Tarvex", {}};
    EXPECT_EQ(raised(status.s), expected);
}

} // namespace
} // namespace slidtest
