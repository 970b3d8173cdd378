// Exported functions of libtarvexk47_aux. Each runs the library's
// exception-based code in a fixed frame: nothing is thrown out, an error is
// returned and recorded as the engine's error information with its text, and
// no warning leaves an export.
#include "TarvexK47_aux.h"

#include <cstdint>
#include <memory>
#include <new>
#include <string>
#include <utility>
#include <vector>

#include "impexp/importexport/ExportFrame.h"
#include "impexp/importexport/GetDesiredAttributeHelper.h"
#include "impexp/importexport/ImportExportSession.h"
#include "impexp/importexport/SessionChanges.h"
#include "support/exception.h"
#include "support/libraryCalls.h"
#include "support/qvapal_status.h"

namespace {

using namespace impexp_auxTemplate;

/// The desired-value source of every session: the plug-in, loaded by name.
constexpr const char* kDriverLibrary = "libtarvexk47.so";
constexpr const char* kDriverPrefix = "TarvexK47_";

/// Errors end the call; a warning is no result of an export.
ViStatus errorOrSuccess(const qverr::ScopedStatus& status) noexcept {
    return status.code() < 0 ? status.code() : VI_SUCCESS;
}

} // namespace

extern "C" {

TARVEXK47_AUX_EXPORT ViStatus TarvexK47_aux_Initialize(ViSession vi) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    qverr::ScopedStatus status;
    try {
        miivi::IviWrapperFactory factory;
        std::unique_ptr<miivi::IviWrapperInterface> wrapper(factory.create(vi));
        auto reader =
            std::make_unique<impexp::GetDesiredAttributeHelper>(kDriverLibrary, kDriverPrefix);
        const std::int32_t language = readSessionLanguage(*wrapper);
        const std::string resourceName = readResourceName(*wrapper);
        const std::string optionString = buildOptionString(*wrapper);
        const std::int32_t productCode = readProductCode(*wrapper);
        std::vector<impexp::DeviceDescription> devices{{resourceName, productCode}};
        auto* built = new ImportExportSession(std::move(wrapper), std::move(reader), language,
                                              resourceName.c_str(), "", optionString.c_str(),
                                              std::move(devices));
        std::shared_ptr<ImportExportSessionBase> session;
        try {
            // Without room for the count the session is deleted here.
            session.reset(built);
        } catch (const std::bad_alloc&) {
            raiseMemoryFull();
        }
        registerSession(session);
        registerValueRetargeters(vi);
    } catch (...) {
        reportExceptionForNoSession(status.get());
    }
    return errorOrSuccess(status);
}

TARVEXK47_AUX_EXPORT ViStatus TarvexK47_aux_Close(ViSession vi) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    qverr::ScopedStatus status;
    try {
        // The session dies here unless a running operation still holds it.
        impexp::forgetChanges(vi);
        closeSession(vi);
    } catch (...) {
        reportExceptionForNoSession(status.get());
    }
    return errorOrSuccess(status);
}

TARVEXK47_AUX_EXPORT ViStatus
TarvexK47_aux_ImportAttributeConfigurationFile(ViSession vi, ViConstString filePath) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    return runOnSession(vi, [vi, filePath](ImportExportSessionBase& session) -> ViStatus {
        const impexp::SessionChange change(vi);
        session.importerExporter().importFile(filePath, impexp::ImportMode::replace);
        return VI_SUCCESS;
    });
}

TARVEXK47_AUX_EXPORT ViStatus
TarvexK47_aux_ExportAttributeConfigurationFile(ViSession vi, ViConstString filePath) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    return runOnSession(vi, [filePath](ImportExportSessionBase& session) -> ViStatus {
        session.importerExporter().exportFile(filePath);
        return VI_SUCCESS;
    });
}

TARVEXK47_AUX_EXPORT ViStatus TarvexK47_aux_ImportAttributeConfigurationBuffer(
    ViSession vi, ViInt32 sizeInBytes, ViConstString configuration) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    return runOnSession(vi, [=](ImportExportSessionBase& session) -> ViStatus {
        const impexp::SessionChange change(vi);
        session.importerExporter().importBuffer(sizeInBytes, configuration,
                                                impexp::ImportMode::replace);
        return VI_SUCCESS;
    });
}

TARVEXK47_AUX_EXPORT ViStatus TarvexK47_aux_ExportAttributeConfigurationBuffer(
    ViSession vi, ViInt32 sizeInBytes, ViChar configuration[]) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    // The bytes needed, when asked for with size 0, are the result.
    return runOnSession(vi, [=](ImportExportSessionBase& session) -> ViStatus {
        return session.importerExporter().exportBuffer(sizeInBytes, configuration);
    });
}

TARVEXK47_AUX_EXPORT ViStatus TarvexK47_aux_SaveAttributes(ViSession vi) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    return runOnSession(vi, [](ImportExportSessionBase& session) -> ViStatus {
        (void)session.saverRestorer().save();
        return VI_SUCCESS;
    });
}

TARVEXK47_AUX_EXPORT ViStatus TarvexK47_aux_RestoreAttributes(ViSession vi) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    return runOnSession(vi, [vi](ImportExportSessionBase& session) -> ViStatus {
        const impexp::SessionChange change(vi);
        session.saverRestorer().restore();
        return VI_SUCCESS;
    });
}

} // extern "C"
