/*
 * Walks a parsed document's devices once to collect model numbers and aliases, compares them with
 * the session's header, then lets the entity parsers read the same tree. The helpers in the
 * unnamed namespace turn an absent member or a wrong kind into a type violation naming the schema
 * rule and the place in the document. Retargeters must be registered before parse(), which hands
 * their map to each parser.
 */
#include "impexp/importexport/JSONDocumentParser.h"

#include <string>
#include <utility>
#include <vector>

#include "impexp/importexport/DocumentFormat.h"
#include "impexp/importexport/ImpExpErrors.h"
#include "impexp/importexport/JSONStringParser.h"
#include "support/exception.h"

namespace impexp {

namespace {

// The result refers into the document and lives no longer than it. RULE and PATH describe OBJECT
// itself and are extended only for an absent key: key "a" with both at "#" reports
// "#/properties/a" and "#/a".
const rapidjson::Value& member(const rapidjson::Value& object, const char* key,
                               const std::string& rule, const std::string& path) {
    if (!object.IsObject())
        raiseTypeViolation(rule, path);
    const auto found = object.FindMember(key);
    if (found == object.MemberEnd())
        raiseTypeViolation(rule + "/properties/" + key, path + "/" + key);
    return found->value;
}

std::int32_t integerMember(const rapidjson::Value& object, const char* key, const std::string& rule,
                           const std::string& path) {
    // Only the low 32 bits count, so 4294967297 is read as 1 and not refused.
    return lowInt32(member(object, key, rule, path), rule + "/properties/" + key, path + "/" + key);
}

const rapidjson::Value& devicesOf(const rapidjson::Document& document) {
    const rapidjson::Value& devices = member(document, keys::devices, "#", "#");
    if (!devices.IsArray())
        raiseTypeViolation("#/properties/devices", "#/devices");
    return devices;
}

} // namespace

void JSONDocumentParser::parse(const std::shared_ptr<rapidjson::Document>& document,
                               const EntityParserList& parsers) {
    const rapidjson::Document& root = *document;

    checkFormatVersions(integerMember(root, keys::formatVersion, "#", "#"),
                        integerMember(root, keys::oldestCompatibleFormatVersion, "#", "#"));

    const rapidjson::Value& devices = devicesOf(root);
    std::vector<std::int32_t> models;
    std::vector<std::string> documentAliases;
    for (rapidjson::SizeType i = 0; i < devices.Size(); ++i) {
        const rapidjson::Value& device = devices[i];
        const std::string path = "#/devices/" + std::to_string(i);
        if (!device.IsObject())
            raiseTypeViolation("#/properties/devices/items", path);
        // A device without a model number still adds an entry, 0, so models keeps one entry per
        // device, in order.
        models.push_back(
            device.HasMember(keys::modelNumber)
                ? integerMember(device, keys::modelNumber, "#/properties/devices/items", path)
                : 0);
        // An absent alias, or one that is no string, is passed over, so this list can be shorter
        // than models.
        const auto alias = device.FindMember(keys::alias);
        if (alias != device.MemberEnd() && alias->value.IsString())
            documentAliases.emplace_back(alias->value.GetString(), alias->value.GetStringLength());
    }
    checkModelNumbers(models, header_);
    std::vector<std::string> sessionAliases;
    for (const DeviceDescription& device : header_.devices)
        sessionAliases.push_back(device.alias);
    // Every document alias needs a session device to be retargeted to.
    if (documentAliases.size() > sessionAliases.size()) {
        QVERR_RAISE_DETAILS(errors::incompatibleModelNumber, qverr::kTranslatorTarvex,
                            [](qverr::ErrorPayload) {});
    }

    const rapidjson::Value& version =
        member(member(root, keys::generatedBy, "#", "#"), keys::version, "#/properties/generatedBy",
               "#/generatedBy");
    if (!version.IsString())
        raiseTypeViolation("#/properties/generatedBy/properties/version", "#/generatedBy/version");
    checkVersionText(version.GetString());

    for (const auto& parser : parsers) {
        // The session aliases come without an end: the count check above is what ensures a session
        // alias at the position of each document alias. The iterators point into local vectors,
        // valid only until parse() returns.
        parser->parse(root, retargeters_, documentAliases.cbegin(), documentAliases.cend(),
                      sessionAliases.cbegin());
    }
}

void JSONDocumentParser::registerRetargeter(
    ViAttr id, std::shared_ptr<const StringValueRetargeter> retargeter) {
    retargeters_.add(id, std::move(retargeter));
}

} // namespace impexp
