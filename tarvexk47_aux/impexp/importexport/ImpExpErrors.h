// Status codes of the attribute configuration import and export, under the
// names their error payloads quote as "error_constant".
#pragma once

#include <cstdint>

#include "IviEngine.h"

namespace errors {

/// "generatedBy"."version" of a document is no version text.
inline constexpr std::int32_t invalidVersionFormat = static_cast<std::int32_t>(0xBFFA87B2);
/// The document needs a newer format than this library reads.
inline constexpr std::int32_t libraryOutOfDate = static_cast<std::int32_t>(0xBFFA87B3);
/// The document was written for another model.
inline constexpr std::int32_t incompatibleModelNumber = static_cast<std::int32_t>(0xBFFA87B4);
/// The caller's buffer cannot hold the document and its terminator.
inline constexpr std::int32_t bufferTooSmall = static_cast<std::int32_t>(0xBFFA87B5);
/// The text is no JSON document, or its format versions contradict each other.
inline constexpr std::int32_t corruptedFormat = static_cast<std::int32_t>(0xBFFA87B6);
/// The document violates the configuration schema.
inline constexpr std::int32_t invalidSchema = static_cast<std::int32_t>(0xBFFA87B7);

} // namespace errors

namespace ivierrors {

/// A configuration file cannot be opened or read whole.
inline constexpr std::int32_t ERR_READING_FILE = static_cast<std::int32_t>(0xBFFA0003);
/// A configuration file cannot be written.
inline constexpr std::int32_t ERR_WRITING_FILE = static_cast<std::int32_t>(0xBFFA0004);
/// A size or text argument of an import or export that is no value.
inline constexpr std::int32_t ERR_INVALID_VALUE = IVI_ERROR_INVALID_VALUE;

} // namespace ivierrors

namespace qvmxl {

/// An index or iterator beyond the end of an attribute list.
inline constexpr std::int32_t kErrorOutOfRange = static_cast<std::int32_t>(0xBFFA916E);
/// A document text that is a null pointer.
inline constexpr std::int32_t kErrorNULLPtr = static_cast<std::int32_t>(0xBFFA9053);
/// A state the library's own logic never produces.
inline constexpr std::int32_t kErrorSoftwareFault = static_cast<std::int32_t>(0xBFFA9178);

} // namespace qvmxl

namespace impexp {

/// A channel name that the engine refuses for an attribute.
inline constexpr std::int32_t kErrorChannelNotValidForAttribute =
    static_cast<std::int32_t>(0xBFFA0046);

// Usages naming an attribute entry of a document the driver refused.
inline constexpr const char* kUsageTypeAttributeId = "kUsageTypeAttributeId";
inline constexpr const char* kUsageTypeChannelName = "kUsageTypeChannelName";
/// Its place in the document, as a JSON pointer ("#/attributes/9").
inline constexpr const char* kUsageTypeAttributeConfigurationEntry =
    "impexp_kUsageTypeAttributeConfigurationEntry";

// Usages of the schema violations of a document.
inline constexpr const char* kUsageTypeSchemaRuleViolation = "impexp_kUsageTypeSchemaRuleViolation";
inline constexpr const char* kUsageTypeSchemaViolationType = "impexp_kUsageTypeSchemaViolationType";
inline constexpr const char* kUsageTypeSchemaErrorPath = "impexp_kUsageTypeSchemaErrorPath";

} // namespace impexp
