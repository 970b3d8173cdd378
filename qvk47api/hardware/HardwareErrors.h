// Errors raised by the family's hardware objects. The sites' files and lines are those the
// payloads name.
#pragma once

#include <cstdint>

#include "devcaps/DevCapsErrors.h"
#include "qvsdo/builders/RuleErrors.h"
#include "support/qvapal_status.h"

namespace qvK47API {

/// An operation this hardware object cannot carry out (yet).
inline constexpr qvsdo::RuleError kErrorFeatureUnsupported{
    static_cast<std::int32_t>(qvapalerr_featureUnsupported), "qvapalerr_featureUnsupported"};

/// Raise sites of the simulated hardware. An unknown model raises
/// kErrorDeviceEntryNotFound (DevCapsErrors.h).
inline constexpr const char* kSimulatedSource = "hardware/GarnelSimulated";
inline constexpr int kSimulatedUnknownModelLine = 26;

} // namespace qvK47API
