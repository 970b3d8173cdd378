// Reading a configuration document: bounded parsing, validation against the
// schema with its pointers, the header rules in their order, and the
// decoding of attribute entries before anything is applied.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "helpers/PayloadJson.h"
#include "helpers/SmallStack.h"
#include "impexp/importexport/AttributeErrors.h"
#include "impexp/importexport/AttributeJSONParser.h"
#include "impexp/importexport/DocumentTexts.h"
#include "impexp/importexport/ExportableAttributes.h"
#include "impexp/importexport/JSONDocumentParser.h"
#include "impexp/importexport/JSONSchemaGenerator.h"
#include "impexp/importexport/JSONStringParser.h"

namespace {

using testing_payload::catchStatus;
using testing_payload::Payload;

// Status codes are spelled unsigned, and the tests cast the caught code to the same type, so that
// a status held as a negative signed number still compares equal to the hex form.
constexpr std::uint32_t kCorrupted = 0xBFFA87B6u;
constexpr std::uint32_t kInvalidSchema = 0xBFFA87B7u;

// The validation schema assembled from the two embedded texts.
std::string readerValidationSchema() {
    // The flag true is what puts "attributes" into the schema's "required" list; without it the
    // case with the member cut out would pass validation.
    impexp::JSONSchemaGenerator generator;
    generator.addEntity("attributes", impexp::kAttributesSchema, true);
    return generator.getSchema();
}

// A document as the writer gives it, with the parts a case changes (an
// empty part keeps the writer's).
std::string readerDocument(std::string versions = {}, std::string devices = {},
                           std::string attributes = {}, std::string version = {}) {
    // Empty means "keep the default", so a case that wants an empty list has to pass "[]" and not
    // an empty string.
    if (versions.empty())
        versions = R"("formatVersion": 1, "oldestCompatibleFormatVersion": 1)";
    if (devices.empty())
        devices = R"([{"alias": "Alpha", "modelNumber": 30466}])";
    if (attributes.empty())
        attributes = "[]";
    if (version.empty())
        version = "23.8.0f150";
    // The versions, devices and attributes parts go in as raw JSON, while version lands between
    // quotes and must be bare text. The spacing before "attributes" matters, as one case searches
    // for that exact piece in order to remove it.
    return "{" + versions + R"(, "timeStamp": "2024-01-15T08:30:00",
        "session": {"resourceName": "Alpha", "channels": "", "optionString": ""},
        "generatedBy": {"name": "libtarvexk47_aux.so.23.8.0", "version": ")" +
           version + R"("}, "devices": )" + devices + R"(, "attributes": )" + attributes + "}";
}

// One schema failure as a payload reports it: rule points into the schema, path points into the
// document, and keyword is the schema keyword that was not met.
struct SchemaViolation {
    std::uint32_t code = 0;
    std::string rule, keyword, path;
};

// The three texts are told apart by position, so the usages are checked in order before the values
// are taken. With any other number of entries the texts stay empty, and the caller's comparison of
// keyword or path then shows the mismatch.
SchemaViolation violationOf(const impexp::JSONStringParser& parser, const std::string& text) {
    const auto [code, json] = catchStatus([&] { (void)parser.parse(text.c_str()); });
    SchemaViolation violation{static_cast<std::uint32_t>(code), "", "", ""};
    const auto entries = Payload(json.c_str()).entries();
    if (entries.size() == 3) {
        EXPECT_EQ(entries[0].usage, "impexp_kUsageTypeSchemaRuleViolation");
        EXPECT_EQ(entries[1].usage, "impexp_kUsageTypeSchemaViolationType");
        EXPECT_EQ(entries[2].usage, "impexp_kUsageTypeSchemaErrorPath");
        violation.rule = entries[0].value;
        violation.keyword = entries[1].value;
        violation.path = entries[2].value;
    }
    return violation;
}

TEST(DocumentText, TextsThatAreNoSingleJsonValueAreCorrupt) {
    const impexp::JSONStringParser parser(readerValidationSchema());
    // Nothing at all, blanks only, a good document followed by a second value, and a member
    // without its value: each has to end in the same status with a single payload entry.
    for (const std::string& text : {std::string(), std::string(" \t\r\n"), readerDocument() + " {}",
                                    std::string("{\"a\":}")}) {
        const auto [code, json] = catchStatus([&] { (void)parser.parse(text.c_str()); });
        EXPECT_EQ(static_cast<std::uint32_t>(code), kCorrupted) << text;
        const Payload payload(json.c_str());
        EXPECT_EQ(payload.member("error_constant"), "errors::corruptedFormat");
        const auto entries = payload.entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].comment, "Invalid JSON File!!!");
    }
    // A null pointer is told apart from an empty text: it has a status and an error constant of
    // its own instead of the corrupted format.
    const auto [code, json] = catchStatus([&] { (void)parser.parse(nullptr); });
    EXPECT_EQ(static_cast<std::uint32_t>(code), 0xBFFA9053u);
    EXPECT_EQ(Payload(json.c_str()).member("error_constant"), "qvmxl::kErrorNULLPtr");
    // The counterpart to the refusals: the same parser object still accepts a good document after
    // it has failed several times.
    EXPECT_NO_THROW((void)parser.parse(readerDocument().c_str()));
}

TEST(DocumentText, SchemaViolationsNameRuleKeywordAndValue) {
    const impexp::JSONStringParser parser(readerValidationSchema());
    // A failure at the root gives empty pointers, which as URI fragments are written "#" for the
    // rule and the value alike.
    SchemaViolation v = violationOf(parser, "[]");
    EXPECT_EQ(v.code, kInvalidSchema);
    EXPECT_EQ(v.keyword, "type");
    EXPECT_EQ(v.rule, "#");
    EXPECT_EQ(v.path, "#");

    std::string noAttributes = readerDocument();
    // The piece searched for is 18 characters long, comma and blank included, so the object stays
    // well formed without it. If the default document were spaced differently, find would return
    // npos and replace would throw.
    noAttributes.replace(noAttributes.find(R"(, "attributes": [])"), 18, "");
    v = violationOf(parser, noAttributes);
    EXPECT_EQ(v.code, kInvalidSchema);
    EXPECT_EQ(v.keyword, "required");

    // The fraction makes RapidJSON read 1.0 as a double, so the member fails on its type although
    // the value is whole.
    v = violationOf(parser,
                    readerDocument(R"("formatVersion": 1.0, "oldestCompatibleFormatVersion": 1)"));
    EXPECT_EQ(v.code, kInvalidSchema);
    EXPECT_EQ(v.keyword, "type");
    EXPECT_EQ(v.path, "#/formatVersion");

    // The entry has id, channel and name, which leaves "value" as the member whose absence is
    // reported.
    v = violationOf(parser, readerDocument({}, {}, R"([{"id": 1, "channel": "", "name": "x"}])"));
    EXPECT_EQ(v.keyword, "required");
    // "name" is not required.
    EXPECT_NO_THROW((void)parser.parse(
        readerDocument({}, {}, R"([{"id": 1, "channel": "", "value": 2}])").c_str()));

    // RFC 6901 tokens as URI fragments: ~0, ~1, percent-encoded other bytes.
    const impexp::JSONStringParser named(
        R"({"properties": {"a~b/c \u00e9": {"type": "integer"}}})");
    v = violationOf(named, R"({"a~b/c \u00e9": "text"})");
    EXPECT_EQ(v.rule, "#/properties/a~0b~1c%20%C3%A9");
    EXPECT_EQ(v.path, "#/a~0b~1c%20%C3%A9");
}

TEST(DocumentText, SizeAndNestingAreBoundedBeforeParsing) {
    // The empty schema accepts every JSON value, so a refusal below comes from the bounds or the
    // syntax and not from validation.
    const impexp::JSONStringParser anything("{}");
    // True only when parsing ends in the corrupted status; a text that parses gives false.
    const auto refused = [&](const std::string& text) {
        try {
            (void)anything.parse(text.c_str());
            return false;
        } catch (const qverr::Exception& e) {
            return static_cast<std::uint32_t>(e.code()) == kCorrupted;
        }
    };
    // Deep input on a small stack, as a caller's worker thread may have.
    qvtest::runOnStack(256 * 1024, [&] {
        // With 256 KiB for 100000 levels, a recursive reader would have under three bytes a level,
        // so the depth has to be refused before anything descends into it.
        EXPECT_TRUE(refused(std::string(100000, '[')));
        // The brackets balance here, so the nesting limit alone decides: 33 levels are refused and
        // 32 are read.
        EXPECT_TRUE(refused(std::string(33, '[') + std::string(33, ']')));
        EXPECT_FALSE(refused(std::string(32, '[') + std::string(32, ']')));
        // Brackets inside strings do not nest, escaped quotes do not end them.
        EXPECT_FALSE(refused("[\"\\\"" + std::string(100, '{') + "\"]"));
        // A string of exactly the cap is read; one byte more is not.
        std::string text(impexp::kMaxDocumentBytes, 'a');
        // The quotes overwrite the first and last byte instead of being added, which keeps the
        // whole text, quotes included, at exactly the cap.
        text.front() = '"';
        text.back() = '"';
        EXPECT_FALSE(refused(text));
        // The extra byte goes inside the quotes, so the text remains valid JSON and only its
        // length can be the reason for the refusal.
        text.insert(1, "a");
        EXPECT_TRUE(refused(text));
        // The check goes by the length it is given. With the cap as length the closing quote is
        // left out, yet the answer is true: it judges bounds, not well-formedness.
        EXPECT_FALSE(impexp::isWithinDocumentBounds(text.c_str(), text.size()));
        EXPECT_TRUE(impexp::isWithinDocumentBounds(text.c_str(), impexp::kMaxDocumentBytes));
    });
}

TEST(DocumentText, DoublesReadBackExactly) {
    // As RapidJSON's writer gives them; a parse of normal precision misses
    // the first three by a unit in the last place.
    for (const double value : {0.1 + 0.2, 2.0000000000000004, 1.3927926388013963e-143,
                               2.2250738585072014e-308, 5e-324}) {
        // The array gives the number a place at index 0. The last two values are the smallest
        // normal and the smallest subnormal double, where lost digits show first.
        rapidjson::StringBuffer text;
        rapidjson::Writer<rapidjson::StringBuffer> writer(text);
        writer.StartArray();
        writer.Double(value);
        writer.EndArray();
        const auto document = impexp::parseJSONText(text.GetString());
        ASSERT_NE(document, nullptr) << text.GetString();
        // The comparison is exact on purpose; a tolerance would hide the error of one unit in the
        // last place that this test looks for.
        EXPECT_EQ((*document)[0].GetDouble(), value) << text.GetString();
    }
}

// Correctly rounded values (Python's float of the same texts; the smallest
// subnormal's half is 2^-1075 = 2.47032822920623272088...e-324): a zero keeps
// its sign whatever its exponent, and halfway neighbours round each their way.
TEST(DocumentText, NumbersAreConvertedExactlyOrRefused) {
    struct Case {
        const char* text;
        double value;
    };
    // Around the halfway point 2.47032822920623272...e-324, the text ending in 327 lies just below
    // and gives zero, while the one ending in 328 lies just above and gives the smallest
    // subnormal. The last text is 2^64, one more than the largest unsigned 64-bit integer, so it
    // has to become a double.
    for (const Case& c :
         {Case{"[0e+308]", 0.0}, Case{"[-0E308]", -0.0},
          Case{"[0.0000000000000000000000001e-300]", 0.0}, Case{"[2.4703282292062327e-324]", 0.0},
          Case{"[2.4703282292062328e-324]", 5e-324},
          Case{"[4.94065645841246541250017e-324]", 5e-324}, Case{"[1e-400]", 0.0},
          Case{"[18446744073709551616]", 18446744073709551616.0}}) {
        SCOPED_TRACE(c.text);
        const auto document = impexp::parseJSONText(c.text);
        ASSERT_NE(document, nullptr);
        ASSERT_TRUE((*document)[0].IsDouble());
        const double value = (*document)[0].GetDouble();
        EXPECT_EQ(value, c.value);
        // Needed beside the equality check because 0.0 and -0.0 compare equal; only the sign bit
        // shows that "-0E308" kept its minus.
        EXPECT_EQ(std::signbit(value), std::signbit(c.value));
    }
    // Integers keep the reader's kinds.
    const auto integers = impexp::parseJSONText("[-2147483648, 4294967295, -9223372036854775808, "
                                                "18446744073709551615, -0]");
    // The array holds the edges of the integer kinds: -2^31, 2^32 - 1, -2^63 and 2^64 - 1, each of
    // which must stay an integer and not turn into a double.
    ASSERT_NE(integers, nullptr);
    EXPECT_TRUE((*integers)[0].IsInt());
    EXPECT_TRUE((*integers)[1].IsUint() && !(*integers)[1].IsInt());
    EXPECT_EQ((*integers)[2].GetInt64(), INT64_MIN);
    EXPECT_TRUE((*integers)[3].IsUint64() && !(*integers)[3].IsInt64());
    // Here -0 counts as an integer, yet the attribute tests expect its sign back when the
    // session's type is a real, so both sides have to be kept when number reading changes.
    EXPECT_TRUE((*integers)[4].IsInt() && !(*integers)[4].IsDouble());
    // The first two exceed the largest double, about 1.797e308, and the other two are malformed.
    // Overflow is refused, unlike underflow, where 1e-400 above is read as zero.
    for (const char* refused : {"[1e400]", "[-1.8e308]", "[1e]", "[01]"})
        EXPECT_EQ(impexp::parseJSONText(refused), nullptr) << refused;
}

// The header rules against a session of model 30466 aliased "Alpha".
class DocumentHeaderRules : public ::testing::Test {
protected:
    // This body runs after documents has been built from header, so the cases that match model
    // 30466 count on the parser seeing the device added here. A model of 4294997762 matches as
    // well, being 2^32 + 30466.
    DocumentHeaderRules() { header.devices.push_back({"Alpha", 30466}); }

    // Runs the schema check and then the header rules, as a reader would. A default exception is
    // thrown after both succeed, so that an accepted document also ends in a caught status, namely
    // 0.
    std::uint32_t codeOf(const std::string& text, std::string* json = nullptr) {
        const impexp::JSONStringParser strings(readerValidationSchema());
        const auto [code, payload] = catchStatus([&] {
            documents.parse(strings.parse(text.c_str()), {});
            throw qverr::Exception();
        });
        if (json)
            *json = payload;
        return static_cast<std::uint32_t>(code);
    }

    impexp::ConfigurationHeaderData header{"Alpha", "", "", {}, 1, 1};
    // Has to stay declared after header: members are initialised in declaration order, and this
    // one is built from it.
    impexp::JSONDocumentParser documents{header};
};

TEST_F(DocumentHeaderRules, VersionsModelAndVersionTextInThisOrder) {
    const auto versions = [](int v, int o) {
        return "\"formatVersion\": " + std::to_string(v) +
               ", \"oldestCompatibleFormatVersion\": " + std::to_string(o);
    };
    // Format 2 that still names 1 as its oldest compatible version can be read by a session at
    // version 1. With 1 and 2 swapped the document contradicts itself, since its oldest compatible
    // version is newer than its own, and it counts as corrupt.
    EXPECT_EQ(codeOf(readerDocument(versions(2, 1))), 0u);
    EXPECT_EQ(codeOf(readerDocument(versions(1, 2))), kCorrupted);
    std::string json;
    // Here the pair is consistent but asks for version 2 at least, so the refusal has its own
    // status and reports both sides, 1 and 2.
    EXPECT_EQ(codeOf(readerDocument(versions(2, 2)), &json), 0xBFFA87B3u);
    const auto entries = Payload(json.c_str()).entries();
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0].usage, "impexp_kUsageTypeAttributeConfigurationOldestCompatibleVersion");
    EXPECT_EQ(entries[0].value, "1");
    EXPECT_EQ(entries[1].usage, "impexp_kUsageTypeAttributeConfigurationExpectedVersion");
    EXPECT_EQ(entries[1].value, "2");

    const std::string otherModel = R"([{"alias": "Alpha", "modelNumber": 30467}])";
    // This document breaks three rules at once and gets the status of the first. The next two
    // checks mend one fault each, which brings out the model's status and then that of the version
    // text, "23.8.0" against "23.8.0f150".
    EXPECT_EQ(codeOf(readerDocument(versions(1, 2), otherModel, "[]", "23.8.0")), kCorrupted);
    EXPECT_EQ(codeOf(readerDocument({}, otherModel, "[]", "23.8.0"), &json), 0xBFFA87B4u);
    EXPECT_TRUE(Payload(json.c_str()).entries().empty());
    EXPECT_EQ(codeOf(readerDocument({}, {}, "[]", "23.8.0")), 0xBFFA87B2u);
    // Low 32 bits of the model number.
    EXPECT_EQ(codeOf(readerDocument({}, R"([{"modelNumber": 4294997762}])")), 0u);
}

TEST_F(DocumentHeaderRules, DevicesTheSessionCannotStandFor) {
    // No device, or more aliased devices than the session's one.
    EXPECT_EQ(codeOf(readerDocument({}, "[]")), 0xBFFA87B4u);
    // Two aliases face the session's single device, which is refused. Removing the second alias,
    // as in the case after this one, is enough for acceptance although neither model is 30466.
    EXPECT_EQ(
        codeOf(readerDocument(
            {}, R"([{"alias": "Alpha", "modelNumber": 1}, {"alias": "B", "modelNumber": 2}])")),
        0xBFFA87B4u);
    // Two devices pass the model rule uncompared while their aliases fit.
    EXPECT_EQ(
        codeOf(readerDocument({}, R"([{"alias": "A", "modelNumber": 1}, {"modelNumber": 2}])")),
        0u);
}

// Types of a session's attributes; keys it does not know are refused as
// the session's table does.
class ScriptedTypes final : public impexp::AttributeTypeGetterInterface {
public:
    // Looks for an exact match of id and channel together. Nothing is returned after the loop, so
    // raiseAttributeNotFound must leave by throwing.
    std::int32_t getAttributeType(const impexp::AttributeKey& key) const override {
        for (const auto& [known, type] : types)
            if (known == key)
                return type;
        impexp::raiseAttributeNotFound(key.id);
    }
    std::vector<std::pair<impexp::AttributeKey, std::int32_t>> types;
};

// Records the container it is asked to apply.
class RecordingCopier final : public impexp::ImportableAttributeCopierInterface {
public:
    void importAttributes(impexp::AttributeFacadeFactoryInterface&,
                          impexp::JSONAttributeContainerInterface& container) const override {
        ++applied;
        size = container.size();
    }
    // Mutable because the interface declares importAttributes const, while the tests need to see
    // how often it ran and with how many entries.
    mutable int applied = 0;
    mutable std::size_t size = 0;
};

class AttributeEntries : public ::testing::Test {
protected:
    // The list holds raw pointers that decoding fills in, and the fixture frees them; the
    // container is only given the list's address.
    ~AttributeEntries() override {
        for (auto* entry : entries)
            delete entry;
    }

    // Goes straight from text to decoding, without the schema check or the header rules, so entry
    // faults seen by these tests come from AttributeJSONParser itself. If decoding throws, apply
    // is not reached.
    void parse(const std::string& attributes, std::vector<std::string> documentAliases = {}) {
        const auto document = impexp::parseJSONText(readerDocument({}, {}, attributes).c_str());
        ASSERT_NE(document, nullptr);
        impexp::AttributeJSONParser parser(types, copier, facades, container);
        const int applied = copier.applied;
        // The session's aliases are passed as a begin iterator without an end, so a document may
        // name at most as many devices as sessionAliases holds, here one.
        parser.parse(*document, retargeters, documentAliases.cbegin(), documentAliases.cend(),
                     sessionAliases.cbegin());
        // Decoding sets nothing.
        EXPECT_EQ(copier.applied, applied);
        parser.apply();
    }
    // T occurs only in the return type and the body, so each call has to name it. Id and channel
    // form the key together, which is why attribute 2 is asked for with channel "0".
    template <class T> T valueOf(ViAttr id, const char* channel = "") {
        T value{};
        container.getValue({id, channel}, value);
        return value;
    }

    ScriptedTypes types;
    RecordingCopier copier;
    // Declared before container and facades because container takes its address and facades takes
    // container's; being destroyed in reverse order, the list outlives both.
    impexp::JSONAttributeContainer::EntryList entries;
    impexp::JSONAttributeContainer container{&entries};
    impexp::JSONAttributeFacadeFactory facades{&container};
    impexp::AttributeValueRetargeterMap retargeters;
    std::vector<std::string> sessionAliases{"Beta"};
};

TEST_F(AttributeEntries, ValuesAreDecodedByTheSessionsType) {
    // The JSON text does not say which type is meant, so the same digits can decode differently:
    // 4294967295 is given below both to an INT32 and to a SESSION attribute.
    types.types = {
        {{1, ""}, IVI_VAL_INT32},   {{2, "0"}, IVI_VAL_INT64},  {{3, ""}, IVI_VAL_REAL64},
        {{4, ""}, IVI_VAL_REAL64},  {{5, ""}, IVI_VAL_STRING},  {{6, ""}, IVI_VAL_SESSION},
        {{7, ""}, IVI_VAL_BOOLEAN}, {{8, ""}, IVI_VAL_BOOLEAN}, {{4294967295u, ""}, IVI_VAL_INT32},
        {{9, ""}, IVI_VAL_REAL64},  {{10, ""}, IVI_VAL_REAL64}, {{11, ""}, IVI_VAL_INT32}};
    parse(R"([{"id": 1, "name": "I32", "channel": "", "value": 4294967295},
              {"id": 2, "channel": "0", "value": -9007199254740993},
              {"id": 3, "name": 7, "channel": "", "value": 3},
              {"id": 4, "channel": "", "value": 0.30000000000000004},
              {"id": 5, "channel": "", "value": "q\"\\\t\u0001"},
              {"id": 6, "channel": "", "value": 4294967295},
              {"id": 7, "channel": "", "value": 1},
              {"id": 8, "channel": "", "value": true},
              {"id": -1, "channel": "", "value": 0},
              {"id": 9, "channel": "", "value": -0},
              {"id": 10, "channel": "", "value": -0.0},
              {"id": 11, "channel": "", "value": -0}])");
    EXPECT_EQ(copier.applied, 1);
    EXPECT_EQ(copier.size, 12u);
    // An INT32 takes the unsigned spelling of its bits: 4294967295 is 2^32 - 1, which becomes -1.
    EXPECT_EQ(valueOf<ViInt32>(1), -1);
    EXPECT_EQ(container.getName({1, ""}), "I32");
    // The value is -(2^53 + 1), which no double can hold, so a detour through floating point would
    // change its last digit.
    EXPECT_EQ(valueOf<ViInt64>(2, "0"), -9007199254740993LL);
    EXPECT_EQ(valueOf<ViReal64>(3), 3.0);
    // The name in the document is the number 7. A name that is not a string is dropped without
    // failing the entry.
    EXPECT_EQ(container.getName({3, ""}), "");
    EXPECT_EQ(valueOf<ViReal64>(4), 0.1 + 0.2);
    EXPECT_EQ(valueOf<std::string>(5), "q\"\\\t\x01");
    EXPECT_EQ(valueOf<ViSession>(6), 4294967295u);
    // Only the literal true is true.
    EXPECT_EQ(valueOf<ViBoolean>(7), VI_FALSE);
    EXPECT_EQ(valueOf<ViBoolean>(8), VI_TRUE);
    // The document writes this id as -1; it has to be taken as the unsigned 32-bit value
    // 4294967295 to find its type.
    EXPECT_EQ(valueOf<ViInt32>(4294967295u), 0);
    // Both forms of negative zero keep their sign in a double.
    EXPECT_TRUE(std::signbit(valueOf<ViReal64>(9)));
    EXPECT_EQ(valueOf<ViReal64>(9), 0.0);
    EXPECT_TRUE(std::signbit(valueOf<ViReal64>(10)));
    EXPECT_EQ(valueOf<ViInt32>(11), 0);
}

TEST_F(AttributeEntries, NothingIsAppliedUnlessEveryEntryDecodes) {
    types.types = {{{1, ""}, IVI_VAL_INT32},
                   {{2, ""}, IVI_VAL_INT64},
                   {{3, ""}, IVI_VAL_STRING},
                   {{4, ""}, IVI_VAL_ADDR}};
    // Four good entries come first, so the faulty one sits at index 4, counted from zero, and
    // there is decoded work that must not be applied. They share one key, and that repetition is
    // no error in itself.
    const std::string four = R"({"id": 1, "channel": "", "value": 1},
                                {"id": 1, "channel": "", "value": 2},
                                {"id": 1, "channel": "", "value": 3},
                                {"id": 1, "channel": "", "value": 4})";
    // The fifth entry names an attribute the session does not export.
    auto [code, json] =
        catchStatus([&] { parse("[" + four + R"(, {"id": 9, "channel": "", "value": 5}])"); });
    EXPECT_EQ(static_cast<std::uint32_t>(code), 0xBFFA000Cu);
    EXPECT_EQ(copier.applied, 0);

    // In turn: text for an integer, a fraction for an integer, 2^63, which is one past the largest
    // INT64, a number for a string, and an address type, for which even 0 is refused.
    const std::pair<const char*, const char*> wrongKinds[] = {
        {R"({"id": 1, "channel": "", "value": "1"})", "#/attributes/4/value"},
        {R"({"id": 1, "channel": "", "value": 1.5})", "#/attributes/4/value"},
        {R"({"id": 2, "channel": "", "value": 9223372036854775808})", "#/attributes/4/value"},
        {R"({"id": 3, "channel": "", "value": 3})", "#/attributes/4/value"},
        {R"({"id": 4, "channel": "", "value": 0})", "#/attributes/4/value"},
    };
    for (const auto& [entry, path] : wrongKinds) {
        // The init-capture makes a copy under the same name because C++17 does not let a lambda
        // capture a structured binding directly. The results go into the pair declared above,
        // replacing those of the previous round.
        std::tie(code, json) =
            catchStatus([&, entry = entry] { parse("[" + four + ", " + entry + "]"); });
        EXPECT_EQ(static_cast<std::uint32_t>(code), kInvalidSchema) << entry;
        // Shadows the fixture's list of the same name; these are the payload's entries, in the
        // order rule, keyword, path.
        const auto entries = Payload(json.c_str()).entries();
        ASSERT_EQ(entries.size(), 3u) << entry;
        EXPECT_EQ(entries[1].value, "type");
        EXPECT_EQ(entries[2].value, path);
        EXPECT_EQ(copier.applied, 0) << entry;
    }
}

TEST_F(AttributeEntries, StringsAreRetargetedOnlyWhenTheDocumentNamesDevices) {
    // Both attributes are strings that contain the alias, but only 1150053 gets a retargeter, so
    // the second one shows what happens without it.
    types.types = {{{1150053, ""}, IVI_VAL_STRING}, {{1150095, ""}, IVI_VAL_STRING}};
    retargeters.add(1150053,
                    std::make_shared<impexp::FullyQualifiedAttributeValueRetargeter>(false));
    const std::string attributes = R"([{"id": 1150053, "channel": "", "value": "/Alpha/PXI_Trig0"},
                                       {"id": 1150095, "channel": "", "value": "/Alpha/PXI_Trig1"}])";
    parse(attributes, {"Alpha"});
    // The alias "Alpha" named by the document gives way to "Beta" at the same position in the
    // session's list, and the rest of the path stays.
    EXPECT_EQ(valueOf<std::string>(1150053), "/Beta/PXI_Trig0");
    EXPECT_EQ(valueOf<std::string>(1150095), "/Alpha/PXI_Trig1");
    // The second run reuses the same keys, so the first run's entries must go, or the lookup could
    // find the old value. Clearing the list drops only the pointers, hence the deletes before it.
    for (auto* entry : entries)
        delete entry;
    entries.clear();
    parse(attributes);
    EXPECT_EQ(valueOf<std::string>(1150053), "/Alpha/PXI_Trig0");
}

TEST(ValidationSchema, HeaderSchemaWithTheRequiredAttributesEntity) {
    rapidjson::Document schema;
    schema.Parse(readerValidationSchema().c_str());
    ASSERT_TRUE(schema.IsObject());
    // RapidJSON keeps members in the order of the text, so the comparison below checks the order
    // of the properties as well as their names.
    const auto& properties = schema["properties"];
    std::vector<std::string> names;
    for (const auto& member : properties.GetObject())
        names.emplace_back(member.name.GetString());
    EXPECT_EQ(names, (std::vector<std::string>{"formatVersion", "oldestCompatibleFormatVersion",
                                               "timeStamp", "session", "generatedBy", "devices",
                                               "attributes"}));
    EXPECT_STREQ(properties["attributes"]["type"].GetString(), "array");
    const auto& required = schema["required"];
    // Seven required names for seven properties, with "attributes" last because the generator adds
    // the entity after the header's own.
    ASSERT_EQ(required.Size(), 7u);
    EXPECT_STREQ(required[6].GetString(), "attributes");
    // Compact: no blank outside strings.
    const std::string text = readerValidationSchema();
    // JSON strings cannot hold a raw line break, so finding one would mean formatting. The search
    // for a colon and a blank also looks inside strings, so a schema text containing that pair
    // would fail here.
    EXPECT_EQ(text.find('\n'), std::string::npos);
    EXPECT_EQ(text.find(": "), std::string::npos);
}

} // namespace
