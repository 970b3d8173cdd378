// Counted wide strings of the system configuration library: holder, text
// conversion and the hexadecimal reading of serial numbers.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cwchar>
#include <string>

#include "SlidStatus.h"
#include "helpers/PayloadJson.h"
#include "helpers/ScopedLocale.h"
#include "helpers/StatusRecord.h"
#include "qvslid/CountedWideString.h"

using qvslid::tCountedArray;
using Status = testing_status::Record;

namespace {

/// Fills HOLDER the way the library does: a malloc'd block of length word,
/// characters and terminator, the holder pointing at the first character.
void fill(tCountedArray& holder, const std::wstring& text) {
    auto* block = static_cast<uint32_t*>(std::malloc(sizeof(uint32_t) + (text.size() + 1) * sizeof(wchar_t)));
    // The length word counts characters without the terminator. For "abc" it holds 3, although
    // four wide characters follow it.
    block[0] = static_cast<uint32_t>(text.size());
    // Copying size() + 1 characters takes the terminator along from c_str(), so an empty text
    // still writes one character.
    std::wmemcpy(reinterpret_cast<wchar_t*>(block + 1), text.c_str(), text.size() + 1);
    holder.reset();
    *holder.get() = reinterpret_cast<wchar_t*>(block + 1);
}

} // namespace

// An empty holder, whether never filled or already destroyed, has a null character pointer and
// size 0. The size must then not be looked up in a length word in front of the characters, as
// there is no block to read.
TEST(CountedWideString, HolderSizeAndDestroy) {
    tCountedArray holder;
    EXPECT_EQ(holder.size(), 0u);
    holder.destroy();
    EXPECT_EQ(holder.chars(), nullptr);

    fill(holder, L"abc");
    EXPECT_EQ(holder.size(), 3u);
    holder.destroy();  // frees the whole block (the sanitizer build checks the address)
    EXPECT_EQ(holder.chars(), nullptr);
    EXPECT_EQ(holder.size(), 0u);
}

TEST(CountedWideString, TextConversion) {
    // The empty text has a length word of 0 and only a terminator. It must still replace "old",
    // which shows that an empty result is assigned and not skipped.
    for (const std::wstring& text : {std::wstring(L"PXI1Slot2"), std::wstring()}) {
        tCountedArray holder;
        fill(holder, text);
        Status status;
        qvhtl::String out;
        out.assign("old", &status);
        qvslid::wideStringToText(holder, out, &status);
        EXPECT_EQ(status.s.code, 0);
        EXPECT_EQ(std::string(out.c_str()), std::string(text.begin(), text.end()));
    }
}

TEST(CountedWideString, CharactersOfSeveralBytesConvertWhole) {
    const testing_env::ScopedCharacterLocale utf8("C.UTF-8");
    // One wide character may need up to four bytes here: three characters of U+00E9 become six
    // bytes, and the single U+1F4C8 becomes four. Output sized by the character count would be cut
    // short. The euro bytes and the "1" are separate literals because a hex escape would take the
    // digit as its own.
    const struct {
        const wchar_t* text;
        const char* bytes;
    } cases[] = {
        {L"a\u00E9", "a\xC3\xA9"},
        {L"\u00E9\u00E9\u00E9", "\xC3\xA9\xC3\xA9\xC3\xA9"},
        {L"\u20AC1", "\xE2\x82\xAC" "1"},
        {L"\U0001F4C8", "\xF0\x9F\x93\x88"},
    };
    for (const auto& c : cases) {
        tCountedArray holder;
        fill(holder, c.text);
        Status status;
        qvhtl::String out;
        qvslid::wideStringToText(holder, out, &status);
        EXPECT_EQ(status.s.code, 0) << status.text();
        EXPECT_EQ(std::string(out.c_str()), std::string(c.bytes));
    }
}

// The "a" converts in the plain locale and U+00E9 does not. The output must keep "old" and not end
// up as a partial "a".
TEST(CountedWideString, CharacterOutsideTheLocaleFailsAndKeepsTheText) {
    const testing_env::ScopedCharacterLocale plain("C");
    tCountedArray holder;
    fill(holder, L"a\u00E9");
    Status status;
    qvhtl::String out;
    out.assign("old", &status);
    qvslid::wideStringToText(holder, out, &status);
    EXPECT_EQ(std::string(out.c_str()), "old");
    // The code is above the signed 32-bit maximum, so the cast makes it negative. The empty braces
    // expect no further entries.
    const slidtest::Raised expected{static_cast<std::int32_t>(0xBFFA914Du),
                                    "qvmxl::kErrorInvalidCharacterInString", "mxlator_Tarvex", {}};
    EXPECT_EQ(slidtest::raised(status.s), expected);
}

TEST(CountedWideString, HexadecimalNumbers) {
    // Reading takes either letter case and an optional 0x prefix, skips leading blanks and stops
    // at the first character that is no hex digit. In "7 and more" the space ends the number;
    // without it the "a" would count and give 0x7A. The last case needs all 32 bits unsigned.
    const struct {
        const wchar_t* text;
        uint32_t value;
    } cases[] = {{L"1A2b", 0x1A2B}, {L"0x10", 16}, {L"  ff", 0xFF}, {L"7 and more", 7}, {L"FFFFFFFF", 0xFFFFFFFF}};
    for (const auto& c : cases) {
        tCountedArray holder;
        fill(holder, c.text);
        Status status;
        // No case expects 99, so an output left unwritten fails the comparison.
        uint32_t value = 99;
        qvslid::parseHexFromWideString(holder, value, &status);
        EXPECT_EQ(status.s.code, 0) << status.text();
        EXPECT_EQ(value, c.value);
    }
}

TEST(CountedWideString, TextWithoutNumberFailsAndKeepsTheOutput) {
    // The lone "-" is a sign with no digit after it, which counts as no number just as empty text
    // does.
    for (const wchar_t* text : {L"xyz", L"", L"-"}) {
        tCountedArray holder;
        fill(holder, text);
        Status status;
        uint32_t value = 99;
        qvslid::parseHexFromWideString(holder, value, &status);
        EXPECT_EQ(value, 99u);
        EXPECT_EQ(status.s.code, -52003);
        testing_payload::Payload payload(status.s);
        ASSERT_TRUE(payload.valid) << status.text();
        EXPECT_EQ(payload.member("error_constant"), "qvapalerr_softwareFaultAPALInternalUseOnly");
        EXPECT_EQ(payload.member("component"), "tarvexk47");
        EXPECT_EQ(payload.member("translator"), "mxlator_Tarvex");
        const auto entries = payload.entries();
        // Stops the test here when the count differs, since entries[0] below needs an element.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].type, "elaboration");
        EXPECT_EQ(entries[0].usage, "Integer not found in string!");
    }

    // A status that holds an error reads nothing.
    tCountedArray holder;
    // "12" is valid and would give 18, so a value still at 99 shows that the earlier error stopped
    // the reading. The code staying -1 shows that this error is not replaced.
    fill(holder, L"12");
    Status failed;
    qverr_Status_setCode(&failed.s, -1);
    uint32_t value = 99;
    qvslid::parseHexFromWideString(holder, value, &failed);
    EXPECT_EQ(value, 99u);
    EXPECT_EQ(failed.s.code, -1);
}
