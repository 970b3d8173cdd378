// The plug-in's error language and the bodies of its exported error
// functions (TarvexK47_GetError, TarvexK47_errorHandler and the others in
// ErrorReportingC.cpp).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>

#include "IviEngine.h"
#include "support/libraryCalls.h"

namespace tarvexk47 {

/// The process-wide language of texts without a session: 0 at load, set by
/// TarvexK47_setGlobalLanguage and by every initialisation. Stored unchecked.
int32_t globalLanguage() noexcept;
void setGlobalLanguage(int32_t language) noexcept;

/// Keeps 0, 3, 1, 2 and 6 (the plug-in's languages and the invalid row);
/// anything else becomes 0.
void normaliseLanguage(int32_t& language) noexcept;

/// The graphical environment's language, normalised.
int32_t environmentLanguage() noexcept;

/// Ivi_SetErrorInfo(vi, overrideExisting, primary, secondary, text of the
/// message): in the session language when vi is not 0, else in the clamped
/// language; "The description for this error was not found." when it cannot
/// be translated. Returns what the engine returns.
ViStatus reportErrorWithMessage(ViSession vi, ViBoolean overrideExisting, ViStatus primary,
                                ViStatus secondary, int32_t message, int32_t language) noexcept;

/// qvsidl_getError(vi, language, code, size, buffer, clear, omit parameter
/// positions) under the session lock (vi not 0).
ViStatus fillGxErrorCluster(ViSession vi, ViStatus* code, ViInt32 bufferSize, ViChar buffer[],
                            int32_t language) noexcept;

/// The message of a code in the session language (vi not 0, under its lock)
/// or the global language, at most 255 characters into message (256 bytes,
/// may be null); a non-zero result also becomes error information.
ViStatus errorMessage(ViSession vi, ViStatus code, ViChar message[]) noexcept;

/// The message of a code in the session language, copied with at most
/// bufferSize - 1 characters; a null buffer is 0xBFFA4001.
ViStatus elaborationString(ViSession vi, ViStatus code, ViInt32 bufferSize,
                           ViChar buffer[]) noexcept;

/// Size of the description buffer of errorHandler, terminator included.
inline constexpr int32_t kErrorHandlerDescriptionSize = 642;

/// "<Error|Warning> <code in hex> [occurred at <source>].\n\n<reasons>  \n"
/// followed by the message of the code (no valid session) or the session's
/// error description, at most 641 characters; code 0 gives "".
ViStatus errorHandler(ViSession vi, ViStatus errorCode, ViConstString errorSource,
                      ViChar errorDescription[]) noexcept;

/// The English text of a call refused once the library's state is gone (the
/// catalogue's text of -52032): written as it stands, since the translators
/// may be gone with the rest.
inline constexpr char kLibraryUnloadingText[] =
    "The driver library is being unloaded or the process is ending: the call was not carried "
    "out.";

/// Outputs of a call refused once the library's state is gone
/// (QV_LIBRARY_CALL), written without touching anything of the library's.
/// TEXT (SIZE bytes, terminator included) receives the refusal's text, as much
/// as fits; nothing when TEXT is null or SIZE below 1.
struct RefusedText {
    ViChar* text;
    ViInt32 size;
    void writeRefused() const noexcept {
        if (text == nullptr || size <= 0)
            return;
        const std::size_t room = static_cast<std::size_t>(size) - 1;
        const std::size_t length = std::min(room, sizeof kLibraryUnloadingText - 1);
        std::memcpy(text, kLibraryUnloadingText, length);
        text[length] = '\0';
    }
};
/// CODE (may be null) receives the refusal's code.
struct RefusedCode {
    ViStatus* code;
    void writeRefused() const noexcept {
        if (code != nullptr)
            *code = ::qvsupport::kLibraryUnloadingIvi;
    }
};

} // namespace tarvexk47
