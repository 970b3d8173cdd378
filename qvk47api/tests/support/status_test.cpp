/*
 * Checks a status record made of a code and a JSON text that grows on demand. The code follows a
 * precedence rule, and a refused code leaves the text alone. Memory comes from the record's
 * reallocate callback, which also decides whether a move can hand over the buffer. Functions that
 * add text take and return a position inside the buffer; growth can move the buffer, so callers
 * must go on with the returned position.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "support/json.h"
#include "helpers/StatusRecord.h"
#include "support/status.h"

namespace {

using testing_status::Record;

const qverr_ErrorSite kStatusSite{"dir/source.cpp", 42, "qvk47api", "qvmxl::kErrorNULLPtr"};
// A null component makes the writer leave that member out.
const qverr_ErrorSite kSiteNoComponent{"a.cpp", 7, nullptr, "status.getCode()"};

TEST(StatusPrecedence, TableHolds) {
    struct Case {
        int32_t old, offered;
        bool taken;
        int32_t result;
    };
    const Case cases[] = {
        {0, 0, false, 0},           {0, 5, true, 5},
        {0, -52000, true, -52000},  {1, 2, false, 1},
        {1, 0, false, 1},           {1, -52000, true, -52000},
        {-52000, -52003, false, -52000}, {-52000, 3, false, -52000},
        {-52000, 0, false, -52000},
    };
    for (const Case& c : cases) {
        Record r;
        // Assigning the field directly gives any starting code, without the precedence rule under
        // test.
        r.s.code = c.old;
        EXPECT_EQ(qverr_Status_setCode(&r, c.offered), c.taken) << c.old << " <- " << c.offered;
        EXPECT_EQ(r.s.code, c.result);
    }
}

TEST(StatusPrecedence, SuccessAllocatesNothing) {
    Record r;
    EXPECT_FALSE(qverr_Status_setCode(&r, 0));
    // Even a warning that is taken needs no buffer; the text stays null until there is something
    // to write.
    EXPECT_TRUE(qverr_Status_setCode(&r, 1));
    EXPECT_EQ(r.s.json, nullptr);
    EXPECT_EQ(r.s.capacity, 0u);
}

TEST(StatusPrecedence, TakenCodeResetsPayloadAndStickyErrorKeepsIt) {
    Record r;
    r.s.code = 1;
    qverr_Status_setJson(&r, "{\"a\":1}");
    EXPECT_TRUE(qverr_Status_setCode(&r, -52000));
    EXPECT_EQ(r.text(), "{}");
    qverr_Status_setJson(&r, "{\"kept\":true}");
    // The refused code must not write its site either, or the text would describe a different
    // error from the code.
    EXPECT_FALSE(qverr_Status_setCodeWithConstant(&r, -52003, &kStatusSite, nullptr));
    EXPECT_EQ(r.s.code, -52000);
    EXPECT_EQ(r.text(), "{\"kept\":true}");
}

TEST(StatusRecord, SetCodeWithConstantWritesSiteMembersInOrder) {
    Record r;
    EXPECT_TRUE(qverr_Status_setCodeWithConstant(&r, -52000, &kStatusSite, nullptr));
    EXPECT_EQ(r.s.capacity, 512u);
    EXPECT_EQ(r.text(), "{\"error_constant\":\"qvmxl::kErrorNULLPtr\",\"file\":\"dir/source.cpp\","
                        "\"line\":42,\"component\":\"qvk47api\"}");
    Record n;
    bool ok = false;
    EXPECT_TRUE(qverr_Status_setCodeWithConstant(&n, 3, &kSiteNoComponent, &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(n.text(), "{\"error_constant\":\"status.getCode()\",\"file\":\"a.cpp\",\"line\":7}");
}

} // namespace

namespace {

TEST(StatusBuffer, DefaultReallocateRoundsToPowersOfTwoFrom512) {
    struct Case {
        uint32_t before;
        int32_t requested;
        bool ok;
        uint32_t after;
    };
    // 513 rounds up to 1024, and a request for 600 does not shrink a buffer of 1024. A negative
    // size is refused; zero releases the buffer and counts as success.
    const Case cases[] = {
        {0, 4, true, 512},     {0, 512, true, 512},    {0, 513, true, 1024},
        {512, 1024, true, 1024}, {1024, 1024, true, 1024}, {1024, 600, true, 1024},
        {0, -1, false, 0},     {512, 0, true, 0},
    };
    for (const Case& c : cases) {
        Record r;
        if (c.before) {
            ASSERT_TRUE(qverr_Status_defaultReallocate(&r, static_cast<int32_t>(c.before)));
        }
        EXPECT_EQ(qverr_Status_defaultReallocate(&r, c.requested), c.ok) << c.requested;
        EXPECT_EQ(r.s.capacity, c.after) << c.requested;
        EXPECT_EQ(r.s.json == nullptr, c.after == 0);
        if (r.s.json) {
            EXPECT_EQ(r.text(), "{}");
            // The last byte of the buffer holds a 'J'. After growth from 512 to 1024 it must be at
            // index 1023, not at the old end.
            EXPECT_EQ(r.s.json[r.s.capacity - 1], 'J');
        }
    }
}

TEST(StatusBuffer, GrowingKeepsTextAndDoubles) {
    Record r;
    ASSERT_NE(qverr_Status_setJson(&r, "{\"a\":1}"), nullptr);
    // New members go in before the closing brace, so that is the position returned: offset 6 in
    // {"a":1}.
    char* at = qverr_Status_reserveJson(&r, 2);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(*at, '}');
    at = qverr_Status_growJson(&r, at);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(r.s.capacity, 1024u);
    // The same offset, now in the buffer of doubled size.
    EXPECT_EQ(at, r.s.json + 6);
    EXPECT_EQ(r.text(), "{\"a\":1}");

    Record empty;
    // Without a buffer there is no position to carry over, so growing fails instead of allocating.
    EXPECT_EQ(qverr_Status_growJson(&empty, empty.s.json), nullptr);
}

TEST(StatusBuffer, ReserveRefusesHugeRequestsAndNonContainerText) {
    Record r;
    // Just under the int32_t maximum, the type the callback takes for its size. The request fails
    // before anything is allocated.
    EXPECT_EQ(qverr_Status_reserveJson(&r, 0x7FFFFFFEu), nullptr);
    EXPECT_EQ(r.s.json, nullptr);
    char* at = qverr_Status_reserveJson(&r, 2);
    ASSERT_NE(at, nullptr);
    EXPECT_EQ(r.text(), "{}");
    EXPECT_EQ(qverr_Status_reserveJson(&r, 0), r.s.json + 1);
    qverr_Status_setJson(&r, "\"text\"");
    // A plain JSON string has no closing brace to insert before.
    EXPECT_EQ(qverr_Status_reserveJson(&r, 2), nullptr);
}

TEST(StatusBuffer, PayloadGrowingPast512KeepsEveryMember) {
    Record r;
    ASSERT_TRUE(qverr_Status_setCodeWithConstant(&r, -1, &kStatusSite, nullptr));
    char* at = qverr_Status_reserveJson(&r, 2);
    const std::string value(40, 'v');
    auto key = [](int i) {
        char k[16];
        std::snprintf(k, sizeof k, "k%d", i);
        return std::string(k);
    };
    for (int i = 0; i < 100; ++i)
        at = qverr_Status_addStringMember(&r, at, key(i).c_str(), value.c_str());
    ASSERT_NE(at, nullptr);
    // The hundred members take 48 or 49 characters each, 4890 in total, so 4096 is too small and
    // doubling arrives at 8192.
    EXPECT_GE(r.s.capacity, 8192u);
    // A power of two shares no bit with the number below it.
    EXPECT_EQ(r.s.capacity & (r.s.capacity - 1), 0u);
    qvjson_Token tok;
    const char* end = qvjson_scanValue(r.s.json, &tok);
    ASSERT_NE(end, nullptr);
    // The scan has to stop at the terminator, which shows that nothing trails the object.
    EXPECT_EQ(*end, '\0');
    for (int i = 0; i < 100; ++i)
        EXPECT_NE(qvjson_findMember(r.s.json, key(i).c_str()), nullptr) << i;
    EXPECT_NE(qvjson_findMember(r.s.json, "error_constant"), nullptr);
}

// A callback that only ever hands out one small buffer: growth fails.
bool fixedCallback(qverr_Status* s, int32_t n) {
    // Static, so records using this callback share the same 16 bytes; just one of them may hold
    // the text at a time.
    static char storage[16];
    if (n == 0) {
        s->json = nullptr;
        s->capacity = 0;
        return true;
    }
    if (static_cast<uint32_t>(n) <= s->capacity)
        return true;
    // A buffer already handed out cannot grow, and a first request above 16 fails too.
    if (s->json || n > 16)
        return false;
    qvjson_initBuffer(storage, sizeof storage, "{}");
    s->json = storage;
    s->capacity = sizeof storage;
    return true;
}

TEST(StatusBuffer, FailedGrowthKeepsCodeAndValidText) {
    Record r;
    r.s.reallocate = fixedCallback;
    bool ok = true;
    // The return value reports that the code was taken, while the flag reports separately that the
    // text did not fit.
    EXPECT_TRUE(qverr_Status_setCodeWithConstant(&r, -52000, &kStatusSite, &ok));
    EXPECT_FALSE(ok);
    EXPECT_EQ(r.s.code, -52000);
    ASSERT_NE(r.s.json, nullptr);
    // Whatever was written before space ran out must still parse as JSON.
    EXPECT_NE(qvjson_scanValue(r.s.json, nullptr), nullptr) << r.text();
}

TEST(StatusMerge, MoveHandsOverTheBufferAndMergeCopies) {
    Record src, dst;
    qverr_Status_setCodeWithConstant(&src, -52005, &kStatusSite, nullptr);
    const std::string payload = src.text();
    char* buffer = src.s.json;

    bool ok = false;
    EXPECT_TRUE(qverr_Status_merge(&dst, &src.s, &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(dst.s.code, -52005);
    EXPECT_EQ(dst.text(), payload);
    // A merge copies: the target has its own buffer and the source keeps its text.
    EXPECT_NE(dst.s.json, buffer);
    EXPECT_EQ(src.text(), payload);

    Record moved;
    EXPECT_TRUE(qverr_Status_mergeMove(&moved, &src.s, &ok));
    EXPECT_TRUE(ok);
    // Both records have the same callback, so the pointer itself changes owner. The source loses
    // its buffer but keeps its code.
    EXPECT_EQ(moved.s.json, buffer);
    EXPECT_EQ(moved.s.code, -52005);
    EXPECT_EQ(src.s.json, nullptr);
    EXPECT_EQ(src.s.capacity, 0u);
    EXPECT_EQ(src.s.code, -52005);

    // A record that keeps its error takes nothing, not even the buffer.
    Record other;
    qverr_Status_setCodeWithConstant(&other, -52003, &kSiteNoComponent, nullptr);
    // The target already holds -52005, so -52003 is refused and the source remains owner of its
    // buffer.
    EXPECT_FALSE(qverr_Status_mergeMove(&moved, &other.s, nullptr));
    EXPECT_EQ(moved.text(), payload);
    EXPECT_NE(other.s.json, nullptr);
}

TEST(StatusMerge, MoveBetweenDifferentCallbacksCopiesText) {
    Record src, dst;
    // A buffer has to go back to the callback that supplied it, so with different callbacks the
    // move falls back to copying. The 7 characters and terminator fit in the 16 bytes.
    dst.s.reallocate = fixedCallback;
    qverr_Status_setJson(&src, "{\"a\":1}");
    src.s.code = 2;
    bool ok = false;
    EXPECT_TRUE(qverr_Status_mergeMove(&dst, &src.s, &ok));
    EXPECT_TRUE(ok);
    EXPECT_EQ(dst.text(), "{\"a\":1}");
    EXPECT_NE(src.s.json, nullptr);
}

TEST(StatusCopy, CopiesCodeWithoutPrecedenceAndReleasesForEmptySource) {
    Record a, b;
    qverr_Status_setCodeWithConstant(&a, -52000, &kStatusSite, nullptr);
    // Under the precedence rule -7 would stay; a copy overwrites it, and later replaces an error
    // with the warning 3.
    b.s.code = -7;
    EXPECT_TRUE(qverr_Status_copy(&b, &a.s));
    EXPECT_EQ(b.s.code, -52000);
    EXPECT_EQ(b.text(), a.text());
    Record empty;
    empty.s.code = 3;
    EXPECT_TRUE(qverr_Status_copy(&b, &empty.s));
    EXPECT_EQ(b.s.code, 3);
    // An empty source releases the target's buffer instead of leaving "{}" in it.
    EXPECT_EQ(b.s.json, nullptr);
}

TEST(StatusRecord, SetCodeWithContextWritesOnlyTheSite) {
    Record r;
    EXPECT_TRUE(qverr_Status_setCodeWithContext(&r, -3, &kStatusSite, nullptr));
    // Unlike the variant with a constant, this one writes no error_constant member.
    EXPECT_EQ(r.text(), "{\"file\":\"dir/source.cpp\",\"line\":42,\"component\":\"qvk47api\"}");
    // A null position comes back as null, so a failure earlier in a chain of additions carries
    // through.
    EXPECT_EQ(qverr_Status_addErrorSite(&r, nullptr, &kStatusSite), nullptr);
}

} // namespace
