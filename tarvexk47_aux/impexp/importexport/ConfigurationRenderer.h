// Writing a whole attribute configuration document: the header from the
// session's identity, then each entity (the "attributes").
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "impexp/importexport/ConfigurationHeaderData.h"
#include "impexp/importexport/UTCTimeGetter.h"
#include "impexp/importexport/WriterHelper.h"

namespace impexp {

/// Writes one member of the document's root object.
class ExportableConfigurationEntityRendererInterface {
public:
    virtual ~ExportableConfigurationEntityRendererInterface() = default;
    virtual void render(WriterHelper& writer) = 0;
};

using EntityRendererList =
    std::vector<std::shared_ptr<ExportableConfigurationEntityRendererInterface>>;

class ConfigurationBufferRendererInterface {
public:
    virtual ~ConfigurationBufferRendererInterface() = default;
    virtual std::string render(const EntityRendererList& renderers) = 0;
};

/// Pretty-printed text: three blanks per level, line feeds, no final line
/// feed, doubles in their shortest exact form. Keeps no state between calls.
class ConfigurationBufferRenderer final : public ConfigurationBufferRendererInterface {
public:
    ConfigurationBufferRenderer(const ConfigurationHeaderData& header,
                                const UTCTimeGetterInterface& timeGetter) noexcept
        : header_(header), timeGetter_(timeGetter) {}
    ConfigurationBufferRenderer(const ConfigurationBufferRenderer&) = delete;
    ConfigurationBufferRenderer& operator=(const ConfigurationBufferRenderer&) = delete;

    std::string render(const EntityRendererList& renderers) override;

private:
    const ConfigurationHeaderData& header_;
    const UTCTimeGetterInterface& timeGetter_;
};

} // namespace impexp
