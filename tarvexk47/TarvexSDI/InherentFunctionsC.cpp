// The IVI engine's inherent utilities under the driver's prefix.
#include "TarvexCommon/messageText.h"
#include "TarvexK47.h"
#include "TarvexSDI/ExportFrame.h"
#include "support/libraryCalls.h"

namespace {

using tarvexk47::ExportFrame;

constexpr ViInt32 kBufferParameter = 3;

// A null buffer with a size: the parameter's position and the message.
ViStatus refuseNullBuffer(ViSession vi, std::int32_t message) noexcept {
    tarvexcommon::setErrorInfoWithMessage(vi, VI_FALSE, IVI_ERROR_INVALID_PARAMETER,
                                          Ivi_ParamPositionError(kBufferParameter), message);
    return IVI_ERROR_INVALID_PARAMETER;
}

ViStatus recordNonZero(ViSession vi, ViStatus status) noexcept {
    if (status != 0)
        Ivi_SetErrorInfo(vi, VI_FALSE, status, 0, VI_NULL);
    return status;
}

// CALL, one engine call over the session, under its lock; a session left
// half changed at a fork is refused before it.
template <class Call> ViStatus underEngine(ViSession vi, Call&& call) noexcept {
    ExportFrame frame(vi, ExportFrame::kLock);
    if (frame.notLeftHalfChanged())
        frame.add(call());
    return frame.status();
}

} // namespace

extern "C" {

TARVEXK47_EXPORT ViStatus TarvexK47_LockSession(ViSession vi, ViBoolean* callerHasLock) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    // Looked at under a hold of its own: a session left half changed at a
    // fork is refused, not locked, as every use of it is.
    const ViStatus own = Ivi_LockSession(vi, VI_NULL);
    if (own < 0)
        return own;
    ViStatus result = tarvexk47::halfChangedRefusal(vi);
    if (result == VI_SUCCESS)
        result = Ivi_LockSession(vi, callerHasLock);
    Ivi_UnlockSession(vi, VI_NULL);
    return result;
}

// Never refused: it gives back what the caller holds, on the way to the close
// that is all a half-changed session is good for.
TARVEXK47_EXPORT ViStatus TarvexK47_UnlockSession(ViSession vi, ViBoolean* callerHasLock) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    return Ivi_UnlockSession(vi, callerHasLock);
}

TARVEXK47_EXPORT ViStatus TarvexK47_ResetWithDefaults(ViSession vi) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    ExportFrame frame(vi, ExportFrame::kLock | ExportFrame::kMarkChange);
    frame.sessionObject() && frame.add(TarvexK47_reset(vi)) && frame.add(Ivi_ApplyDefaultSetup(vi));
    return frame.status();
}

TARVEXK47_EXPORT ViStatus TarvexK47_GetNextInterchangeWarning(ViSession vi, ViInt32 bufferSize,
                                                              ViChar buffer[]) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    return underEngine(vi, [&] {
        if (!buffer && bufferSize != 0)
            return refuseNullBuffer(vi, tarvexcommon::kMessageNullInterchangeBuffer);
        return recordNonZero(vi, Ivi_GetNextInterchangeCheckString(vi, bufferSize, buffer));
    });
}

TARVEXK47_EXPORT ViStatus TarvexK47_ResetInterchangeCheck(ViSession vi) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    return underEngine(vi, [&] { return Ivi_ResetInterchangeCheck(vi); });
}

TARVEXK47_EXPORT ViStatus TarvexK47_ClearInterchangeWarnings(ViSession vi) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    return underEngine(vi, [&] { return Ivi_ClearInterchangeWarnings(vi); });
}

TARVEXK47_EXPORT ViStatus TarvexK47_GetNextCoercionRecord(ViSession vi, ViInt32 bufferSize,
                                                          ViChar buffer[]) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    ExportFrame frame(vi, ExportFrame::kLock | ExportFrame::kRecordLockStatus);
    if (!frame.notLeftHalfChanged())
        return frame.status();
    if (!buffer && bufferSize != 0)
        frame.add(refuseNullBuffer(vi, tarvexcommon::kMessageNullCoercionBuffer));
    else
        frame.add(recordNonZero(vi, Ivi_GetNextCoercionString(vi, bufferSize, buffer)));
    return frame.status();
}

TARVEXK47_EXPORT ViStatus TarvexK47_InvalidateAllAttributes(ViSession vi) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    return underEngine(vi, [&] { return Ivi_InvalidateAllAttributes(vi); });
}

} // extern "C"
