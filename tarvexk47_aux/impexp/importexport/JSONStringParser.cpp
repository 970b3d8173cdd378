#include "impexp/importexport/JSONStringParser.h"

#include <rapidjson/pointer.h>
#include <rapidjson/schema.h>
#include <rapidjson/stringbuffer.h>

#include "impexp/importexport/ImpExpErrors.h"
#include "support/exception.h"

namespace impexp {

namespace {

constexpr const char* kInvalidJSON = "Invalid JSON File!!!";

std::string uriFragment(const rapidjson::Pointer& pointer) {
    rapidjson::StringBuffer buffer;
    pointer.StringifyUriFragment(buffer);
    return {buffer.GetString(), buffer.GetSize()};
}

} // namespace

bool isWithinDocumentBounds(const char* text, std::size_t size) noexcept {
    std::size_t depth = 0;
    bool inString = false;
    bool escaped = false;
    for (std::size_t length = 0; length < size && text[length] != '\0'; ++length) {
        if (length == kMaxDocumentBytes)
            return false;
        const char c = text[length];
        if (inString) {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '[' || c == '{') {
            if (++depth > kMaxDocumentDepth)
                return false;
        } else if ((c == ']' || c == '}') && depth > 0) {
            --depth;
        }
    }
    return true;
}

void raiseInvalidJSON() {
    QVERR_RAISE_DETAILS(errors::corruptedFormat, qverr::kTranslatorTarvex,
                        [](qverr::ErrorPayload p) { (void)p.addComment(kInvalidJSON); });
}

void raiseTypeViolation(const std::string& rule, const std::string& path) {
    QVERR_RAISE_DETAILS(errors::invalidSchema, qverr::kTranslatorTarvex,
                        [&](qverr::ErrorPayload p) {
                            (void)p.addUsageString(kUsageTypeSchemaRuleViolation, rule)
                                .addUsageString(kUsageTypeSchemaViolationType, "type")
                                .addUsageString(kUsageTypeSchemaErrorPath, path);
                        });
}

std::int32_t lowInt32(const rapidjson::Value& value, const std::string& rule,
                      const std::string& path) {
    if (value.IsInt64())
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.GetInt64()));
    if (value.IsUint64())
        return static_cast<std::int32_t>(static_cast<std::uint32_t>(value.GetUint64()));
    raiseTypeViolation(rule, path);
}

std::shared_ptr<rapidjson::Document> parseJSONText(const char* text) {
    auto document = std::make_shared<rapidjson::Document>();
    // Full precision: a double written in its shortest form reads back exactly.
    document->Parse<rapidjson::kParseFullPrecisionFlag>(text);
    return document;
}

std::shared_ptr<rapidjson::Document> JSONStringParser::parse(const char* text) const {
    if (text == nullptr) {
        QVERR_RAISE_DETAILS(qvmxl::kErrorNULLPtr, qverr::kTranslatorTarvex,
                            [](qverr::ErrorPayload p) { (void)p.addComment(kInvalidJSON); });
    }
    rapidjson::Document schemaDocument;
    schemaDocument.Parse(schema_.c_str());
    const rapidjson::SchemaDocument schema(schemaDocument);

    if (!isWithinDocumentBounds(text))
        raiseInvalidJSON();
    std::shared_ptr<rapidjson::Document> document = parseJSONText(text);
    if (document->HasParseError())
        raiseInvalidJSON();

    rapidjson::SchemaValidator validator(schema);
    if (document->Accept(validator))
        return document;
    const std::string rule = uriFragment(validator.GetInvalidSchemaPointer());
    const std::string keyword = validator.GetInvalidSchemaKeyword();
    const std::string path = uriFragment(validator.GetInvalidDocumentPointer());
    QVERR_RAISE_DETAILS(errors::invalidSchema, qverr::kTranslatorTarvex,
                        [&](qverr::ErrorPayload p) {
                            (void)p.addUsageString(kUsageTypeSchemaRuleViolation, rule)
                                .addUsageString(kUsageTypeSchemaViolationType, keyword)
                                .addUsageString(kUsageTypeSchemaErrorPath, path);
                        });
}

} // namespace impexp
