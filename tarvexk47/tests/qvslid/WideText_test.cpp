// UTF-8 to the library's UTF-16 wide strings and back.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "helpers/StatusRecord.h"
#include "qvslid/WideText.h"

using Status = testing_status::Record;

TEST(WideText, Utf8ConvertsToUtf16UnitsAndBack) {
    const struct {
        const char* utf8;
        std::vector<wchar_t> units;
        const char* back;  // null: the same as utf8
    } cases[] = {
        {"", {}, nullptr},
        {"Dev1", {L'D', L'e', L'v', L'1'}, nullptr},
        {"\xC3\xA9", {0xE9}, nullptr},                            // U+00E9
        {"\xE2\x82\xAC", {0x20AC}, nullptr},                      // U+20AC
        {"\xF0\x9F\x98\x80", {0xD83D, 0xDE00}, nullptr},          // U+1F600: a surrogate pair
        {"a\xFF", {L'a', 0xFF}, "a\xC3\xBF"},                     // a stray byte stands for itself
        {"\xE2\x82", {L'\xE2', L'\x82'}, "\xC3\xA2\xC2\x82"},     // a cut sequence reads byte by byte
    };
    for (const auto& c : cases) {
        Status status;
        qvslid::WideString wide;
        qvslid::utf8ToWide(c.utf8, wide, &status);
        EXPECT_EQ(std::vector<wchar_t>(wide.begin(), wide.end()), c.units) << c.utf8;
        qvhtl::String utf8;
        qvslid::wideToUtf8(wide.c_str(), utf8, &status);
        EXPECT_STREQ(utf8.c_str(), c.back != nullptr ? c.back : c.utf8);
        EXPECT_EQ(status.s.code, 0);
    }
}

TEST(WideText, LoneSurrogateIsEncodedAsItStands) {
    const wchar_t lone[] = {0xD800, L'x', 0};
    Status status;
    qvhtl::String utf8;
    qvslid::wideToUtf8(lone, utf8, &status);
    EXPECT_STREQ(utf8.c_str(), "\xED\xA0\x80x");
}

TEST(WideText, ConversionReplacesTheTextAndSkipsAFailedStatus) {
    Status status;
    qvslid::WideString wide;
    qvslid::utf8ToWide("long text", wide, &status);
    qvslid::utf8ToWide("ab", wide, &status);
    EXPECT_EQ(std::wstring(wide.c_str()), L"ab");

    Status failed;
    qverr_Status_setCode(&failed.s, -1);
    qvslid::utf8ToWide("other", wide, &failed);
    EXPECT_EQ(std::wstring(wide.c_str()), L"ab");
    EXPECT_EQ(failed.s.code, -1);
}
