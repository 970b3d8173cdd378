#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "support/errorCodes.h"
#include "support/errorPayload.h"
#include "helpers/StatusRecord.h"
#include "support/status.h"

namespace {

using testing_status::Record;

const qverr_ErrorSite kSite{"src/a.cpp", 12, "qvk47api", "errorAttributeNotFound"};
const std::string kSiteText = "\"error_constant\":\"errorAttributeNotFound\",\"file\":\"src/a.cpp\","
                              "\"line\":12,\"component\":\"qvk47api\"";
const std::string kInfo = "\"translator\":\"mxlator_qvK47API\",\"translator_info\":{\"is_debug\":"
                          "\"0\",\"version\":1,\"ordered_data\":[";

TEST(ErrorPayload, RaiseWithAttributeAndChannelIsByteExact) {
    Record r;
    ASSERT_TRUE(qverr_Status_setCodeWithConstant(&r, qverr::kErrorAttributeNotFound, &kSite, nullptr));
    qvxlator_attachTranslatorName("mxlator_qvK47API", &r)
        .addUsageUint32("kUsageTypeAttributeIdentifier", 1250001)
        .addUsageString("kUsageTypeChannelName", "0");
    EXPECT_EQ(r.text(),
              "{" + kSiteText + "," + kInfo +
                  "{\"type\":\"usage\",\"usage\":\"kUsageTypeAttributeIdentifier\",\"value\":1250001,"
                  "\"value_type\":\"uint32_t\"},{\"type\":\"usage\",\"usage\":\"kUsageTypeChannelName\","
                  "\"value\":\"0\",\"value_type\":\"string\"}]}}");
}

TEST(ErrorPayload, EntryFormsOfEveryValueType) {
    struct Case {
        const char* name;
        qverr::ErrorPayload (*add)(const qverr::ErrorPayload&);
        const char* entry;
    };
    const Case cases[] = {
        {"int32", [](const qverr::ErrorPayload& p) { return p.addUsageInt32("U", -7); },
         "{\"type\":\"usage\",\"usage\":\"U\",\"value\":-7,\"value_type\":\"int32_t\"}"},
        {"uint64",
         [](const qverr::ErrorPayload& p) { return p.addUsageUint64("U", 18446744073709551615ull); },
         "{\"type\":\"usage\",\"usage\":\"U\",\"value\":\"18446744073709551615\",\"value_type\":"
         "\"uint64_t\"}"},
        {"int64",
         [](const qverr::ErrorPayload& p) { return p.addUsageInt64("U", INT64_MIN); },
         "{\"type\":\"usage\",\"usage\":\"U\",\"value\":\"-9223372036854775808\",\"value_type\":"
         "\"int64_t\"}"},
        {"bool", [](const qverr::ErrorPayload& p) { return p.addUsageBool("U", true); },
         "{\"type\":\"usage\",\"usage\":\"U\",\"value\":true,\"value_type\":\"bool\"}"},
        {"float", [](const qverr::ErrorPayload& p) { return p.addUsageFloat("U", 123456789.0); },
         "{\"type\":\"usage\",\"usage\":\"U\",\"value\":\"123.456789e6\",\"value_type\":\"float\"}"},
        {"inf",
         [](const qverr::ErrorPayload& p) {
             return p.addUsageFloat("U", std::numeric_limits<double>::infinity());
         },
         "{\"type\":\"usage\",\"usage\":\"U\",\"value\":\"Infinity\",\"value_type\":\"float\"}"},
        {"-inf",
         [](const qverr::ErrorPayload& p) {
             return p.addUsageFloat("U", -std::numeric_limits<double>::infinity());
         },
         "{\"type\":\"usage\",\"usage\":\"U\",\"value\":\"-Infinity\",\"value_type\":\"float\"}"},
        {"nan", [](const qverr::ErrorPayload& p) { return p.addUsageFloat("U", std::nan("")); },
         "{\"type\":\"usage\",\"usage\":\"U\",\"value\":\"NaN\",\"value_type\":\"float\"}"},
        {"enum", [](const qverr::ErrorPayload& p) { return p.addUsageEnum("U", 1250012, 3); },
         "{\"type\":\"usage\",\"usage\":\"U\",\"value\":3,\"value_type\":{\"type\":\"enum\",\"id\":"
         "1250012,\"value_type\":\"int32_t\"}}"},
        {"comment", [](const qverr::ErrorPayload& p) { return p.addComment("say \"hi\""); },
         "{\"type\":\"comment\",\"comment\":\"say \\\"hi\\\"\"}"},
        {"empty", [](const qverr::ErrorPayload& p) { return p.addEmpty(); },
         "{\"type\":\"empty\"}"},
        {"header",
         [](const qverr::ErrorPayload& p) { return p.addHeaderEntry("Invalid \"Cal\" Data"); },
         "{\"type\":\"header\",\"usage\":\"Invalid \\\"Cal\\\" Data\"}"},
        {"strings",
         [](const qverr::ErrorPayload& p) { return p.addUsageStringList("U", {"a", "b"}); },
         "{\"type\":\"usage\",\"usage\":\"U\",\"value\":[\"a\",\"b\"],\"value_type\":\"string\"}"},
        {"floats",
         [](const qverr::ErrorPayload& p) { return p.addUsageFloatList("U", {0.5, 2000}); },
         "{\"type\":\"usage\",\"usage\":\"U\",\"value\":[\"500.0e-3\",\"2.0e3\"],\"value_type\":"
         "\"float\"}"},
        {"enums",
         [](const qverr::ErrorPayload& p) { return p.addUsageEnumList("U", 7, {1, 2}); },
         "{\"type\":\"usage\",\"usage\":\"U\",\"value\":[1,2],\"value_type\":{\"type\":\"enum\","
         "\"id\":7,\"value_type\":\"int32_t\"}}"},
        {"empty list",
         [](const qverr::ErrorPayload& p) { return p.addUsageStringList("U", {}); },
         "{\"type\":\"usage\",\"usage\":\"U\",\"value\":[],\"value_type\":\"string\"}"},
    };
    for (const Case& c : cases) {
        Record r;
        qverr_Status_setCodeWithConstant(&r, -1, &kSite, nullptr);
        const qverr::ErrorPayload after = c.add(qvxlator_attachTranslatorName("mxlator_qvK47API", &r));
        EXPECT_TRUE(after.isActive()) << c.name;
        EXPECT_EQ(r.text(), "{" + kSiteText + "," + kInfo + c.entry + "]}}") << c.name;
    }
}

TEST(ErrorPayload, SameTranslatorAppendsAndAnotherIsIgnored) {
    Record r;
    qverr_Status_setCodeWithConstant(&r, -1, &kSite, nullptr);
    qvxlator_attachTranslatorName("mxlator_qvK47API", &r).addComment("one");
    qvxlator_attachTranslatorName("mxlator_qvK47API", &r).addComment("two");
    const std::string expected = "{" + kSiteText + "," + kInfo +
                                 "{\"type\":\"comment\",\"comment\":\"one\"},"
                                 "{\"type\":\"comment\",\"comment\":\"two\"}]}}";
    EXPECT_EQ(r.text(), expected);

    qverr::ErrorPayload other = qvxlator_attachTranslatorName("mxlator_Tarvex", &r);
    EXPECT_FALSE(other.isActive());
    other.addComment("x").addUsageUint32("U", 1).addUsageFloat("U", 1.0);
    EXPECT_EQ(r.text(), expected);
}

TEST(ErrorPayload, ExistingTranslatorInfoIsCompleted) {
    struct Case {
        const char* payload;
        const char* expected;
    };
    const Case cases[] = {
        {"{\"translator\":\"T\"}",
         "{\"translator\":\"T\",\"translator_info\":{\"is_debug\":\"0\",\"version\":1,"
         "\"ordered_data\":[{\"type\":\"comment\",\"comment\":\"c\"}]}}"},
        {"{\"translator\":\"T\",\"translator_info\":{}}",
         "{\"translator\":\"T\",\"translator_info\":{\"is_debug\":\"0\",\"version\":1,"
         "\"ordered_data\":[{\"type\":\"comment\",\"comment\":\"c\"}]}}"},
        {"{\"translator\":\"T\",\"translator_info\":{\"x\":2}}",
         "{\"translator\":\"T\",\"translator_info\":{\"is_debug\":\"0\",\"version\":1,"
         "\"ordered_data\":[{\"type\":\"comment\",\"comment\":\"c\"}],\"x\":2}}"},
        {"{\"translator\":\"T\",\"translator_info\":{\"ordered_data\":[1]},\"z\":0}",
         "{\"translator\":\"T\",\"translator_info\":{\"ordered_data\":[1,{\"type\":\"comment\","
         "\"comment\":\"c\"}]},\"z\":0}"},
        // Payloads that cannot take details stay as they are.
        {"{\"translator\":\"T\",\"translator_info\":{\"ordered_data\":{}}}",
         "{\"translator\":\"T\",\"translator_info\":{\"ordered_data\":{}}}"},
        {"{\"translator\":7}", "{\"translator\":7}"},
        {"[1]", "[1]"},
    };
    for (const Case& c : cases) {
        Record r;
        qverr_Status_setJson(&r, c.payload);
        qvxlator_attachTranslatorName("T", &r).addComment("c");
        EXPECT_EQ(r.text(), c.expected) << c.payload;
    }
}

TEST(ErrorPayload, GrowsPastTheFirstBuffer) {
    Record r;
    qverr_Status_setCodeWithConstant(&r, -1, &kSite, nullptr);
    qverr::ErrorPayload p = qvxlator_attachTranslatorName("mxlator_qvK47API", &r);
    const std::string longText(300, 'c');
    for (int i = 0; i < 10; ++i)
        p = p.addComment(longText.c_str());
    EXPECT_TRUE(p.isActive());
    EXPECT_EQ(r.s.capacity, 4096u);
    const char* data = qvjson_findMember(qvjson_findMember(r.s.json, "translator_info"), "ordered_data");
    int n = 0;
    for (const char* e = qvjson_firstElement(data); e; e = qvjson_nextElement(qvjson_scanValue(e, nullptr)))
        ++n;
    EXPECT_EQ(n, 10);
}

TEST(ErrorPayload, AttachCreatesThePayloadOfAnEmptyRecord) {
    Record r;
    qvxlator_attachTranslatorName("T", &r);
    EXPECT_EQ(r.text(), "{\"translator\":\"T\",\"translator_info\":{\"is_debug\":\"0\",\"version\":1,"
                        "\"ordered_data\":[]}}");
}

TEST(FormatEngineering, Examples) {
    struct Case {
        double x;
        int decimals;
        const char* expected;
    };
    const Case cases[] = {
        {0.0015, 6, "1.500000e-3"},  {2000, 6, "2.0e3"},       {-250, 6, "-250.0"},
        {0, 6, "0.0"},               {0.1, 6, "100.0e-3"},     {0.5, 6, "500.0e-3"},
        {1, 6, "1.0"},               {1e-9, 6, "1.000000e-9"}, {123456789, 6, "123.456789e6"},
        {-0.0015, 2, "-1.50e-3"},    {1e6, 6, "1.0e6"},    {5e-324, 6, "4.940656e-324"},
        {std::numeric_limits<double>::infinity(), 6, "Infinity"},
        {-std::numeric_limits<double>::infinity(), 6, "-Infinity"},
        {std::nan(""), 6, "NaN"},
    };
    for (const Case& c : cases) {
        char buf[100];
        qverr::formatEngineering(buf, sizeof buf, c.decimals, c.x);
        EXPECT_STREQ(buf, c.expected) << c.x;
    }
}

} // namespace
