/*
 * Turns message numbers into text in a session's language and gives that text to the IVI engine as
 * the elaboration of an error. errorWithMessage goes through setErrorInfoWithMessage, which gets
 * its text from getMessageTextStatus and so from getMessageText. A translation that fails leaves
 * the elaboration empty and does not change the recorded codes.
 */
#include "TarvexCommon/messageText.h"

#include "qvsidl/errorMessages.h"
#include "support/exception.h"

namespace tarvexcommon {

void getMessageText(ViSession vi, int32_t message, qvhtl::String& text,
                    qverr_Status* status) noexcept {
    qvsidl::messageText(message, qvsidl::sessionLanguageOrEnglish(vi), QVERR_SITE(message), text,
                        status);
}

int32_t getMessageTextStatus(ViSession vi, int32_t message, qvhtl::String& text) noexcept {
    text.erase(0, text.size());
    qverr::ScopedStatus status;
    getMessageText(vi, message, text, status.get());
    return status.code();
}

ViStatus setErrorInfoWithMessage(ViSession vi, ViBoolean overrideExisting, ViStatus primary,
                                 ViStatus secondary, int32_t message) noexcept {
    // The engine keeps an error it holds and a warning against another
    // warning: no text is built that it would throw away.
    if (!overrideExisting) {
        ViStatus held = VI_SUCCESS;
        // With a warning of 5 held, a new primary of 3 stops here while a new primary of -1 goes
        // on. If the held code cannot be read, the text is built and the engine decides.
        if (Ivi_GetAttributeViInt32(vi, VI_NULL, IVI_ATTR_PRIMARY_ERROR, 0, &held) >= 0 &&
            (held < 0 || (held > 0 && primary >= 0)))
            return VI_SUCCESS;
    }
    qvhtl::String text;
    const bool translated = getMessageTextStatus(vi, message, text) >= 0;
    return Ivi_SetErrorInfo(vi, overrideExisting, primary, secondary,
                            translated ? text.c_str() : "");
}

ViStatus errorWithMessage(ViSession vi, ViStatus code, int32_t message) noexcept {
    setErrorInfoWithMessage(vi, VI_FALSE, code, 0, message);
    return code;
}

} // namespace tarvexcommon
