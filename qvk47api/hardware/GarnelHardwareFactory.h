// Builds the family's hardware objects.
#pragma once

#include <cstdint>
#include <memory>

#include "hardware/GarnelHardwareInterface.h"

namespace rocout {
class RoCoSessionInterface;
}

namespace qvK47API {

/// A simulated module of the model with this PCI product identifier (qvK47ProductIds.h).
/// The pointer designates the family interface of the object and its ownership deletes the
/// whole object. Another identifier throws qverr::Exception 0xBFFA917F.
std::shared_ptr<GarnelHardwareInterface> createSimulated(std::int32_t modelCode);

/// A real module over an FPGA session this library opens on `resourceName` with
/// `bitfilePath` and owns; `downloadAndRun` downloads and runs the bitfile first. The
/// calibration flash must hold all three calibration sections. `deviceName` names the module
/// to the route controller on a reset. A failure leaves no FPGA session open.
std::shared_ptr<GarnelHardwareInterface>
createHardware(const char* resourceName, const char* bitfilePath,
               std::shared_ptr<rocout::RoCoSessionInterface> routeSession, const char* deviceName,
               bool downloadAndRun);

/// A real module over the caller's FPGA session, which the library never downloads, runs or
/// closes; calibration data by `calDataLoadMode` (0 to 5).
std::shared_ptr<GarnelHardwareInterface> attachHardware(std::int32_t fpgaSession,
                                                        std::uint16_t calDataLoadMode);

} // namespace qvK47API
