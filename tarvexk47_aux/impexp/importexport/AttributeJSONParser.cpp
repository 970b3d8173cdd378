/*
 * Turns the "attributes" array of a document into typed container entries, then has the copier
 * carry them into the session. The session's type for a key, not the look of the JSON value,
 * decides how that value is decoded. A malformed entry raises an error that names the schema rule
 * and the place in the document. Entries before it then stay in the container, so apply should
 * follow only a parse that returned normally.
 */
#include "impexp/importexport/AttributeJSONParser.h"

#include <cstdint>
#include <optional>
#include <string>

#include "impexp/importexport/AttributeErrors.h"
#include "impexp/importexport/DocumentFormat.h"
#include "impexp/importexport/ExportableAttributes.h"
#include "impexp/importexport/JSONStringParser.h"

namespace impexp {

namespace {

// kValueRule is built from kEntryRule, so the two must keep this order: within one source file,
// such constants are initialised from top to bottom.
const std::string kEntryRule = "#/properties/attributes/items";
const std::string kValueRule = kEntryRule + "/properties/value";

/// One entry of "attributes"; its location is only spelled out for an error.
struct EntryReader {
    // A reference into the document, so a reader must not outlive it; parse makes a new one for
    // each entry.
    const rapidjson::Value& entry;
    rapidjson::SizeType index;

    std::string path() const { return "#/attributes/" + std::to_string(index); }

    // The entry must be an object, as FindMember requires. A missing member is reported at the
    // entry itself, such as "#/attributes/2", since it has no place of its own.
    const rapidjson::Value& member(const char* key, const std::string& rule) const {
        const auto found = entry.FindMember(key);
        if (found == entry.MemberEnd())
            raiseTypeViolation(rule, path());
        return found->value;
    }

    std::string text(const char* key, const std::string& rule) const {
        const rapidjson::Value& value = member(key, rule);
        if (!value.IsString())
            raiseTypeViolation(rule, path() + "/" + key);
        // Built with the explicit length so that a NUL inside the text survives for parse to
        // detect.
        return {value.GetString(), value.GetStringLength()};
    }

    [[noreturn]] void refuseValue() const { raiseTypeViolation(kValueRule, path() + "/value"); }

    std::int32_t lowValue(const rapidjson::Value& value) const {
        const std::optional<std::int32_t> low = lowInt32(value);
        if (!low)
            refuseValue();
        return *low;
    }
};

} // namespace

void AttributeJSONParser::parse(const rapidjson::Document& document,
                                const AttributeValueRetargeterMap& retargeters,
                                NameIterator documentBegin, NameIterator documentEnd,
                                NameIterator sessionBegin) {
    // The root must already be an object here.
    const auto attributes = document.FindMember(keys::attributes);
    if (attributes == document.MemberEnd() || !attributes->value.IsArray())
        raiseTypeViolation("#/properties/attributes", "#/attributes");

    const rapidjson::SizeType count = attributes->value.Size();
    for (rapidjson::SizeType i = 0; i < count; ++i) {
        const rapidjson::Value& entry = attributes->value[i];
        const EntryReader reader{entry, i};
        // Has to precede the member lookups below, which are valid on objects only.
        if (!entry.IsObject())
            raiseTypeViolation(kEntryRule, reader.path());

        const std::optional<std::int32_t> idValue = lowInt32(reader.member(keys::id, kEntryRule));
        if (!idValue)
            raiseTypeViolation(kEntryRule + "/properties/id", reader.path() + "/id");
        const auto id = static_cast<ViAttr>(*idValue);
        const auto name = entry.FindMember(keys::name);
        const std::string nameText =
            name != entry.MemberEnd() && name->value.IsString()
                ? std::string(name->value.GetString(), name->value.GetStringLength())
                : std::string();
        const AttributeKey key{id, reader.text(keys::channel, kEntryRule + "/properties/channel")};
        // The session takes texts up to a NUL: one inside would be cut.
        if (key.channel.find('\0') != std::string::npos)
            raiseTextWithNul(id, key.channel.substr(0, key.channel.find('\0')),
                             reader.path() + "/" + keys::channel);
        // The same JSON 5 becomes the integer 5 for an Int32 attribute and 5.0 for a Real64 one.
        const std::int32_t type = typeGetter_.getAttributeType(key);
        const rapidjson::Value& value = reader.member(keys::value, kEntryRule);

        // Added before the value is decoded, so an entry refused below leaves its key in the
        // container without a decoded value.
        container_.add(key, type, nameText);
        switch (type) {
        case IVI_VAL_INT32:
            container_.setValue(key, ViInt32{reader.lowValue(value)});
            break;
        case IVI_VAL_SESSION:
            // The handle is read as a signed number and converted: -1 becomes 4294967295.
            container_.setValue(key, static_cast<ViSession>(reader.lowValue(value)));
            break;
        case IVI_VAL_INT64:
            // Refuses 1.0, which RapidJSON holds as a double, and 9223372036854775808, which is
            // one above the largest ViInt64.
            if (!value.IsInt64())
                reader.refuseValue();
            container_.setValue(key, ViInt64{value.GetInt64()});
            break;
        case IVI_VAL_REAL64: {
            if (!value.IsNumber())
                reader.refuseValue();
            // "-0" is an integer in the document, which has no negative zero.
            const ViReal64 number = isNegativeZero(document, value) ? -0.0 : value.GetDouble();
            container_.setValue(key, number);
            break;
        }
        case IVI_VAL_STRING: {
            if (!value.IsString())
                reader.refuseValue();
            std::string text(value.GetString(), value.GetStringLength());
            if (text.find('\0') != std::string::npos)
                raiseTextWithNul(id, key.channel, reader.path() + "/value");
            // Without document aliases there is nothing to replace, and the text is stored exactly
            // as written.
            if (documentBegin != documentEnd) {
                text = retargeters.find(id).retarget(documentBegin, documentEnd, sessionBegin,
                                                     key.channel, text);
            }
            container_.setValue(key, text);
            break;
        }
        case IVI_VAL_BOOLEAN:
            // Only the literal true is true.
            container_.setValue(key, static_cast<ViBoolean>(value.IsTrue() ? VI_TRUE : VI_FALSE));
            break;
        case IVI_VAL_ADDR:
            // An address has no form in a document.
            reader.refuseValue();
        // Another type keeps the entry added above, with its type code but no value from the
        // document.
        default:
            break;
        }
    }
}

void AttributeJSONParser::apply() {
    copier_.importAttributes(facadeFactory_, container_);
}

} // namespace impexp
