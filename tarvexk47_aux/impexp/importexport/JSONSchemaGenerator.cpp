/*
 * Builds the schema as a JSON tree that starts as the header schema, grafts each entity's parsed
 * schema into it and writes the result out as text. Entities must be added before getSchema(),
 * which shows the tree as it stands.
 */
#include "impexp/importexport/JSONSchemaGenerator.h"

#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include "impexp/importexport/AttributeConfigurationEntity.h"
#include "impexp/importexport/DocumentTexts.h"

namespace impexp {

JSONSchemaGenerator::JSONSchemaGenerator() : document_(std::make_shared<rapidjson::Document>()) {
    document_->Parse(kHeaderSchema);
}

void JSONSchemaGenerator::addEntity(const std::string& name, const std::string& schema,
                                    bool required) {
    auto& allocator = document_->GetAllocator();
    rapidjson::Document entity(&allocator);
    entity.Parse(schema.c_str());
    // The name is copied into the document's allocator because the tree outlives the argument.
    // AddMember empties key and does not look for an equal name, so the required list builds its
    // own string and each entity should be added once.
    rapidjson::Value key(name.c_str(), static_cast<rapidjson::SizeType>(name.size()), allocator);
    (*document_)["properties"].AddMember(key, rapidjson::Value(entity, allocator), allocator);
    if (required) {
        (*document_)["required"].PushBack(
            rapidjson::Value(name.c_str(), static_cast<rapidjson::SizeType>(name.size()),
                             allocator),
            allocator);
    }
}

std::string JSONSchemaGenerator::getSchema() const {
    rapidjson::StringBuffer buffer;
    rapidjson::Writer<rapidjson::StringBuffer> writer(buffer);
    document_->Accept(writer);
    return {buffer.GetString(), buffer.GetSize()};
}

std::string generateConfigurationSchema(const ExportableAttributeInformation& information) {
    AttributeConfigurationEntityFactory factory(information);
    JSONSchemaGenerator generator;
    generator.addEntity(factory.getEntityName(), factory.getSchema(), true);
    return generator.getSchema();
}

} // namespace impexp
