// The per-session engine of the configuration exports: one whole export or
// import per call, to or from a caller's buffer or a file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "IviEngine.h"
#include "impexp/importexport/AttributeValueRetargeter.h"
#include "impexp/importexport/ConfigurationHeaderData.h"
#include "impexp/importexport/ConfigurationRenderer.h"
#include "impexp/importexport/ExportableAttributes.h"
#include "impexp/importexport/JSONDocumentParser.h"
#include "impexp/importexport/JSONStringParser.h"
#include "impexp/importexport/UTCTimeGetter.h"

namespace impexp {

class ImporterExporterInterface {
public:
    virtual ~ImporterExporterInterface() = default;
    virtual void importBuffer(std::int32_t size, const char* text) = 0;
    virtual std::int32_t exportBuffer(std::int32_t size, char* buffer) = 0;
    virtual void importFile(const char* path) = 0;
    virtual void exportFile(const char* path) = 0;
    virtual void registerRetargeter(ViAttr id,
                                    std::shared_ptr<const StringValueRetargeter> retargeter) = 0;
};

/// The import and export cores over the session's parsers and renderer.
class ImporterExporterImplementation {
public:
    ImporterExporterImplementation(const JSONStringParserInterface& stringParser,
                                   JSONDocumentParserInterface& documentParser,
                                   ConfigurationBufferRendererInterface& renderer) noexcept
        : stringParser_(stringParser), documentParser_(documentParser), renderer_(renderer) {}

    /// Parses and validates TEXT (up to its first NUL), checks it against the
    /// session and lets the parsers apply it.
    void importCore(const EntityParserList& parsers, const char* text);
    /// The whole document text.
    std::string exportCore(const EntityRendererList& renderers);

private:
    const JSONStringParserInterface& stringParser_;
    JSONDocumentParserInterface& documentParser_;
    ConfigurationBufferRendererInterface& renderer_;
};

class ImporterExporter final : public ImporterExporterInterface {
public:
    /// Takes the session's exportable attributes from the range and builds
    /// the validation schema. HEADER must outlive the object.
    ImporterExporter(const ConfigurationHeaderData& header, ExportableAttributeIterator begin,
                     ExportableAttributeIterator end);
    ImporterExporter(const ImporterExporter&) = delete;
    ImporterExporter& operator=(const ImporterExporter&) = delete;

    /// The first SIZE bytes of TEXT, up to a NUL among them. A negative size
    /// or a null text raise 0xBFFA0010 naming "size" or "configuration".
    void importBuffer(std::int32_t size, const char* text) override;
    /// Size 0: the bytes needed (text and NUL); else copies them and returns
    /// 0. A negative size raises 0xBFFA0010 naming "size", a smaller one
    /// 0xBFFA87B5 with the size and the bytes needed; bytes past the text's
    /// NUL are left as they were.
    std::int32_t exportBuffer(std::int32_t size, char* buffer) override;
    /// The whole file is the document (a file above the size cap is refused
    /// before it is read).
    void importFile(const char* path) override;
    /// Renders first, then replaces the file whole: a failure leaves the
    /// previous file as it was.
    void exportFile(const char* path) override;
    void registerRetargeter(ViAttr id,
                            std::shared_ptr<const StringValueRetargeter> retargeter) override;

private:
    std::string render();
    void importText(const char* text);

    UTCTimeGetter timeGetter_;
    ExportableAttributeInformation information_;
    JSONStringParser stringParser_;
    JSONDocumentParser documentParser_;
    ConfigurationBufferRenderer renderer_;
    ImporterExporterImplementation implementation_;
};

} // namespace impexp
