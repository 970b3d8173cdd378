// Language table, clamping and the graphical host's language.
#include <gtest/gtest.h>

#include <string>

#include "common/PluginTest.h"
#include "qvsidl/environmentLanguage.h"
#include "qvxlatorclient/languages.h"

// The kind picks the one name column that is searched: 0 for two letters, 1 for three letters, 2
// for the full name. "eng" with kind 0 therefore gives 6, the invalid language, although it is a
// three-letter name. Kind 3 matches no column here, so even "English" gives 6.
TEST(Languages, FromNameMatchesOneColumnIgnoringCase) {
    const struct {
        const char* text;
        uint32_t kind;
        uint32_t expected;
    } cases[] = {
        {"JPN", 1, 3},     {"de", 0, 2},   {"german", 2, 2}, {"ChineseS", 2, 5},
        {"ch", 0, 5},      {"en", 0, 0},   {"eng", 0, 6},    {"xx", 0, 6},
        {"English", 3, 6}, {"zzz", 1, 6},  {"", 0, 6},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(qvmxlate_languageFromName(c.text, c.kind), c.expected)
            << c.text << " kind " << c.kind;
    }
    EXPECT_EQ(qvmxlate_languageFromName(nullptr, 0), 6u);
}

TEST(Languages, NamesLimitAndClamp) {
    EXPECT_STREQ(qvmxlate_languageName(9, 0), "zz");
    EXPECT_STREQ(qvmxlate_languageName(6, 2), "Invalid");
    EXPECT_STREQ(qvmxlate_languageName(4, 2), "Korean");
    EXPECT_STREQ(qvmxlate_languageName(1, 1), "fra");
    EXPECT_STREQ(qvmxlate_languageName(2, 7), "deu"); // any other kind: three letters
    EXPECT_STREQ(qvmxlate_languageName(3, 0), "jp");

    // Limiting keeps 6 as a valid "no language" answer, while clamping turns it into language 0: 9
    // is limited to 6 but clamped to 0.
    EXPECT_EQ(qvmxlate_limitLanguage(5), 5u);
    EXPECT_EQ(qvmxlate_limitLanguage(9), 6u);
    EXPECT_EQ(qvmxlate_clampLanguage(5), 5u);
    EXPECT_EQ(qvmxlate_clampLanguage(6), 0u);
    EXPECT_EQ(qvmxlate_clampLanguage(9), 0u);
    // The cast makes -1 the largest uint32_t value, so a negative number is clamped like one that
    // is too large.
    EXPECT_EQ(qvmxlate_clampLanguage(static_cast<uint32_t>(-1)), 0u);
}

TEST(Languages, TranslatorLanguageCountsFromOne) {
    plugintest::Status status;
    EXPECT_EQ(qvxlator_toXlatorLanguage(0, status.get()), 1u);
    EXPECT_EQ(qvxlator_toXlatorLanguage(5, status.get()), 6u);
    EXPECT_EQ(status.code(), 0);
    EXPECT_EQ(qvxlator_toXlatorLanguage(6, status.get()), 1u);
    // The returned 1 is also the answer for language 0, so the status alone tells the failure
    // apart.
    EXPECT_EQ(status.code(), -52005);
    EXPECT_NE(status.json().find("\"gxerrorsparser\":\"invalid language\",\"lang\":6"),
              std::string::npos)
        << status.json();
    EXPECT_EQ(qvxlator_toXlatorLanguage(2, status.get()), 3u) << "maps whatever the status holds";
}

// The host's answer must be the exact full name. "french" and "Frenc" give 0 here, unlike the name
// look-up, which ignores case.
TEST(Languages, GraphicalHostAnswerSelectsTheLanguage) {
    const struct {
        const char* answer;
        int32_t expected;
    } cases[] = {
        {"English", 0}, {"French", 1},   {"German", 2},   {"Japanese", 3}, {"Korean", 4},
        {"ChineseS", 5}, {"french", 0},  {"Frenc", 0},    {"Klingon", 0},  {"", 0},
    };
    for (const auto& c : cases) {
        plugintest::setHostLanguage(c.answer);
        EXPECT_EQ(tarvexk47_gxEnvironmentLanguage(), c.expected) << c.answer;
    }
    plugintest::setHostLanguage("");
}
