// Message texts of status codes and message numbers in a session's language,
// and the description that the IVI error query functions hand out.
//
// Texts come from the translator client with the translator "mxlator_Tarvex":
// the plug-in's message numbers (3000 and up) and its codes are explained by
// explanation files in "$_qvShared32Dir/mierrors/Tarvex/<language>" (English
// when a language has no text), other codes by the translator their payload
// names.
#pragma once

#include <cstdint>

#include "IviEngine.h"
#include "support/htl.h"
#include "support/status.h"

/// Private attribute that holds a session's language (ViInt32).
inline constexpr ViAttr SECM_ATTR_LANGUAGE = 1199999;

namespace qvsidl {

/// Replaces text by the static description of code in the language. The code
/// is raised at `site` and names the translator "mxlator_Tarvex"; code 0 gives
/// the empty text. A failed translation goes into status.
void messageText(int32_t code, int32_t language, const qverr_ErrorSite* site, qvhtl::String& text,
                 qverr_Status* status) noexcept;

/// The session language, English when it cannot be read or vi is 0.
int32_t sessionLanguageOrEnglish(ViSession vi) noexcept;

} // namespace qvsidl

/// Reads the session language (clamped to 0-5, other values 0); the engine's
/// status of the read, the output untouched when it fails.
ViStatus qvsidl_getSessionLanguage(ViSession vi, int32_t* language);

/// Replaces text by the static description of the code in the language; the
/// translation's status code (on failure text holds the failure's payload).
int32_t qvsidl_getErrorMessage(int32_t code, int32_t language, qvhtl::String& text);

/// As qvsidl_getErrorMessage in the session language (English when it cannot
/// be read).
int32_t qvsidl_getSessionErrorMessage(ViSession vi, int32_t code, qvhtl::String& text);

/// The message in the session language when vi is not 0, else in the given
/// one, copied with qvsidl_copyToBuffer: 0, the size needed, or the negative
/// status of a failed translation.
ViStatus qvsidl_errorMessageWithLanguage(ViSession vi, int32_t code, int32_t language,
                                         int32_t bufferSize, char buffer[]);

/// IVI copy rule: size 0 or no buffer copies nothing and answers length + 1;
/// otherwise at most size - 1 characters and a terminator, answering length +
/// 1 when cut, else 0. A negative size copies the whole text.
int32_t qvsidl_copyToBuffer(char buffer[], int32_t bufferSize, const char* text);

/// Appends the message of the code in the language (nothing when the
/// translation fails); the status code of the append (-52000 out of memory).
int32_t qvsidl_appendErrorMessage(qvhtl::String& text, int32_t language, int32_t code);

/// The description of the session's error information: primary message,
/// secondary message and elaboration separated by empty lines, at most 1023
/// characters. language is used when the session has none (6 means English).
/// size 0: the size needed, nothing copied, nothing cleared. clearInformation:
/// a read with a buffer clears the error information. omitParameterPositionText:
/// a secondary code that is the engine's parameter-position error (1 to 9) is
/// left out. Null description with a non-zero size: 0xBFFA000F.
ViStatus qvsidl_getError(ViSession vi, int32_t language, ViStatus* code, int32_t bufferSize,
                         char description[], bool clearInformation,
                         bool omitParameterPositionText);
