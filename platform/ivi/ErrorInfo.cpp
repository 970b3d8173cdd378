// Error information of the IVI engine stand-in, per session and for the
// process (session 0, and every handle that names no session).
#include <cstring>

#include "CallLog.h"
#include "Engine.h"
#include "support/utf8.h"

using namespace ivistandin;

extern "C" ViStatus Ivi_SetErrorInfo(ViSession vi, ViBoolean overrideExistingError,
                                     ViStatus primaryError, ViStatus secondaryError,
                                     ViConstString errorElaboration) {
    Call call("Ivi_SetErrorInfo", vi, vi, overrideExistingError, Code{primaryError},
              Code{secondaryError}, Text{errorElaboration});
    return call.withoutRecording().run([&] {
        Engine::get().setErrorInfo(vi, overrideExistingError != VI_FALSE, primaryError,
                                   secondaryError, errorElaboration);
        return VI_SUCCESS;
    });
}

// Returns the error information and clears it; the elaboration buffer holds
// 256 bytes, filled up to the last character that fits whole. Every output
// may be null.
extern "C" ViStatus Ivi_GetErrorInfo(ViSession vi, ViStatus* primaryError, ViStatus* secondaryError,
                                     ViChar errorElaboration[]) {
    Call call("Ivi_GetErrorInfo", vi, vi, Out{primaryError}, Out{secondaryError},
              Out{errorElaboration});
    return call.withoutRecording().run([&] {
        const ErrorInfo info = Engine::get().errorInfo(vi, true);
        if (primaryError)
            *primaryError = info.primary;
        if (secondaryError)
            *secondaryError = info.secondary;
        if (errorElaboration) {
            const std::size_t n = qvsstutf8::boundedPrefixLength(info.elaboration.data(),
                                                                 info.elaboration.size(), 255);
            std::memcpy(errorElaboration, info.elaboration.data(), n);
            errorElaboration[n] = '\0';
        }
        return VI_SUCCESS;
    });
}

extern "C" ViStatus Ivi_ClearErrorInfo(ViSession vi) {
    Call call("Ivi_ClearErrorInfo", vi, vi);
    return call.withoutRecording().run([&] {
        Engine::get().clearErrorInfo(vi);
        return VI_SUCCESS;
    });
}

extern "C" ViStatus Ivi_ParamPositionError(ViInt32 parameterPosition) {
    logCallOf("Ivi_ParamPositionError", parameterPosition);
    return IVI_ERROR_PARAMETER_BASE + parameterPosition;
}
