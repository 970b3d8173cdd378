// Errors of the device capabilities and the look-ups beside them (product names,
// bitfile paths). The sites' files and lines are those the payloads have always named.
#pragma once

#include <cstdint>

#include "qvsdo/builders/RuleErrors.h"
#include "support/qvapal_status.h"

namespace qvK47API {

/// A PCI product identifier that names no model of the family.
inline constexpr qvsdo::RuleError kErrorDeviceEntryNotFound{qverr::code(0xBFFA917F),
                                                            "qvmxl::kErrorDeviceEntryNotFound"};

/// Raise site of createDevCaps for an unknown identifier.
inline constexpr const char* kDevCapsFactorySource = "devcaps/GarnelDevCapsFactory";
inline constexpr int kDevCapsFactoryUnknownLine = 28;

/// Driver status the product-name look-up sets for an unknown identifier.
inline constexpr std::int64_t kErrorUnknownProductName = qvapalerr_invalidParameter;
inline constexpr const char* kProductNameSource = "qvgarnelk_codegen/GarnelConstants";
inline constexpr int kProductNameUnknownLine = 25;

/// Raise site of getBitfilePath when the product-name look-up failed; the code is
/// the look-up's.
inline constexpr const char* kBitfilePathSource = "utilities/getBitfilePath";
inline constexpr int kBitfilePathLookupLine = 18;
inline constexpr const char* kBitfilePathLookupConstant = "status.getCode()";

} // namespace qvK47API
