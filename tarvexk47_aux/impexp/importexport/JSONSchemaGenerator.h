// Assembly of the validation schema: the header schema with the schema of
// each entity added under the root's properties.
#pragma once

#include <memory>
#include <string>

#include <rapidjson/document.h>

namespace impexp {

class ExportableAttributeInformation;

class SchemaGeneratorInterface {
public:
    virtual ~SchemaGeneratorInterface() = default;
    virtual void addEntity(const std::string& name, const std::string& schema, bool required) = 0;
    virtual std::string getSchema() const = 0;
};

class JSONSchemaGenerator final : public SchemaGeneratorInterface {
public:
    /// Starts from the header schema.
    JSONSchemaGenerator();
    JSONSchemaGenerator(const JSONSchemaGenerator&) = delete;
    JSONSchemaGenerator& operator=(const JSONSchemaGenerator&) = delete;

    /// Adds SCHEMA as the root property NAME (after the others); a required
    /// entity joins the end of the root's "required" list.
    void addEntity(const std::string& name, const std::string& schema, bool required) override;
    /// The schema as compact JSON text.
    std::string getSchema() const override;

private:
    std::shared_ptr<rapidjson::Document> document_;
};

/// The validation schema of a session's documents: the header schema with
/// the required "attributes" entity.
std::string generateConfigurationSchema(const ExportableAttributeInformation& information);

} // namespace impexp
