// Exported error functions: one call into ErrorReporting each.
#include "TarvexK47.h"
#include "TarvexSDI/ErrorReporting.h"
#include "qvsidl/errorMessages.h"
#include "support/libraryCalls.h"

namespace {

using tarvexk47::RefusedCode;
using tarvexk47::RefusedText;

// Shared body of the three GetErrorMessage exports, which differ only in the language they pass.
// The lock is a help here, not a condition: with vi 0, or when the lock cannot be taken, the
// message is still looked up, and the lookup's status is what the caller gets.
ViStatus messageWithLanguage(ViSession vi, ViStatus code, ViInt32 bufferSize, ViChar buffer[],
                             ViInt32 language) {
    // A positive lock status is a warning with the lock held, so it counts as locked; only a
    // negative one does not.
    const bool locked = vi != 0 && Ivi_LockSession(vi, VI_NULL) >= 0;
    const ViStatus result = qvsidl_errorMessageWithLanguage(vi, code, language, bufferSize, buffer);
    // Only a lock taken above is released, so a failed attempt does not unbalance the session's
    // lock count.
    if (locked) {
        Ivi_UnlockSession(vi, VI_NULL);
    }
    return result;
}

// The fixed sizes of the caller's buffers.
constexpr ViInt32 kErrorMessageSize = 256;
// Serves the refusal text only. The engine call in TarvexK47_GetErrorInfo takes no size.
constexpr ViInt32 kElaborationSize = 256;

} // namespace

extern "C" {

TARVEXK47_EXPORT ViInt32 TarvexK47_getGlobalLanguage(void) {
    // A refused call returns 0, which is also the language at load, so the caller cannot tell the
    // two apart.
    QV_LIBRARY_CALL(0);
    return tarvexk47::globalLanguage();
}

TARVEXK47_EXPORT void TarvexK47_setGlobalLanguage(ViInt32 language) {
    // With no result to return, a refused call leaves the language as it was and gives the caller
    // no sign of it.
    QV_LIBRARY_CALL();
    tarvexk47::setGlobalLanguage(language);
}

TARVEXK47_EXPORT ViStatus TarvexK47_GetError(ViSession vi, ViStatus* code, ViInt32 bufferSize,
                                             ViChar description[]) {
    // Stands before any other work, so that a refused call still fills the outputs. With
    // bufferSize 10 the description receives the first 9 characters of the refusal and the
    // terminator.
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi, RefusedCode{code},
                    RefusedText{description, bufferSize});
    return tarvexk47::fillGxErrorCluster(vi, code, bufferSize, description, 0);
}

TARVEXK47_EXPORT ViStatus TarvexK47_GxGetError(ViSession vi, ViStatus* code, ViInt32 bufferSize,
                                               ViChar description[]) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi, RefusedCode{code},
                    RefusedText{description, bufferSize});
    // Unlike TarvexK47_GetError, which passes language 0, this one asks for the environment's
    // language on every call.
    return tarvexk47::fillGxErrorCluster(vi, code, bufferSize, description,
                                         tarvexk47::environmentLanguage());
}

TARVEXK47_EXPORT ViStatus TarvexK47_ClearError(ViSession vi) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    return Ivi_ClearErrorInfo(vi);
}

TARVEXK47_EXPORT ViStatus TarvexK47_GetErrorInfo(ViSession vi, ViStatus* primaryError,
                                                 ViStatus* secondaryError, ViChar elaboration[]) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi, RefusedCode{primaryError}, secondaryError,
                    RefusedText{elaboration, kElaborationSize});
    return Ivi_GetErrorInfo(vi, primaryError, secondaryError, elaboration);
}

TARVEXK47_EXPORT ViStatus TarvexK47_ClearErrorInfo(ViSession vi) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi);
    // Same engine call as TarvexK47_ClearError: two exported names for one operation, to be kept
    // alike.
    return Ivi_ClearErrorInfo(vi);
}

TARVEXK47_EXPORT ViStatus TarvexK47_error_message(ViSession vi, ViStatus statusCode,
                                                  ViChar message[]) {
    // The signature carries no size, so the caller's buffer must hold 256 bytes; a null message is
    // skipped by the refusal.
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi, RefusedText{message, kErrorMessageSize});
    return tarvexk47::errorMessage(vi, statusCode, message);
}

TARVEXK47_EXPORT ViStatus TarvexK47_GetErrorMessageWithLanguage(ViSession vi,
                                                                ViStatus statusCode,
                                                                ViInt32 bufferSize,
                                                                ViChar buffer[],
                                                                ViInt32 language) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi, RefusedText{buffer, bufferSize});
    return messageWithLanguage(vi, statusCode, bufferSize, buffer, language);
}

TARVEXK47_EXPORT ViStatus TarvexK47_GetErrorMessage(ViSession vi, ViStatus statusCode,
                                                    ViInt32 bufferSize, ViChar buffer[]) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi, RefusedText{buffer, bufferSize});
    return messageWithLanguage(vi, statusCode, bufferSize, buffer, 0);
}

TARVEXK47_EXPORT ViStatus TarvexK47_GxGetErrorMessage(ViSession vi, ViStatus statusCode,
                                                      ViInt32 bufferSize, ViChar buffer[]) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi, RefusedText{buffer, bufferSize});
    // The environment's language is found as the argument is evaluated, hence before
    // messageWithLanguage takes the session lock.
    return messageWithLanguage(vi, statusCode, bufferSize, buffer, tarvexk47::environmentLanguage());
}

TARVEXK47_EXPORT ViStatus TarvexK47_GetElaborationString(ViSession vi, ViStatus statusCode,
                                                         ViInt32 bufferSize, ViChar buffer[]) {
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi, RefusedText{buffer, bufferSize});
    return tarvexk47::elaborationString(vi, statusCode, bufferSize, buffer);
}

TARVEXK47_EXPORT ViStatus TarvexK47_errorHandler(ViSession vi, ViStatus errorCode,
                                                 ViConstString errorSource,
                                                 ViChar errorDescription[]) {
    // The caller states no size here either: its buffer must hold the full 642 bytes, and the
    // refusal is cut to the same limit.
    QV_LIBRARY_CALL(::qvsupport::kLibraryUnloadingIvi,
                    RefusedText{errorDescription, tarvexk47::kErrorHandlerDescriptionSize});
    return tarvexk47::errorHandler(vi, errorCode, errorSource, errorDescription);
}

} // extern "C"
