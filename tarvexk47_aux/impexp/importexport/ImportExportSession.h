// The import/export session of one IVI session: its identity and the objects
// that export and import its attribute configuration, found again by the
// session's handle through a process-wide registry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "IviEngine.h"
#include "impexp/importexport/AttributeFacade.h"
#include "impexp/importexport/ConfigurationHeaderData.h"
#include "impexp/importexport/ExportableAttributes.h"
#include "impexp/importexport/GetDesiredAttributeHelper.h"
#include "impexp/importexport/ImporterExporter.h"
#include "impexp/importexport/SaverRestorer.h"
#include "miivi/erroraccessor/LanguageAccessor.h"
#include "miivi/iviwrapper/IviWrapperInterface.h"
#include "miivi/session/Session.h"
#include "miivi/session/SessionRegistry.h"

namespace impexp_auxTemplate {

/// A wrapper session (wrapper owned, language, flag false) that the
/// operations of the auxiliary exports work on.
class ImportExportSessionBase : public miivi::Session {
public:
    ImportExportSessionBase(miivi::IviWrapperInterface* wrapper, std::int32_t language) noexcept
        : miivi::Session(wrapper, language, false) {}

    virtual impexp::ImporterExporterInterface& importerExporter() = 0;
    virtual impexp::SaverRestorerInterface& saverRestorer() = 0;
};

class ImportExportSession final : public ImportExportSessionBase {
public:
    /// Takes over wrapper and reader. The header gets the texts, the device
    /// list and format versions 1 and 1. The walk of the exportable
    /// attributes starts here: an engine error or a refused facade fails it.
    ImportExportSession(std::unique_ptr<miivi::IviWrapperInterface> wrapper,
                        std::unique_ptr<impexp::GetDesiredAttributeHelper> reader,
                        std::int32_t language, const char* resourceName, const char* channels,
                        const char* optionString, std::vector<impexp::DeviceDescription> devices);

    const impexp::ConfigurationHeaderData& header() const noexcept { return header_; }
    impexp::GetAttributeHelperInterface& desiredValueReader() noexcept { return *reader_; }
    /// Facades of the session's attributes over its wrapper and reader.
    impexp::AttributeFacadeFactoryInterface& facadeFactory() noexcept { return facadeFactory_; }
    /// The range of the session's exportable attributes (a facade per
    /// attribute and channel), begun at construction.
    const impexp::ExportableAttributeIterator& exportableAttributesBegin() const noexcept {
        return exportableBegin_;
    }
    const impexp::ExportableAttributeIterator& exportableAttributesEnd() const noexcept {
        return exportableEnd_;
    }

    impexp::ImporterExporterInterface& importerExporter() override { return importerExporter_; }
    impexp::SaverRestorerInterface& saverRestorer() override { return saverRestorer_; }

private:
    /// The plug-in, reached through the desired-value reader's library.
    class Driver final : public impexp::DriverOperationsInterface {
    public:
        explicit Driver(ImportExportSession& session) noexcept : session_(session) {}
        std::shared_ptr<void> hold() override { return session_.reader_->hold(); }
        void resetAllAttributes() override {
            session_.reader_->resetAllAttributes(*session_.getIviWrapper());
        }
        void resetAttribute(const impexp::AttributeKey& key) override {
            session_.reader_->resetAttribute(*session_.getIviWrapper(), key.channel.c_str(),
                                             key.id);
        }
        impexp::SessionOptions sessionOptions() override {
            return impexp::readSessionOptions(*session_.getIviWrapper());
        }
        void setSessionOptions(const impexp::SessionOptions& options) override {
            impexp::writeSessionOptions(*session_.getIviWrapper(), options);
        }
        std::string takeRecordedError(ViStatus code) override;

    private:
        ImportExportSession& session_;
    };

    impexp::ConfigurationHeaderData header_;
    std::unique_ptr<impexp::GetDesiredAttributeHelper> reader_;
    impexp::AttributeFacadeFactory facadeFactory_;
    impexp::ExportableAttributeIterator exportableBegin_;
    impexp::ExportableAttributeIterator exportableEnd_;
    Driver driver_;
    impexp::ImporterExporter importerExporter_;
    impexp::SaverRestorer saverRestorer_;
};

using ImportExportSessionRegistry = miivi::SessionRegistry<ImportExportSessionBase>;

/// Every import/export session, keyed by its wrapper's handle; built on first
/// use (a failed construction is raised and tried again on the next call).
ImportExportSessionRegistry& getSessionRegistry();

/// The language of a session's texts: the language its import/export session
/// read at initialisation, else (session 0, unknown handle) the host's
/// language taken when the accessor was built.
miivi::LanguageAccessorInterface& getLanguageAccessor();

/// The session of vi; 0xBFFA1190 when there is none.
std::shared_ptr<ImportExportSessionBase> findSession(ViSession vi);
/// Registers under the session's own handle; a handle registered already
/// keeps its session.
void registerSession(const std::shared_ptr<ImportExportSessionBase>& session);
/// Removes the session of vi and returns it; 0xBFFA1190 when there is none.
std::shared_ptr<ImportExportSessionBase> closeSession(ViSession vi);

/// Raises -52000 "qvapalerr_memoryFull": room for a shared count is missing.
[[noreturn]] void raiseMemoryFull();

/// Registers the session's value retargeters: fully qualified terminal names
/// in the trigger, clock and event terminal sources, channel lists too in the
/// trigger source and the Q source.
void registerValueRetargeters(ViSession vi);

/// Private attribute 1199999; values outside 0 to 5 read as 0 (English).
std::int32_t readSessionLanguage(miivi::IviWrapperInterface& wrapper);
/// Attribute 1050304 (at most 255 bytes) in UTF-8.
std::string readResourceName(miivi::IviWrapperInterface& wrapper);
/// "Simulate=<n>,RangeCheck=<n>,Cache=<n>,DriverSetup=<text>".
std::string buildOptionString(miivi::IviWrapperInterface& wrapper);
/// The model's product code, private attribute 1100105.
std::int32_t readProductCode(miivi::IviWrapperInterface& wrapper);

} // namespace impexp_auxTemplate
