#include "impexp/importexport/ImporterExporter.h"

#include <algorithm>
#include <cstring>
#include <exception>
#include <limits>
#include <utility>

#include "impexp/file/TextFileReader.h"
#include "impexp/file/TextFileWriter.h"
#include "impexp/importexport/AttributeConfigurationEntity.h"
#include "impexp/importexport/ImpExpErrors.h"
#include "impexp/importexport/JSONSchemaGenerator.h"
#include "support/errorCodes.h"
#include "support/exception.h"

namespace impexp {

namespace {

[[noreturn]] void raiseInvalidArgument(const char* parameter) {
    QVERR_RAISE_DETAILS(ivierrors::ERR_INVALID_VALUE, qverr::kTranslatorTarvex,
                        [&](qverr::ErrorPayload p) {
                            (void)p.addUsageString(qverr::kUsageTypeParameterName, parameter);
                        });
}

/// The plug-in loaded for the whole operation when it can be; when it cannot,
/// only the calls that need it fail (an export of a session without
/// settings needs none).
std::shared_ptr<void> holdDriver(DriverOperationsInterface& driver) {
    try {
        return driver.hold();
    } catch (const std::exception&) {
        return nullptr;
    }
}

} // namespace

void ImporterExporterImplementation::importCore(const EntityParserList& parsers, const char* text) {
    const std::shared_ptr<rapidjson::Document> document = stringParser_.parse(text);
    documentParser_.parse(document, parsers);
}

std::string ImporterExporterImplementation::exportCore(const EntityRendererList& renderers) {
    return renderer_.render(renderers);
}

ImporterExporter::ImporterExporter(const ConfigurationHeaderData& header,
                                   ExportableAttributeIterator begin,
                                   ExportableAttributeIterator end,
                                   DriverOperationsInterface& driver)
    : driver_(driver), information_(std::move(begin), std::move(end)),
      stringParser_(generateConfigurationSchema(information_)), documentParser_(header),
      renderer_(header, timeGetter_), implementation_(stringParser_, documentParser_, renderer_) {}

std::string ImporterExporter::render() {
    const std::shared_ptr<void> held = holdDriver(driver_);
    AttributeConfigurationEntityFactory factory(information_);
    const EntityRendererList renderers{factory.createRenderer()};
    return implementation_.exportCore(renderers);
}

void ImporterExporter::importText(const char* text, ImportMode mode) {
    const std::shared_ptr<void> held = holdDriver(driver_);
    AttributeConfigurationEntityFactory factory(information_);
    const EntityParserList parsers{factory.createParser()};
    implementation_.importCore(parsers, text);

    // Every entry decoded: the session's configuration is kept, to come back
    // to when the driver refuses a value of the document.
    AttributeConfigurationEntityFactory before(information_);
    information_.exportAttributes(before.facadeFactory(), before.container());
    const auto bringBack = [&]() noexcept {
        try {
            driver_.resetAllAttributes();
            information_.importAttributes(before.facadeFactory(), before.container());
        } catch (...) {
            // The refusal of the document is what the caller learns.
        }
    };
    try {
        if (mode == ImportMode::replace)
            driver_.resetAllAttributes();
        for (const auto& parser : parsers)
            parser->apply();
    } catch (qverr::Exception& refused) {
        // The driver's own text of the refusal joins the error that names the
        // entry, which is recorded in its place.
        std::string recorded;
        try {
            recorded = driver_.takeRecordedError(refused.code());
        } catch (...) {
        }
        bringBack();
        if (!recorded.empty())
            (void)qvxlator_attachTranslatorName(qverr::kTranslatorTarvex, &refused.status)
                .addComment(recorded);
        throw;
    } catch (...) {
        bringBack();
        throw;
    }
}

void ImporterExporter::importBuffer(std::int32_t size, const char* text, ImportMode mode) {
    if (size < 0)
        raiseInvalidArgument("size");
    if (text == nullptr)
        raiseInvalidArgument("configuration");
    // The document ends at the first NUL among the bytes given; its size and
    // nesting are checked once, by the parser.
    const std::size_t available = static_cast<std::size_t>(size);
    const std::size_t length = ::strnlen(text, std::min(available, kMaxDocumentBytes + 1));
    if (length > kMaxDocumentBytes)
        raiseInvalidJSON();
    if (length < available) {
        importText(text, mode);
        return;
    }
    const std::string document(text, length);
    importText(document.c_str(), mode);
}

std::int32_t ImporterExporter::exportBuffer(std::int32_t size, char* buffer) {
    const std::string text = render();
    if (size < 0)
        raiseInvalidArgument("size");
    const std::uint64_t need = std::uint64_t{text.size()} + 1;
    if (size == 0 && need <= static_cast<std::uint64_t>(std::numeric_limits<std::int32_t>::max()))
        return static_cast<std::int32_t>(need);
    if (static_cast<std::uint64_t>(size) < need) {
        QVERR_RAISE_DETAILS(errors::bufferTooSmall, qverr::kTranslatorTarvex,
                            [&](qverr::ErrorPayload p) {
                                (void)p.addUsageInt32(qverr::kUsageTypeInvalidValue, size)
                                    .addUsageUint64(qverr::kUsageTypeMinValue, need);
                            });
    }
    if (buffer == nullptr)
        raiseInvalidArgument("configuration");
    std::memcpy(buffer, text.c_str(), need);
    return 0;
}

void ImporterExporter::importFile(const char* path, ImportMode mode) {
    const std::string text = TextFileReader(path, kMaxDocumentBytes).read();
    importText(text.c_str(), mode);
}

void ImporterExporter::exportFile(const char* path) {
    TextFileWriter writer(path);
    const std::string text = render();
    writer.write(text.data(), text.size());
}

void ImporterExporter::registerRetargeter(ViAttr id,
                                          std::shared_ptr<const StringValueRetargeter> retargeter) {
    documentParser_.registerRetargeter(id, std::move(retargeter));
}

} // namespace impexp
