/*
 * Reads text settings of an IVI session and puts failures into the session's error information.
 * Both attribute readers work in two passes: a call with buffer size 0 learns the length, then a
 * second call fills a heap buffer of that length. The option reader then searches the setup text
 * for one entry and copies its value out. Its refusal of a value that is too long passes through
 * the same status-to-engine routine that other callers can use, while the automatic-close parser
 * touches no session and reports through its status record alone.
 */
#include "TarvexCommon/DriverUtilities.h"

#include <cstring>
#include <memory>
#include <new>
#include <string_view>

#include "TarvexSDI/LoadRefusal.h"
#include "qvsidl/errorMessages.h"
#include "qvslid/DriverSetupParser.h"
#include "qvslid/DriverSetupTags.h"
#include "qvslid/DriverSetupText.h"
#include "qvslid/SlidErrors.h"
#include "qvslid/ValueConverters.h"
#include "qvxlatorclient/translateStatus.h"
#include "support/errorCodes.h"

namespace tarvexcommon {

namespace {

constexpr std::size_t npos = std::string_view::npos;

std::size_t skipBlanks(std::string_view text, std::size_t at) noexcept {
    const std::size_t next = text.find_first_not_of(qvslid::kBlanks, at);
    return next == npos ? text.size() : next;
}

// Only blanks lie between AT and the start of the text or the ';' before it.
bool startsEntry(std::string_view text, std::size_t at) noexcept {
    // At position 0 nothing precedes the key, so the result of this search is ignored: the return
    // tests for 0 before it looks at text[before].
    const std::size_t before = text.find_last_not_of(qvslid::kBlanks, at == 0 ? npos : at - 1);
    return at == 0 || before == npos || text[before] == ';';
}

// The first non-empty value of KEY in a DriverSetup text, without its blanks.
std::string_view findOption(std::string_view text, std::string_view key) noexcept {
    std::size_t from = 0;
    // An empty key would be found at every position without moving the search forward, so it must
    // end the loop at once. With key "Model" and text "AccModel:1; Model : K4 ;", the hit at 3
    // fails because 'c' precedes it, the search resumes at 8, and the hit at 12 yields "K4".
    for (std::size_t at; !key.empty() && (at = text.find(key, from)) != npos;) {
        from = at + key.size();
        if (!startsEntry(text, at))
            continue;
        std::size_t start = skipBlanks(text, from);
        // Requiring the colon next rejects a key that merely begins a longer tag, as "Model" does
        // in "ModelName:x".
        if (start >= text.size() || text[start] != ':')
            continue;
        start = skipBlanks(text, start + 1);
        // An entry without a value does not end the search: "Model:;Model:5" gives "5".
        if (start >= text.size() || text[start] == ';')
            continue;
        const std::size_t semicolon = text.find(';', start + 1);
        const std::string_view value =
            text.substr(start, (semicolon == npos ? text.size() : semicolon) - start);
        // The value starts with a non-blank character, so the trim always finds one and keeps at
        // least that character.
        return value.substr(0, value.find_last_not_of(qvslid::kBlanks) + 1);
    }
    return {};
}

ViStatus recordError(ViSession vi, ViStatus code) noexcept {
    Ivi_SetErrorInfo(vi, VI_FALSE, code, 0, VI_NULL);
    return code;
}

// A text buffer of SIZE bytes, null without memory.
std::unique_ptr<char[]> textBuffer(ViInt32 size) noexcept {
    // The callers are noexcept, so a throwing allocation would end the process; they test for null
    // instead.
    std::unique_ptr<char[]> buffer(new (std::nothrow) char[static_cast<std::size_t>(size)]);
    if (buffer)
        buffer[0] = '\0';
    return buffer;
}

} // namespace

ViStatus getDriverSetupOption(ViSession vi, ViConstString key, ViInt32 bufferSize,
                              ViChar buffer[]) noexcept {
    // Cleared before any check, so that each early return leaves the caller an empty text.
    if (buffer != nullptr && bufferSize > 0)
        buffer[0] = '\0';
    if (key == nullptr || buffer == nullptr || bufferSize <= 1)
        return VI_SUCCESS;
    const ViStatus size = Ivi_GetAttributeViString(vi, "", IVI_ATTR_DRIVER_SETUP, 0, 0, VI_NULL);
    if (size < 0)
        return recordError(vi, size);
    // The size counts the terminator, so 1 means an empty setup text.
    if (size <= 1)
        return VI_SUCCESS;
    const std::unique_ptr<char[]> setup = textBuffer(size);
    if (!setup)
        return recordError(vi, qverr::kErrorOutOfMemory);
    const ViStatus read =
        Ivi_GetAttributeViString(vi, "", IVI_ATTR_DRIVER_SETUP, 0, size, setup.get());
    // A warning is recorded but does not stop the lookup; it is returned at the end with the value
    // in place.
    if (read != VI_SUCCESS) {
        recordError(vi, read);
        if (read < 0)
            return read;
    }
    // The value is a view into the setup buffer, which must stay alive until the copy below.
    const std::string_view value = findOption(setup.get(), key);
    // One byte is kept for the terminator: a buffer of 8 takes 7 characters, and a value of 8 is
    // refused.
    const std::size_t longest = static_cast<std::size_t>(bufferSize) - 1;
    if (value.size() > longest) {
        // Cut, it would be another value.
        qverr::ScopedStatus refusal;
        qvslid::raiseValueTooLong(refusal.get(), key, value, longest);
        ViStatus code = refusal.code();
        setIviErrorFromStatus(vi, refusal.get(), qvsidl::sessionLanguageOrEnglish(vi), &code);
        return code;
    }
    value.copy(buffer, value.size());
    buffer[value.size()] = '\0';
    if (std::strcmp(key, "ParentResource") == 0) {
        for (char* c = buffer; *c != '\0'; ++c) {
            if (*c == '|')
                *c = ',';
        }
    }
    return read;
}

std::int32_t parseAutoCloseBehavior(const char* text, qverr_Status* status) noexcept {
    if (qvslid::failed(status) || text == nullptr || *text == '\0')
        return qvslid::kAutoCloseFromSameProcess;
    std::int32_t value = qvslid::kAutoCloseFromSameProcess;
    // The fallback equals the result for a valid word, so only the status tells a caller that the
    // text was refused.
    if (!qvslid::behaviorFromWord(qvslid::kAutoCloseWords, text, value)) {
        // Named as every refused DriverSetup value is: the tag and the text.
        qvslid::raise(status, qvslid::kErrorBadOptionValue,
                      QVSLID_SITE(qvslid::kErrorBadOptionValue),
                      [&](const qverr::ErrorPayload& p) {
                          return qvslid::addValidValues(
                              p.addUsageString(qvslid::kUsageInvalidAutoClose, text),
                              "AutoCloseBehavior");
                      });
    }
    return value;
}

ViStatus getAttributeString(ViSession vi, ViConstString channelName, ViAttr attributeId,
                            ViInt32 options, qvhtl::String& out,
                            StringAttributeReader read) noexcept {
    // Emptied first, so that a failed read cannot leave the previous text in place.
    out.erase(0, out.length());
    const ViStatus size = read(vi, channelName, attributeId, options, 0, VI_NULL);
    if (size < 0)
        return recordError(vi, size);
    if (size <= 1)
        return VI_SUCCESS;
    const std::unique_ptr<char[]> text = textBuffer(size);
    if (!text)
        return qverr::kErrorOutOfMemory;
    const ViStatus result = read(vi, channelName, attributeId, options, size, text.get());
    qverr::ScopedStatus status;
    // The length comes from the text itself, bounded by the buffer, so a second read that delivers
    // a shorter text leaves no stray bytes in the result.
    out.assignRange(text.get(), strnlen(text.get(), static_cast<std::size_t>(size - 1)),
                    status.get());
    // A failed copy outranks the read's status; otherwise the read's warning or error reaches the
    // caller.
    return status.code() < 0 ? qverr::kErrorOutOfMemory : result;
}

bool setIviErrorFromStatus(ViSession vi, const qverr_Status* status, std::int32_t language,
                           ViStatus* code) noexcept {
    if (status->code == 0)
        return false;
    if (code != nullptr)
        *code = status->code;
    // A failed translation leaves the record's payload as the text.
    qverr::ScopedStatus translation;
    qvhtl::String text;
    qvmxlate_translateStatus(status, static_cast<std::uint32_t>(language),
                             qvmxlate_kDynamicItems, text, translation.get());
    // Must follow the translation, which fills the text that the cause is added to.
    tarvexsdi::appendLoadRefusalCause(status, language, text);
    Ivi_SetErrorInfo(vi, VI_FALSE, status->code, 0, text.empty() ? VI_NULL : text.c_str());
    return true;
}

} // namespace tarvexcommon
