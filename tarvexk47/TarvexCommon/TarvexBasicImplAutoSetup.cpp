// Automatic setup: the two function tables loaded by name and the automatic
// setup object, made once per driver object.
#include <limits>
#include <new>
#include <vector>

#include "TarvexCommon/AutoSetup.h"
#include "TarvexCommon/TarvexBasicImpl.h"
#include "TarvexCommon/driverErrors.h"
#include "TarvexCommon/scopeAttributes.h"
#include "TarvexK47Attributes.h"
#include "measurement/measLib.h"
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

ViStatus cTarvexBasicImpl::checkAutoSetup(ViSession vi) {
    // A model the run does not know is the run's own refusal, before it
    // writes anything; the engine's record of a failed read goes.
    ViInt32 earlierError = 0;
    Ivi_GetAttributeViInt32(vi, VI_NULL, IVI_ATTR_PRIMARY_ERROR, 0, &earlierError);
    ViInt32 productCode = 0;
    if (Ivi_GetAttributeViInt32(vi, VI_NULL, TARVEXK47_ATTR_PRODUCT_CODE, 0, &productCode) < 0 ||
        !tarvexautosetup::modelSettings(productCode)) {
        if (earlierError == 0)
            Ivi_ClearErrorInfo(vi);
        return VI_SUCCESS;
    }
    // What the run's measurement fetches would refuse after the run has
    // aborted, reconfigured and cleared processing steps. The run acquires one
    // record: a fetch record number other than 0 names none.
    StatusRule rule;
    ViInt64 record = 0, samples = 0;
    if (!rule.add(checkMeasurementFetch(vi)) ||
        !rule.add(
            Ivi_GetAttributeViInt64(vi, VI_NULL, TARVEX_ATTR_FETCH_RECORD_NUMBER, 0, &record)) ||
        !rule.add(
            Ivi_GetAttributeViInt64(vi, VI_NULL, TARVEX_ATTR_FETCH_MEAS_NUM_SAMPLES, 0, &samples)))
        return rule.status();
    if (record != 0 || samples > std::numeric_limits<ViInt32>::max())
        return recordError(vi, IVI_ERROR_INVALID_VALUE);
    // Every channel is measured.
    for (std::uint32_t c = 0; c < channelCount; ++c)
        if (!rule.add(checkMeasurementSettings(vi, c)))
            return rule.status();
    return rule.status();
}

ViStatus cTarvexBasicImpl::autoSetup(ViSession vi) {
    const ViStatus created = createAutoSetup(vi);
    if (created != VI_SUCCESS)
        recordError(vi, created);
    if (created < 0)
        return created;
    // A run refused later puts back every setting it wrote, marks included
    // (not the acquisition it aborted); so does a refused check, whose reads
    // of the measurement settings may write a channel's other channel.
    ConfigureWrites writes(vi, this);
    const ViStatus checked = checkAutoSetup(vi);
    if (checked < 0)
        return writes.finish(checked);
    // The run clears every channel's processing steps: a run refused later
    // gives them back, measured on the next data.
    const std::uint32_t libraries = measLibs ? 2 * channelCount : 0;
    std::vector<measLib::SavedChain> chains;
    try {
        chains.resize(libraries);
    } catch (...) {
        return writes.finish(recordError(vi, kErrorOutOfMemory));
    }
    for (std::uint32_t i = 0; i < libraries; ++i)
        if (measLibs[i] && measLibs[i]->saveSteps(chains[i]) != 0)
            return writes.finish(recordError(vi, kErrorOutOfMemory));
    // The run resets every channel's maximum input frequency at once: each
    // channel's is kept first.
    for (std::uint32_t i = 1; i <= channelCount; ++i) {
        ViConstString name = VI_NULL;
        if (Ivi_GetNthChannelString(vi, static_cast<ViInt32>(i), &name) >= 0 && name)
            ConfigureWrites::remember(vi, name, TARVEX_ATTR_MAX_INPUT_FREQUENCY);
    }
    const ViStatus result = writes.finish(autoSetupObject->autoSetup());
    if (result < 0) {
        // The run only clears: a chain of its length is as it was, and its
        // library keeps what it measured. Without memory a chain stays
        // cleared, as the run left it.
        for (std::uint32_t i = 0; i < libraries; ++i) {
            if (measLibs[i] && measLibs[i]->chainMark().steps != chains[i].steps.size()) {
                measLibs[i]->restoreSteps(chains[i]);
                measLibs[i]->markNewData();
            }
        }
        return recordError(vi, result);
    }
    if (created > 0)
        return created;
    if (result > 0)
        recordError(vi, result);
    return result;
}

} // namespace tarvexcommon
