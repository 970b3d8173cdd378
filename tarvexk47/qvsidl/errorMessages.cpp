/*
 * Turns status codes into text and joins a session's error information into one description. A
 * single code is raised in a scratch record by messageText and described by the translator client;
 * the session variants first read the language attribute. qvsidl_getError collects primary code,
 * secondary code and elaboration, appends their texts to one string and copies that out under the
 * size rule of qvsidl_copyToBuffer.
 */
#include "qvsidl/errorMessages.h"

#include <cstring>

#include "qvxlatorclient/languages.h"
#include "qvxlatorclient/translateStatus.h"
#include "support/exception.h"
#include "support/utf8.h"

namespace {

// Between the parts of an error message: one blank line.
constexpr char kPartSeparator[] = "\n\n";

constexpr ViAttr kPrimaryError = 1050101;
constexpr ViAttr kSecondaryError = 1050102;
constexpr ViAttr kElaboration = 1050103;
constexpr int32_t kElaborationSize = 1024;
constexpr size_t kMaxDescription = 1023;
constexpr ViStatus kErrorNullParameter = static_cast<ViStatus>(0xBFFA000F);

// Compares with the engine's codes for positions 1 to 9; a higher position counts as an ordinary
// error, so its text stays in the description.
bool isParameterPositionError(ViStatus code) {
    for (ViInt32 n = 1; n <= 9; ++n) {
        if (code == Ivi_ParamPositionError(n)) {
            return true;
        }
    }
    return false;
}

} // namespace

void qvsidl::messageText(int32_t code, int32_t language, const qverr_ErrorSite* site,
                         qvhtl::String& text, qverr_Status* status) noexcept {
    qverr::ScopedStatus record;
    // Code 0 leaves the record empty, so there is nothing to explain and no translator to name.
    // The translator is attached after the code because it belongs to the payload of the raised
    // error.
    if (code != 0 && qverr_Status_setCodeWithConstant(record.get(), code, site, nullptr)) {
        qvxlator_attachTranslatorName(qverr::kTranslatorTarvex, record.get());
    }
    // Emptied before translating, so no part of an earlier message can remain in a reused string.
    text.erase(0, text.size());
    qvmxlate_translateStatus(record.get(), static_cast<uint32_t>(language), qvmxlate_kStaticText, text,
                             status);
}

ViStatus qvsidl_getSessionLanguage(ViSession vi, int32_t* language) {
    ViInt32 value = 0;
    const ViStatus status = Ivi_GetAttributeViInt32(vi, VI_NULL, SECM_ATTR_LANGUAGE, 0, &value);
    // Warnings are positive and still deliver a value, so just negative statuses leave the output
    // untouched.
    if (status >= 0) {
        *language = static_cast<int32_t>(qvmxlate_clampLanguage(static_cast<uint32_t>(value)));
    }
    return status;
}

int32_t qvsidl_getErrorMessage(int32_t code, int32_t language, qvhtl::String& text) {
    qverr::ScopedStatus status;
    qvsidl::messageText(code, language, QVERR_SITE(errorCode), text, status.get());
    return status.code();
}

int32_t qvsidl::sessionLanguageOrEnglish(ViSession vi) noexcept {
    // Session 0 has no language to read; asking the engine anyway would leave
    // its failure as the process's error information.
    int32_t language = 0;
    if (vi == 0 || qvsidl_getSessionLanguage(vi, &language) < 0) {
        language = 0;
    }
    return language;
}

int32_t qvsidl_getSessionErrorMessage(ViSession vi, int32_t code, qvhtl::String& text) {
    return qvsidl_getErrorMessage(code, qvsidl::sessionLanguageOrEnglish(vi), text);
}

// With "abc" the needed size is 4: size 4 copies everything and answers 0, size 3 copies "ab" and
// answers 4.
int32_t qvsidl_copyToBuffer(char buffer[], int32_t bufferSize, const char* text) {
    const size_t length = std::strlen(text);
    const auto needed = static_cast<int32_t>(length + 1);
    if (bufferSize == 0 || buffer == nullptr) {
        return needed;
    }
    // Strictly greater than the length, because the terminator needs a byte as well.
    if (bufferSize < 0 || static_cast<size_t>(bufferSize) > length) {
        std::memcpy(buffer, text, length + 1);
        return 0;
    }
    // The size is at least 1 here, so the subtraction cannot wrap; size 1 writes nothing but the
    // terminator.
    const auto copied = static_cast<size_t>(bufferSize) - 1;
    std::memcpy(buffer, text, copied);
    buffer[copied] = '\0';
    return needed;
}

ViStatus qvsidl_errorMessageWithLanguage(ViSession vi, int32_t code, int32_t language,
                                         int32_t bufferSize, char buffer[]) {
    qvhtl::String message;
    // With a session the language argument is ignored, even when the session's language cannot be
    // read and English is used.
    const int32_t result = vi != 0 ? qvsidl_getSessionErrorMessage(vi, code, message)
                                   : qvsidl_getErrorMessage(code, language, message);
    // A failed translation leaves its payload in message, which must not reach the caller's buffer
    // as if it were the text.
    if (result < 0) {
        return result;
    }
    return qvsidl_copyToBuffer(buffer, bufferSize, message.c_str());
}

int32_t qvsidl_appendErrorMessage(qvhtl::String& text, int32_t language, int32_t code) {
    qvhtl::String message;
    if (qvsidl_getErrorMessage(code, language, message) < 0) {
        // On failure message holds the failure's payload; emptying it makes the append below add
        // nothing, and the caller goes on with the other parts.
        message.erase(0, message.size());
    }
    qverr::ScopedStatus status;
    text.append(message.begin(), message.end(), status.get());
    return status.code();
}

ViStatus qvsidl_getError(ViSession vi, int32_t language, ViStatus* code, int32_t bufferSize,
                         char description[], bool clearInformation,
                         bool omitParameterPositionText) {
    // A null description is accepted with size 0, the form that asks for the size.
    if (description == nullptr && bufferSize != 0) {
        return kErrorNullParameter;
    }
    // A session whose attribute records the engine refuses (in a forked
    // child: a thread the fork did not copy was writing them) still has its
    // error information, read without its attributes; its language is lost.
    const bool recordsRefused = vi != 0 && !Ivi_AttributeIsAvailable(vi, kElaboration) &&
                                Ivi_ValidateSession(vi) == VI_SUCCESS;
    int32_t sessionLanguage = 0;
    // The session's language wins over the argument; when the read fails the argument stays in
    // force.
    if (vi != 0 && !recordsRefused && qvsidl_getSessionLanguage(vi, &sessionLanguage) >= 0) {
        language = sessionLanguage;
    }
    if (language == static_cast<int32_t>(qvmxlate_kInvalidLanguage)) {
        language = 0;
    }

    char elaboration[kElaborationSize] = "";
    ViStatus primary = 0;
    ViStatus secondary = 0;
    ViStatus status = VI_SUCCESS;
    if (recordsRefused) {
        // Ivi_GetErrorInfo clears what it returns, so the information is set again below unless
        // this is a clearing read with a buffer.
        status = Ivi_GetErrorInfo(vi, &primary, &secondary, elaboration);
        // The size form leaves the information in place.
        if (status >= 0 && !(bufferSize != 0 && clearInformation) && primary != 0)
            status = Ivi_SetErrorInfo(vi, VI_TRUE, primary, secondary, elaboration);
    } else {
        // The elaboration is read as an attribute, which keeps it in place, and before the
        // clearing call below, after which it would be gone.
        status =
            Ivi_GetAttributeViString(vi, VI_NULL, kElaboration, 0, kElaborationSize, elaboration);
        if (status < 0) {
            return status;
        }
        if (bufferSize != 0 && clearInformation) {
            // Receives the elaboration a second time just to satisfy the call; the text already
            // read above is the one used.
            char unused[256];
            status = Ivi_GetErrorInfo(vi, &primary, &secondary, unused);
        } else {
            // Without clearing, both codes are read as attributes, so a later call finds the same
            // information.
            status = Ivi_GetAttributeViInt32(vi, VI_NULL, kSecondaryError, 0, &secondary);
            if (status >= 0) {
                status = Ivi_GetAttributeViInt32(vi, VI_NULL, kPrimaryError, 0, &primary);
            }
        }
    }
    if (status < 0) {
        return status;
    }

    qvhtl::String text;
    // Captures text and language by reference, so each call extends the same string in the
    // language settled above.
    auto appendMessage = [&](ViStatus c) { return qvsidl_appendErrorMessage(text, language, c); };
    qverr::ScopedStatus appendStatus;
    int32_t appended = 0;
    if (primary != 0) {
        appended = appendMessage(primary);
    }
    // Skipped once an append has failed, so that the first failure is the one returned.
    if (appended >= 0 && secondary != 0 &&
        !(omitParameterPositionText && isParameterPositionError(secondary))) {
        text.append(kPartSeparator, kPartSeparator + 2, appendStatus.get());
        // The separator's own status is checked first; otherwise the result of the message append
        // would hide its failure.
        appended = appendStatus.code() < 0 ? appendStatus.code() : appendMessage(secondary);
    }
    if (appended >= 0 && elaboration[0] != '\0') {
        text.append(kPartSeparator, kPartSeparator + 2, appendStatus.get());
        text.append(elaboration, elaboration + std::strlen(elaboration), appendStatus.get());
        // Both appends report into the same record, so one check covers separator and elaboration.
        appended = appendStatus.code();
    }
    if (appended < 0) {
        return appended;
    }

    // Cut where a character ends: the caller reads UTF-8.
    text.erase(qvsstutf8::boundedPrefixLength(text.c_str(), text.size(), kMaxDescription),
               text.size());
    // The text was cut to at most 1023 bytes, so the size asked for never exceeds 1024, terminator
    // included.
    const auto needed = static_cast<int32_t>(text.size() + 1);
    ViStatus result = 0;
    if (bufferSize == 0) {
        result = needed;
    } else if (bufferSize < 0 || bufferSize >= needed) {
        std::memcpy(description, text.c_str(), text.size() + 1);
    } else {
        // The cut form: a text of 10 bytes and size 5 give 4 bytes, a terminator and the answer
        // 11.
        result = qvsidl_copyToBuffer(description, bufferSize, text.c_str());
    }
    // Also written by the size form and when the text is cut, but not on the error returns above.
    if (code != nullptr) {
        *code = primary;
    }
    return result;
}
