// The capabilities of one model, chosen by its PCI product identifier.
#pragma once

#include <cstdint>
#include <memory>

#include "devcaps/DevCapsInterface.h"

namespace qvK47API {

/// Builds the capabilities of the model with this identifier (qvK47ProductIds.h);
/// any other identifier throws qverr::Exception 0xBFFA917F.
std::shared_ptr<DevCapsInterface> createDevCaps(std::int32_t productId);

} // namespace qvK47API
