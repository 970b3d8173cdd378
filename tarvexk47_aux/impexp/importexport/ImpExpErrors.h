// Status codes of the attribute configuration import and export, under the
// names their error payloads quote as "error_constant".
#pragma once

#include <cstdint>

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

namespace qvmxl {

/// An index or iterator beyond the end of an attribute list.
inline constexpr std::int32_t kErrorOutOfRange = static_cast<std::int32_t>(0xBFFA916E);

} // namespace qvmxl
