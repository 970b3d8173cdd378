// Errors raised by the driver session support (option string, DriverSetup,
// session creation and language, text conversion).
//
// Nothing here throws: an error goes into the caller's status record by the
// precedence rule, and only when its code was taken does the payload name the
// translator "mxlator_Tarvex" and receive its entries. The constant texts and
// the entry keys are read by the translator's tables, so they are fixed.
//
//     qvslid::raise(status, qvslid::kErrorBadOptionValue,
//                   QVSLID_SITE(qvslid::kErrorBadOptionValue),
//                   [&](const qverr::ErrorPayload& p) {
//                       return p.addUsageString(qvslid::kSidlInvalidTag, tag);
//                   });
#pragma once

#include <cstdint>
#include <utility>

#include "support/errorCodes.h"
#include "support/errorPayload.h"
#include "support/status.h"

namespace qvslid {

/// A status code and the text the payload quotes as its "error_constant".
struct SlidError {
    std::int32_t code;
    const char* constant;
};

/// A DriverSetup text or value the driver cannot use.
inline constexpr SlidError kErrorBadOptionValue{qverr::code(0xBFFA004C),
                                                "ivierrors::ERR_BAD_OPTION_VALUE"};
/// The DriverSetup names a language the driver does not support.
inline constexpr SlidError kErrorLanguageNotSupported{qverr::code(0xBFFA004C),
                                                      "languageNotSupportedError"};
/// A misuse of the parser by its caller (tag registration, reads).
inline constexpr SlidError kErrorSoftwareFault{qverr::kErrorPlatformInternal,
                                               "qvapalerr_softwareFaultAPALInternalUseOnly"};
/// A text the process locale cannot convert.
inline constexpr SlidError kErrorUnconvertibleText{qverr::code(0xBFFA914D),
                                                   "qvmxl::kErrorInvalidCharacterInString"};

// Entry keys; the translator's term tables hold their texts.
inline constexpr const char* kSidlSetupContainsEqual = "kSidlSetupContainsEqual";
inline constexpr const char* kSidlSetupNotParsed = "kSidlSetupNotParsed";
inline constexpr const char* kSidlRepeatedTag = "kSidlRepeatedTag";
inline constexpr const char* kSidlInvalidTag = "kSidlInvalidTag";
inline constexpr const char* kSidlNotInteger = "kSidlNotInteger";
inline constexpr const char* kSidlNotBoolean = "kSidlNotBoolean";
inline constexpr const char* kSidlInvalidLanguage = "kSidlInvalidLanguage";
inline constexpr const char* kUsageInvalidAutoClose = "Invalid value for AutoCloseBehavior";
inline constexpr const char* kUsageInvalidCoexistence = "Invalid value for CoexistenceBehavior";

/// Raises the error at the site into status; when the code was taken, names
/// the translator and calls fill(qverr::ErrorPayload) for the entries.
template <class Fill>
void raise(qverr_Status* status, const SlidError& error, const qverr_ErrorSite* site,
           Fill&& fill) noexcept {
    if (qverr_Status_setCodeWithConstant(status, error.code, site, nullptr))
        (void)std::forward<Fill>(fill)(
            qvxlator_attachTranslatorName(qverr::kTranslatorTarvex, status));
}

/// As above, with the translator name and no entries.
inline void raise(qverr_Status* status, const SlidError& error,
                  const qverr_ErrorSite* site) noexcept {
    raise(status, error, site, [](const qverr::ErrorPayload& p) { return p; });
}

inline bool failed(const qverr_Status* status) noexcept { return status->code < 0; }

} // namespace qvslid

/// Static raise site of this source line for a qvslid::SlidError.
#define QVSLID_SITE(error)                                                                         \
    ([]() noexcept -> const qverr_ErrorSite* {                                                     \
        static const qverr_ErrorSite qvslidSite_{__FILE__, __LINE__, QV_COMPONENT_NAME,            \
                                                 (error).constant};                                \
        return &qvslidSite_;                                                                       \
    }())
