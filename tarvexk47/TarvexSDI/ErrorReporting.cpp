/*
 * Produces the texts an application gets for a status code, in the session's language or, without
 * a session, mostly in one process-wide language number held here. The texts come from the qvsidl
 * lookups and are cut to the caller's buffer; where a lock is taken, it covers the whole call. The
 * error handler puts its description together in two steps: an introduction made of numbered
 * messages, then the code's own message or, for a valid session, the session's stored error. Both
 * steps append through one helper that stops at the description's fixed size.
 */
#include "TarvexSDI/ErrorReporting.h"

#include <algorithm>
#include <atomic>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "qvsidl/environmentLanguage.h"
#include "qvsidl/errorMessages.h"
#include "qvxlatorclient/languages.h"
#include "support/htl.h"
#include "support/utf8.h"

namespace {

constexpr ViStatus kErrorNullParameter = static_cast<ViStatus>(0xBFFA000F);
constexpr ViStatus kErrorInternal = static_cast<ViStatus>(0xBFFA4001);
constexpr ViStatus kErrorOutOfMemory = static_cast<ViStatus>(0xBFFF003C);
constexpr int32_t kMessageSize = 256;
// One byte is kept back for the terminating zero.
constexpr size_t kMaxDescription = tarvexk47::kErrorHandlerDescriptionSize - 1;

// Message numbers of the error handler's description.
constexpr int32_t kMessageError = 3191;
constexpr int32_t kMessageWarning = 3192;
constexpr int32_t kMessageOccurredAt = 3194;
constexpr int32_t kMessageReasons = 3195;

// Relaxed access is enough, as no other data is published together with this number.
std::atomic<int32_t> gLanguage{0};

// setGlobalLanguage stores its number unchecked, so the clamping has to happen at each lookup.
int32_t clampedGlobalLanguage() {
    return static_cast<int32_t>(
        qvmxlate_clampLanguage(static_cast<uint32_t>(tarvexk47::globalLanguage())));
}

// The session lock for the length of a scope; nothing to undo when it failed.
class SessionLock {
public:
    // Session 0 is not locked. A warning from the lock call still counts as held, so the
    // destructor releases it.
    explicit SessionLock(ViSession vi) : vi_(vi), held_(vi != 0 && Ivi_LockSession(vi, VI_NULL) >= 0) {}
    ~SessionLock() {
        if (held_) {
            Ivi_UnlockSession(vi_, VI_NULL);
        }
    }
    // A copy would unlock the same session a second time.
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;

private:
    ViSession vi_;
    bool held_;
};

void append(qvhtl::String& text, const char* piece, qverr_Status* status) {
    text.append(piece, piece + std::strlen(piece), status);
}

// The first part of the error handler's description; empty when a message
// cannot be had.
void describeCode(ViStatus code, ViConstString source, int32_t language, qvhtl::String& out) {
    qverr::ScopedStatus status;
    qvhtl::String message;
    // A failed lookup only marks the record. Appending goes on, and the check at the end discards
    // the text.
    auto appendMessage = [&](int32_t number) {
        const int32_t result = qvsidl_getErrorMessage(number, language, message);
        if (result < 0) {
            qverr_Status_setCode(status.get(), result);
        }
        append(out, message.c_str(), status.get());
    };
    appendMessage(code < 0 ? kMessageError : kMessageWarning);
    char hex[24];
    // The code is sign-extended to 64 bits first, so the error 0xBFFA4001 prints as
    // FFFFFFFFBFFA4001, while a positive warning prints without leading digits.
    std::snprintf(hex, sizeof hex, " %" PRIX64, static_cast<uint64_t>(static_cast<int64_t>(code)));
    append(out, hex, status.get());
    if (source != nullptr && source[0] != '\0') {
        append(out, " ", status.get());
        appendMessage(kMessageOccurredAt);
        append(out, " ", status.get());
        append(out, source, status.get());
    }
    append(out, ".\n\n", status.get());
    appendMessage(kMessageReasons);
    append(out, "  \n", status.get());
    // One failed piece empties the whole part, so the caller never shows half a sentence.
    if (status.code() < 0) {
        out.erase(0, out.size());
    }
}

// Appends text when all of it fits the description, or as much as fits up
// to the last character that fits whole.
void appendCut(ViChar description[], const char* text, bool whole) {
    // The description must already be terminated and no longer than kMaxDescription, or the
    // unsigned subtraction below would wrap round.
    const size_t used = std::strlen(description);
    const size_t room = kMaxDescription - used;
    const size_t length = std::strlen(text);
    // The extra byte copied is the terminator. A text that is too long and must stay whole leaves
    // the description as it was.
    if (length <= room) {
        std::memcpy(description + used, text, length + 1);
    } else if (!whole) {
        const size_t n = qvsstutf8::boundedPrefixLength(text, length, room);
        std::memcpy(description + used, text, n);
        description[used + n] = '\0';
    }
}

} // namespace

namespace tarvexk47 {

int32_t globalLanguage() noexcept { return gLanguage.load(std::memory_order_relaxed); }

void setGlobalLanguage(int32_t language) noexcept {
    gLanguage.store(language, std::memory_order_relaxed);
}

void normaliseLanguage(int32_t& language) noexcept {
    // 0, 1, 2, 3 and 6 pass unchanged; any other number, such as 4, 5 or a negative one, becomes
    // 0.
    switch (language) {
    case 0:
    case 3:
    case 1:
    case 2:
    case 6:
        return;
    default:
        language = 0;
    }
}

int32_t environmentLanguage() noexcept {
    int32_t language = tarvexk47_gxEnvironmentLanguage();
    normaliseLanguage(language);
    return language;
}

// The message number selects only the text, while primary and secondary are the codes recorded.
// With a session the language argument is ignored. The result is that of recording the error, not
// the primary code.
ViStatus reportErrorWithMessage(ViSession vi, ViBoolean overrideExisting, ViStatus primary,
                                ViStatus secondary, int32_t message, int32_t language) noexcept {
    qvhtl::String text;
    const int32_t result =
        vi != 0 ? qvsidl_getSessionErrorMessage(vi, message, text)
                : qvsidl_getErrorMessage(
                      message,
                      static_cast<int32_t>(qvmxlate_clampLanguage(static_cast<uint32_t>(language))),
                      text);
    return Ivi_SetErrorInfo(vi, overrideExisting, primary, secondary,
                            result >= 0 ? text.c_str()
                                        : "The description for this error was not found.");
}

ViStatus fillGxErrorCluster(ViSession vi, ViStatus* code, ViInt32 bufferSize, ViChar buffer[],
                            int32_t language) noexcept {
    SessionLock lock(vi);
    return qvsidl_getError(vi, language, code, bufferSize, buffer, true, true);
}

ViStatus errorMessage(ViSession vi, ViStatus code, ViChar message[]) noexcept {
    SessionLock lock(vi);
    qvhtl::String text;
    const int32_t result = vi != 0 ? qvsidl_getSessionErrorMessage(vi, code, text)
                                   : qvsidl_getErrorMessage(code, clampedGlobalLanguage(), text);
    // A warning is recorded too, but only an error ends the call without a text.
    if (result != 0) {
        Ivi_SetErrorInfo(vi, VI_FALSE, result, 0, VI_NULL);
    }
    if (result < 0) {
        return result;
    }
    // A null message is allowed and yields just the status. Otherwise the buffer must hold 256
    // bytes, at most 255 of them text.
    if (message != nullptr) {
        // Cut where a character ends: the caller gets UTF-8 it can read.
        const size_t n =
            qvsstutf8::boundedPrefixLength(text.c_str(), text.size(), kMessageSize - 1u);
        std::memcpy(message, text.c_str(), n);
        message[n] = '\0';
    }
    return result;
}

ViStatus elaborationString(ViSession vi, ViStatus code, ViInt32 bufferSize,
                           ViChar buffer[]) noexcept {
    if (buffer == nullptr) {
        Ivi_SetErrorInfo(vi, VI_FALSE, kErrorInternal, 0, VI_NULL);
        return kErrorInternal;
    }
    qvhtl::String text;
    const int32_t result = qvsidl_getSessionErrorMessage(vi, code, text);
    if (result != 0) {
        Ivi_SetErrorInfo(vi, VI_FALSE, result, 0, VI_NULL);
    }
    if (result < 0) {
        return result;
    }
    // A size of 10 copies at most 9 bytes and the zero. Zero or a negative size leaves the buffer
    // untouched and never reaches the unsigned cast.
    if (bufferSize >= 1) {
        const size_t n = std::min(text.size(), static_cast<size_t>(bufferSize) - 1);
        std::memcpy(buffer, text.c_str(), n);
        buffer[n] = '\0';
    }
    return result;
}

ViStatus errorHandler(ViSession vi, ViStatus errorCode, ViConstString errorSource,
                      ViChar errorDescription[]) noexcept {
    // Held across both fetches of the session's error below, so that the size and the text belong
    // together. The inner calls lock again, which IVI allows on the same thread.
    SessionLock lock(vi);
    int32_t language = clampedGlobalLanguage();
    if (vi != 0) {
        int32_t sessionLanguage = 0;
        if (qvsidl_getSessionLanguage(vi, &sessionLanguage) >= 0) {
            language = sessionLanguage;
        }
    }
    if (errorDescription == nullptr) {
        Ivi_SetErrorInfo(vi, VI_FALSE, kErrorNullParameter, 0, VI_NULL);
        return kErrorNullParameter;
    }
    // Done before the code is looked at, so code 0 gives an empty description and appendCut finds
    // a terminated string.
    errorDescription[0] = '\0';
    if (errorCode == 0) {
        return 0;
    }
    qvhtl::String text;
    describeCode(errorCode, errorSource, language, text);
    appendCut(errorDescription, text.c_str(), false);

    if (vi == 0 || Ivi_ValidateSession(vi) < 0) {
        ViChar message[kMessageSize] = "";
        const ViStatus result = errorMessage(0, errorCode, message);
        // The message goes in whole or not at all, unlike the parts that may be cut.
        if (result >= 0 && message[0] != '\0') {
            appendCut(errorDescription, message, true);
        }
        return result;
    }
    ViStatus primary = 0;
    // With size 0 and no buffer, a result that is not negative serves as the size for the second
    // call.
    const ViStatus needed = fillGxErrorCluster(vi, &primary, 0, VI_NULL, 0);
    if (needed < 0) {
        Ivi_SetErrorInfo(vi, VI_FALSE, kErrorInternal, 0, VI_NULL);
        return kErrorInternal;
    }
    auto* buffer = static_cast<ViChar*>(std::malloc(static_cast<size_t>(needed) + 1));
    if (buffer == nullptr) {
        Ivi_SetErrorInfo(vi, VI_FALSE, kErrorOutOfMemory, 0, VI_NULL);
        return kErrorOutOfMemory;
    }
    // Keeps the buffer a valid string for appendCut even if the second call fails without writing.
    buffer[0] = '\0';
    const ViStatus result = fillGxErrorCluster(vi, &primary, needed, buffer, 0);
    appendCut(errorDescription, buffer, false);
    std::free(buffer);
    return result;
}

} // namespace tarvexk47
