// The family's comparison of doubles: vertical ranges, impedances and bandwidths
// are matched against the capability tables with it.
#pragma once

namespace qvK47API {

/// Absolute tolerance of approximatelyEqual and of the capability look-ups.
inline constexpr double kCapabilityTolerance = 1e-8;

/// True when |a - b| <= 1e-8; two infinities compare exactly (same sign equal),
/// and a NaN is never equal.
bool approximatelyEqual(const double& a, const double& b);

} // namespace qvK47API
