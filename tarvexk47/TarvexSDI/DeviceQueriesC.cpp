// Exported device queries: one call into DeviceQueries each.
#include "TarvexK47.h"
#include "TarvexSDI/DeviceQueries.h"
#include "TarvexSDI/ErrorReporting.h"
#include "support/libraryCalls.h"

namespace {

using tarvexk47::RefusedText;

// The graphical environment gets a failure as text in its own language.
ViStatus withGxErrorMessage(ViStatus result, ViInt32 language, ViInt32 errorMessageSize,
                            ViChar errorMessage[]) {
    // Positive codes, which are warnings, get a text as well as negative ones. On zero this
    // function leaves the caller's buffer as it was.
    if (result != 0) {
        ViStatus code = result;
        // The result of the fill is dropped, so that trouble with the text cannot replace the
        // status of the query. The code goes in through a local copy because its address is taken.
        static_cast<void>(
            tarvexk47::fillGxErrorCluster(0, &code, errorMessageSize, errorMessage, language));
    }
    return result;
}

} // namespace

extern "C" {

TARVEXK47_EXPORT ViStatus TarvexK47_IsDeviceReady(ViRsrc resourceName, ViConstString reserved,
                                                  ViBoolean* ready) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi, ready);
    // The plain export returns the status alone; the Gx variants also turn it into text.
    return tarvexsdi::isDeviceReady(resourceName, reserved, ready);
}

TARVEXK47_EXPORT ViStatus TarvexK47_GxIsDeviceReady(ViRsrc resourceName, ViConstString reserved,
                                                    ViBoolean* ready, ViInt32 errorMessageSize,
                                                    ViChar errorMessage[]) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi, ready,
                    RefusedText{errorMessage, errorMessageSize});
    // The query has no session, so the error information concerned is that of the calling thread,
    // which session 0 selects. It is emptied first, so that an error left by an earlier call on
    // the thread is not mistaken for one of this query.
    Ivi_ClearErrorInfo(0);
    const ViInt32 language = tarvexk47::environmentLanguage();
    return withGxErrorMessage(tarvexsdi::isDeviceReady(resourceName, reserved, ready), language,
                              errorMessageSize, errorMessage);
}

TARVEXK47_EXPORT ViStatus TarvexK47_GxIsDeviceReserved(ViRsrc resourceName,
                                                       ViConstString reserved,
                                                       ViBoolean* isReserved,
                                                       ViInt32 errorMessageSize,
                                                       ViChar errorMessage[]) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi, RefusedText{errorMessage, errorMessageSize});
    Ivi_ClearErrorInfo(0);
    const ViInt32 language = tarvexk47::environmentLanguage();
    // This export has no parameter for the fourth argument of the query, so it passes null there.
    return withGxErrorMessage(
        tarvexsdi::isDeviceReserved(resourceName, reserved, isReserved, nullptr), language,
        errorMessageSize, errorMessage);
}

TARVEXK47_EXPORT ViStatus TarvexK47_GetOpenSessionsInformation(ViRsrc resourceName,
                                                               ViChar buffer[],
                                                               ViInt64 bufferSize,
                                                               ViUInt64* requiredSize) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    return tarvexsdi::getOpenSessionsInformation(resourceName, buffer, bufferSize, requiredSize);
}

} // extern "C"
