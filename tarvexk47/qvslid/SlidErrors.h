// Errors raised by the driver session support (option string, DriverSetup,
// session creation and language, text conversion, device look-up through the
// system configuration library).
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
/// An option string naming an option the engine does not know.
inline constexpr SlidError kErrorBadOptionName{qverr::code(0xBFFA004B),
                                               "ivierrors::ERR_BAD_OPTION_NAME"};
/// The DriverSetup names a language the driver does not support.
inline constexpr SlidError kErrorLanguageNotSupported{qverr::code(0xBFFA004C),
                                                      "languageNotSupportedError"};
/// A misuse of the parser by its caller (tag registration, reads).
inline constexpr SlidError kErrorSoftwareFault{qverr::kErrorPlatformInternal,
                                               "qvapalerr_softwareFaultAPALInternalUseOnly"};
/// A text the process locale cannot convert.
inline constexpr SlidError kErrorUnconvertibleText{qverr::code(0xBFFA914D),
                                                   "qvmxl::kErrorInvalidCharacterInString"};

/// What the device-information retriever reports for every failed look-up
/// (the code is the retriever's configured one; 0xBFFA0060 for the plug-in's).
inline constexpr SlidError kErrorAliasNotFound{qverr::code(0xBFFA0060), "errorCodeIfAliasNotFound"};
/// A failing call of the system configuration library: its result as it stands.
inline constexpr SlidError kErrorLibraryCall{0, "error"};
inline constexpr SlidError libraryError(std::int32_t result) noexcept {
    return {result, kErrorLibraryCall.constant};
}

// Elaborations and comments of the device look-up.
inline constexpr const char* kElaborationMemoryFull = "Memory full";
inline constexpr const char* kElaborationIntegerNotFound = "Integer not found in string!";
/// Comment that keeps the code a failed look-up replaced.
inline constexpr const char* kOriginalErrorFormat = "Original error: %d";

// Channel and index lists.
/// An item that is no name, a range without its second name, text after an
/// item, an empty device or channel text, a bad index list.
inline constexpr SlidError kErrorBadChannelName{qverr::code(0xBFFA0054),
                                                "ivierrors::ERR_BAD_CHANNEL_NAME"};
/// A name the repeated capability does not have; an item without device
/// where the list must name one.
inline constexpr SlidError kErrorUnknownChannelName{qverr::code(0xBFFA0020),
                                                    "ivierrors::ERR_UNKNOWN_CHANNEL_NAME"};
/// A channel given twice.
inline constexpr SlidError kErrorDuplicateChannelString{
    qverr::code(0xBFFA003E), "ivierrors::ERR_DUPLICATE_CHANNEL_STRING"};
/// Memory while reading names or digits, or for the duplicate flags.
inline constexpr SlidError kErrorIviOutOfMemory{qverr::code(0xBFFA0056),
                                                "ivierrors::ERR_OUT_OF_MEMORY"};
/// A device prefix that names no device of the list.
inline constexpr SlidError kErrorDeviceEntryNotFound{qverr::code(0xBFFA917F),
                                                     "qvmxl::kErrorDeviceEntryNotFound"};
/// A result array that cannot grow.
inline constexpr SlidError kErrorMemoryFull{qverr::kErrorPlatformOutOfMemory,
                                            "qvapalerr_memoryFull"};
/// An index list naming an index at or beyond the session's channels (the
/// code GetChannelName answers for such an index).
inline constexpr SlidError kErrorChannelIndexOutOfRange{qverr::code(0xBFFA0051),
                                                        "qvslid::kErrorChannelIndexOutOfRange"};
/// An index list without any index: the code alone, no payload entries.
inline constexpr std::int32_t kErrorNoIndex = qverr::code(0xBFFA003D);
/// Constants under which the codes GetChannelName answered are raised again
/// (raiseCode; the code here is unused).
/// (The constant "error" is kErrorLibraryCall's.)
inline constexpr SlidError kConstantBufferSize{0, "bufferSize"};

inline constexpr const char* kUsageTypeDevice = "kUsageTypeDevice";

// Entry keys; the translator's term tables hold their texts.
inline constexpr const char* kSidlSetupContainsEqual = "kSidlSetupContainsEqual";
inline constexpr const char* kSidlRepeatedTag = "kSidlRepeatedTag";
/// The two values of a repeated tag.
inline constexpr const char* kSidlRepeatedValues = "kSidlRepeatedValues";
inline constexpr const char* kSidlInvalidTag = "kSidlInvalidTag";
inline constexpr const char* kSidlNotInteger = "kSidlNotInteger";
inline constexpr const char* kSidlNotBoolean = "kSidlNotBoolean";
inline constexpr const char* kSidlInvalidLanguage = "kSidlInvalidLanguage";
// A DriverSetup entry without its tag or its value (each saying how an entry
// is written), and what Noise takes. (IVI error information holds 255 bytes.)
inline constexpr const char* kSidlEntryWithoutTag = "kSidlEntryWithoutTag";
inline constexpr const char* kSidlEntryWithoutValue = "kSidlEntryWithoutValue";
inline constexpr const char* kSidlNoiseValues = "kSidlNoiseValues";
// What QVBitfile takes; Bitfile, which names no bitfile here; a BoardType
// without the Model it goes with.
inline constexpr const char* kSidlBitfileValues = "kSidlBitfileValues";
inline constexpr const char* kSidlBitfileTag = "kSidlBitfileTag";
inline constexpr const char* kSidlBoardTypeWithoutModel = "kSidlBoardTypeWithoutModel";
// A value longer than the driver takes, and the longest it takes.
inline constexpr const char* kSidlValueTooLong = "kSidlValueTooLong";
inline constexpr const char* kSidlLongestValue = "kSidlLongestValue";
// The option string's entries (Name=Value, separated by ',').
inline constexpr const char* kSidlOption = "kSidlOption";
inline constexpr const char* kSidlValidOptions = "kSidlValidOptions";
inline constexpr const char* kSidlOptionSeparator = "kSidlOptionSeparator";
inline constexpr const char* kSidlOptionWithoutValue = "kSidlOptionWithoutValue";
inline constexpr const char* kUsageInvalidAutoClose = "Invalid value for AutoCloseBehavior";
inline constexpr const char* kUsageInvalidCoexistence = "Invalid value for CoexistenceBehavior";
inline constexpr const char* kUsageInvalidLanguage = "Invalid value for Language";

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

/// Raises a code that comes from elsewhere under a constant of the caller's.
template <class Fill>
void raiseCode(qverr_Status* status, std::int32_t code, const qverr_ErrorSite* site,
               Fill&& fill) noexcept {
    raise(status, SlidError{code, site->errorConstant}, site, std::forward<Fill>(fill));
}

inline void raiseCode(qverr_Status* status, std::int32_t code,
                      const qverr_ErrorSite* site) noexcept {
    raise(status, SlidError{code, site->errorConstant}, site);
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

