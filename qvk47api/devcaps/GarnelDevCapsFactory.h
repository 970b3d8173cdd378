// The capabilities of one model, chosen by its PCI product identifier.
#pragma once

#include <cstdint>
#include <memory>

#include "devcaps/DevCapsInterface.h"
#include "support/status.h"

namespace qvK47API {

/// Builds the capabilities of the model with this identifier (qvK47ProductIds.h);
/// any other identifier throws qverr::Exception 0xBFFA917F.
std::shared_ptr<DevCapsInterface> createDevCaps(std::int32_t productId);

/// Throws 0xBFFA917F at SITE for an identifier of no model of the family,
/// naming the identifier and the family's ("0x7C47 (K47)", ...).
[[noreturn]] void refuseUnknownModel(std::int32_t productId, const qverr_ErrorSite* site);

} // namespace qvK47API
