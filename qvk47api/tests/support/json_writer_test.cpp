/*
 * Checks a JSON writer that edits text in place inside a char buffer. qvjson_initBuffer lays out a
 * starting text and returns a cursor on its closing bracket; a writer inserts one member at the
 * cursor and returns the cursor for the next. Chained calls therefore have to pass on the latest
 * result, since an insertion shifts the text behind it and growth may move the whole buffer. A
 * null cursor reports a member that did not fit. The last byte of the buffer holds a sentinel 'J',
 * which the size tests watch for overruns.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "support/json.h"

namespace {

// A fixed buffer of the in-place layout.
struct Buffer {
    std::vector<char> bytes;
    // The cursor points into bytes, so a copied Buffer would still refer to the storage of its
    // source.
    explicit Buffer(const char* text, size_t size = 256) : bytes(size) {
        at = qvjson_initBuffer(bytes.data(), bytes.size(), text);
    }
    std::string text() const { return bytes.data(); }
    // The character has to occur in the text, as npos would otherwise be added to the pointer; the
    // first occurrence wins.
    char* find(char c) { return bytes.data() + text().find(c); }
    char* at;
};

TEST(JsonWriter, AppendsMembersInCallOrder) {
    Buffer b("{}");
    ASSERT_EQ(*b.at, '}');
    char* at = qvjson_insertIntMember(b.at, "a", 1);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(b.text(), "{\"a\":1}");
    at = qvjson_insertStringMember(at, "b", "x");
    EXPECT_EQ(b.text(), "{\"a\":1,\"b\":\"x\"}");
    EXPECT_EQ(*at, '}');
}

TEST(JsonWriter, ValueForms) {
    Buffer b("[]");
    char* at = b.at;
    at = qvjson_insertBoolMember(at, nullptr, 0x100); // low byte decides
    at = qvjson_insertBoolMember(at, nullptr, 1);
    at = qvjson_insertIntMember(at, nullptr, -5);
    // This and the next value are the largest of 32 and 64 bits; a signed conversion would print
    // them as -1.
    at = qvjson_insertUIntMember(at, nullptr, 4294967295u);
    at = qvjson_insertUInt64Member(at, nullptr, 18446744073709551615ull);
    at = qvjson_insertObjectMember(at, nullptr);
    at = qvjson_insertArrayMember(at, nullptr);
    // The key argument alone decides whether a key is written: given one, the writer emits it even
    // inside an array.
    at = qvjson_insertRawMember(at, "k", "1.5e3");
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(b.text(),
              "[false,true,-5,4294967295,18446744073709551615,{},[],\"k\":1.5e3]");
}

TEST(JsonWriter, NestedContainersAndEnd) {
    Buffer b("{\"a\":1}");
    // Beginning a container returns a cursor on its own closing bracket, so the next insertion
    // lands inside it.
    char* arr = qvjson_beginArrayMember(b.at, "ordered_data", nullptr);
    ASSERT_NE(arr, nullptr);
    EXPECT_EQ(b.text(), "{\"a\":1,\"ordered_data\":[]}");
    EXPECT_EQ(*arr, ']');
    char* obj = qvjson_beginObjectMember(arr, nullptr, nullptr);
    EXPECT_EQ(b.text(), "{\"a\":1,\"ordered_data\":[{}]}");
    EXPECT_EQ(*obj, '}');
    // Ending a container writes nothing here: it steps over the bracket, from '}' to the array's
    // ']'.
    char* back = qvjson_endObject(obj);
    EXPECT_EQ(*back, ']');
    EXPECT_EQ(qvjson_endArray(back), b.find(']') + 1);
    EXPECT_EQ(qvjson_endObject(nullptr), nullptr);
}

TEST(JsonWriter, InsertingAtAnOpeningBracketPrepends) {
    struct Case {
        const char* text;
        const char* key;
        const char* expected;
    };
    const Case cases[] = {
        {"{\"x\":1}", "new", "{\"new\":\"v\",\"x\":1}"},
        {"{}", "new", "{\"new\":\"v\"}"},
        {"[{}]", nullptr, "[\"v\",{}]"},
        // An empty container may hold blanks: no comma before them.
        {"{ }", "new", "{\"new\":\"v\" }"},
        {"[\n\t]", nullptr, "[\"v\"\n\t]"},
        {"{ \"x\":1}", "new", "{\"new\":\"v\", \"x\":1}"},
    };
    for (const Case& c : cases) {
        Buffer b(c.text);
        // The cursor is the opening bracket itself, not the closing one that the constructor
        // stored.
        char* open = b.bytes.data();
        char* at = qvjson_insertStringMember(open, c.key, "v");
        ASSERT_NE(at, nullptr) << c.text;
        EXPECT_EQ(b.text(), c.expected);
    }
    // Successive prepends keep call order.
    Buffer b("{\"x\":1}");
    char* at = qvjson_insertIntMember(b.bytes.data(), "p", 1);
    at = qvjson_insertIntMember(at, "q", 2);
    EXPECT_EQ(b.text(), "{\"p\":1,\"q\":2,\"x\":1}");
}

TEST(JsonWriter, EscapesControlCharactersQuotesAndDelete) {
    Buffer b("{}");
    // The slash is no hex digit, so it ends the \x7f escape; it also shows that '/' is written
    // unescaped.
    const char value[] = "l1\nq\"b\\\x01\x7f/\t\b\f\r\xc3\xa9";
    ASSERT_NE(qvjson_insertStringMember(b.at, "k\"", value), nullptr);
    EXPECT_EQ(b.text(), "{\"k\\\"\":\"l1\\nq\\\"b\\\\\\u0001\\u007f/\\t\\b\\f\\r\xc3\xa9\"}");
}

// Outside text may hold bytes that are not UTF-8: each byte that starts no
// well-formed sequence (RFC 3629: shortest form, no surrogate, nothing above
// U+10FFFF) is written as \u00XX, so every payload reads back as JSON.
TEST(JsonWriter, BytesThatAreNoUtf8AreEscaped) {
    // After an escaped byte, decoding resumes at the very next one: in "\xe2\x82" the lead byte is
    // escaped first, then 0x82 counts as a stray continuation byte.
    const struct {
        const char* value;
        const char* written;
    } cases[] = {
        {"\xff\xfe", "\\u00ff\\u00fe"},
        {"\xc3", "\\u00c3"},                           // lead byte at the end
        {"a\xc3(", "a\\u00c3("},                        // lead byte before ASCII
        {"\xc3\xa9", "\xc3\xa9"},                       // U+00E9 stays
        {"\xe2\x82", "\\u00e2\\u0082"},                 // three-byte sequence cut short
        {"\xe2\x82\xac", "\xe2\x82\xac"},               // U+20AC stays
        {"\xc0\xaf", "\\u00c0\\u00af"},                 // overlong '/'
        {"\xed\xa0\x80", "\\u00ed\\u00a0\\u0080"},     // surrogate U+D800
        {"\xf4\x90\x80\x80", "\\u00f4\\u0090\\u0080\\u0080"}, // above U+10FFFF
        {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},       // U+1F600 stays
        {"\x80x", "\\u0080x"},                          // stray continuation byte
    };
    for (const auto& c : cases) {
        Buffer b("{}");
        // Using the value as key too sends both through the same escaping.
        ASSERT_NE(qvjson_insertStringMember(b.at, c.value, c.value), nullptr) << c.written;
        const std::string member = std::string("\"") + c.written + "\"";
        EXPECT_EQ(b.text(), "{" + member + ":" + member + "}");
        rapidjson::Document document;
        // Without this flag RapidJSON does not check the encoding of strings, and raw invalid
        // bytes would pass.
        document.Parse<rapidjson::kParseValidateEncodingFlag>(b.text().c_str());
        EXPECT_FALSE(document.HasParseError()) << c.written;
    }
}

TEST(JsonWriter, FullBufferLeavesTextUnchanged) {
    // Of 8 bytes, "{}" takes two, the terminator one and the sentinel one, leaving 4; "a":1 needs
    // 5 and is refused.
    Buffer b("{}", 8);
    EXPECT_EQ(qvjson_insertIntMember(b.at, "a", 1), nullptr);
    EXPECT_EQ(b.text(), "{}");
    EXPECT_EQ(b.bytes[7], 'J');
    // Four free bytes take exactly a four-byte member.
    EXPECT_NE(qvjson_insertRawMember(b.at, nullptr, "1234"), nullptr);
    EXPECT_EQ(b.text(), "{1234}");
    EXPECT_EQ(b.bytes[7], 'J');
}

TEST(JsonWriter, InitBufferNeedsRoomForTheSentinel) {
    char buf[4];
    EXPECT_EQ(qvjson_initBuffer(buf, 3, "{}"), nullptr);
    // Four bytes is the minimum for "{}": two of text, the terminator and the sentinel.
    char* at = qvjson_initBuffer(buf, 4, "{}");
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(at, buf + 1);
    EXPECT_EQ(buf[3], 'J');
}

// Grows a vector-backed buffer by doubling.
struct Growable {
    std::vector<char> bytes;
    int grows = 0;
    static char* grow(char* at, void* self) {
        auto* g = static_cast<Growable*>(self);
        // The offset must be taken before the swap: the old storage is freed on return, leaving
        // the old cursor dangling.
        const size_t offset = static_cast<size_t>(at - g->bytes.data());
        std::vector<char> bigger(g->bytes.size() * 2);
        // Copies the text and sets a sentinel at the new end; the returned cursor is ignored
        // because the caller's position is restored from the offset.
        qvjson_initBuffer(bigger.data(), bigger.size(), g->bytes.data());
        g->bytes.swap(bigger);
        ++g->grows;
        return g->bytes.data() + offset;
    }
};

TEST(JsonWriter, GrowingWritersRetryAfterGrowth) {
    Growable g;
    g.bytes.resize(8);
    char* at = qvjson_initBuffer(g.bytes.data(), 8, "{}");
    const qvjson_GrowCallback grow{Growable::grow, &g};
    at = qvjson_addIntMember(at, "a", 1, &grow);
    ASSERT_NE(at, nullptr);
    // One doubling is not enough here: the text becomes 33 characters, 35 bytes with terminator
    // and sentinel, so the buffer goes from 16 over 32 to 64 and the callback runs twice for one
    // member.
    at = qvjson_addStringMember(at, "long", "0123456789abcdef", &grow);
    at = qvjson_addUIntMember(at, "u", 7, &grow);
    at = qvjson_addUInt64Member(at, "w", 8, &grow);
    at = qvjson_addBoolMember(at, "t", 1, &grow);
    const char* s = "x";
    at = qvjson_addStringMemberIndirect(at, "i", &s, &grow);
    const char* raw = "[1]";
    at = qvjson_addRawMemberIndirect(at, "r", &raw, &grow);
    ASSERT_NE(at, nullptr);
    EXPECT_GE(g.grows, 2);
    EXPECT_EQ(std::string(g.bytes.data()),
              "{\"a\":1,\"long\":\"0123456789abcdef\",\"u\":7,\"w\":8,\"t\":true,\"i\":\"x\",\"r\":[1]}");

    // Without a grow function a member that does not fit is refused.
    const qvjson_GrowCallback none{nullptr, nullptr};
    char small[8];
    char* p = qvjson_initBuffer(small, sizeof small, "{}");
    EXPECT_EQ(qvjson_addIntMember(p, "a", 1, &none), nullptr);
    // A null cursor stays null even with a working callback, so a chain like the one above can be
    // checked once at its end.
    EXPECT_EQ(qvjson_addIntMember(nullptr, "a", 1, &grow), nullptr);
}

} // namespace
