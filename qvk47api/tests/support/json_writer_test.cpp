#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/json.h"

namespace {

// A fixed buffer of the in-place layout.
struct Buffer {
    std::vector<char> bytes;
    explicit Buffer(const char* text, size_t size = 256) : bytes(size) {
        at = qvjson_initBuffer(bytes.data(), bytes.size(), text);
    }
    std::string text() const { return bytes.data(); }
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
    at = qvjson_insertUIntMember(at, nullptr, 4294967295u);
    at = qvjson_insertUInt64Member(at, nullptr, 18446744073709551615ull);
    at = qvjson_insertObjectMember(at, nullptr);
    at = qvjson_insertArrayMember(at, nullptr);
    at = qvjson_insertRawMember(at, "k", "1.5e3");
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(b.text(),
              "[false,true,-5,4294967295,18446744073709551615,{},[],\"k\":1.5e3]");
}

TEST(JsonWriter, NestedContainersAndEnd) {
    Buffer b("{\"a\":1}");
    char* arr = qvjson_beginArrayMember(b.at, "ordered_data", nullptr);
    ASSERT_NE(arr, nullptr);
    EXPECT_EQ(b.text(), "{\"a\":1,\"ordered_data\":[]}");
    EXPECT_EQ(*arr, ']');
    char* obj = qvjson_beginObjectMember(arr, nullptr, nullptr);
    EXPECT_EQ(b.text(), "{\"a\":1,\"ordered_data\":[{}]}");
    EXPECT_EQ(*obj, '}');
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
    const char value[] = "l1\nq\"b\\\x01\x7f/\t\b\f\r\xc3\xa9";
    ASSERT_NE(qvjson_insertStringMember(b.at, "k\"", value), nullptr);
    EXPECT_EQ(b.text(), "{\"k\\\"\":\"l1\\nq\\\"b\\\\\\u0001\\u007f/\\t\\b\\f\\r\xc3\xa9\"}");
}

TEST(JsonWriter, FullBufferLeavesTextUnchanged) {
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
        const size_t offset = static_cast<size_t>(at - g->bytes.data());
        std::vector<char> bigger(g->bytes.size() * 2);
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
    EXPECT_EQ(qvjson_addIntMember(nullptr, "a", 1, &grow), nullptr);
}

} // namespace
