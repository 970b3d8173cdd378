// Reading the "attributes" entity of a document into the session: every
// entry is decoded into the attribute list first, the list is applied after.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include <rapidjson/document.h>

#include "impexp/importexport/AttributeFacade.h"
#include "impexp/importexport/AttributeValueRetargeter.h"
#include "impexp/importexport/JSONAttributeContainer.h"

namespace impexp {

class AttributeTypeGetterInterface;
class ImportableAttributeCopierInterface;

/// Reads one member of the document's root object into the session.
class ImportableConfigurationEntityParserInterface {
public:
    using NameIterator = std::vector<std::string>::const_iterator;

    virtual ~ImportableConfigurationEntityParserInterface() = default;
    /// The document aliases are the old names of string retargeting, the
    /// session aliases (at least as many, from SESSIONBEGIN) the new ones.
    virtual void parse(const rapidjson::Document& document,
                       const AttributeValueRetargeterMap& retargeters, NameIterator documentBegin,
                       NameIterator documentEnd, NameIterator sessionBegin) = 0;
    /// Sets the session's attributes from what parse decoded.
    virtual void apply() = 0;
};

using EntityParserList = std::vector<std::shared_ptr<ImportableConfigurationEntityParserInterface>>;

class AttributeJSONParser final : public ImportableConfigurationEntityParserInterface {
public:
    AttributeJSONParser(const AttributeTypeGetterInterface& typeGetter,
                        const ImportableAttributeCopierInterface& copier,
                        AttributeFacadeFactoryInterface& facadeFactory,
                        JSONAttributeContainerInterface& container) noexcept
        : typeGetter_(typeGetter), copier_(copier), facadeFactory_(facadeFactory),
          container_(container) {}
    AttributeJSONParser(const AttributeJSONParser&) = delete;
    AttributeJSONParser& operator=(const AttributeJSONParser&) = delete;

    /// Decodes every entry by the type the session reports for its key (a
    /// string through the attribute's retargeter when the document names
    /// device aliases) into the container; nothing is set. A value of another
    /// JSON kind than the type's, or an entry of an Addr attribute, raises
    /// 0xBFFA87B7 (keyword "type"); a missing or non-string "name" reads as
    /// "". A Real64 written "-0" is -0.0.
    void parse(const rapidjson::Document& document, const AttributeValueRetargeterMap& retargeters,
               NameIterator documentBegin, NameIterator documentEnd,
               NameIterator sessionBegin) override;
    /// Sets the session's attributes from the container, in document order.
    void apply() override;

private:
    const AttributeTypeGetterInterface& typeGetter_;
    const ImportableAttributeCopierInterface& copier_;
    AttributeFacadeFactoryInterface& facadeFactory_;
    JSONAttributeContainerInterface& container_;
};

} // namespace impexp
