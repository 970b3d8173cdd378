// The embedded schemas, assembled into the validation schema, accept and
// refuse documents as the document format says.
#include <gtest/gtest.h>

#include <string>

#include <rapidjson/document.h>
#include <rapidjson/schema.h>

#include "impexp/importexport/DocumentTexts.h"

namespace {

// Header schema with the attributes schema added as the root's "attributes"
// property and appended to its "required" list.
rapidjson::Document validationSchemaFromTexts() {
    rapidjson::Document schema;
    schema.Parse(impexp::kHeaderSchema);
    EXPECT_FALSE(schema.HasParseError());
    rapidjson::Document attributes(&schema.GetAllocator());
    attributes.Parse(impexp::kAttributesSchema);
    EXPECT_FALSE(attributes.HasParseError());
    auto& allocator = schema.GetAllocator();
    schema["properties"].AddMember("attributes", rapidjson::Value(attributes, allocator),
                                   allocator);
    schema["required"].PushBack("attributes", allocator);
    return schema;
}

// "" when the document is valid, else the failing keyword.
std::string violatedKeyword(const char* documentText) {
    const rapidjson::Document schemaDocument = validationSchemaFromTexts();
    const rapidjson::SchemaDocument schema(schemaDocument);
    rapidjson::Document document;
    document.Parse(documentText);
    EXPECT_FALSE(document.HasParseError()) << documentText;
    rapidjson::SchemaValidator validator(schema);
    if (document.Accept(validator))
        return "";
    return validator.GetInvalidSchemaKeyword();
}

TEST(DocumentTexts, ValidationSchemaJudgesDocuments) {
    const std::string header =
        R"("formatVersion": 1, "oldestCompatibleFormatVersion": 1,
           "timeStamp": "2024-01-15T08:30:00",
           "session": {"resourceName": "SimK47", "channels": "", "optionString": "Simulate=1"},
           "generatedBy": {"name": "libtarvexk47_aux.so.23.8.0", "version": "23.8.0f150"},)";
    const struct {
        std::string document;
        const char* keyword;
    } cases[] = {
        {"{" + header + R"("devices": [{"alias": "SimK47", "modelNumber": 30466}],
            "attributes": [{"id": 1250001, "name": "Vertical Range", "channel": "0", "value": 0.5}]})",
         ""},
        // No name in an entry, an empty devices array and empty attributes are valid.
        {"{" + header +
             R"("devices": [], "attributes": [{"id": 1, "channel": "", "value": true}]})",
         ""},
        {"{" + header + R"("devices": [], "attributes": [{"id": 1, "channel": ""}]})", "required"},
        {"{" + header + R"("devices": [{"alias": "x"}], "attributes": []})", "required"},
        {"{" + header + R"("devices": []})", "required"},
        {R"({"formatVersion": 1.0, "oldestCompatibleFormatVersion": 1, "timeStamp": "",
             "session": {"channels": "", "optionString": ""},
             "generatedBy": {"name": "", "version": ""}, "devices": [], "attributes": []})",
         "type"},
        {"[]", "type"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(violatedKeyword(c.document.c_str()), c.keyword) << c.document;
    }
    EXPECT_STREQ(impexp::kGeneratorVersion, "23.8.0f150");
}

} // namespace
