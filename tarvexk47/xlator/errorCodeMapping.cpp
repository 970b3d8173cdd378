/*
 * Moves codes between two number ranges by keeping their distance from the first code of a band,
 * so both directions must use the same bounds. For example, -52005 has offset 5 and becomes
 * 0xBFFA9405, and unmapping gives -52005 again.
 */
#include "xlator/errorCodeMapping.h"

namespace {

constexpr int32_t kBandFirst = 52000;
constexpr int32_t kBandLast = 52256;
constexpr int32_t kErrorBand = static_cast<int32_t>(0xBFFA9400u);
constexpr int32_t kWarningBand = 0x3FFA9400;
constexpr int32_t kAcquisitionTimeout = static_cast<int32_t>(0xBFFA8117u);
constexpr int32_t kIviTimeout = static_cast<int32_t>(0xBFFA2003u);

} // namespace

int32_t qvmxl_mapErrorCode(int32_t code) {
    if (code == kAcquisitionTimeout) {
        return kIviTimeout;
    }
    // Widened to 64 bits before the sign is changed, because negating INT32_MIN would overflow in
    // 32 bits.
    const int64_t magnitude = code < 0 ? -int64_t{code} : int64_t{code};
    if (magnitude < kBandFirst || magnitude > kBandLast) {
        return code;
    }
    const auto offset = static_cast<int32_t>(magnitude - kBandFirst);
    return (code < 0 ? kErrorBand : kWarningBand) + offset;
}

int32_t qvmxl_unmapErrorCode(int32_t code) {
    const int32_t span = kBandLast - kBandFirst;
    if (code >= kErrorBand && code <= kErrorBand + span) {
        return -(kBandFirst + (code - kErrorBand));
    }
    if (code >= kWarningBand && code <= kWarningBand + span) {
        return kBandFirst + (code - kWarningBand);
    }
    return code;
}
