#include "qvsidl/SessionCreation.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>

#include "qvsidl/errorMessages.h"
#include "qvslid/DriverSetupParser.h"
#include "qvslid/DriverSetupTags.h"
#include "qvslid/DriverSetupText.h"
#include "qvslid/OptionStringCheck.h"
#include "qvslid/SlidErrors.h"
#include "qvslid/ValueConverters.h"
#include "qvxlatorclient/languages.h"
#include "qvxlatorclient/translateStatus.h"

bool qvsidl_isInList(std::int32_t value, std::span<const std::int32_t> list) noexcept {
    for (const std::int32_t entry : list) {
        if (entry == -1)
            return false;
        if (entry == value)
            return true;
    }
    return false;
}

namespace {

constexpr const char* kLanguageTag = "Language";

// The language a DriverSetup Language value names; LANGUAGE unchanged for an
// unknown value.
void applyLanguageName(const qvhtl::String& name, std::int32_t& language) noexcept {
    if (name.empty())
        return;
    const std::uint32_t named = qvmxlate_languageFromName(name.c_str(), qvmxlate_kTwoLetter);
    if (named < qvmxlate_kLanguageCount)
        language = static_cast<std::int32_t>(named);
}

// LANGUAGE where it has texts, else English.
std::uint32_t textLanguage(std::int32_t language) noexcept {
    return language >= 0 && language < static_cast<std::int32_t>(qvmxlate_kLanguageCount)
               ? static_cast<std::uint32_t>(language)
               : 0;
}

// The refusal's entries as VI's error information, in LANGUAGE; the code
// alone where the text cannot be made. Only the entries: the code's own
// description joins them where the error is read.
ViStatus recordRefusal(ViSession vi, const qverr_Status* refusal,
                               std::uint32_t language) noexcept {
    qverr::ScopedStatus translation;
    qvhtl::String text;
    qvmxlate_translateStatus(refusal, language, qvmxlate_kDynamicItems, text, translation.get());
    Ivi_SetErrorInfo(vi, VI_FALSE, refusal->code, 0,
                     translation.code() < 0 || text.empty() ? VI_NULL : text.c_str());
    return refusal->code;
}

// The Language entry of the session's DriverSetup attribute, applied; its
// value as written into NAME.
ViStatus languageFromSession(ViSession vi, qvslid::DriverSetupParser& parser,
                             std::int32_t& language, qvhtl::String& name) noexcept {
    const ViStatus size = Ivi_GetAttributeViString(vi, "", IVI_ATTR_DRIVER_SETUP, 0, 0, VI_NULL);
    if (size <= 0)
        return std::min(size, VI_SUCCESS);
    const std::unique_ptr<char[]> setup(new (std::nothrow) char[static_cast<std::size_t>(size)]);
    if (!setup) {
        Ivi_SetErrorInfo(vi, VI_FALSE, qverr::kErrorOutOfMemory, 0, VI_NULL);
        return qverr::kErrorOutOfMemory;
    }
    const ViStatus read = Ivi_GetAttributeViString(vi, "", IVI_ATTR_DRIVER_SETUP, 0, size, setup.get());
    if (read < 0)
        return read;
    qverr::ScopedStatus status;
    parser.extractLanguage(setup.get(), name, nullptr, status.get());
    if (status.code() < 0)
        return recordRefusal(vi, status.get(), textLanguage(language));
    applyLanguageName(name, language);
    return VI_SUCCESS;
}

// 0xBFFA004C for a Language entry that names a language the driver does not
// support: the value as written, the language it names and the values the
// driver takes, in English.
ViStatus refuseLanguage(ViSession vi, std::int32_t language,
                        const qvhtl::String& written) noexcept {
    qverr::ScopedStatus refusal;
    const char* name =
        qvmxlate_languageName(static_cast<std::uint32_t>(language), qvmxlate_kFullName);
    qvslid::raise(refusal.get(), qvslid::kErrorLanguageNotSupported,
                  QVSLID_SITE(qvslid::kErrorLanguageNotSupported),
                  [&](const qverr::ErrorPayload& p) {
                      return qvslid::addValidValues(
                          p.addUsageString(qvslid::kUsageInvalidLanguage, written.c_str())
                              .addUsageString(qvslid::kSidlInvalidLanguage, name),
                          kLanguageTag);
                  });
    return recordRefusal(vi, refusal.get(), 0);
}

// 0xBFFA004C for a Language entry without a value, which would otherwise be
// dropped without a word.
ViStatus refuseEmptyLanguage(ViSession vi, std::string_view entry,
                             std::uint32_t language) noexcept {
    qverr::ScopedStatus refusal;
    qvslid::raiseMalformedEntry(refusal.get(), entry, kLanguageTag);
    return recordRefusal(vi, refusal.get(), language);
}

// The engine refuses an option string with its code alone: the entry it could
// not take and what it takes instead become the process's error information
// (there is no session yet), in LANGUAGE. A refusal of something else is left
// as the engine gave it.
void explainRefusedOptions(const qvhtl::String& options, ViStatus refused,
                           std::int32_t language) noexcept {
    if (refused != qvslid::kErrorBadOptionName.code && refused != qvslid::kErrorBadOptionValue.code)
        return;
    qverr::ScopedStatus explanation;
    qvslid::raiseRefusedOption(explanation.get(), qvslid::findRefusedOption(options.c_str()));
    if (explanation.code() != refused)
        return;
    qverr::ScopedStatus translation;
    qvhtl::String text;
    qvmxlate_translateStatus(explanation.get(), static_cast<std::uint32_t>(language),
                             qvmxlate_kDynamicItems, text, translation.get());
    if (translation.code() < 0 || text.empty())
        return;
    // What an earlier call left with the process would hide this call's reason.
    Ivi_SetErrorInfo(VI_NULL, VI_TRUE, refused, 0, text.c_str());
}

ViStatus createSession(const char* driverPrefix, const char* resourceName,
                       const char* optionString, qvhtl::String& resourceText,
                       qvhtl::String& optionText, ViSession& vi, ViBoolean& isLogicalName,
                       std::int32_t& language, std::span<const std::int32_t> supported) noexcept {
    qvslid::DriverSetupParser parser;
    qverr::ScopedStatus status;
    qvhtl::String languageName, options;
    parser.extractLanguage(optionString, languageName, &options, status.get());
    if (status.code() < 0) {
        // No session yet: the process's, replacing what an earlier call left.
        Ivi_ClearErrorInfo(VI_NULL);
        return recordRefusal(VI_NULL, status.get(), textLanguage(language));
    }

    if (const ViStatus resolved =
            qvsidl_resolveResourceName(resourceName, options.c_str(), resourceText, optionText,
                                       isLogicalName, static_cast<std::uint32_t>(language));
        resolved < 0)
        return resolved;

    if (const ViStatus created = Ivi_SpecificDriverNew(driverPrefix, optionText.c_str(), &vi);
        created < 0) {
        std::int32_t named = language;
        applyLanguageName(languageName, named);
        if (!qvsidl_isInList(named, supported) ||
            named >= static_cast<std::int32_t>(qvmxlate_kLanguageCount))
            named = 0;
        explainRefusedOptions(optionText, created, named);
        return created;
    }

    if (!languageName.empty()) {
        applyLanguageName(languageName, language);
    } else if (const ViStatus read = languageFromSession(vi, parser, language, languageName);
               read < 0) {
        return read;
    }
    const bool isSupported = qvsidl_isInList(language, supported);
    // A Language entry without a value is taken out of the option string like
    // any other: found again in the caller's text.
    qvhtl::String setupText;
    parser.extractDriverSetup(optionString, setupText, status.get());
    const qvslid::LanguageEntry entry =
        qvslid::findLanguageEntry(qvslid::trimBlanks(setupText.view()));

    ViStatus added = Ivi_AddAttributeViInt32(vi, SECM_ATTR_LANGUAGE, "SECM_ATTR_LANGUAGE", 0,
                                             IVI_VAL_HIDDEN, VI_NULL, VI_NULL, VI_NULL);
    if (added >= 0)
        added = Ivi_SetAttributeViInt32(vi, VI_NULL, SECM_ATTR_LANGUAGE,
                                        IVI_VAL_DONT_MARK_AS_SET_BY_USER, language);
    if (added < 0)
        return added;
    if (!isSupported)
        return refuseLanguage(vi, language, languageName);
    if (entry.valid && entry.value.empty())
        return refuseEmptyLanguage(vi, entry.text, textLanguage(language));
    return VI_SUCCESS;
}

} // namespace

ViStatus qvsidl_resolveResourceName(const char* resourceName, const char* optionString,
                                    qvhtl::String& resourceText, qvhtl::String& optionText,
                                    ViBoolean& isLogicalName, std::uint32_t language) noexcept {
    char resolvedResource[256] = "";
    char resolvedOptions[256] = "";
    const ViStatus resolved = Ivi_GetInfoFromResourceName(
        resourceName, optionString, resolvedResource, resolvedOptions, &isLogicalName);
    if (resolved < 0)
        return resolved;
    // The engine cuts what does not fit its buffers: a logical name's resource
    // or option string that fills one may be cut, and is refused, not used.
    if (isLogicalName) {
        const char* const cut = std::strlen(resolvedResource) >= sizeof resolvedResource - 1
                                    ? resolvedResource
                                : std::strlen(resolvedOptions) >= sizeof resolvedOptions - 1
                                    ? resolvedOptions
                                    : nullptr;
        if (cut != nullptr) {
            qverr::ScopedStatus refusal;
            qvslid::raiseValueTooLong(refusal.get(), resourceName, cut,
                                      sizeof resolvedResource - 2);
            Ivi_ClearErrorInfo(VI_NULL);
            return recordRefusal(VI_NULL, refusal.get(),
                                 textLanguage(static_cast<std::int32_t>(language)));
        }
    }
    qverr::ScopedStatus status;
    if (isLogicalName) {
        resourceText.assign(resolvedResource, status.get());
        optionText.assign(resolvedOptions, status.get());
    } else {
        // A name that is not a logical one is used whole, as the caller gave it.
        resourceText.assign(resourceName, status.get());
        optionText.assign(optionString != nullptr ? optionString : "", status.get());
    }
    if (status.code() < 0)
        Ivi_SetErrorInfo(0, VI_FALSE, status.code(), 0, VI_NULL);
    return status.code();
}

ViStatus qvsidl_newSession(const char* driverPrefix, const char* resourceName,
                           const char* optionString, qvhtl::String& resourceText,
                           qvhtl::String& optionText, ViSession* vi, ViBoolean* isLogicalName,
                           std::int32_t* language, std::span<const std::int32_t> supported) noexcept {
    std::int32_t lang = static_cast<std::int32_t>(
        qvmxlate_limitLanguage(static_cast<std::uint32_t>(language != nullptr ? *language : 0)));
    if (!qvsidl_isInList(lang, supported))
        lang = 0;
    ViSession session = 0;
    ViBoolean logical = VI_FALSE;
    const ViStatus result = createSession(driverPrefix, resourceName, optionString, resourceText,
                                          optionText, session, logical, lang, supported);
    if (vi != nullptr)
        *vi = session;
    if (isLogicalName != nullptr)
        *isLogicalName = logical;
    if (language != nullptr)
        *language = lang;
    return result;
}
