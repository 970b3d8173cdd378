#include "impexp/importexport/AttributeJSONParser.h"

#include <cstdint>

#include "impexp/importexport/DocumentFormat.h"
#include "impexp/importexport/ExportableAttributes.h"
#include "impexp/importexport/JSONStringParser.h"

namespace impexp {

namespace {

const std::string kEntryRule = "#/properties/attributes/items";
const std::string kValueRule = kEntryRule + "/properties/value";

struct EntryReader {
    const rapidjson::Value& entry;
    std::string path;

    const rapidjson::Value& member(const char* key, const std::string& rule) const {
        const auto found = entry.FindMember(key);
        if (found == entry.MemberEnd())
            raiseTypeViolation(rule, path);
        return found->value;
    }

    std::string text(const char* key, const std::string& rule) const {
        const rapidjson::Value& value = member(key, rule);
        if (!value.IsString())
            raiseTypeViolation(rule, path + "/" + key);
        return {value.GetString(), value.GetStringLength()};
    }
};

} // namespace

void AttributeJSONParser::parse(const rapidjson::Document& document,
                                const AttributeValueRetargeterMap& retargeters,
                                NameIterator documentBegin, NameIterator documentEnd,
                                NameIterator sessionBegin) {
    const auto attributes = document.FindMember(keys::attributes);
    if (attributes == document.MemberEnd() || !attributes->value.IsArray())
        raiseTypeViolation("#/properties/attributes", "#/attributes");

    const rapidjson::SizeType count = attributes->value.Size();
    for (rapidjson::SizeType i = 0; i < count; ++i) {
        const rapidjson::Value& entry = attributes->value[i];
        const EntryReader reader{entry, "#/attributes/" + std::to_string(i)};
        if (!entry.IsObject())
            raiseTypeViolation(kEntryRule, reader.path);

        const ViAttr id =
            static_cast<ViAttr>(lowInt32(reader.member(keys::id, kEntryRule),
                                         kEntryRule + "/properties/id", reader.path + "/id"));
        const auto name = entry.FindMember(keys::name);
        const std::string nameText =
            name != entry.MemberEnd() && name->value.IsString()
                ? std::string(name->value.GetString(), name->value.GetStringLength())
                : std::string();
        const std::string channel = reader.text(keys::channel, kEntryRule + "/properties/channel");
        const AttributeKey key{id, channel};
        const std::int32_t type = typeGetter_.getAttributeType(key);
        const rapidjson::Value& value = reader.member(keys::value, kEntryRule);
        const std::string valuePath = reader.path + "/value";

        container_.add(key, type, nameText);
        switch (type) {
        case IVI_VAL_INT32:
            container_.setValue(key, ViInt32{lowInt32(value, kValueRule, valuePath)});
            break;
        case IVI_VAL_SESSION:
            container_.setValue(key,
                                static_cast<ViSession>(lowInt32(value, kValueRule, valuePath)));
            break;
        case IVI_VAL_INT64:
            if (!value.IsInt64())
                raiseTypeViolation(kValueRule, valuePath);
            container_.setValue(key, ViInt64{value.GetInt64()});
            break;
        case IVI_VAL_REAL64:
            if (!value.IsNumber())
                raiseTypeViolation(kValueRule, valuePath);
            container_.setValue(key, ViReal64{value.GetDouble()});
            break;
        case IVI_VAL_STRING: {
            if (!value.IsString())
                raiseTypeViolation(kValueRule, valuePath);
            std::string text(value.GetString(), value.GetStringLength());
            if (documentBegin != documentEnd) {
                text = retargeters.find(id).retarget(documentBegin, documentEnd, sessionBegin,
                                                     channel, text);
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
            raiseTypeViolation(kValueRule, valuePath);
        default:
            break;
        }
    }
}

void AttributeJSONParser::apply() {
    copier_.importAttributes(facadeFactory_, container_);
}

} // namespace impexp
