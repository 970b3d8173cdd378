// Texts of the plug-in's message numbers (3000 and up) in a session's
// language, and error information that carries one as its elaboration.
#pragma once

#include <cstdint>

#include "IviEngine.h"
#include "support/htl.h"
#include "support/status.h"

namespace tarvexcommon {

/// Replaces text by the message's text in the session language (English when
/// it cannot be read); a failed translation goes into status.
void getMessageText(ViSession vi, int32_t message, qvhtl::String& text,
                    qverr_Status* status) noexcept;

/// Empties text, then getMessageText; the translation's status code.
int32_t getMessageTextStatus(ViSession vi, int32_t message, qvhtl::String& text) noexcept;

/// Ivi_SetErrorInfo(vi, overrideExisting, primary, secondary, the message's
/// text in the session language, "" when it cannot be translated); returns
/// what the engine returns.
ViStatus setErrorInfoWithMessage(ViSession vi, ViBoolean overrideExisting, ViStatus primary,
                                 ViStatus secondary, int32_t message) noexcept;

/// The common form of an error with a message: setErrorInfoWithMessage(vi,
/// false, code, 0, message); returns code.
ViStatus errorWithMessage(ViSession vi, ViStatus code, int32_t message) noexcept;

} // namespace tarvexcommon
