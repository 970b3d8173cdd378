/*
 * Checks the rules by which atat::ErrorStore keeps one status, a code with its JSON text. Statuses
 * go in through store, and the tests read the code back with retrieve and the text with getJSON or
 * copyJSON. Negative codes count as errors, positive ones as warnings and zero as success. An
 * error displaces a warning; otherwise what was kept first stays until clear.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "atat/ErrorStore.h"

namespace {

/// A status record with a code and a payload text, released at scope end.
struct StoreRecord {
    qverr_Status s;
    StoreRecord(int32_t code = 0, const char* json = nullptr) {
        qverr_Status_init(&s);
        s.code = code;
        if (json) qverr_Status_setJson(&s, json);
    }
    ~StoreRecord() { qverr_Status_release(&s); }
    // A status without a payload has a null json, from which no std::string may be built, so it
    // reads as empty.
    std::string text() const { return s.json ? s.json : ""; }
};

TEST(ErrorStore, KeepsTheFirstErrorAndAWarningOnlyUntilAnErrorArrives) {
    atat::ErrorStore store;
    struct Step {
        int32_t code;
        const char* json;
        bool taken;
        int32_t kept;
        const char* keptJson;
    };
    // The steps share one store, so their order matters: warning 5 blocks 6, error -1 displaces 5,
    // then neither -2 nor 7 gets in.
    const Step steps[] = {
        {0, "{\"zero\":1}", false, 0, ""},
        {5, "{\"w\":1}", true, 5, "{\"w\":1}"},
        {6, "{\"w\":2}", false, 5, "{\"w\":1}"},
        {-1, "{\"e\":1}", true, -1, "{\"e\":1}"},
        {-2, "{\"e\":2}", false, -1, "{\"e\":1}"},
        {7, "{\"w\":3}", false, -1, "{\"e\":1}"},
    };
    for (const Step& step : steps) {
        StoreRecord offered(step.code, step.json);
        EXPECT_EQ(store.store(offered.s), step.taken) << step.code;
        // A fresh record has code 0, so retrieve may fill it; a record already holding an error
        // would keep its own.
        StoreRecord out;
        store.retrieve(out.s);
        EXPECT_EQ(out.s.code, step.kept);
        EXPECT_EQ(store.getJSON(), step.keptJson);
    }
}

TEST(ErrorStore, ErrorWithoutPayloadReplacesTheTextByAnEmptyObject) {
    atat::ErrorStore store;
    StoreRecord warning(3, "{\"w\":1}");
    store.store(warning.s);
    // The warning's text must not survive under the error's code.
    StoreRecord error(-9);
    EXPECT_TRUE(store.store(error.s));
    EXPECT_EQ(store.getJSON(), "{}");
}

TEST(ErrorStore, RetrieveFollowsTheCallersPrecedence) {
    atat::ErrorStore store;
    StoreRecord error(-5, "{\"kept\":1}");
    store.store(error.s);
    StoreRecord callerHasError(-1, "{\"mine\":1}");
    EXPECT_FALSE(store.retrieve(callerHasError.s));
    EXPECT_EQ(callerHasError.s.code, -1);
    EXPECT_EQ(callerHasError.text(), "{\"mine\":1}");
    StoreRecord callerHasWarning(2);
    EXPECT_TRUE(store.retrieve(callerHasWarning.s));
    EXPECT_EQ(callerHasWarning.s.code, -5);
    EXPECT_EQ(callerHasWarning.text(), "{\"kept\":1}");
}

TEST(ErrorStore, CopyJsonTruncatesAndReturnsTheNeededSize) {
    atat::ErrorStore store;
    char buffer[32];
    std::memset(buffer, 'x', sizeof buffer);
    EXPECT_EQ(store.copyJSON(buffer, sizeof buffer), 0u);
    EXPECT_EQ(buffer[0], 'x');
    EXPECT_EQ(store.getJSON(), "");

    const char* text = "{\"abcdefgh\":1234567}";  // 20 characters
    ASSERT_EQ(std::strlen(text), 20u);
    StoreRecord error(-1, text);
    store.store(error.s);
    // The returned size counts the terminator, 20 + 1. With room for 10, nine characters and the
    // null are written, so buffer[10] keeps its fill.
    EXPECT_EQ(store.copyJSON(buffer, 10), 21u);
    EXPECT_EQ(std::string(buffer), std::string(text, 9));
    EXPECT_EQ(buffer[10], 'x');
    EXPECT_EQ(store.copyJSON(nullptr, 0), 21u);
    EXPECT_EQ(store.copyJSON(buffer, 0), 21u);  // measures, writes nothing
    EXPECT_EQ(store.copyJSON(buffer, sizeof buffer), 21u);
    EXPECT_STREQ(buffer, text);
    EXPECT_EQ(store.copyJSON(buffer, 1), 21u);
    EXPECT_STREQ(buffer, "");
}

TEST(ErrorStore, ClearLeavesCodeZeroAndAnEmptyObject) {
    atat::ErrorStore store;
    StoreRecord error(-1, "{\"e\":1}");
    store.store(error.s);
    store.clear();
    char buffer[8];
    // Two characters plus the terminator; a new store reports 0 instead.
    EXPECT_EQ(store.copyJSON(buffer, sizeof buffer), 3u);
    EXPECT_STREQ(buffer, "{}");
    EXPECT_EQ(store.getJSON(), "{}");
    StoreRecord out;
    EXPECT_FALSE(store.retrieve(out.s));
    EXPECT_EQ(out.s.code, 0);
    // Accepted only because clear removed the error.
    StoreRecord warning(4);
    EXPECT_TRUE(store.store(warning.s));
}

} // namespace
