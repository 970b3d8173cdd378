/*
 * Checks a JSON reader that works directly on zero-terminated text and hands back pointers into
 * it. Tables of short inputs fix how far a scan gets, which error code it gives and at which
 * character, and the walking functions are chained by passing the end of one value to the call for
 * the next. String contents come back raw and are decoded in a separate step, while number
 * conversion has its own rules for range and rounding. The test that switches the numeric locale
 * changes it for the whole process and must put it back.
 */
#include "helpers/TestPaths.h"
#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <cstring>
#include <string>
#include <sys/stat.h>

#include "helpers/SmallStack.h"
#include "support/json.h"

namespace {

// The consumed count runs from the start of the text, so leading blanks are included: " true,"
// gives 1 + 4 = 5 and stops before the comma. Leading zeros and a lone minus scan as numbers, and
// "1e" consumes 1 because an exponent without digits is not part of the number.
TEST(JsonReader, ScansEveryValueType) {
    struct Case {
        const char* text;
        int32_t type;
        size_t consumed;
    };
    const Case cases[] = {
        {"null", qvjson_kTypeNull, 4},         {" true,", qvjson_kTypeBool, 5},
        {"false", qvjson_kTypeBool, 5},        {"-12.5e+3x", qvjson_kTypeNumber, 8},
        {"\"a\\\"b\"", qvjson_kTypeString, 6}, {"[1, [2], {}]", qvjson_kTypeArray, 12},
        {"{\"a\" : {\"b\":[]}}", qvjson_kTypeObject, 16}, {"007", qvjson_kTypeNumber, 3},
        {"-", qvjson_kTypeNumber, 1},          {"1e", qvjson_kTypeNumber, 1},
    };
    for (const Case& c : cases) {
        qvjson_Token tok;
        const char* end = qvjson_scanValue(c.text, &tok);
        ASSERT_NE(end, nullptr) << c.text;
        EXPECT_EQ(tok.type, c.type) << c.text;
        EXPECT_EQ(static_cast<size_t>(end - c.text), c.consumed) << c.text;
    }
    qvjson_Token tok;
    qvjson_scanValue(" \"ab\\n\"", &tok);
    // The token leaves out the quotes and keeps escapes as written, so this is four characters
    // with a backslash and an n, not a line feed.
    EXPECT_EQ(std::string(tok.start, tok.length), "ab\\n");
    qvjson_scanValue("1.5", &tok);
    EXPECT_TRUE(tok.nonInteger);
    qvjson_scanValue("15", &tok);
    EXPECT_FALSE(tok.nonInteger);
    qvjson_scanValue("false", &tok);
    EXPECT_FALSE(tok.boolValue);
}

// Positions count from 0 and name the character at which the scan gave up. In "[1, 2,]" that is
// the bracket at 6, and for text that ends early it is the terminating zero, as with 2 for "[1". A
// bad escape is placed on the character after the backslash, even when a later hex digit is at
// fault. Text that starts no known value is reported with the string code.
TEST(JsonReader, ReportsErrorsWithCodeAndPosition) {
    struct Case {
        const char* text;
        int32_t code;
        size_t position;
    };
    const Case cases[] = {
        {"[1, 2,]", qvjson_kErrorTrailingComma, 6},
        {"{\"a\" 1}", qvjson_kErrorColon, 5},
        {"\"abc", qvjson_kErrorString, 4},
        {"\"a\nb\"", qvjson_kErrorString, 2},
        {"\"a\\qb\"", qvjson_kErrorEscape, 3},
        {"\"\\u12g4\"", qvjson_kErrorEscape, 2},
        {"{\"a\":1", qvjson_kErrorObject, 6},
        {"[1", qvjson_kErrorArray, 2},
        {"{  ", qvjson_kErrorObject, 3},
        {"[1 2]", qvjson_kErrorSeparator, 3},
        {"{\"a\":1 \"b\":2}", qvjson_kErrorSeparator, 7},
        {"{1:2}", qvjson_kErrorString, 1},
        {"xyz", qvjson_kErrorString, 0},
        {"[tru]", qvjson_kErrorString, 1},
        {"{\"a\":[1,{\"b\":}]}", qvjson_kErrorString, 13},
    };
    for (const Case& c : cases) {
        qvjson_Token tok;
        EXPECT_EQ(qvjson_scanValue(c.text, &tok), nullptr) << c.text;
        EXPECT_EQ(tok.type, qvjson_kTypeError) << c.text;
        EXPECT_EQ(tok.errorCode, c.code) << c.text;
        EXPECT_EQ(static_cast<size_t>(tok.start - c.text), c.position) << c.text;
    }
    qvjson_Token tok;
    // A null text is an accepted input with its own code. There is no position to compare, so only
    // the code is checked.
    EXPECT_EQ(qvjson_scanValue(nullptr, &tok), nullptr);
    EXPECT_EQ(tok.errorCode, qvjson_kErrorNoText);
}

// Nested containers: `opener` repeated depth times around 1.
std::string nested(const std::string& opener, char closer, size_t depth) {
    std::string text;
    text.reserve(depth * (opener.size() + 1) + 1);
    for (size_t i = 0; i < depth; ++i)
        text += opener;
    text += '1';
    text.append(depth, closer);
    return text;
}

TEST(JsonReader, RefusesNestingDeeperThanTheLimitWithoutDeepCalls) {
    struct Case {
        const char* opener;
        char closer;
    };
    for (Case c : {Case{"[", ']'}, Case{"{\"a\":", '}'}, Case{" [ ", ']'}}) {
        const size_t width = std::strlen(c.opener);
        // 1000 levels are the most that is accepted and 1001 the first that is refused. The 100000
        // levels serve to show that the refusal comes before the stack is used up.
        const std::string atLimit = nested(c.opener, c.closer, 1000);
        const std::string beyond = nested(c.opener, c.closer, 1001);
        const std::string hostile = nested(c.opener, c.closer, 100000);
        struct Result {
            const char* end = nullptr;
            qvjson_Token tok{};
        } limit, over, deep, deepEnd;
        const char* found = "";
        // A 256 KiB stack overflows after a few thousand levels of recursion.
        qvtest::runOnStack(256 * 1024, [&] {
            // The results are only stored here and are compared after the small stack has been
            // left.
            limit.end = qvjson_scanValue(atLimit.c_str(), &limit.tok);
            over.end = qvjson_scanValue(beyond.c_str(), &over.tok);
            deep.end = qvjson_scanValue(hostile.c_str(), &deep.tok);
            // Called with the bracket itself, so the blank that starts the third opener is stepped
            // over first.
            deepEnd.end = qvjson_findValueEnd(hostile.c_str() + hostile.find_first_not_of(' '));
            found = qvjson_findMember(hostile.c_str(), "b");
        });
        SCOPED_TRACE(c.opener);
        EXPECT_EQ(limit.end, atLimit.c_str() + atLimit.size());
        EXPECT_EQ(over.end, nullptr);
        EXPECT_EQ(over.tok.errorCode, qvjson_kErrorTooDeep);
        // The error is at the opening bracket one level too deep.
        const size_t bracket = 1000 * width + std::string(c.opener).find_first_of("[{");
        EXPECT_EQ(static_cast<size_t>(over.tok.start - beyond.c_str()), bracket);
        EXPECT_EQ(deep.end, nullptr);
        EXPECT_EQ(deep.tok.errorCode, qvjson_kErrorTooDeep);
        EXPECT_EQ(deepEnd.end, nullptr);
        EXPECT_EQ(found, nullptr);
    }
}

// The shallow scan takes the type from the opening bracket and returns a pointer to it, not past
// it, without looking at the contents. The same text fails a full scan because of its missing
// brackets. That scan also shows that the token pointer may be null.
TEST(JsonReader, ShallowScanStopsAtTheBracket) {
    const char text[] = "  {\"a\":[1,}";
    qvjson_Token tok;
    EXPECT_EQ(qvjson_scanValueShallow(text, &tok), text + 2);
    EXPECT_EQ(tok.type, qvjson_kTypeObject);
    EXPECT_EQ(qvjson_scanValue(text, nullptr), nullptr);
}

TEST(JsonReader, FindsMembersComparingDecodedNames) {
    // The second name holds the escape for the letter o, so it equals "translator" only once
    // decoded; comparing the raw characters would miss it.
    const char text[] = "{\"a\":[1,{\"x\":2}],\"translat\\u006fr\":\"mx\",\"b\":true}";
    const char* v = qvjson_findMember(text, "translator");
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(std::string(v, 4), "\"mx\"");
    EXPECT_EQ(qvjson_findMember(text, "x"), nullptr); // only top-level members
    EXPECT_NE(qvjson_findMember(text, "b"), nullptr);
    EXPECT_EQ(qvjson_findMember(text, "c"), nullptr);
    EXPECT_EQ(qvjson_findMember("[1]", "a"), nullptr);
    // A search has to scan past earlier values, so a broken one ends it with null even though the
    // wanted member follows. A null result therefore does not prove that the name is absent.
    EXPECT_EQ(qvjson_findMember("{\"a\":[1,],\"b\":1}", "b"), nullptr); // malformed on the way
}

TEST(JsonReader, FindValueEndGivesTheClosingBracket) {
    const char text[] = "{\"a\":[1,[2]],\"b\":{}}";
    // The result points at the closing bracket, whereas a scan returns the position after it.
    // sizeof counts the terminating zero, hence minus 2 for the last character. For member a the
    // answer is the outer bracket at 11, not the inner one at 10.
    EXPECT_EQ(qvjson_findValueEnd(text), text + sizeof text - 2);
    const char* a = qvjson_findMember(text, "a");
    EXPECT_EQ(*qvjson_findValueEnd(a), ']');
    EXPECT_EQ(qvjson_findValueEnd(a) - text, 11);
    // A value without brackets has no closing bracket to give, so it returns null, as malformed
    // text does.
    EXPECT_EQ(qvjson_findValueEnd("1"), nullptr);
    EXPECT_EQ(qvjson_findValueEnd("{\"a\":}"), nullptr);
}

TEST(JsonReader, WalksMembersAndElements) {
    const char text[] = "{ \"a\" : 1 , \"b\":[true, \"s\" ,null] }";
    const char* name;
    size_t len;
    bool found;
    const char* v = qvjson_firstMember(text, &name, &len, &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(std::string(name, len), "a");
    EXPECT_EQ(*v, '1');
    // The next member is looked for from the end of the previous value, so that value has to be
    // scanned first. Passing v itself would start at the value instead of at the comma behind it.
    v = qvjson_nextMember(qvjson_scanValue(v, nullptr), &name, &len, &found);
    ASSERT_TRUE(found);
    EXPECT_EQ(std::string(name, len), "b");

    std::vector<int32_t> types;
    for (const char* e = qvjson_firstElement(v); e; e = qvjson_nextElement(qvjson_scanValue(e, nullptr))) {
        qvjson_Token tok;
        qvjson_scanValue(e, &tok);
        types.push_back(tok.type);
    }
    EXPECT_EQ(types, (std::vector<int32_t>{qvjson_kTypeBool, qvjson_kTypeString, qvjson_kTypeNull}));

    // The end of an object is told by found being false together with a pointer just past the
    // closing brace. Malformed text gives a null pointer instead, so callers need both results to
    // tell the two apart.
    const char* after = qvjson_nextMember(qvjson_scanValue(v, nullptr), &name, &len, &found);
    EXPECT_FALSE(found);
    EXPECT_EQ(after, text + sizeof text - 1);

    const char empty[] = " {} ";
    EXPECT_EQ(qvjson_firstMember(empty, &name, &len, &found), empty + 3);
    EXPECT_FALSE(found);
    EXPECT_EQ(qvjson_firstMember("[]", &name, &len, &found), nullptr);
    EXPECT_EQ(qvjson_nextMember("1", &name, &len, &found), nullptr);
    // For elements, null stands both for an empty array and for text that is no array.
    EXPECT_EQ(qvjson_firstElement("[ ]"), nullptr);
    EXPECT_EQ(qvjson_firstElement("{}"), nullptr);
}

TEST(JsonReader, GetStringAndInt32FallBackToTheDefault) {
    size_t len = 99;
    const char* next = nullptr;
    const char text[] = "\"ab\\u0063\",";
    // The returned text is neither decoded nor terminated at its end, so the length, 8 here, has
    // to be used. next lands on the comma at 10, after the closing quote.
    const char* s = qvjson_getString(text, "d", &len, &next);
    EXPECT_EQ(std::string(s, len), "ab\\u0063");
    EXPECT_EQ(next, text + 10);
    // On fallback the length is that of the default, 4 for "dflt", or 0 for a null default, and
    // next is null to show that nothing was converted.
    EXPECT_STREQ(qvjson_getString("12", "dflt", &len, &next), "dflt");
    EXPECT_EQ(len, 4u);
    EXPECT_EQ(next, nullptr);
    EXPECT_EQ(qvjson_getString("12", nullptr, &len, &next), nullptr);
    EXPECT_EQ(len, 0u);

    struct Case {
        const char* text;
        int32_t expected;
        bool converted;
    };
    // Fractions are cut toward zero before the range is checked, so 2147483647.9 still fits while
    // 2147483648.0 does not. The default is returned when the value is out of range, and next
    // tells that apart from a real -1.
    const Case cases[] = {
        {"12", 12, true},
        {"1.9e1", 19, true},
        {"-2.7", -2, true},
        {"010", 10, true},            // decimal, not octal
        {"-0010", -10, true},
        {"2147483647", 2147483647, true},
        {"-2147483648", INT32_MIN, true},
        {"2147483648", -1, false},
        {"99999999999999999999999", -1, false},
        {"2147483647.9", 2147483647, true},
        {"-2147483648.9", INT32_MIN, true},
        {"2147483648.0", -1, false},
        {"1e300", -1, false},
        {"-1e999", -1, false},
        {"\"7\"", -1, false},
    };
    for (const Case& c : cases) {
        const char* n = nullptr;
        EXPECT_EQ(qvjson_getInt32(c.text, -1, &n), c.expected) << c.text;
        EXPECT_EQ(n != nullptr, c.converted) << c.text;
    }
}

TEST(JsonReader, UnsignedConversionKeepsLow32BitsInsideInt64) {
    struct Case {
        const char* text;
        uint32_t expected;
        bool ok;
    };
    // Any value that fits a signed 64-bit integer is accepted and reduced to its low 32 bits:
    // 4294967298.5 is cut to 4294967298, and less 2^32 that leaves 2. 9223372036854775807 has to
    // be read as an integer, because a double would round it to 2^63, which is out of range.
    const Case cases[] = {
        {"4294967295", 4294967295u, true},
        {"010", 10u, true},
        {"-1", 0xFFFFFFFFu, true},
        {"-1.0", 0xFFFFFFFFu, true},
        {"4294967296", 0u, true},
        {"4294967298.5", 2u, true},
        {"9223372036854775807", 0xFFFFFFFFu, true},
        {"9223372036854775808", 0u, false},
        {"9.3e18", 0u, false},
        {"-9.3e18", 0u, false},
        {"1e999", 0u, false},
    };
    for (const Case& c : cases) {
        qvjson_Token tok;
        ASSERT_NE(qvjson_scanValue(c.text, &tok), nullptr) << c.text;
        uint32_t v = 0;
        EXPECT_EQ(qvjson_numberToUInt32(&tok, &v), c.ok) << c.text;
        if (c.ok) {
            EXPECT_EQ(v, c.expected) << c.text;
        }
    }
    // A string token is refused even when its text is a number.
    qvjson_Token str;
    qvjson_scanValue("\"1\"", &str);
    uint32_t v;
    EXPECT_FALSE(qvjson_numberToUInt32(&str, &v));
}

// A locale with a decimal comma, built once per build folder when the
// system has none: in a one-byte character set, which only the numbers'
// punctuation matters to here and which builds in a fraction of UTF-8's time.
bool useDecimalCommaLocale() {
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8"})
        if (std::setlocale(LC_NUMERIC, name))
            return true;
    const std::string dir = std::string(QV_TEST_BINARY_DIR) + "/test-locales";
    const std::string path = dir + "/de_DE.ISO-8859-1";
    struct stat st;
    // The folder is kept between runs, so the locale is compiled only when its result is not there
    // yet.
    if (stat(path.c_str(), &st) != 0) {
        mkdir(dir.c_str(), 0755);
        const std::string cmd =
            "localedef -i de_DE -f ISO-8859-1 '" + path + "' >/dev/null 2>&1";
        if (std::system(cmd.c_str()) != 0)
            return false;
    }
    // LOCPATH tells the C library where to look for compiled locales. It is set just around the
    // setlocale call, so later lookups and child processes do not inherit it.
    setenv("LOCPATH", dir.c_str(), 1);
    const bool ok = std::setlocale(LC_NUMERIC, "de_DE.ISO-8859-1") != nullptr;
    unsetenv("LOCPATH");
    return ok;
}

TEST(JsonReader, FractionsReadTheSameUnderADecimalCommaLocale) {
    if (!useDecimalCommaLocale())
        GTEST_SKIP() << "no locale with a decimal comma";
    // The destructor restores the locale even when the ASSERT below leaves the test early;
    // otherwise later tests would run with a decimal comma.
    struct Restore {
        ~Restore() { std::setlocale(LC_NUMERIC, "C"); }
    } restore;
    const char* next;
    EXPECT_EQ(qvjson_getInt32("1.5", -1, &next), 1);
    // The exponent makes the difference visible: -25.75e1 is -257.5, cut to -257, while a
    // conversion that stopped at the point would give -25.
    EXPECT_EQ(qvjson_getInt32("-25.75e1", -1, &next), -257);
    qvjson_Token tok;
    qvjson_scanValue("-1.0", &tok);
    uint32_t u;
    ASSERT_TRUE(qvjson_numberToUInt32(&tok, &u));
    EXPECT_EQ(u, 0xFFFFFFFFu);
}

TEST(JsonReader, UnescapesIntoUtf8) {
    struct Case {
        const char* body;
        const char* expected; // null: refused
    };
    const Case cases[] = {
        {"plain", "plain"},
        {"a\\\"b\\\\c\\/d", "a\"b\\c/d"},
        {"\\b\\f\\n\\r\\t", "\b\f\n\r\t"},
        {"\\u0041\\u00e9\\u20AC", "A\xc3\xa9\xe2\x82\xac"},
        {"\\ud83d\\ude00", "\xf0\x9f\x98\x80"},
        {"\\uDBFF\\uDFFF", "\xf4\x8f\xbf\xbf"},
        {"ab\\u0000cd", "ab"},
        {"\\x", nullptr},
        {"abc\\", nullptr},
        {"\\u12", nullptr},
        {"\\ude00", nullptr},             // low surrogate first
        {"\\ud83d", nullptr},             // high surrogate alone
        {"\\ud83dx", nullptr},
        {"\\ud83d\\u0041", nullptr},      // not followed by a low surrogate
        {"\\ud83d\\ud83d", nullptr},
    };
    for (const Case& c : cases) {
        const std::string body = c.body;
        // The body's length plus one for the terminator is always enough room, since no escape
        // decodes to more bytes than it takes up: six characters give at most three bytes, a pair
        // of twelve gives four. The # filling makes a missing terminator show up.
        std::string out(body.size() + 1, '#');
        char* end = qvjson_unescapeString(body.data(), body.size(), out.data());
        if (!c.expected) {
            EXPECT_EQ(end, nullptr) << c.body;
            continue;
        }
        ASSERT_NE(end, nullptr) << c.body;
        EXPECT_EQ(*end, '\0');
        // Read as a C string, so the row with an escaped zero compares as "ab" because the
        // comparison ends at that zero.
        EXPECT_EQ(std::string(out.data()), c.expected) << c.body;
    }
}

} // namespace
