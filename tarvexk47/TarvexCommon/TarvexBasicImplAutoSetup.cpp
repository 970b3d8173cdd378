// Automatic setup: the two function tables loaded by name and the automatic
// setup object, made once per driver object.
#include <new>

#include "TarvexCommon/AutoSetup.h"
#include "TarvexCommon/TarvexBasicImpl.h"
#include "TarvexCommon/driverErrors.h"
#include "support/dynlib.h"

namespace tarvexcommon {

namespace {

// Loads the library and binds a new table on it; the table replaces the
// previous one and is kept even when a name was missing. A failed load keeps
// nothing, so the next call loads again.
template <class Table, class Bind>
ViStatus loadTable(Table*& table, const char* library, Bind bind, qverr_Status* status) {
    void* handle = qvdynlib_load(library, qvdynlib_kImmediateGlobal, status);
    if (status->code < 0)
        return status->code;
    auto* created = new (std::nothrow) Table();
    if (!created)
        return kErrorOutOfMemory;
    bind(handle, created->functions(), status, "", "");
    delete table;
    table = created;
    return status->code < 0 ? status->code : VI_SUCCESS;
}

} // namespace

ViStatus cTarvexBasicImpl::createAutoSetup(ViSession vi) {
    qverr::ScopedStatus status;
    ViStatus code = VI_SUCCESS;
    if (!tarvexLibrary)
        code = loadTable(tarvexLibrary, mainDriverLibraryName, &tarvex_wrapper::bindFunctions,
                         status.get());
    if (code >= 0 && !iviLibrary)
        code = loadTable(iviLibrary, engineLibraryName, &ivi_wrapper::bindFunctions, status.get());
    if (code >= 0 && !autoSetupObject) {
        autoSetupObject = new (std::nothrow) tarvexautosetup::AutoSetup(
            vi, static_cast<std::int32_t>(channelCount), *tarvexLibrary, *iviLibrary);
        if (!autoSetupObject)
            code = kErrorOutOfMemory;
    }
    if (code < 0)
        return recordError(vi, code);
    return VI_SUCCESS;
}

ViStatus cTarvexBasicImpl::autoSetup(ViSession vi) {
    const ViStatus created = createAutoSetup(vi);
    if (created != VI_SUCCESS)
        recordError(vi, created);
    if (created < 0)
        return created;
    const ViStatus result = autoSetupObject->autoSetup();
    if (result < 0)
        return recordError(vi, result);
    if (created > 0)
        return created;
    if (result > 0)
        recordError(vi, result);
    return result;
}

} // namespace tarvexcommon
