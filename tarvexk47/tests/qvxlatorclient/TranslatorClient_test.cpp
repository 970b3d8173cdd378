// The translator client: finding translators, json1 rendering, nested errors
// and the fallbacks of qvmxlate_translateStatus.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/PluginTest.h"
#include "qvxlatorclient/Session.h"
#include "qvxlatorclient/json1.h"
#include "qvxlatorclient/translateStatus.h"
#include "support/exception.h"
#include "support/xlator/registration.h"

namespace {

using plugintest::Status;
using plugintest::text;

// Translates the record into an output that already holds before, so a test can see whether that
// text was kept, replaced or extended. For example, code zero leaves "kept" in place, while a
// payload without dynamic items turns "replaced" into an empty text.
std::string translate(const qverr_Status* record, uint32_t language, uint32_t flags,
                      Status& status, const char* before = "") {
    qvhtl::String out;
    // Filling the output uses a status of its own, so the caller's status reaches
    // qvmxlate_translateStatus unchanged.
    qverr_Status own;
    qverr_Status_init(&own);
    out.assign(before, &own);
    qverr_Status_release(&own);
    qvmxlate_translateStatus(record, language, flags, out, status.get());
    return text(out);
}

// A record raised with code; names translator when it is not null.
void raise(Status& record, int32_t code, const char* translator) {
    // A failed ASSERT_TRUE returns from this helper only. The calling test runs on, with a record
    // that has no translator attached.
    ASSERT_TRUE(qverr_Status_setCodeWithConstant(record.get(), code, QVERR_SITE(code), nullptr));
    if (translator != nullptr) {
        qvxlator_attachTranslatorName(translator, record.get());
    }
}

// The raw-text layout of the client, as a table for formatDynamicReportItems.
const qvxlator_Json1FormatEntry kRaw[] = {
    {"elaboration", {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr}},
    {nullptr, {"\n", nullptr, nullptr, ": ", nullptr, nullptr, nullptr, nullptr, ", "}},
};

// A translator of the test registered in the process while a test runs.
struct TestTranslators {
    // These are static because create and destroy are plain function pointers and get no object to
    // count in. They outlive a single test, so SetUp has to reset them.
    static inline int created = 0;
    static inline int destroyed = 0;
    static inline bool returnNull = false;

    static void destroy(qvxlator_Translator* t) {
        // The session frees a translator through this pointer, so it must match the new in create.
        ++destroyed;
        delete t;
    }
    static qvxlator_Translator* create(const char*, const char*, qverr_Status*) {
        if (returnNull) {
            return nullptr; // and says nothing about why
        }
        // Counted after the early return, so created tells how many translators were really handed
        // out.
        ++created;
        // The null members leave a translator that can be created and destroyed but describes
        // nothing. TranslatorsThatCannotDescribeAreReported depends on that.
        return new qvxlator_Translator{qvxlator_kVersion, destroy, nullptr, nullptr, nullptr};
    }
};

class TranslatorClient : public plugintest::PluginTest {
protected:
    // The base class is set up first. A test that sets returnNull need not restore it, because the
    // reset here runs before the next test of this fixture.
    void SetUp() override {
        PluginTest::SetUp();
        TestTranslators::created = TestTranslators::destroyed = 0;
        TestTranslators::returnNull = false;
    }
    // Must stay declared before registrar_, which refers to it. Members are destroyed in reverse
    // order, so the registrar goes first, while the node still exists.
    qvxlator_Registration node_{nullptr, nullptr, "test_translator", "{}",
                                TestTranslators::create};
    qvxlator::Registrar<qvxlator_Registration> registrar_{qvxlator::localRegistrations(), node_};
};

} // namespace

TEST_F(TranslatorClient, CodeZeroTouchesNothing) {
    Status record;
    Status status;
    EXPECT_EQ(translate(record.get(), 0, qvmxlate_kStaticAndDynamic, status, "kept"), "kept");
    EXPECT_EQ(status.code(), 0);
    // Not even an empty payload may be left in the status, so the code alone is not enough to
    // check.
    EXPECT_EQ(status.get()->json, nullptr);
}

TEST_F(TranslatorClient, PayloadWithoutTranslatorGivesTheDefaultStaticTextOnly) {
    Status record;
    raise(record, -9001, nullptr);
    Status status;
    EXPECT_EQ(translate(record.get(), 0, qvmxlate_kStaticAndDynamic, status),
              "Test explanation of code -9001.");
    // Without the static bit there is nothing to render, which is still a success. The output is
    // cleared all the same, unlike with code zero.
    EXPECT_EQ(translate(record.get(), 0, qvmxlate_kDynamicItems, status, "replaced"), "");
    EXPECT_EQ(status.code(), 0);
}

TEST_F(TranslatorClient, UnknownTranslatorWithoutManagerFallsBackToTheBareCode) {
    Status record;
    raise(record, -9001, "mxlator_NotInThisProcess");

    Status status;
    // The failed look-up of the translator stays hidden: the static text is made from the code
    // alone and the status ends at 0.
    EXPECT_EQ(translate(record.get(), 2, qvmxlate_kStaticAndDynamic, status),
              "Test explanation of code -9001.");
    EXPECT_EQ(status.code(), 0);

    // Without the static bit there is nothing to fall back to: the failure
    // is reported, and shown where the text would be.
    Status failed;
    const std::string out = translate(record.get(), 0, qvmxlate_kDynamicItems, failed, "before");
    EXPECT_EQ(failed.code(), -52005);
    // Here the earlier text is kept. The output is "before", an empty line, then the JSON of the
    // status that the caller also gets.
    EXPECT_EQ(out, "before\n\n" + failed.json());
    EXPECT_NE(out.find("failed to qvdynlib_load library"), std::string::npos);
}

TEST_F(TranslatorClient, NestedErrorsAreIndentedByDepth) {
    // The first nested_error is an object and the second an array with one object, so both
    // accepted forms are covered in one chain.
    const char* payload =
        "{\"translator\":\"mxlator_Tarvex\",\"translator_info\":{\"ordered_data\":["
        "{\"type\":\"usage\",\"usage\":\"kUsageTypeChannelName\",\"value\":\"0\"}]},"
        "\"nested_error\":{\"code\":3098,\"translator\":\"mxlator_Tarvex\",\"translator_info\":{"
        "\"ordered_data\":[{\"type\":\"usage\",\"usage\":\"kUsageTypeChannelName\",\"value\":"
        "\"1\"}]},\"nested_error\":[{\"code\":3099,\"translator\":\"mxlator_Tarvex\","
        "\"translator_info\":{\"ordered_data\":[{\"type\":\"usage\",\"usage\":"
        "\"kUsageTypeChannelName\",\"value\":\"2\"}]}}]}}";
    Status record;
    qverr_Status_setCode(record.get(), -1);
    qverr_Status_setJson(record.get(), payload);
    Status status;
    // Each depth adds three spaces, also to the empty lines inside a nested error, but not to the
    // empty line between two levels. The outermost error shows only its dynamic item, while codes
    // 3098 and 3099 also bring their static text. The empty line that the formatter puts after
    // each level is missing after the last one.
    EXPECT_EQ(translate(record.get(), 0, qvmxlate_kDynamicAndNested, status),
              "Channel Name: 0\n\n"
              "   Self test passed.\n   \n   Channel Name: 1\n\n"
              "      Self test failed.\n      \n      Channel Name: 2");
    EXPECT_EQ(status.code(), 0) << status.json();
}

TEST_F(TranslatorClient, NestedErrorOfAnotherTypeFallsBackToTheFirstLevel) {
    Status record;
    qverr_Status_setCode(record.get(), -1);
    // The second array item is the number 7 where an object is needed. It is reported as json_type
    // 3.
    qverr_Status_setJson(record.get(),
                         "{\"translator\":\"mxlator_Tarvex\",\"translator_info\":{\"ordered_data\":"
                         "[{\"type\":\"usage\",\"usage\":\"kUsageTypeValue\",\"value\":\"v\"}]},"
                         "\"nested_error\":[{\"code\":3098,\"translator\":\"mxlator_Tarvex\"},7]}");
    qvxlator::Session session;
    Status status;
    qvhtl::String out;
    // Called directly, below qvmxlate_translateStatus, because that function would hide the
    // failure behind its fallback.
    qvxlator::json1::translateErrStatusToRawText(&session, record.get(), 0,
                                                 qvmxlate_kDynamicAndNested, out, status.get());
    EXPECT_EQ(status.code(), -52005);
    EXPECT_NE(status.json().find("\"invalid json_type\":3"), std::string::npos) << status.json();

    Status fallback;
    // The fallback drops the whole nested level, including the well-formed 3098 item, and leaves
    // the outer item with status 0.
    EXPECT_EQ(translate(record.get(), 0, qvmxlate_kDynamicAndNested, fallback), "Value: v");
    EXPECT_EQ(fallback.code(), 0);
}

TEST_F(TranslatorClient, Json1ItemsRenderWithTheFormatTable) {
    // A type without a row in kRaw, or an item without a type, uses the row with the null name.
    // For key K and values A and B that gives a line break, K, ": ", A, ", " and B. An item
    // without a key gets no ": ", so the header becomes a line break and H. The elaboration row
    // has no separators, so its values run together as EFG.
    const struct {
        const char* array;
        const char* expected;
    } cases[] = {
        {"[{\"type\":\"usage\",\"key\":\"K\",\"value\":\"V\"}]", "\nK: V"},
        {"[{\"type\":\"usage\",\"key\":\"K\",\"value\":[\"A\",\"B\"]}]", "\nK: A, B"},
        {"[{\"type\":\"elaboration\",\"value\":\"E\"},{\"type\":\"elaboration\",\"value\":[\"F\","
         "\"G\"]}]",
         "EFG"},
        {"[{\"type\":\"header\",\"value\":\"H\"}]", "\nH"},
        {"[{\"type\":\"empty\"}]", "\n"},
        {"[{\"key\":\"K\\u00e9\\n\",\"value\":\"a\\\"b\"}]", "\nKé\n: a\"b"},
        {"[]", ""},
        {"{}", ""}, // the scripts' encoder writes an empty list as an object
    };
    for (const auto& c : cases) {
        Status status;
        qvhtl::String out;
        qvxlator::json1::formatDynamicReportItems(kRaw, c.array, out, status.get());
        EXPECT_EQ(status.code(), 0) << c.array;
        EXPECT_EQ(text(out), c.expected) << c.array;
    }
}

TEST_F(TranslatorClient, Json1FailureAppendsNothingAtAll) {
    // The first two cases begin with something valid: a whole item, then the value "A". Neither
    // may reach the output, so the text has to be held back until the entire array has been
    // accepted.
    const struct {
        const char* array;
        const char* debug;
    } cases[] = {
        {"[{\"type\":\"usage\",\"key\":\"K\",\"value\":\"V\"},5]",
         "json1 dynamic object invalid. each array item must be an object"},
        {"[{\"type\":\"usage\",\"key\":\"K\",\"value\":[\"A\",2]}]",
         "json1 dynamic object invalid. value can only be string"},
        {"[{\"type\":\"usage\",\"key\":\"K\",\"value\":true}]",
         "json1 dynamic object invalid. value can only be string"},
    };
    for (const auto& c : cases) {
        Status status;
        qvhtl::String out;
        out.assign("kept", status.get());
        qvxlator::json1::formatDynamicReportItems(kRaw, c.array, out, status.get());
        EXPECT_EQ(status.code(), -52005) << c.array;
        EXPECT_NE(status.json().find(c.debug), std::string::npos) << status.json();
        EXPECT_EQ(text(out), "kept") << c.array;
    }
}

TEST_F(TranslatorClient, RawTextFormatterIndentsEveryLineAndEndsWithAnEmptyLine) {
    qvxlator::json1::RawTextFormatter formatter;
    // Line breaks at the start and end are dropped, each remaining line gets three spaces per
    // depth, and one empty line is added. At depth 1 "a\n\nb" therefore has three spaces on its
    // middle line too, and an empty text still yields one indented line.
    const struct {
        uint32_t depth;
        const char* in;
        const char* out;
    } cases[] = {
        {0, "\r\na\nb\n\n", "a\nb\n\n"},
        {1, "a\n\nb", "   a\n   \n   b\n\n"},
        {2, "\na", "      a\n\n"},
        {1, "", "   \n\n"},
    };
    for (const auto& c : cases) {
        Status status;
        qvhtl::String textIn;
        textIn.assign(c.in, status.get());
        // The text is changed in place: textIn is both the input and the result.
        formatter.format(c.depth, textIn, status.get());
        EXPECT_EQ(text(textIn), c.out) << c.depth << " '" << c.in << "'";
    }
}

TEST_F(TranslatorClient, SessionCreatesARegisteredTranslatorOnceAndDestroysItAtTheEnd) {
    Status status;
    qvxlator::Session* session = qvxlatorclient_createSession(status.get());
    ASSERT_NE(session, nullptr);
    qvxlator_Translator* first = qvxlatorclient_findTranslator(session, "test_translator", status.get());
    qvxlator_Translator* again = qvxlatorclient_findTranslator(session, "test_translator", status.get());
    EXPECT_NE(first, nullptr);
    // The session keeps the translator it found, so the second look-up returns the same pointer
    // and the creator has run once.
    EXPECT_EQ(first, again);
    EXPECT_EQ(TestTranslators::created, 1);
    EXPECT_EQ(TestTranslators::destroyed, 0);
    // The session owns its translators. Both first and again are dangling after this call.
    qvxlatorclient_destroySession(session);
    EXPECT_EQ(TestTranslators::destroyed, 1);
    EXPECT_EQ(status.code(), 0);

    qvxlator::Session other;
    // A null name is reported through the status, and the result is null.
    EXPECT_EQ(other.findTranslator(nullptr, status.get()), nullptr);
    EXPECT_EQ(status.code(), -52005);
}

TEST_F(TranslatorClient, TranslatorsThatCannotDescribeAreReported) {
    Status status;
    qvxlator::Session session;
    // The translator itself is found and created here. What fails is the missing callback, so the
    // code is -52006 and the message names the translator.
    EXPECT_EQ(qvxlatorclient_getStaticDesc(&session, -1, "test_translator", 0,
                                           qvxlatorclient_reallocate, nullptr, status.get()),
              nullptr);
    EXPECT_EQ(status.code(), -52006);
    EXPECT_NE(status.json().find("\"debug\":\"xlator doesn't support getStaticDesc\","
                                 "\"xlatorName\":\"test_translator\""),
              std::string::npos)
        << status.json();

    Status dynamic;
    EXPECT_EQ(qvxlatorclient_getDynamicDesc(&session, "{\"translator\":\"test_translator\"}", 0,
                                            "json1", qvxlatorclient_reallocate, nullptr,
                                            dynamic.get()),
              nullptr);
    EXPECT_EQ(dynamic.code(), -52006);
    EXPECT_NE(dynamic.json().find("xlator doesn't support getDynamicDesc"), std::string::npos);

    Status unnamed;
    // The dynamic description takes the translator's name from the JSON instead of a parameter. An
    // empty name is treated like a missing key.
    EXPECT_EQ(qvxlatorclient_getDynamicDesc(&session, "{\"translator\":\"\"}", 0, "json1",
                                            qvxlatorclient_reallocate, nullptr, unnamed.get()),
              nullptr);
    EXPECT_EQ(unnamed.code(), -52006);
    EXPECT_NE(unnamed.json().find("could not find translator key in json"), std::string::npos);
}

TEST_F(TranslatorClient, CreatorThatReturnsNothingIsAnErrorNotACrash) {
    TestTranslators::returnNull = true;
    Status record;
    raise(record, -9001, "test_translator");
    Status status;
    qvxlator::Session session;
    qvhtl::String out;
    qvxlator::json1::translateErrStatusToRawText(&session, record.get(), 0, qvmxlate_kStaticText,
                                                 out, status.get());
    // The creator returned null without setting the status, so the client has to supply both the
    // error code and the translator's name.
    EXPECT_EQ(status.code(), -52000);
    EXPECT_NE(status.json().find("\"xlatorName\":\"test_translator\""), std::string::npos);

    // The whole translation falls back to the bare code.
    Status fallback;
    EXPECT_EQ(translate(record.get(), 0, qvmxlate_kStaticText, fallback),
              "Test explanation of code -9001.");
}

TEST_F(TranslatorClient, ReallocateFreesGrowsAndRespectsAFailedStatus) {
    Status status;
    void* p = qvxlatorclient_reallocate(nullptr, 16, nullptr, status.get());
    ASSERT_NE(p, nullptr);
    // Growing a block works without a status, so a null status pointer must be accepted.
    p = qvxlatorclient_reallocate(p, 64, nullptr, nullptr);
    ASSERT_NE(p, nullptr);
    // Size 0 frees the block. The null result means success here, and p must not be used again.
    EXPECT_EQ(qvxlatorclient_reallocate(p, 0, nullptr, status.get()), nullptr);
    // Set only after the block has been freed. With a failed status the function allocates nothing
    // and returns null.
    qverr_Status_setCode(status.get(), -1);
    EXPECT_EQ(qvxlatorclient_reallocate(nullptr, 16, nullptr, status.get()), nullptr);
}
