// Builds the family's hardware objects.
#pragma once

#include <cstdint>
#include <memory>

#include "hardware/GarnelHardwareInterface.h"

namespace qvK47API {

/// A simulated module of the model with this PCI product identifier (qvK47ProductIds.h).
/// The pointer designates the family interface of the object and its ownership deletes the
/// whole object. Another identifier throws qverr::Exception 0xBFFA917F.
std::shared_ptr<GarnelHardwareInterface> createSimulated(std::int32_t modelCode);

} // namespace qvK47API
