// The import/export session of one IVI session: its identity and the objects
// that export and import its attribute configuration, found again by the
// session's handle through a process-wide registry.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "IviEngine.h"
#include "impexp/importexport/ConfigurationHeaderData.h"
#include "impexp/importexport/GetDesiredAttributeHelper.h"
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
};

class ImportExportSession final : public ImportExportSessionBase {
public:
    /// Takes over wrapper and reader. The header gets the texts, the device
    /// list and format versions 1 and 1.
    ImportExportSession(std::unique_ptr<miivi::IviWrapperInterface> wrapper,
                        std::unique_ptr<impexp::GetDesiredAttributeHelper> reader,
                        std::int32_t language, const char* resourceName, const char* channels,
                        const char* optionString, std::vector<impexp::DeviceDescription> devices);

    const impexp::ConfigurationHeaderData& header() const noexcept { return header_; }
    impexp::GetAttributeHelperInterface& desiredValueReader() noexcept { return *reader_; }

private:
    impexp::ConfigurationHeaderData header_;
    std::unique_ptr<impexp::GetDesiredAttributeHelper> reader_;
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

/// Private attribute 1199999; values outside 0 to 5 read as 0 (English).
std::int32_t readSessionLanguage(miivi::IviWrapperInterface& wrapper);
/// Attribute 1050304 (at most 255 bytes) in UTF-8.
std::string readResourceName(miivi::IviWrapperInterface& wrapper);
/// "Simulate=<n>,RangeCheck=<n>,Cache=<n>,DriverSetup=<text>".
std::string buildOptionString(miivi::IviWrapperInterface& wrapper);
/// The model's product code, private attribute 1100105.
std::int32_t readProductCode(miivi::IviWrapperInterface& wrapper);

} // namespace impexp_auxTemplate
