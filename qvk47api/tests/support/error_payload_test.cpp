/*
 * Checks the JSON text that error details produce. A code and a site are set in a status record,
 * attaching a translator name gives an ErrorPayload handle, and an add call writes an entry into
 * the ordered_data array and returns the handle for the next one. The handle is inactive when
 * another translator already owns the payload, when the JSON cannot take entries or when the
 * buffer cannot grow, and further adds then leave the text alone. Texts are mostly compared byte
 * for byte, so member order and number format are part of what is fixed here.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "helpers/SmallStack.h"
#include "helpers/StatusRecord.h"
#include "support/errorCodes.h"
#include "support/errorPayload.h"
#include "support/status.h"

namespace {

using testing_status::Record;

// kSiteText below is this site written as JSON, so the two must change together.
const qverr_ErrorSite kPayloadSite{"src/a.cpp", 12, "qvk47api", "errorAttributeNotFound"};
const std::string kSiteText = "\"error_constant\":\"errorAttributeNotFound\",\"file\":\"src/a.cpp\","
                              "\"line\":12,\"component\":\"qvk47api\"";
// Ends just after the opening bracket of the array. A test appends its entries and then "]}}",
// which closes the array, translator_info and the payload object. Note that is_debug is the string
// "0" while version is a number.
const std::string kPayloadInfo = "\"translator\":\"mxlator_qvK47API\",\"translator_info\":{\"is_debug\":"
                          "\"0\",\"version\":1,\"ordered_data\":[";

TEST(ErrorPayload, RaiseWithAttributeAndChannelIsByteExact) {
    Record r;
    ASSERT_TRUE(qverr_Status_setCodeWithConstant(&r, qverr::kErrorAttributeNotFound, &kPayloadSite, nullptr));
    // The calls chain because an add returns a handle, and isActive at the end tells whether the
    // whole chain was written.
    EXPECT_TRUE(qvxlator_attachTranslatorName("mxlator_qvK47API", &r)
                    .addUsageUint32("kUsageTypeAttributeIdentifier", 1250001)
                    .addUsageString("kUsageTypeChannelName", "0")
                    .isActive());
    EXPECT_EQ(r.text(),
              "{" + kSiteText + "," + kPayloadInfo +
                  "{\"type\":\"usage\",\"usage\":\"kUsageTypeAttributeIdentifier\",\"value\":1250001,"
                  "\"value_type\":\"uint32_t\"},{\"type\":\"usage\",\"usage\":\"kUsageTypeChannelName\","
                  "\"value\":\"0\",\"value_type\":\"string\"}]}}");
}

TEST(ErrorPayload, EntryFormsOfEveryValueType) {
    struct Case {
        const char* name;
        // A plain function pointer is enough because the lambdas in the table capture nothing.
        qverr::ErrorPayload (*add)(const qverr::ErrorPayload&);
        const char* entry;
    };
    // 32-bit integers are bare numbers, but 64-bit ones are quoted: a reader that stores numbers
    // as doubles holds integers exactly only up to 2^53, far below 18446744073709551615. Floats
    // are quoted too, in engineering form, and an enum carries its type id in a nested value_type
    // object. Lists share one value_type for all elements, even when empty.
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
             // JSON has no literal for infinity or NaN, so these values can appear only as
             // strings.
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
        {"elaboration",
         [](const qverr::ErrorPayload& p) { return p.addElaboration("Memory full"); },
         "{\"type\":\"elaboration\",\"usage\":\"Memory full\"}"},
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
        // A new record per case keeps ordered_data down to the single entry under test.
        Record r;
        qverr_Status_setCodeWithConstant(&r, -1, &kPayloadSite, nullptr);
        const qverr::ErrorPayload after = c.add(qvxlator_attachTranslatorName("mxlator_qvK47API", &r));
        EXPECT_TRUE(after.isActive()) << c.name;
        EXPECT_EQ(r.text(), "{" + kSiteText + "," + kPayloadInfo + c.entry + "]}}") << c.name;
    }
}

TEST(ErrorPayload, SameTranslatorAppendsAndAnotherIsIgnored) {
    Record r;
    qverr_Status_setCodeWithConstant(&r, -1, &kPayloadSite, nullptr);
    EXPECT_TRUE(qvxlator_attachTranslatorName("mxlator_qvK47API", &r).addComment("one").isActive());
    // The second attach finds its own name in the payload and continues the same array, so "two"
    // lands after "one" and no second translator_info appears.
    EXPECT_TRUE(qvxlator_attachTranslatorName("mxlator_qvK47API", &r).addComment("two").isActive());
    const std::string expected = "{" + kSiteText + "," + kPayloadInfo +
                                 "{\"type\":\"comment\",\"comment\":\"one\"},"
                                 "{\"type\":\"comment\",\"comment\":\"two\"}]}}";
    EXPECT_EQ(r.text(), expected);

    // The payload already belongs to mxlator_qvK47API. The handle comes back inactive, and adding
    // through it is allowed but has no effect, as the unchanged text shows.
    qverr::ErrorPayload other = qvxlator_attachTranslatorName("mxlator_Tarvex", &r);
    EXPECT_FALSE(other.isActive());
    EXPECT_FALSE(other.addComment("x").addUsageUint32("U", 1).addUsageFloat("U", 1.0).isActive());
    EXPECT_EQ(r.text(), expected);
}

TEST(ErrorPayload, ExistingTranslatorInfoIsCompleted) {
    struct Case {
        const char* payload;
        const char* expected;
    };
    // Missing members go in at the front of translator_info, so {"x":2} keeps its x after
    // ordered_data. If ordered_data is already an array, the entry is appended to it and neither
    // is_debug nor version is added. An ordered_data that is an object, a translator that is a
    // number and a payload that is an array are left as they are.
    const Case cases[] = {
        {"{\"translator\":\"T\"}",
         "{\"translator\":\"T\",\"translator_info\":{\"is_debug\":\"0\",\"version\":1,"
         "\"ordered_data\":[{\"type\":\"comment\",\"comment\":\"c\"}]}}"},
        {"{\"translator\":\"T\",\"translator_info\":{}}",
         "{\"translator\":\"T\",\"translator_info\":{\"is_debug\":\"0\",\"version\":1,"
         "\"ordered_data\":[{\"type\":\"comment\",\"comment\":\"c\"}]}}"},
        // A foreign payload may hold blanks in an empty object.
        {"{\"translator\":\"T\",\"translator_info\":{ }}",
         "{\"translator\":\"T\",\"translator_info\":{\"is_debug\":\"0\",\"version\":1,"
         "\"ordered_data\":[{\"type\":\"comment\",\"comment\":\"c\"}] }}"},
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
        // Stores the text as it stands, which stands in for a payload written by someone else.
        qverr_Status_setJson(&r, c.payload);
        const bool active = qvxlator_attachTranslatorName("T", &r).addComment("c").isActive();
        // Rows whose expected text equals the payload are the ones that must be refused, so the
        // handle has to be active exactly when the text changes.
        EXPECT_EQ(active, std::string(c.payload) != c.expected) << c.payload;
        EXPECT_EQ(r.text(), c.expected) << c.payload;
    }
}

TEST(ErrorPayload, GrowsPastTheFirstBuffer) {
    Record r;
    qverr_Status_setCodeWithConstant(&r, -1, &kPayloadSite, nullptr);
    qverr::ErrorPayload p = qvxlator_attachTranslatorName("mxlator_qvK47API", &r);
    // Ten comments of 300 characters, with about 30 characters of JSON around each, come to
    // roughly 3500 bytes with the header. That is past 2048, so the buffer ends at the next power
    // of two, 4096.
    const std::string longText(300, 'c');
    for (int i = 0; i < 10; ++i)
        p = p.addComment(longText.c_str());
    EXPECT_TRUE(p.isActive());
    EXPECT_EQ(r.s.capacity, 4096u);
    const char* data = qvjson_findMember(qvjson_findMember(r.s.json, "translator_info"), "ordered_data");
    int n = 0;
    // scanValue returns the end of the current element, and nextElement goes from there to the
    // following one or gives null at the end of the array.
    for (const char* e = qvjson_firstElement(data); e; e = qvjson_nextElement(qvjson_scanValue(e, nullptr)))
        ++n;
    EXPECT_EQ(n, 10);
}

TEST(ErrorPayload, AttachCreatesThePayloadOfAnEmptyRecord) {
    Record r;
    // With no JSON in the record, attaching writes a payload of its own, without error_constant or
    // site. The unused handle leaves an empty array behind.
    qvxlator_attachTranslatorName("T", &r);
    EXPECT_EQ(r.text(), "{\"translator\":\"T\",\"translator_info\":{\"is_debug\":\"0\",\"version\":1,"
                        "\"ordered_data\":[]}}");
}

// Objects nested `depth` levels deep under "a", inside a payload object.
std::string deepPayload(const char* opener, char closer, size_t depth) {
    // With opener "[" and depth 2 the result is {"translator":"T","a":[[1]]}. The opener may be
    // several characters long, but the closer is one character repeated depth times.
    std::string text = "{\"translator\":\"T\",\"a\":";
    for (size_t i = 0; i < depth; ++i)
        text += opener;
    text += '1';
    text.append(depth, closer);
    return text + "}";
}

TEST(ErrorPayload, DeeplyNestedForeignPayloadTakesNoDetails) {
    struct Case {
        const char* opener;
        char closer;
        size_t depth;
        bool takesDetails;
    };
    // 999 arrays inside the outer object make 1000 levels, which are accepted; 1000 arrays make
    // 1001, which are not.
    const Case cases[] = {
        {"[", ']', 100000, false},
        {"{\"a\":", '}', 100000, false},
        // The top-level object is one level of the limit.
        {"[", ']', 999, true},
        {"[", ']', 1000, false},
    };
    for (const Case& c : cases) {
        const std::string payload = deepPayload(c.opener, c.closer, c.depth);
        Record r;
        // Storing the text succeeds at any of these depths, so the refusal comes from attaching.
        ASSERT_NE(qverr_Status_setJson(&r, payload.c_str()), nullptr);
        bool active = false;
        // 256 KiB shared by 100000 levels is under 3 bytes a level, so a scan that used a stack
        // frame for each level would overflow here.
        qvtest::runOnStack(256 * 1024, [&] {
            active = qvxlator_attachTranslatorName("T", &r).addComment("c").isActive();
        });
        EXPECT_EQ(active, c.takesDetails) << c.opener << " " << c.depth;
        if (!c.takesDetails) {
            EXPECT_EQ(r.text(), payload) << c.opener << " " << c.depth;
        }
    }
}

// A record whose buffer may not grow beyond `budget` bytes.
struct BudgetRecord {
    qverr_Status s; // first member: the callback finds the budget through it
    uint32_t budget;

    explicit BudgetRecord(uint32_t b) : budget(b) {
        qverr_Status_init(&s);
        // Set after init, so that nothing init stores can replace it.
        s.reallocate = &reallocate;
    }
    ~BudgetRecord() { qverr_Status_release(&s); }
    std::string text() const { return s.json ? s.json : ""; }
    static bool reallocate(qverr_Status* status, int32_t n) {
        // The default callback allocates 512 bytes or the next power of two.
        const uint32_t size = n <= 512 ? 512 : std::bit_ceil(static_cast<uint32_t>(n));
        // With a budget of 1024, a request for 600 bytes rounds up to 1024 and passes, while 1100
        // rounds up to 2048 and is refused. A request of zero or less skips the check and goes to
        // the default callback.
        if (n > 0 && size > reinterpret_cast<BudgetRecord*>(status)->budget)
            return false;
        return qverr_Status_defaultReallocate(status, n);
    }
};

TEST(ErrorPayload, GrowthFailingPartWayKeepsCodeAndValidJsonAndStops) {
    const std::string text200(200, 'x');
    // Every kind of entry; a padding member in front moves the point where
    // growth fails through all of them.
    const std::vector<qverr::ErrorPayload (*)(const qverr::ErrorPayload&, const char*)> adders = {
        [](const qverr::ErrorPayload& p, const char*) { return p.addUsageUint32("U", 1250001); },
        [](const qverr::ErrorPayload& p, const char* t) { return p.addUsageString("U", t); },
        [](const qverr::ErrorPayload& p, const char* t) {
            return p.addUsageStringList("U", {t, t});
        },
        [](const qverr::ErrorPayload& p, const char*) {
            return p.addUsageEnumList("U", 1250003, {0, 1, 2});
        },
        [](const qverr::ErrorPayload& p, const char*) {
            return p.addUsageFloatList("U", {0.5, 2e3, 1e-9});
        },
        [](const qverr::ErrorPayload& p, const char*) { return p.addUsageEnum("U", 1250003, 1); },
        [](const qverr::ErrorPayload& p, const char* t) { return p.addComment(t); },
        [](const qverr::ErrorPayload& p, const char*) { return p.addUsageFloat("U", 0.0015); },
    };
    // Four rounds of eight adders make 32 entries, several of them longer than 200 characters,
    // which is more than 2048 bytes can hold.
    constexpr int kRounds = 4;
    // 0 and 511 lie below the smallest allocation of 512, so no payload can exist. 512, 1024 and
    // 2048 run out part way, and 1 MiB holds everything.
    for (uint32_t budget : {0u, 511u, 512u, 1024u, 2048u, 1u << 20}) {
        // Steps of 29 give twelve paddings from 0 to 319, which shift the entries against the
        // fixed buffer limit.
        for (size_t pad = 0; pad < 330; pad += 29) {
            SCOPED_TRACE(std::to_string(budget) + " bytes, padding " + std::to_string(pad));
            BudgetRecord r(budget);
            qverr_Status_setCodeWithConstant(&r.s, -52003, &kPayloadSite, nullptr);
            // Null means the buffer could not be obtained, and the padding is then left out.
            if (char* top = qverr_Status_reserveJson(&r.s, 2))
                qverr_Status_addStringMember(&r.s, top, "pad", std::string(pad, 'p').c_str());
            qverr::ErrorPayload p = qvxlator_attachTranslatorName("mxlator_qvK47API", &r.s);
            // Growth may already fail while the translator is attached.
            std::string afterFailure = p.isActive() ? "<never failed>" : r.text();
            int written = 0;
            for (int round = 0; round < kRounds; ++round) {
                for (auto add : adders) {
                    const bool wasActive = p.isActive();
                    p = add(p, (text200 + std::to_string(round)).c_str());
                    // Counts an entry only if the handle was active both before and after the add.
                    written += wasActive && p.isActive();
                    // The handle changes from active to inactive at the failing add. The text is
                    // captured at that moment, to be compared with the text after all remaining
                    // adds.
                    if (wasActive && !p.isActive())
                        afterFailure = r.text();
                }
            }
            EXPECT_EQ(r.s.code, -52003);
            EXPECT_LE(r.s.capacity, budget);
            // The code survives without a payload, and there is no text to parse.
            if (budget < 512) {
                EXPECT_EQ(r.s.json, nullptr);
                continue;
            }
            const std::string text = r.text();
            // rapidjson gives a judgement on the text that does not depend on the project's own
            // JSON scanner.
            rapidjson::Document d;
            d.Parse(text.c_str());
            ASSERT_FALSE(d.HasParseError()) << text;
            EXPECT_STREQ(d["error_constant"].GetString(), "errorAttributeNotFound");
            if (budget == 1u << 20) {
                EXPECT_TRUE(p.isActive());
                EXPECT_EQ(written, kRounds * static_cast<int>(adders.size()));
            } else {
                EXPECT_FALSE(p.isActive());
                EXPECT_EQ(text, afterFailure) << "nothing written after the failed entry";
            }
            // Every entry that was reported written is there.
            if (d.HasMember("translator_info") &&
                d["translator_info"].HasMember("ordered_data")) {
                // A lower bound, since the entry during which the handle went inactive is not
                // counted.
                EXPECT_GE(d["translator_info"]["ordered_data"].Size(),
                          static_cast<unsigned>(written));
            }
        }
    }
}

TEST(FormatEngineering, Examples) {
    struct Case {
        double x;
        int decimals;
        const char* expected;
    };
    // The exponent is a multiple of three and is dropped when zero: 0.1 becomes 100.0e-3 and -250
    // stays -250.0. A mantissa that comes out whole is cut to one decimal, as in 2.0e3; otherwise
    // the requested number of decimals is printed, so -0.0015 with 2 gives -1.50e-3. The smallest
    // positive double, written 5e-324, prints as 4.940656e-324.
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
