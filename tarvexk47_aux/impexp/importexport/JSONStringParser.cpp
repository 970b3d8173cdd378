#include "impexp/importexport/JSONStringParser.h"

#include <locale.h>

#include <cerrno>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>

#include <rapidjson/pointer.h>
#include <rapidjson/reader.h>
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

namespace {

// Numbers reach the document through here as the reader found their text, so
// that each is converted exactly: RapidJSON's own full-precision conversion
// reads a zero with a large exponent as some other number and rounds halfway
// cases the wrong way. Integers keep the kinds the reader would give them.
class ExactNumbers {
public:
    explicit ExactNumbers(rapidjson::Document& document) : document_(document) {}

    bool Null() { return document_.Null(); }
    bool Bool(bool value) { return document_.Bool(value); }
    bool Int(int value) { return document_.Int(value); }
    bool Uint(unsigned value) { return document_.Uint(value); }
    bool Int64(std::int64_t value) { return document_.Int64(value); }
    bool Uint64(std::uint64_t value) { return document_.Uint64(value); }
    bool Double(double value) { return document_.Double(value); }
    bool String(const char* text, rapidjson::SizeType length, bool copy) {
        return document_.String(text, length, copy);
    }
    bool StartObject() { return document_.StartObject(); }
    bool Key(const char* text, rapidjson::SizeType length, bool copy) {
        return document_.Key(text, length, copy);
    }
    bool EndObject(rapidjson::SizeType count) { return document_.EndObject(count); }
    bool StartArray() { return document_.StartArray(); }
    bool EndArray(rapidjson::SizeType count) { return document_.EndArray(count); }

    /// False for a number beyond the range of a double.
    bool RawNumber(const char* text, rapidjson::SizeType length, bool) {
        const std::string number(text, length);
        const bool isInteger = number.find_first_of(".eE") == std::string::npos;
        char* end = nullptr;
        errno = 0;
        if (isInteger && number[0] == '-') {
            const long long value = std::strtoll(number.c_str(), &end, 10);
            if (errno == 0)
                return value >= INT_MIN ? document_.Int(static_cast<int>(value))
                                        : document_.Int64(value);
        } else if (isInteger) {
            const unsigned long long value = std::strtoull(number.c_str(), &end, 10);
            if (errno == 0)
                return value <= UINT_MAX ? document_.Uint(static_cast<unsigned>(value))
                                         : document_.Uint64(value);
        }
        // Correctly rounded, with '.' whatever the process's locale (out of
        // memory there is none to read with: refused).
        const locale_t locale = cLocale();
        if (locale == locale_t{})
            return false;
        const double value = ::strtod_l(number.c_str(), &end, locale);
        if (std::isinf(value))
            return false;
        return document_.Double(value);
    }

private:
    static locale_t cLocale() {
        static const locale_t locale = ::newlocale(LC_NUMERIC_MASK, "C", locale_t{});
        return locale;
    }

    rapidjson::Document& document_;
};

} // namespace

std::shared_ptr<rapidjson::Document> parseJSONText(const char* text) {
    auto document = std::make_shared<rapidjson::Document>();
    bool parsed = false;
    auto generate = [&](rapidjson::Document& target) {
        ExactNumbers handler(target);
        rapidjson::Reader reader;
        rapidjson::StringStream stream(text);
        parsed = !reader.Parse<rapidjson::kParseNumbersAsStringsFlag>(stream, handler).IsError();
        return parsed;
    };
    document->Populate(generate);
    return parsed ? document : nullptr;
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
    if (document == nullptr)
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
