// The attribute configuration document: its keys, the writing library's
// name, the format version and the rules a document read back must pass.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "impexp/importexport/ConfigurationHeaderData.h"

namespace impexp {

/// The format this library writes and reads.
inline constexpr std::int32_t kFormatVersion = 1;
inline constexpr std::int32_t kOldestCompatibleFormatVersion = 1;

/// "generatedBy"."name".
inline constexpr const char* kGeneratorName = "libtarvexk47_aux.so.23.8.0";

/// Member names, in the order the writer emits them.
namespace keys {
inline constexpr const char* formatVersion = "formatVersion";
inline constexpr const char* oldestCompatibleFormatVersion = "oldestCompatibleFormatVersion";
inline constexpr const char* timeStamp = "timeStamp";
inline constexpr const char* session = "session";
inline constexpr const char* resourceName = "resourceName";
inline constexpr const char* channels = "channels";
inline constexpr const char* optionString = "optionString";
inline constexpr const char* generatedBy = "generatedBy";
inline constexpr const char* name = "name";
inline constexpr const char* version = "version";
inline constexpr const char* devices = "devices";
inline constexpr const char* alias = "alias";
inline constexpr const char* modelNumber = "modelNumber";
inline constexpr const char* attributes = "attributes";
inline constexpr const char* id = "id";
inline constexpr const char* channel = "channel";
inline constexpr const char* value = "value";
} // namespace keys

/// MAJOR "." MINOR "." UPDATE PHASE BUILD from the first character: decimal
/// numbers without leading zeros up to 255, 15, 15 and 16383, PHASE one of
/// a, b, d, f; what follows BUILD is not examined.
bool isVersionText(const char* text) noexcept;

/// Raises 0xBFFA87B2 (usage "impexp_kUsageTypeAttributeConfigurationVersion"
/// with the text) unless isVersionText.
void checkVersionText(const char* text);

/// VERSION below OLDEST: 0xBFFA87B6. Else this library's format below
/// OLDEST: 0xBFFA87B3 with this library's oldest compatible version and
/// OLDEST. A newer VERSION whose OLDEST this library reads passes.
void checkFormatVersions(std::int32_t version, std::int32_t oldest);

/// DOCUMENT_MODELS are the "modelNumber" values of the document's devices in
/// order (0 for a device without one). One device must be the model of the
/// session's first device; two or more pass uncompared; none is a mismatch.
/// A mismatch raises 0xBFFA87B4.
void checkModelNumbers(const std::vector<std::int32_t>& documentModels,
                       const ConfigurationHeaderData& session);

} // namespace impexp
