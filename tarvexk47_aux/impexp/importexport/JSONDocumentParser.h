// Checks a parsed document's header against the session (format versions,
// devices, version text, in this order) and hands the document to the
// entity parsers with the device aliases that string values are retargeted
// by.
#pragma once

#include <cstdint>
#include <memory>

#include <rapidjson/document.h>

#include "IviEngine.h"
#include "impexp/importexport/AttributeJSONParser.h"
#include "impexp/importexport/AttributeValueRetargeter.h"
#include "impexp/importexport/ConfigurationHeaderData.h"

namespace impexp {

class JSONDocumentParserInterface {
public:
    virtual ~JSONDocumentParserInterface() = default;
    virtual void parse(const std::shared_ptr<rapidjson::Document>& document,
                       const EntityParserList& parsers) = 0;
    virtual void registerRetargeter(ViAttr id,
                                    std::shared_ptr<const StringValueRetargeter> retargeter) = 0;
};

class JSONDocumentParser final : public JSONDocumentParserInterface {
public:
    explicit JSONDocumentParser(const ConfigurationHeaderData& header) noexcept : header_(header) {}
    JSONDocumentParser(const JSONDocumentParser&) = delete;
    JSONDocumentParser& operator=(const JSONDocumentParser&) = delete;

    /// The version rule, the model rule (also 0xBFFA87B4 for more device
    /// aliases than the session has), the version-text rule; then each
    /// entity parser in turn.
    void parse(const std::shared_ptr<rapidjson::Document>& document,
               const EntityParserList& parsers) override;
    /// The first registration of an identifier stays.
    void registerRetargeter(ViAttr id,
                            std::shared_ptr<const StringValueRetargeter> retargeter) override;

private:
    const ConfigurationHeaderData& header_;
    AttributeValueRetargeterMap retargeters_;
};

} // namespace impexp
