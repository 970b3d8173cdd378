// Parsing a DriverSetup text into tags and values, and reading them back.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>

#include "SlidStatus.h"
#include "qvslid/DriverSetupParser.h"

namespace slidtest {
namespace {

using qvslid::DriverSetupParser;
using testing_status::Record;

// The text of TAG after a lenient parse of SETUP ("<missing>" when not found).
std::string valueOf(DriverSetupParser& parser, const char* tag, qverr_Status* status) {
    // Starts empty because getValue writes nothing when the buffer is too small; a value of 256
    // bytes or more would therefore come back as "", not cut off.
    char buffer[256] = "";
    bool found = false;
    parser.getValue(tag, buffer, sizeof buffer, found, status);
    return found ? buffer : "<missing>";
}

TEST(DriverSetupParser, BlankTextsParseWithEveryTagNotFound) {
    // The cast gives all elements of the list one type; a bare nullptr beside string literals
    // would not compile here.
    for (const char* text : {static_cast<const char*>(nullptr), "", "   ", " \t\r\n "}) {
        for (const bool strict : {false, true}) {
            Record status;
            DriverSetupParser parser;
            // Registration is what makes the later read legal: asking for a tag neither registered
            // nor given in the text is an internal fault, not a missing value.
            parser.addTag("Model", &status);
            parser.parseDriverSetup(text, strict, &status);
            EXPECT_EQ(valueOf(parser, "Model", &status), "<missing>");
            EXPECT_EQ(status.s.code, 0) << (text ? text : "null") << " strict " << strict;
        }
    }
    // Also strict without any registered tag.
    Record status;
    // Blank text passes before the lack of tags matters. With a real entry the same call is an
    // internal fault, as StrictParseTakesRegisteredTagsOnly shows.
    DriverSetupParser parser;
    parser.parseDriverSetupStrict("  ", &status);
    EXPECT_EQ(status.s.code, 0);
}

// An entry without its tag or its value names the entry as written, says how
// an entry is written, and lists what its tag takes where that is a list.
Raised malformedEntry(const char* missing, const char* entry, const char* accepted = nullptr) {
    // MISSING is the elaboration that tells which half is absent, and ENTRY must be the text as
    // the parser reports it, without surrounding blanks: " :PXIe" is named ":PXIe".
    Raised r = badOption({std::string("elaboration ") + missing,
                          std::string("usage kUsageTypeInvalidInput=") + entry});
    // Null means that the tag has no list of accepted values, and then no such entry is expected
    // at all.
    if (accepted != nullptr)
        r.entries.push_back(std::string("usage kUsageTypeValidValues=") + accepted);
    return r;
}

TEST(DriverSetupParser, LenientParseOutcomes) {
    const char* const noTag = "kSidlEntryWithoutTag";
    const char* const noValue = "kSidlEntryWithoutValue";
    // An empty EXPECTED stands for a parse without error. No case registers a tag, so the lists of
    // accepted values for Model and BoardType do not depend on addTag.
    struct Case {
        const char* text;
        Raised expected;
    } cases[] = {
        {"Model:K47;BoardType:PXIe", {}},
        {"Model:K47;BoardType:PXIe;", {}}, // one trailing ';' is accepted
        {"Model:K47;BoardType:PXIe;;", malformedEntry(noTag, ";")},
        // The tag as written the second time and both values.
        {"model:K47;BoardType:PXIe;MODEL:K48",
         badOption({"usage kSidlRepeatedTag=MODEL", "usage kSidlRepeatedValues=K47, K48"})},
        // Folded alike, though of other lengths and away from each other.
        {"Straße:1;Model:K47;STRASSE:2",
         badOption({"usage kSidlRepeatedTag=STRASSE", "usage kSidlRepeatedValues=1, 2"})},
        {"Model:K47;Bitfile:a=b", badOption({"elaboration kSidlSetupContainsEqual"})},
        {"Model=K47", badOption({"elaboration kSidlSetupContainsEqual"})},
        // Without any ':' the text is one entry without a value.
        {"ModelK47", malformedEntry(noValue, "ModelK47")},
        {"Model", malformedEntry(noValue, "Model", "K47, K48, K49")},
        {";", malformedEntry(noTag, ";")},
        {";;", malformedEntry(noTag, ";;")},
        {":K47", malformedEntry(noTag, ":K47")},
        {"Model:K47; :PXIe;Noise:2", malformedEntry(noTag, ":PXIe")},
        {"Model:", malformedEntry(noValue, "Model:", "K47, K48, K49")},
        {"Model: ;BoardType:PXIe", malformedEntry(noValue, "Model:", "K47, K48, K49")},
        {"Model:K47;BoardType", malformedEntry(noValue, "BoardType", "PXIe, PXI")},
        {"Model:K48;Noise", malformedEntry(noValue, "Noise")},
        {"Model:K48;Nosie:;Noise:2", malformedEntry(noValue, "Nosie:")},
    };
    // The parse reports one problem and stops: in "Model:K48;Nosie:;Noise:2" only "Nosie:" is
    // named. An '=' is refused wherever it stands, even inside a value such as "a=b", and has its
    // own elaboration. A doubled ';' at the end leaves ";" as an entry without a tag, as only one
    // is taken as the end of the text.
    for (const Case& c : cases) {
        Record status;
        DriverSetupParser parser;
        parser.parseDriverSetup(c.text, false, &status);
        EXPECT_EQ(raised(status.s), c.expected) << c.text;
    }
}

TEST(DriverSetupParser, ValuesAreTrimmedAndMayHoldColons) {
    Record status;
    DriverSetupParser parser;
    // Only the first ':' of an entry separates tag from value, so "Bitfile:a:b" gives the value
    // "a:b". Blanks around tags and values are dropped.
    parser.parseDriverSetup(" Bitfile:a:b ; Model : K47 ;;Noise:5", false, &status);
    ASSERT_EQ(status.s.code, 0) << status.text();
    EXPECT_EQ(valueOf(parser, "bitfile", &status), "a:b");
    // The tag asked for is trimmed and folded just like the tags in the text, so callers need not
    // match the spelling.
    EXPECT_EQ(valueOf(parser, " MODEL ", &status), "K47");
    // No escaping: a stray ';' becomes part of the next tag.
    EXPECT_EQ(valueOf(parser, ";Noise", &status), "5");
    EXPECT_EQ(status.s.code, 0);
}

TEST(DriverSetupParser, TagsCompareWithUnicodeCaseFolding) {
    Record status;
    DriverSetupParser parser;
    // Full case folding turns 'ß' into "ss", so the six letters of "Straße" and the seven of
    // "STRASSE" both become "strasse". Comparing letter by letter, or lowering ASCII only, would
    // miss this.
    parser.parseDriverSetup("STRASSE:1", false, &status);
    EXPECT_EQ(valueOf(parser, "Straße", &status), "1");
    EXPECT_EQ(status.s.code, 0);

    DriverSetupParser registered;
    registered.addTag("Straße", &status);
    // Registering uses the same folding, so this is the same tag a second time, which is an
    // internal fault of the caller.
    registered.addTag("strasse", &status);
    EXPECT_EQ(raised(status.s), softwareFault());
}

// A long text (20,000 entries): every entry is found, and a tag given again
// at its end in other letters is a repeat.
TEST(DriverSetupParser, LongTextsKeepEveryEntry) {
    // Each entry ends in ';', including the last one, so the text is valid by itself and another
    // entry can be appended directly.
    std::string text;
    for (int i = 0; i < 20000; ++i)
        text += "Key" + std::to_string(i) + ":" + std::to_string(i * 7) + ";";
    {
        Record status;
        DriverSetupParser parser;
        parser.parseDriverSetup(text.c_str(), false, &status);
        ASSERT_EQ(status.s.code, 0) << status.text();
        // Samples the first two entries, one in the middle and the last. Asking for "KEY9999"
        // where the text has "Key9999" must give 69993, so folding holds at this size too.
        for (const int i : {0, 1, 9999, 19999})
            EXPECT_EQ(valueOf(parser, ("KEY" + std::to_string(i)).c_str(), &status),
                      std::to_string(i * 7));
        EXPECT_EQ(status.s.code, 0);
    }
    Record status;
    DriverSetupParser parser;
    // The repeat is the very last entry and its first occurrence lies near the start, so the check
    // has to reach across the whole text. The first value is 17 * 7 = 119.
    parser.parseDriverSetup((text + "kEY17:x").c_str(), false, &status);
    EXPECT_EQ(raised(status.s),
              badOption({"usage kSidlRepeatedTag=kEY17", "usage kSidlRepeatedValues=119, x"}));
}

TEST(DriverSetupParser, StrictParseTakesRegisteredTagsOnly) {
    Record status;
    DriverSetupParser parser;
    parser.addTag("Model", &status);
    parser.addTag("BoardType", &status);
    // "model" is accepted for the registered "Model", so strict parsing folds case as well; only
    // Accessory is refused.
    parser.parseDriverSetupStrict("model:K47;Accessory:Dev2", &status);
    EXPECT_EQ(raised(status.s), badOption({"usage kSidlInvalidTag=Accessory"}));

    // The failed parse leaves the parser unparsed: reads are refused.
    Record again;
    // A fresh status is used because the old one still holds the parse error, which would hide
    // what the read reports. Even Model, which was valid in the text, cannot be read.
    valueOf(parser, "Model", &again);
    EXPECT_EQ(raised(again.s), softwareFault());

    Record noTags;
    DriverSetupParser empty;
    // Strict parsing with nothing registered could accept no entry, so it is reported as a fault
    // of the calling code and not as a bad option.
    empty.parseDriverSetupStrict("Model:K47", &noTags);
    EXPECT_EQ(raised(noTags.s), softwareFault());
}

TEST(DriverSetupParser, MisuseIsAnInternalFault) {
    // Each function gets a new parser and a clean status, so the fault must come from its own
    // calls. All of these are mistakes of the calling code and give the software fault, never a
    // bad option.
    const std::function<void(DriverSetupParser&, qverr_Status*)> misuses[] = {
        [](DriverSetupParser& p, qverr_Status* s) { p.addTag(" \t", s); },
        [](DriverSetupParser& p, qverr_Status* s) { p.addTag(nullptr, s); },
        [](DriverSetupParser& p, qverr_Status* s) {
            p.addTag("Model", s);
            // Becomes the same tag as the first one once it is trimmed and folded.
            p.addTag(" MODEL ", s);
        },
        [](DriverSetupParser& p, qverr_Status* s) { valueOf(p, "Model", s); }, // before a parse
        [](DriverSetupParser& p, qverr_Status* s) {
            p.parseDriverSetup("Model:K47", false, s);
            // The parse before succeeds, so the fault comes from this read. Registering BoardType
            // would turn it into an ordinary "not found".
            valueOf(p, "BoardType", s); // neither registered nor given
        },
    };
    for (const auto& misuse : misuses) {
        Record status;
        DriverSetupParser parser;
        misuse(parser, &status);
        EXPECT_EQ(raised(status.s), softwareFault());
    }
}

TEST(DriverSetupParser, RegisteredTagWithoutValueIsNotFound) {
    Record status;
    DriverSetupParser parser;
    // "QVBitfile" ends in "Bitfile", so a search for the tag inside the text would wrongly pick up
    // the other entry. Tags have to match as a whole.
    parser.addTag("QVBitfile", &status);
    parser.addTag("Bitfile", &status);
    parser.parseDriverSetup("Bitfile:x.gxbitx", false, &status);
    // The buffer and the flag start with the opposite of an empty result, so the checks show that
    // found is really written and the buffer is left alone.
    char buffer[16] = "unchanged";
    bool found = true;
    EXPECT_EQ(parser.getValue("QVBitfile", buffer, sizeof buffer, found, &status), 0);
    EXPECT_FALSE(found);
    EXPECT_STREQ(buffer, "unchanged");
    EXPECT_EQ(valueOf(parser, "Bitfile", &status), "x.gxbitx");
    EXPECT_EQ(status.s.code, 0);
}

TEST(DriverSetupParser, GetValueAnswersTheSizeItNeeds) {
    Record status;
    DriverSetupParser parser;
    parser.parseDriverSetup("Bitfile:0123456789", false, &status);
    char buffer[16];
    // Filled with a known letter, so that any write into a buffer that is too small shows up.
    std::memset(buffer, 'x', sizeof buffer);
    bool found = false;
    // The value has 10 characters and needs 11 bytes with its terminator. With room for 10,
    // nothing is copied, the needed size comes back, and found is still true.
    EXPECT_EQ(parser.getValue("Bitfile", buffer, 10, found, &status), 11);
    EXPECT_TRUE(found);
    EXPECT_EQ(buffer[0], 'x');
    // A null buffer only asks for the size, whatever capacity is given with it.
    EXPECT_EQ(parser.getValue("Bitfile", nullptr, 64, found, &status), 11);
    // On success the length without the terminator is returned. A caller can therefore tell the
    // cases apart: a result above the capacity it passed means that nothing was copied.
    EXPECT_EQ(parser.getValue("Bitfile", buffer, 11, found, &status), 10);
    EXPECT_STREQ(buffer, "0123456789");
    EXPECT_EQ(status.s.code, 0);
}

// getter(parser, found, status) -> the value read, as text.
using Getter = std::function<std::string(DriverSetupParser&, bool&, qverr_Status*)>;

// Puts getters of different value types behind one signature, so that a single table can run them
// all. The tag is fixed as "Tag", and the tests build their texts to match.
template <class T, class Method>
Getter getter(Method method) {
    return [method](DriverSetupParser& p, bool& found, qverr_Status* s) {
        // Zero or false before the call, so a getter that leaves its output alone on failure reads
        // as "0" or "false".
        T value{};
        (p.*method)("Tag", value, found, s);
        // std::to_string would turn a bool into "1" or "0", which could not be told from a number
        // in the tables.
        if constexpr (std::is_same_v<T, bool>)
            return std::string(value ? "true" : "false");
        else
            return std::to_string(value);
    };
}

// These live as long as the program, which lets the tables below hold them by reference.
const Getter kInt64 = getter<std::int64_t>(&DriverSetupParser::getInt64);
const Getter kUInt64 = getter<std::uint64_t>(&DriverSetupParser::getUInt64);
const Getter kInt32 = getter<std::int32_t>(&DriverSetupParser::getInt32);
const Getter kUInt32 = getter<std::uint32_t>(&DriverSetupParser::getUInt32);
const Getter kBoolean = getter<bool>(&DriverSetupParser::getBoolean);
const Getter kAutoClose = getter<std::int32_t>(&DriverSetupParser::getAutoCloseBehavior);
const Getter kCoexistence = getter<std::int32_t>(&DriverSetupParser::getCoexistenceBehavior);

TEST(DriverSetupParser, TypedGettersConvertOrNameTheValue) {
    // Values out of range must be refused, not wrapped: 18446744073709551617 is 2^64 + 1 and would
    // become 1 in 64 bits. The lowest int64 accepted is -9223372036854775807, while int32 takes
    // its full range. The named values ignore case but not inner blanks, so "Any Process" is
    // refused and gives 1, the default of that getter.
    struct Case {
        const char* name;
        const Getter& get;
        const char* text;
        std::string value;
        Raised expected;
    } cases[] = {
        {"int32 max", kInt32, "2147483647", "2147483647", {}},
        {"int32 min", kInt32, "-2147483648", "-2147483648", {}},
        {"int32 above", kInt32, "2147483648", "0", badOption({"usage kSidlNotInteger=2147483648"})},
        {"int32 below", kInt32, "-2147483649", "0", badOption({"usage kSidlNotInteger=-2147483649"})},
        {"int64 min", kInt64, "-9223372036854775808", "0",
         badOption({"usage kSidlNotInteger=-9223372036854775808"})},
        {"int64 almost min", kInt64, "-9223372036854775807", "-9223372036854775807", {}},
        {"uint64 max", kUInt64, "18446744073709551615", "18446744073709551615", {}},
        {"uint64 2^64", kUInt64, "18446744073709551616", "0",
         badOption({"usage kSidlNotInteger=18446744073709551616"})},
        {"uint32 2^64+1", kUInt32, "18446744073709551617", "0",
         badOption({"usage kSidlNotInteger=18446744073709551617"})},
        {"uint32 sign", kUInt32, "-1", "0", badOption({"usage kSidlNotInteger=-1"})},
        {"boolean TRUE", kBoolean, "TRUE", "true", {}},
        {"boolean Vi_False", kBoolean, "Vi_False", "false", {}},
        {"boolean yes", kBoolean, "yes", "false", badOption({"usage kSidlNotBoolean=yes"})},
        {"never", kAutoClose, "never", "0", {}},
        {"SameProcess", kAutoClose, "SAMEPROCESS", "1", {}},
        {"AnyProcess", kAutoClose, "aNyPrOcEsS", "2", {}},
        {"Any Process", kAutoClose, "Any Process", "1",
         badOption({"usage Invalid value for AutoCloseBehavior=Any Process"})},
        {"overlap", kCoexistence, "allowsessionoverlapsameprocess", "1", {}},
        {"respect", kCoexistence, "RespectAutoCloseBehavior", "0", {}},
        {"coexistence typo", kCoexistence, "Overlap", "0",
         badOption({"usage Invalid value for CoexistenceBehavior=Overlap"})},
    };
    for (const Case& c : cases) {
        Record status;
        DriverSetupParser parser;
        parser.parseDriverSetup((std::string("Tag:") + c.text).c_str(), false, &status);
        bool found = false;
        EXPECT_EQ(c.get(parser, found, &status), c.value) << c.name;
        // True for the refused values too: found tells whether the tag has a value, not whether
        // that value could be converted.
        EXPECT_TRUE(found) << c.name;
        EXPECT_EQ(raised(status.s), c.expected) << c.name;
    }
}

TEST(DriverSetupParser, AbsentValuesGiveTheDefaults) {
    struct Case {
        // Auto close is the case to watch: its default is 1, while the variable handed to the
        // getter starts at 0, so the getter has to write the default itself.
        const Getter& get;
        const char* value;
    } cases[] = {{kInt32, "0"}, {kUInt64, "0"}, {kBoolean, "false"}, {kAutoClose, "1"},
                 {kCoexistence, "0"}};
    for (const Case& c : cases) {
        Record status;
        DriverSetupParser parser;
        // Without this the read would be an internal fault, because the text below does not
        // contain the tag.
        parser.addTag("Tag", &status);
        parser.parseDriverSetup("Model:K47", false, &status);
        // Starts as true, so the getter must clear it for the check below to hold.
        bool found = true;
        EXPECT_EQ(c.get(parser, found, &status), c.value);
        EXPECT_FALSE(found);
        EXPECT_EQ(status.s.code, 0);
    }
}

} // namespace
} // namespace slidtest
