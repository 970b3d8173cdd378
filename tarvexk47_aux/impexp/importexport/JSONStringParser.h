// Parsing a configuration document's text and validating it against the
// session's schema. Texts come from files and callers' buffers: their size
// and nesting are bounded before the parser, which recurses per level, runs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include <rapidjson/document.h>
#include <rapidjson/schema.h>

namespace impexp {

/// Largest document text read (bytes before its first NUL).
inline constexpr std::size_t kMaxDocumentBytes = std::size_t{16} << 20;
/// Deepest nesting of arrays and objects read (the writer's level stack).
inline constexpr std::size_t kMaxDocumentDepth = 32;

/// True when the text (up to its first NUL, at most SIZE bytes) is at most
/// kMaxDocumentBytes long and its arrays and objects, counted outside
/// strings, nest at most kMaxDocumentDepth deep.
bool isWithinDocumentBounds(const char* text, std::size_t size = SIZE_MAX) noexcept;

/// Raises 0xBFFA87B6 with the comment "Invalid JSON File!!!".
[[noreturn]] void raiseInvalidJSON();

/// Raises 0xBFFA87B7 for a value of the wrong JSON kind: keyword "type", the
/// schema location RULE and the document location PATH (URI fragments).
[[noreturn]] void raiseTypeViolation(const std::string& rule, const std::string& path);

/// An integer value (by its stored kind) as its low 32 bits, signed; nothing
/// for another kind.
std::optional<std::int32_t> lowInt32(const rapidjson::Value& value) noexcept;
/// As lowInt32, another kind raises raiseTypeViolation(RULE, PATH).
std::int32_t lowInt32(const rapidjson::Value& value, const std::string& rule,
                      const std::string& path);

/// A new document of TEXT (strict JSON up to its first NUL, numbers converted
/// exactly); null when the text is no single JSON value or holds a number
/// beyond the range of a double.
std::shared_ptr<rapidjson::Document> parseJSONText(const char* text);

/// Whether VALUE of DOCUMENT (made by parseJSONText) was written "-0": the
/// integer 0 for the integer types, -0.0 for a double.
bool isNegativeZero(const rapidjson::Document& document, const rapidjson::Value& value);

/// The validation schema, kept for the parser's life: its values live in the
/// pool's blocks (RapidJSON's own allocator would hide them from a leak check,
/// which sees no pointer in a packed value).
using ConfigurationSchema =
    rapidjson::GenericSchemaDocument<rapidjson::Value, rapidjson::MemoryPoolAllocator<>>;

class JSONStringParserInterface {
public:
    virtual ~JSONStringParserInterface() = default;
    virtual std::shared_ptr<rapidjson::Document> parse(const char* text) const = 0;
};

class JSONStringParser final : public JSONStringParserInterface {
public:
    /// The schema is read once, here, for every document the parser checks.
    explicit JSONStringParser(std::string schema);

    /// The document of TEXT, valid against the schema. A null text raises
    /// 0xBFFA9053, a text out of bounds or no single JSON value 0xBFFA87B6,
    /// a schema violation 0xBFFA87B7 with the schema's and the document's
    /// pointers to it and the failing keyword.
    std::shared_ptr<rapidjson::Document> parse(const char* text) const override;

    const std::string& schema() const noexcept { return schema_; }

private:
    std::string schema_;
    rapidjson::Document schemaText_;
    std::unique_ptr<const ConfigurationSchema> schemaDocument_;
};

} // namespace impexp
