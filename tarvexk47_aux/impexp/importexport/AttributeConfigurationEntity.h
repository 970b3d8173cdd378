// The "attributes" entity of a document: its name, its schema and its
// renderer over one fresh attribute list per import or export.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "impexp/importexport/AttributeFacade.h"
#include "impexp/importexport/AttributeJSONParser.h"
#include "impexp/importexport/ConfigurationRenderer.h"
#include "impexp/importexport/ExportableAttributes.h"
#include "impexp/importexport/JSONAttributeContainer.h"

namespace impexp {

class ImportExportConfigurationEntityFactoryInterface {
public:
    virtual ~ImportExportConfigurationEntityFactoryInterface() = default;
    virtual std::string getEntityName() const = 0;
    virtual std::string getSchema() const = 0;
    virtual std::shared_ptr<ExportableConfigurationEntityRendererInterface> createRenderer() = 0;
    virtual std::shared_ptr<ImportableConfigurationEntityParserInterface> createParser() = 0;
};

/// Writes "attributes": the session's attributes that the user set, copied
/// into the container first (a failure there ends the export).
class AttributeJSONRenderer final : public ExportableConfigurationEntityRendererInterface {
public:
    AttributeJSONRenderer(const ExportableAttributeCopierInterface& copier,
                          AttributeFacadeFactoryInterface& facadeFactory,
                          JSONAttributeContainerInterface& container) noexcept
        : copier_(copier), facadeFactory_(facadeFactory), container_(container) {}
    AttributeJSONRenderer(const AttributeJSONRenderer&) = delete;
    AttributeJSONRenderer& operator=(const AttributeJSONRenderer&) = delete;

    /// A double without JSON form (NaN, infinite) raises 0xBFFA0010 naming
    /// the attribute.
    void render(WriterHelper& writer) override;

private:
    const ExportableAttributeCopierInterface& copier_;
    AttributeFacadeFactoryInterface& facadeFactory_;
    JSONAttributeContainerInterface& container_;
};

/// Owns the attribute list of one import or export; what it creates must
/// not outlive it.
class AttributeConfigurationEntityFactory final
    : public ImportExportConfigurationEntityFactoryInterface {
public:
    explicit AttributeConfigurationEntityFactory(const ExportableAttributeInformation& information);
    ~AttributeConfigurationEntityFactory() override;
    AttributeConfigurationEntityFactory(const AttributeConfigurationEntityFactory&) = delete;
    AttributeConfigurationEntityFactory&
    operator=(const AttributeConfigurationEntityFactory&) = delete;

    /// "attributes".
    std::string getEntityName() const override;
    /// The attributes schema text.
    std::string getSchema() const override;
    std::shared_ptr<ExportableConfigurationEntityRendererInterface> createRenderer() override;
    std::shared_ptr<ImportableConfigurationEntityParserInterface> createParser() override;

    /// The attribute list of this operation and its facades.
    JSONAttributeContainerInterface& container() noexcept { return container_; }
    AttributeFacadeFactoryInterface& facadeFactory() noexcept { return facadeFactory_; }

private:
    const ExportableAttributeInformation& information_;
    JSONAttributeContainer::EntryList attributes_;
    JSONAttributeContainer container_;
    JSONAttributeFacadeFactory facadeFactory_;
};

} // namespace impexp
