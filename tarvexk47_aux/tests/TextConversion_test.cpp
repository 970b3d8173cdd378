// Texts read from the engine become UTF-8.
#include <gtest/gtest.h>

#include <string>

#include "helpers/ScopedLocale.h"
#include "impexp/importexport/TextConversion.h"

namespace {

using impexp_auxTemplate::multibyteToUtf8;

TEST(MultibyteToUtf8, AsciiIsCopiedByteForByteInAnyLocale) {
    const testing_env::ScopedCharacterLocale plain("C");
    std::string out = "old";
    EXPECT_EQ(multibyteToUtf8("PXI1Slot2::INSTR", false, out), 0);
    EXPECT_EQ(out, "PXI1Slot2::INSTR");
    // An empty text is a valid input and clears out, whereas the null pointer below also returns 0
    // but leaves out as it was.
    EXPECT_EQ(multibyteToUtf8("", true, out), 0);
    EXPECT_EQ(out, "");
    out = "kept";
    EXPECT_EQ(multibyteToUtf8(nullptr, false, out), 0);
    EXPECT_EQ(out, "kept");
}

TEST(MultibyteToUtf8, MultibyteTextGoesThroughTheLocale) {
    // "Messgerät" and "計測" in UTF-8, the multibyte encoding of C.UTF-8.
    const char* text = "Messger\xC3\xA4t \xE8\xA8\x88\xE6\xB8\xAC";
    std::string out = "old";
    {
        const testing_env::ScopedCharacterLocale utf8("C.UTF-8");
        // With the flag set, text beyond ASCII is refused even though this locale can decode it,
        // and out keeps its old content.
        EXPECT_EQ(multibyteToUtf8(text, true, out), -52002);
        EXPECT_EQ(out, "old");
        EXPECT_EQ(multibyteToUtf8(text, false, out), 0);
        EXPECT_EQ(out, text);
    }
    const testing_env::ScopedCharacterLocale plain("C");
    out = "old";
    // The "C" locale cannot decode the bytes above 0x7F, so the same call that succeeded under
    // C.UTF-8 now fails, again without touching out.
    EXPECT_EQ(multibyteToUtf8(text, false, out), -52027);
    EXPECT_EQ(out, "old");
}

} // namespace
