// Cutting the DriverSetup and its Language entry out of an IVI option string.
#include <gtest/gtest.h>

#include <string>

#include "SlidStatus.h"
#include "qvslid/DriverSetupParser.h"

namespace slidtest {
namespace {

using qvslid::DriverSetupParser;
using testing_status::Record;

// Copies by length and not up to the first NUL, so a comparison covers the whole String.
std::string text(const qvhtl::String& s) { return std::string(s.c_str(), s.length()); }

// The tag is expected to match in any case and with blanks around it. In "Simulate=1, driversetup
// = Model:K47 " the trailing blank is dropped but the one after '=' stays, giving " Model:K47". A
// text without any '=' counts as a DriverSetup as a whole. "DriverSetup=" is present but empty and
// so clears the output, while "Cache=0,DriverSetup" has no value and leaves it alone.
TEST(OptionStringExtraction, DriverSetupPart) {
    struct Case {
        const char* options;
        const char* driverSetup; // "keep": the output stays untouched
    } cases[] = {
        {"Simulate=1,DriverSetup=Model:K47,Cache=0", "Model:K47"},
        {"Simulate=1, driversetup = Model:K47 ", " Model:K47"},
        {"  Model:K47;BoardType:PXIe  ", "Model:K47;BoardType:PXIe"},
        {"DriverSetup=", ""},
        {"Simulate=1,Cache=0", "keep"},
        {"Cache=0,DriverSetup", "keep"},
        {"   ", "keep"},
        {nullptr, "keep"},
    };
    for (const Case& c : cases) {
        Record status;
        qvhtl::String out;
        // Filled beforehand, so that an untouched output can be told from one set to an empty
        // text.
        out.assign("keep", &status);
        DriverSetupParser().extractDriverSetup(c.options, out, &status);
        EXPECT_EQ(text(out), c.driverSetup) << (c.options ? c.options : "null");
        EXPECT_EQ(status.s.code, 0);
    }
}

// The remainder is the option string without its Language entry. When nothing else is left in the
// DriverSetup, its tag and comma go too: "Simulate=1,DriverSetup=Language:de;,Cache=0" becomes
// "Simulate=1,Cache=0". The value is trimmed but keeps its case, so " FR " gives "FR".
TEST(OptionStringExtraction, LanguageAndRemainder) {
    struct Case {
        const char* options;
        const char* language;
        const char* remainder;
    } cases[] = {
        {"DriverSetup=Language:de", "de", ""},
        {"Simulate=1,DriverSetup=Language:de;,Cache=0", "de", "Simulate=1,Cache=0"},
        {"Simulate=1,DriverSetup=Model:K47;Language:de;BoardType:PXIe", "de",
         "Simulate=1,DriverSetup=Model:K47;BoardType:PXIe"},
        {" DriverSetup=Model:K47;  language : FR ;BoardType:PXIe ", "FR",
         "DriverSetup=Model:K47;  BoardType:PXIe"},
        // The last entry of a DriverSetup followed by more options: those stay.
        {"DriverSetup=Model:K47;Language:de,Cache=0", "de", "DriverSetup=Model:K47;,Cache=0"},
        // Not at the start of an entry, or without ':': no language.
        {"DriverSetup=Model:K47 Language:de", "", "DriverSetup=Model:K47 Language:de"},
        {"DriverSetup=Model:Language", "", "DriverSetup=Model:Language"},
        {"DriverSetup=Languages:de", "", "DriverSetup=Languages:de"},
        // The entry whose tag is Language, wherever the word stood before it.
        {"Simulate=1,DriverSetup=QVBitfile:mylanguage.bitx;Language:de", "de",
         "Simulate=1,DriverSetup=QVBitfile:mylanguage.bitx;"},
        {"DriverSetup=Bitfile:language;language:fr;Model:K47", "fr",
         "DriverSetup=Bitfile:language;Model:K47"},
        // An option string without '=' is a DriverSetup text itself.
        {"Language:ko", "ko", ""},
        {"Model:K47;Language:jp;BoardType:PXIe", "jp", "Model:K47;BoardType:PXIe"},
        {"Simulate=1", "", "Simulate=1"},
    };
    for (const Case& c : cases) {
        Record status;
        qvhtl::String language, remainder;
        // Unlike extractDriverSetup, which leaves its output alone when it finds nothing,
        // extractLanguage must replace this old text with an empty one when there is no language.
        language.assign("old", &status);
        DriverSetupParser().extractLanguage(c.options, language, &remainder, &status);
        EXPECT_EQ(text(language), c.language) << c.options;
        EXPECT_EQ(text(remainder), c.remainder) << c.options;
        EXPECT_EQ(status.s.code, 0);
    }
}

TEST(OptionStringExtraction, NullOptionStringGivesEmptyTexts) {
    Record status;
    qvhtl::String language, remainder;
    language.assign("de", &status);
    // Both outputs start filled, so the empty texts expected below prove that a null option string
    // clears them.
    remainder.assign("Simulate=1", &status);
    DriverSetupParser parser;
    parser.extractLanguage(nullptr, language, &remainder, &status);
    EXPECT_EQ(text(language), "");
    EXPECT_EQ(text(remainder), "");
    // The remainder is optional: with null in its place the language is still extracted, here by a
    // parser that has already handled a null string.
    parser.extractLanguage("DriverSetup=Language:fr", language, nullptr, &status);
    EXPECT_EQ(text(language), "fr");
    EXPECT_EQ(status.s.code, 0);
}

// The buffers take a whole text or nothing: a language of 15 bytes and a
// remainder of 511 fit, one byte more is refused, the buffers left empty.
TEST(OptionStringExtraction, BuffersTakeWholeTextsOrRefuse) {
    // These 29 bytes, 481 of 'x' and the ';' left after the cut make 511, which with the
    // terminating NUL fills the 512-byte buffer. With 482 the remainder is 512 bytes long and is
    // refused.
    const std::string model = "Simulate=1,DriverSetup=Model:";
    const struct {
        std::string options;
        const char* language;
        std::string remainder;
        Raised raised;
    } cases[] = {
        {model + std::string(481, 'x') + ";Language:abcdefghijklmno", "abcdefghijklmno",
         model + std::string(481, 'x') + ";", {}},
        {"DriverSetup=Language:abcdefghijklmnop", "", "",
         badOption({"elaboration kSidlValueTooLong", "usage kSidlLongestValue=15",
                    "usage Invalid value for Language=abcdefghijklmnop",
                    "usage kUsageTypeValidValues=en, fr, de, jp"})},
        {model + std::string(482, 'x') + ";Language:de", "", "",
         badOption({"elaboration kSidlValueTooLong", "usage kSidlLongestValue=511",
                    "usage Invalid value for optionString=" + model + std::string(482, 'x') +
                        ";"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.options.size());
        Record status;
        // Both buffers start with "old" to show that a refusal empties the two of them: in the
        // last case "de" would fit, but the remainder doesn't, and the language comes back empty
        // as well.
        char language[16] = "old";
        char remainder[512] = "old";
        DriverSetupParser().extractLanguageToBuffers(c.options.c_str(), language, remainder,
                                                     &status);
        EXPECT_STREQ(language, c.language);
        EXPECT_EQ(std::string(remainder), c.remainder);
        // The refusal names the limit and the offending text. For a remainder that is too long,
        // this is the text after the cut, not the option string passed in.
        EXPECT_EQ(raised(status.s), c.raised);
    }
    // Without a remainder buffer only the language is delivered, and the call still succeeds.
    Record status;
    char language[16];
    DriverSetupParser().extractLanguageToBuffers("DriverSetup=Language:de", language, nullptr,
                                                 &status);
    EXPECT_STREQ(language, "de");
    EXPECT_EQ(status.s.code, 0);
}

} // namespace
} // namespace slidtest
