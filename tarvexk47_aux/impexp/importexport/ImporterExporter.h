// The per-session engine of the configuration exports: one whole export or
// import per call, to or from a caller's buffer or a file.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "IviEngine.h"
#include "impexp/importexport/AttributeValueRetargeter.h"
#include "impexp/importexport/ConfigurationHeaderData.h"
#include "impexp/importexport/ConfigurationRenderer.h"
#include "impexp/importexport/ExportableAttributes.h"
#include "impexp/importexport/JSONDocumentParser.h"
#include "impexp/importexport/JSONStringParser.h"
#include "impexp/importexport/UTCTimeGetter.h"

namespace impexp {

/// What an import does with the attributes its document does not hold.
enum class ImportMode {
    /// They keep their values (a restore).
    overlay,
    /// Every attribute the user set is reset first (the plug-in's imports).
    replace,
};

/// What an import or export asks of the driver plug-in besides values.
class DriverOperationsInterface {
public:
    virtual ~DriverOperationsInterface() = default;
    /// Keeps the plug-in's library loaded until the holder is dropped.
    virtual std::shared_ptr<void> hold() = 0;
    /// Resets every attribute the user set on the session (the session
    /// options among them).
    virtual void resetAllAttributes() = 0;
    /// Resets one attribute as the user's reset of it does (its set-by-user
    /// mark taken away).
    virtual void resetAttribute(const AttributeKey& key) = 0;
    /// The session options as they are.
    virtual SessionOptions sessionOptions() = 0;
    /// Sets the options as given.
    virtual void setSessionOptions(const SessionOptions& options) = 0;
    /// When the engine's error of the session is CODE (the driver recorded the
    /// refusal being handled), its elaboration, and the record is cleared to
    /// be recorded again with more; else "" and the record stays.
    virtual std::string takeRecordedError(ViStatus code) = 0;
};

class ImporterExporterInterface {
public:
    virtual ~ImporterExporterInterface() = default;
    virtual void importBuffer(std::int32_t size, const char* text, ImportMode mode) = 0;
    virtual std::int32_t exportBuffer(std::int32_t size, char* buffer) = 0;
    virtual void importFile(const char* path, ImportMode mode) = 0;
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
    /// session and lets the parsers decode it; nothing is applied yet.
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
    /// the validation schema. HEADER and DRIVER must outlive the object.
    ImporterExporter(const ConfigurationHeaderData& header, ExportableAttributeIterator begin,
                     ExportableAttributeIterator end, DriverOperationsInterface& driver);
    ImporterExporter(const ImporterExporter&) = delete;
    ImporterExporter& operator=(const ImporterExporter&) = delete;

    /// The first SIZE bytes of TEXT, up to a NUL among them. A negative size
    /// or a null text raise 0xBFFA0010 naming "size" or "configuration".
    /// The whole document is read, checked and decoded before the session is
    /// touched; then the session's options and every value the user set are
    /// kept, the attributes are reset (ImportMode::replace, the options
    /// coming back at once) and the document's entries are applied, those
    /// that write other attributes first. A value the driver refuses while
    /// the document is applied brings back the options and the values kept
    /// (its error names the entry: "kUsageTypeAttributeId",
    /// "kUsageTypeChannelName" and the entry's place in the document). A
    /// refused import changes nothing, with two exceptions its error text
    /// tells: a value the user set that could not be read when it was kept
    /// comes back as the reset leaves it, and when bringing back a kept value
    /// fails too, the text gives that code and entry and the session holds
    /// what was brought back before it.
    void importBuffer(std::int32_t size, const char* text, ImportMode mode) override;
    /// Size 0: the bytes needed (text and NUL); else copies them and returns
    /// 0. A negative size raises 0xBFFA0010 naming "size", a smaller one
    /// 0xBFFA87B5 with the size and the bytes needed; bytes past the text's
    /// NUL are left as they were. A document above the size an import reads
    /// is refused with the import's code, 0xBFFA87B6, its size and the limit.
    std::int32_t exportBuffer(std::int32_t size, char* buffer) override;
    /// The whole file is the document (only a regular file is read, a file
    /// above the size cap is refused before it is read); as importBuffer.
    void importFile(const char* path, ImportMode mode) override;
    /// Renders first, then replaces the file whole: a failure (a document
    /// too large for an import among them) leaves the previous file as it was.
    void exportFile(const char* path) override;
    void registerRetargeter(ViAttr id,
                            std::shared_ptr<const StringValueRetargeter> retargeter) override;

private:
    std::string render();
    void importText(const char* text, ImportMode mode);
    /// The exported text, refused when an import would refuse it for its size.
    std::string renderImportable();

    DriverOperationsInterface& driver_;
    UTCTimeGetter timeGetter_;
    ExportableAttributeInformation information_;
    JSONStringParser stringParser_;
    JSONDocumentParser documentParser_;
    ConfigurationBufferRenderer renderer_;
    ImporterExporterImplementation implementation_;
};

} // namespace impexp
