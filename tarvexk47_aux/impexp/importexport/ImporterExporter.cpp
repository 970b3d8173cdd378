#include "impexp/importexport/ImporterExporter.h"

#include <algorithm>
#include <cstdio>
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

/// "attribute 1150100 channel \"0\"".
std::string keyText(const AttributeKey& key) {
    return "attribute " + std::to_string(key.id) + " channel \"" + key.channel + "\"";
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

/// "0xBFFA0010 at attribute 1150100 channel \"\"" (the attribute when known).
std::string describeFailure(std::int32_t code, const AttributeKey* at) {
    char hex[16];
    std::snprintf(hex, sizeof hex, "0x%08X", static_cast<unsigned>(code));
    std::string text = hex;
    if (at != nullptr && at->id != 0)
        text += " at " + keyText(*at);
    return text;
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
      renderer_(header, timeGetter_), implementation_(stringParser_, documentParser_, renderer_) {
    information_.setAttributeResetter([this](const AttributeKey& key) { driver_.resetAttribute(key); });
}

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

    // Every entry decoded: the session's options and configuration are kept,
    // to come back to when the driver refuses a value of the document. A
    // value that cannot be read is no reason to refuse a good document: its
    // attribute comes back as the reset leaves it.
    const SessionOptions options = driver_.sessionOptions();
    AttributeConfigurationEntityFactory before(information_);
    const std::vector<AttributeKey> unreadable = information_.exportReadableAttributes(
        before.facadeFactory(), before.container(), [&](const qverr::Exception& failed) {
            // The read's error is not the import's.
            try {
                (void)driver_.takeRecordedError(failed.code());
            } catch (...) {
            }
        });
    // What could not be brought back, for the refusal's text; "" when all was.
    const auto bringBack = [&]() noexcept -> std::string {
        std::string failure;
        try {
            driver_.resetAllAttributes();
            // The kept values were all taken by the session, some perhaps
            // while range check was off: they go back without it, then the
            // options as they were.
            SessionOptions relaxed = options;
            for (SessionOption& option : relaxed) {
                if (option.id == IVI_ATTR_RANGE_CHECK)
                    option.value = VI_FALSE;
            }
            driver_.setSessionOptions(relaxed);
            AttributeKey failedAt{};
            try {
                information_.importAttributes(before.facadeFactory(), before.container(),
                                              unreadable, &failedAt);
            } catch (const qverr::Exception& refused) {
                failure = describeFailure(refused.code(), &failedAt);
            }
        } catch (const qverr::Exception& refused) {
            failure = describeFailure(refused.code(), nullptr);
        } catch (const std::exception&) {
            failure = describeFailure(qvmxl::kErrorSoftwareFault, nullptr);
        }
        try {
            driver_.setSessionOptions(options);
        } catch (const qverr::Exception& refused) {
            if (failure.empty())
                failure = describeFailure(refused.code(), nullptr);
        } catch (const std::exception&) {
        }
        std::string text;
        if (!failure.empty())
            text = "The configuration the session had could not be brought back: " + failure +
                   "; the values before it were.";
        if (!unreadable.empty()) {
            if (!text.empty())
                text += ' ';
            text += "Values that could not be read were left as a reset gives them:";
            for (const AttributeKey& key : unreadable)
                text += ' ' + keyText(key);
            text += '.';
        }
        return text;
    };
    try {
        if (mode == ImportMode::replace) {
            driver_.resetAllAttributes();
            // Options are the session's, not the document's.
            driver_.setSessionOptions(options);
        }
        for (const auto& parser : parsers)
            parser->apply();
    } catch (qverr::Exception& refused) {
        // The driver's own text of the refusal joins the error that names the
        // entry, which is recorded in its place; then what the bringing back
        // did not manage.
        std::string recorded;
        try {
            recorded = driver_.takeRecordedError(refused.code());
        } catch (...) {
        }
        const std::string notBack = bringBack();
        try {
            if (!recorded.empty())
                (void)qvxlator_attachTranslatorName(qverr::kTranslatorTarvex, &refused.status)
                    .addComment(recorded);
            if (!notBack.empty())
                (void)qvxlator_attachTranslatorName(qverr::kTranslatorTarvex, &refused.status)
                    .addComment(notBack);
        } catch (...) {
        }
        throw;
    } catch (...) {
        (void)bringBack();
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

std::string ImporterExporter::renderImportable() {
    std::string text = render();
    // An import reads at most kMaxDocumentBytes: a larger document would be
    // exported with success and never come back.
    if (text.size() > kMaxDocumentBytes) {
        const std::uint64_t bytes = text.size();
        QVERR_RAISE_DETAILS(errors::corruptedFormat, qverr::kTranslatorTarvex,
                            [&](qverr::ErrorPayload p) {
                                (void)p
                                    .addComment("The attribute configuration is " +
                                                std::to_string(bytes) +
                                                " bytes; an import reads at most " +
                                                std::to_string(kMaxDocumentBytes) + ".")
                                    .addUsageUint64(qverr::kUsageTypeInvalidValue, bytes)
                                    .addUsageUint64(qverr::kUsageTypeMaxValue, kMaxDocumentBytes);
                            });
    }
    return text;
}

std::int32_t ImporterExporter::exportBuffer(std::int32_t size, char* buffer) {
    const std::string text = renderImportable();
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
    const std::string text = renderImportable();
    writer.write(text.data(), text.size());
}

void ImporterExporter::registerRetargeter(ViAttr id,
                                          std::shared_ptr<const StringValueRetargeter> retargeter) {
    documentParser_.registerRetargeter(id, std::move(retargeter));
}

} // namespace impexp
