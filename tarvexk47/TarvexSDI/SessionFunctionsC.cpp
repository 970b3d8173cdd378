// Exported functions over a driver session: the ones that follow the frame
// come from the table in TarvexK47SessionFunctions.h, the others are written
// out below it.
#include <string_view>
#include <type_traits>

#include "TarvexCommon/configureHelpers.h"
#include "TarvexCommon/messageText.h"
#include "TarvexK47.h"
#include "TarvexK47_aux.h"
#include "TarvexSDI/ExportFrame.h"
#include "support/libraryCalls.h"

namespace {

using tarvexcommon::ConfigureWrites;
using tarvexcommon::cTarvexBase;
using tarvexcommon::cTarvexBasicImpl;
using tarvexk47::callSessionObject;
using tarvexk47::ExportFrame;

// Measurement reference levels, set by TarvexK47_ConfigureRefLevels.
constexpr ViAttr TARVEX_ATTR_MEAS_HIGH_REF = 1250607;
// The numbers run high, low, mid, while TarvexK47_ConfigureRefLevels takes low, mid, high. Its
// table pairs each attribute with its argument by name, so the order of these constants carries no
// meaning.
constexpr ViAttr TARVEX_ATTR_MEAS_LOW_REF = 1250608;
constexpr ViAttr TARVEX_ATTR_MEAS_MID_REF = 1250609;

// What the interchange check is told before an acquisition starts or a
// measurement reads.
constexpr const char* kInterchangeInitiateAcquisition = "Tarvex_InitiateAcquisition";
constexpr const char* kInterchangeReadWaveformMeasurement = "Tarvex_ReadWaveformMeasurement";

// The configuration functions, and the attribute sets and resets whose
// callbacks write other attributes: a refused one writes back what it wrote.
constexpr bool writesConfiguration(std::string_view name) {
    // The first two tests match prefixes, the last one the whole name: "SetAttributeViReal64" is
    // taken by its prefix, "ResetAttribute" only as it stands, and "ResetAllAttributes" not at
    // all. A table entry whose name starts with "Configure" therefore gets the write-back just by
    // being named so.
    return name.starts_with("Configure") || name.starts_with("SetAttribute") ||
           name == "ResetAttribute";
}

// Returns what recordError gives, so that an export can record the null output and leave in one
// statement.
ViStatus recordNullOutput(ViSession vi) {
    return tarvexcommon::recordError(vi, IVI_ERROR_INVALID_PARAMETER);
}

} // namespace

extern "C" {

// An export of the table passes its arguments on unchanged: its parameters
// must be the operation's, in the operation's order.
#define TARVEXK47_DEFINE_SESSION_FUNCTION(name, operation, params, args)                           \
    static_assert(                                                                                 \
        std::is_same_v<decltype(&cTarvexBase::operation), ViStatus(cTarvexBase::*) params>,        \
        "TarvexK47_" #name " takes the parameters of " #operation);                                \
    TARVEXK47_EXPORT ViStatus TarvexK47_##name params {                                            \
        QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);                                        \
        return callSessionObject(                                                                  \
            vi,                                                                                    \
            [&](cTarvexBasicImpl& object) {                                                        \
                if constexpr (writesConfiguration(#name)) {                                        \
                    ConfigureWrites writes(vi, &object);                                           \
                    return writes.finish(object.operation args);                                   \
                } else {                                                                           \
                    return object.operation args;                                                  \
                }                                                                                  \
            });                                                                                    \
    }
// Each entry of the table becomes one export. The generated body uses the name vi, so every
// parameter list in the table must call its session that. No frame options are passed here; an
// export that needs its own options, another argument order or more than one step is written out
// below.
TARVEXK47_SESSION_FUNCTIONS(TARVEXK47_DEFINE_SESSION_FUNCTION)
#undef TARVEXK47_DEFINE_SESSION_FUNCTION

TARVEXK47_EXPORT ViStatus TarvexK47_InitiateAcquisition(ViSession vi) {
    // Comes first in each export, before a frame is built or the engine is called for the session.
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    // The frame lives until the export returns and gathers its status: sessionObject gives the
    // object or null, add takes in the result of a step, and status gives the outcome.
    ExportFrame frame(vi);
    // The interchange check records into the session: not before it is known
    // to be usable.
    if (cTarvexBasicImpl* object = frame.sessionObject()) {
        // The result of the check is not added to the frame, so it does not decide whether the
        // acquisition starts.
        IviScope_InterchangeCheck(vi, kInterchangeInitiateAcquisition);
        frame.add(object->initiateAcquisition(vi));
    }
    // Also the way out when sessionObject gave null: no step has added a status then, and the
    // caller gets the one the frame itself holds.
    return frame.status();
}

TARVEXK47_EXPORT ViStatus TarvexK47_ReadWaveformMeasurement(ViSession vi, ViConstString channel,
                                                            ViInt32 measFunction,
                                                            ViInt32 maxTimeMilliseconds,
                                                            ViReal64* result) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    // The options are bits: kMarkChange is joined to kCommon and does not stand in for it. The
    // exports below that change the session's settings name both.
    ExportFrame frame(vi, ExportFrame::kCommon | ExportFrame::kMarkChange);
    if (cTarvexBasicImpl* object = frame.sessionObject()) {
        IviScope_InterchangeCheck(vi, kInterchangeReadWaveformMeasurement);
        frame.add(object->readWaveformMeasurement(vi, channel, measFunction, maxTimeMilliseconds,
                                                  result));
    }
    return frame.status();
}

TARVEXK47_EXPORT ViStatus TarvexK47_AdjustSampleClockRelativeDelay(ViSession vi, ViReal64 delay) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    ExportFrame frame(vi, ExportFrame::kCommon | ExportFrame::kMarkChange);
    if (cTarvexBasicImpl* object = frame.sessionObject()) {
        // A refused commit puts the delay back.
        ConfigureWrites writes(vi, object);
        // Joins the delay and the commit into one status, because the write-back has to be decided
        // on both together.
        tarvexcommon::StatusRule rule;
        // The commit runs only when the delay was accepted. It goes through the exported function
        // while this frame is still open, so the two calls nest on the same session.
        if (rule.add(object->adjustSampleClockRelativeDelay(vi, delay)))
            rule.add(TarvexK47_Commit(vi));
        // finish must see the joined status. Given the delay's alone, a delay that was accepted
        // and then refused by the commit would count as a success and stay in the session.
        frame.add(writes.finish(rule.status()));
    }
    return frame.status();
}

TARVEXK47_EXPORT ViStatus TarvexK47_ConfigureRefLevels(ViSession vi, ViReal64 low, ViReal64 mid,
                                                       ViReal64 high) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    ExportFrame frame(vi, ExportFrame::kCommon | ExportFrame::kMarkChange);
    // The object is asked for only to learn that the session can be used; the levels themselves
    // are written through the engine's attribute calls.
    if (!frame.sessionObject())
        return frame.status();
    // The rows are in the order of writing. The position counts the export's parameters from 1,
    // with vi as the first, so low is 2, mid 3 and high 4; it has to follow any change of the
    // parameter list.
    const struct {
        ViAttr attribute;
        ViReal64 value;
        ViInt32 position;
        std::int32_t message;
    } levels[] = {{TARVEX_ATTR_MEAS_LOW_REF, low, 2, tarvexcommon::kMessageLowRef},
                  {TARVEX_ATTR_MEAS_MID_REF, mid, 3, tarvexcommon::kMessageMidRef},
                  {TARVEX_ATTR_MEAS_HIGH_REF, high, 4, tarvexcommon::kMessageHighRef}};
    // Built without the session object, unlike in the other exports here; the loop names each
    // attribute to be put back itself.
    ConfigureWrites writes(vi);
    for (const auto& level : levels) {
        // Has to come before the write, while the attribute still holds its old value. If mid is
        // refused, low has already been changed, and both have been remembered by the time finish
        // is called.
        ConfigureWrites::remember(vi, VI_NULL, level.attribute);
        const ViStatus status =
            Ivi_SetAttributeViReal64(vi, VI_NULL, level.attribute, 0, level.value);
        // Only a negative status is a refusal. A positive one is a warning: the loop goes on to
        // the next level, and the export still returns VI_SUCCESS at its end.
        if (status < 0) {
            // Names the refused argument in the error information: for mid that is position 3 with
            // kMessageMidRef. The engine's own status stays the primary code and is also what the
            // caller gets.
            tarvexcommon::setErrorInfoWithMessage(
                vi, VI_FALSE, status, Ivi_ParamPositionError(level.position), level.message);
            return writes.finish(status);
        }
    }
    return VI_SUCCESS;
}

// The third parameter is unnamed and its value is not used: the operation gets VI_NULL in its
// place, whatever the caller passed.
TARVEXK47_EXPORT ViStatus TarvexK47_ExportSignal(ViSession vi, ViInt32 signal, ViConstString,
                                                 ViConstString outputTerminal) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    return callSessionObject(vi, [&](cTarvexBasicImpl& object) {
        return object.exportSignal(vi, signal, VI_NULL, outputTerminal);
    });
}

// Uses the same operation as TarvexK47_ExportSignal, with the trigger event as the signal number.
// Unlike that export, it marks the change and writes back after a refusal.
TARVEXK47_EXPORT ViStatus TarvexK47_ConfigureTriggerOutput(ViSession vi, ViInt32 triggerEvent,
                                                           ViConstString outputTerminal) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    return callSessionObject(
        vi,
        [&](cTarvexBasicImpl& object) {
            ConfigureWrites writes(vi, &object);
            return writes.finish(object.exportSignal(vi, triggerEvent, VI_NULL, outputTerminal));
        },
        ExportFrame::kCommon | ExportFrame::kMarkChange);
}

// The operation takes the timeout before the sample count, the export the other way round. The
// constant tells it the element type of the buffer, so it must agree with the type of data:
// ViReal64 here.
TARVEXK47_EXPORT ViStatus TarvexK47_FetchComplex(ViSession vi, ViConstString channelList,
                                                 ViInt32 numSamples, ViReal64 timeout,
                                                 ViReal64 data[], WaveformInfo* waveformInfo) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    return callSessionObject(vi, [&](cTarvexBasicImpl& object) {
        return object.fetchComplex(vi, channelList, timeout, numSamples,
                                   TARVEXK47_VAL_FETCH_COMPLEX_REAL64, data, waveformInfo);
    });
}

// The same operation as in TarvexK47_FetchComplex, with the constant for 16-bit integers to match
// the ViInt16 buffer. Changing one without the other would make the operation fill the buffer with
// elements of the wrong size.
TARVEXK47_EXPORT ViStatus TarvexK47_FetchComplexBinary16(ViSession vi, ViConstString channelList,
                                                         ViInt32 numSamples, ViReal64 timeout,
                                                         ViInt16 data[],
                                                         WaveformInfo* waveformInfo) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    return callSessionObject(vi, [&](cTarvexBasicImpl& object) {
        return object.fetchComplex(vi, channelList, timeout, numSamples,
                                   TARVEXK47_VAL_FETCH_COMPLEX_INT16, data, waveformInfo);
    });
}

TARVEXK47_EXPORT ViStatus TarvexK47_FetchNL(ViSession vi) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    // The 0 asks for no frame option at all, not even kCommon.
    return callSessionObject(
        vi, [&](cTarvexBasicImpl& object) { return object.fetchNL(vi); }, 0);
}

TARVEXK47_EXPORT ViStatus TarvexK47_IsInvalidWfmElement(ViSession vi, ViReal64 elementValue,
                                                        ViBoolean* isInvalid) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    // No session object is needed, since the answer depends on the value alone. The frame is only
    // asked whether the session was left half changed.
    ExportFrame frame(vi);
    if (!frame.notLeftHalfChanged())
        return frame.status();
    // A null output would be written through.
    if (!isInvalid)
        return recordNullOutput(vi);
    // Only NaN counts as invalid: an infinite value has a type of its own in the engine and gives
    // VI_FALSE. When the engine call fails, the output is left as it was.
    ViInt32 type = IVI_VAL_TYPE_NORMAL;
    if (frame.add(Ivi_GetViReal64Type(elementValue, &type)))
        *isInvalid = type == IVI_VAL_TYPE_NAN ? VI_TRUE : VI_FALSE;
    return frame.status();
}

// Kept as an export with its full parameter list, but only vi is used: none of the arrays is read
// or written, and every call is answered with the not-supported error.
TARVEXK47_EXPORT ViStatus TarvexK47_FetchMultiMinMaxWaveform(ViSession vi, ViConstString, ViInt32,
                                                             ViInt32, ViInt32, ViReal64[],
                                                             ViReal64[], ViInt32[], ViReal64[],
                                                             ViReal64[]) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    return tarvexcommon::recordError(vi, IVI_ERROR_FUNCTION_NOT_SUPPORTED);
}

TARVEXK47_EXPORT ViStatus TarvexK47_reset(ViSession vi) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    ExportFrame frame(vi, ExportFrame::kCommon | ExportFrame::kMarkChange);
    // Refused before the abort when the session cannot be used.
    if (cTarvexBasicImpl* object = frame.sessionObject()) {
        // The status of the abort is dropped; only that of the reset goes into the frame.
        TarvexK47_Abort(vi);
        frame.add(object->reset(vi));
    }
    return frame.status();
}

TARVEXK47_EXPORT ViStatus TarvexK47_ResetDevice(ViSession vi) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    // This export and TarvexK47_Disable are the two here that add kRecordLockStatus to their
    // options.
    return callSessionObject(
        vi, [&](cTarvexBasicImpl& object) { return object.resetDevice(vi); },
        ExportFrame::kCommon | ExportFrame::kRecordLockStatus | ExportFrame::kMarkChange);
}

TARVEXK47_EXPORT ViStatus TarvexK47_RequestPrivilege(ViSession vi, ViInt32 value) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    // Asks for kLock alone, without the rest of what kCommon stands for.
    return callSessionObject(
        vi, [&](cTarvexBasicImpl& object) { return object.requestPrivilege(vi, value); },
        ExportFrame::kLock);
}

TARVEXK47_EXPORT ViStatus TarvexK47_Disable(ViSession vi) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    ExportFrame frame(vi, ExportFrame::kCommon | ExportFrame::kRecordLockStatus |
                              ExportFrame::kMarkChange);
    if (!frame.sessionObject())
        return frame.status();
    // The status of this abort is dropped too. TarvexK47_reset aborts once more on its own, so the
    // abort is called twice on this path.
    TarvexK47_Abort(vi);
    // The commit follows only a reset that did not fail; otherwise the status of the reset is the
    // result. Both are exported functions, each called inside this frame.
    if (frame.add(TarvexK47_reset(vi)))
        frame.add(TarvexK47_Commit(vi));
    return frame.status();
}

TARVEXK47_EXPORT ViStatus TarvexK47_ResetAllAttributes(ViSession vi) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    // The operation takes a second argument that the export does not offer, and it is always
    // VI_FALSE from here.
    return callSessionObject(
        vi, [&](cTarvexBasicImpl& object) { return object.resetAllAttributes(vi, VI_FALSE); },
        ExportFrame::kCommon | ExportFrame::kMarkChange);
}

TARVEXK47_EXPORT ViStatus TarvexK47_AttributeWasSetByUser(ViSession vi, ViConstString channelName,
                                                          ViAttr attributeId, ViBoolean* wasSet) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    ExportFrame frame(vi);
    if (!frame.notLeftHalfChanged())
        return frame.status();
    if (!wasSet)
        return recordNullOutput(vi);
    // Ivi_AttributeWasSetByUser answers with a plain ViBoolean and cannot report a wrong channel
    // or attribute, so the pair is validated first. When that fails, wasSet is not written.
    const ViStatus valid = Ivi_ValidateAttrForChannel(vi, channelName, attributeId);
    // A warning is recorded only when it becomes the result.
    if (valid < 0 || (valid > 0 && frame.status() == VI_SUCCESS))
        tarvexcommon::recordError(vi, valid);
    if (!frame.add(valid))
        return frame.status();
    *wasSet = Ivi_AttributeWasSetByUser(vi, channelName, attributeId);
    return frame.status();
}

TARVEXK47_EXPORT ViStatus TarvexK47_GetAttributeFlags(ViSession vi, ViAttr attributeId,
                                                      ViInt32* flags, ViBoolean* exists) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    ExportFrame frame(vi);
    // Enough for a query that goes straight to the engine: the session object itself is not used.
    if (!frame.notLeftHalfChanged())
        return frame.status();
    if (!exists)
        return recordNullOutput(vi);
    *exists = VI_TRUE;
    // exists was set before this call, so it stays VI_TRUE for every outcome but an unknown
    // attribute, other failures included.
    const ViStatus status = Ivi_GetAttributeFlags(vi, attributeId, flags);
    // Success and all other errors leave here with the engine's status as it is.
    if (status != IVI_ERROR_INVALID_ATTRIBUTE)
        return status;
    // An unknown attribute is an answer, not an error.
    Ivi_ClearErrorInfo(vi);
    // The refused query may have left its error on the session or on the process, so both are
    // cleared. Otherwise a caller that got VI_SUCCESS could still read an error afterwards.
    Ivi_ClearErrorInfo(VI_NULL);
    *exists = VI_FALSE;
    return VI_SUCCESS;
}

TARVEXK47_EXPORT ViStatus TarvexK47_ImportAttributeConfigurationBuffer(
    ViSession vi, ViInt32 sizeInBytes, ViConstString configuration) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    // The auxiliary library resets the attributes once the whole document is
    // known to be good, and brings the old ones back when the driver refuses it.
    ExportFrame frame(vi, ExportFrame::kCommon | ExportFrame::kMarkChange);
    // The object serves only as the test that the session can be used; the auxiliary library does
    // the work and is given the session handle.
    if (frame.sessionObject())
        frame.add(TarvexK47_aux_ImportAttributeConfigurationBuffer(vi, sizeInBytes, configuration));
    return frame.status();
}

TARVEXK47_EXPORT ViStatus TarvexK47_ExportAttributeConfigurationBuffer(ViSession vi,
                                                                       ViInt32 sizeInBytes,
                                                                       ViChar configuration[]) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    // An export only reads the session's attributes, so kMarkChange is left out, while the imports
    // name it.
    ExportFrame frame(vi);
    if (frame.sessionObject())
        frame.add(TarvexK47_aux_ExportAttributeConfigurationBuffer(vi, sizeInBytes, configuration));
    return frame.status();
}

TARVEXK47_EXPORT ViStatus TarvexK47_ImportAttributeConfigurationFile(ViSession vi,
                                                                     ViConstString filePath) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    // Marks the change like the import from a buffer, since the file's settings replace those of
    // the session.
    ExportFrame frame(vi, ExportFrame::kCommon | ExportFrame::kMarkChange);
    if (frame.sessionObject())
        frame.add(TarvexK47_aux_ImportAttributeConfigurationFile(vi, filePath));
    return frame.status();
}

TARVEXK47_EXPORT ViStatus TarvexK47_ExportAttributeConfigurationFile(ViSession vi,
                                                                     ViConstString filePath) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    ExportFrame frame(vi);
    if (frame.sessionObject())
        frame.add(TarvexK47_aux_ExportAttributeConfigurationFile(vi, filePath));
    return frame.status();
}

TARVEXK47_EXPORT ViStatus TarvexK47_SaveAttributes(ViSession vi) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    // Saving leaves the attributes as they are and so does not mark a change;
    // TarvexK47_RestoreAttributes, its counterpart, does.
    ExportFrame frame(vi);
    if (frame.sessionObject())
        frame.add(TarvexK47_aux_SaveAttributes(vi));
    return frame.status();
}

TARVEXK47_EXPORT ViStatus TarvexK47_RestoreAttributes(ViSession vi) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    // Restoring writes attributes back into the session, which is a change like any other
    // configuration.
    ExportFrame frame(vi, ExportFrame::kCommon | ExportFrame::kMarkChange);
    if (frame.sessionObject())
        frame.add(TarvexK47_aux_RestoreAttributes(vi));
    return frame.status();
}

} // extern "C"
