// Status codes, translator names and usage types shared by the support base.
#pragma once

#include <cstdint>

namespace qverr {

constexpr int32_t code(uint32_t bits) { return static_cast<int32_t>(bits); }

// Platform codes (-52000 .. -52031).
inline constexpr int32_t kErrorPlatformOutOfMemory = -52000;
inline constexpr int32_t kErrorPlatformInternal = -52003;
inline constexpr int32_t kErrorPlatformLoad = -52005;
inline constexpr int32_t kErrorPlatformDefault = -52008;

// IVI class-driver codes.
inline constexpr int32_t kErrorAttributeNotFound = code(0xBFFA000C);
inline constexpr int32_t kErrorAttributeReadOnly = code(0xBFFA000D);
inline constexpr int32_t kErrorBadSelector = code(0xBFFA000F);
inline constexpr int32_t kErrorInvalidValue = code(0xBFFA0010);
inline constexpr int32_t kErrorFunctionNotSupported = code(0xBFFA0011);
inline constexpr int32_t kErrorTypeMismatch = code(0xBFFA0014);
inline constexpr int32_t kErrorInvalidSession = code(0xBFFA1190);

// Driver-specific codes.
inline constexpr int32_t kErrorInternal = code(0xBFFA4001);
inline constexpr int32_t kErrorBusy = code(0xBFFA4009);
inline constexpr int32_t kErrorDeviceInUse = code(0xBFFA402E);
inline constexpr int32_t kErrorOutOfMemory = code(0xBFFF003C);

} // namespace qverr

// Constants under the names the error payload quotes as "error_constant".
namespace Errors {
// Codes of the calibration C API's boundary translation.
inline constexpr int32_t outOfMemoryError = qverr::kErrorPlatformOutOfMemory;
inline constexpr int32_t internalSoftwareError = qverr::kErrorPlatformInternal;
} // namespace Errors

namespace qverr {

// Translator names.
inline constexpr const char* kTranslatorQvK47API = "mxlator_qvK47API";
inline constexpr const char* kTranslatorTarvex = "mxlator_Tarvex";
inline constexpr const char* kTranslatorDefault = "qvxlator_default";

// Usage types of "ordered_data" entries.
inline constexpr const char* kUsageTypeAttributeIdentifier = "kUsageTypeAttributeIdentifier";
inline constexpr const char* kUsageTypeChannelName = "kUsageTypeChannelName";
inline constexpr const char* kUsageTypeCoercedValue = "kUsageTypeCoercedValue";
inline constexpr const char* kUsageTypeDevice = "kUsageTypeDevice";
inline constexpr const char* kUsageTypeInvalidInput = "kUsageTypeInvalidInput";
inline constexpr const char* kUsageTypeInvalidValue = "kUsageTypeInvalidValue";
inline constexpr const char* kUsageTypeLibraryName = "kUsageTypeLibraryName";
inline constexpr const char* kUsageTypeMaxNumRecsGivenRecSize = "kUsageTypeMaxNumRecsGivenRecSize";
inline constexpr const char* kUsageTypeMaxSampsPerChanGivenNumRecs =
    "kUsageTypeMaxSampsPerChanGivenNumRecs";
inline constexpr const char* kUsageTypeMaxValue = "kUsageTypeMaxValue";
inline constexpr const char* kUsageTypeMinValue = "kUsageTypeMinValue";
inline constexpr const char* kUsageTypeParameterName = "kUsageTypeParameterName";
inline constexpr const char* kUsageTypeRequestedValue = "kUsageTypeRequestedValue";
inline constexpr const char* kUsageTypeSpecifiedTimeout = "kUsageTypeSpecifiedTimeout";
inline constexpr const char* kUsageTypeValMustBeGreaterThan = "kUsageTypeValMustBeGreaterThan";
inline constexpr const char* kUsageTypeValMustBeLessThanOrEqualTo =
    "kUsageTypeValMustBeLessThanOrEqualTo";
inline constexpr const char* kUsageTypeValidValues = "kUsageTypeValidValues";
inline constexpr const char* kUsageTypeValue = "kUsageTypeValue";

// Terms of "elaboration" entries: sentences of the translators' term tables.
/// With 0xBFFA1190: a forked child's session that a thread of the parent,
/// which the fork did not copy, was changing; it can still be closed.
inline constexpr const char* kAuxTermSessionLeftHalfChangedAtFork =
    "kAuxTermSessionLeftHalfChangedAtFork";
/// With 0xBFFA8111: a forked child's module session whose acquisition a thread of
/// the parent, which the fork did not copy, was fetching from; fetches wait for the
/// next initiate, every other call works.
inline constexpr const char* kAuxTermFetchLeftAtFork = "kAuxTermFetchLeftAtFork";

} // namespace qverr
