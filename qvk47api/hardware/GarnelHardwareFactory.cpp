/*
 * Builds the hardware objects behind the shared interface, either simulated or real. A simulated
 * module needs only a model code. A real one always gets an FPGA session handler first, which
 * either opens a new session or attaches to the caller's, and then takes over that handler. For an
 * opened session the bitfile can be downloaded and started before the object exists, so its
 * constructor meets a running FPGA in that case.
 */
#include "hardware/GarnelHardwareFactory.h"

#include "hardware/AutoFPGASessionHandler.h"
#include "hardware/GarnelHardware.h"
#include "hardware/GarnelSimulated.h"
#include "hardware/HardwareErrors.h"
#include "hardware/QvFpgaDll.h"

namespace qvK47API {
namespace {

// A device session needs all three calibration sections.
constexpr std::uint16_t kDeviceSessionLoadMode = GarnelHardware::kLoadAllRequired;

} // namespace

std::shared_ptr<GarnelHardwareInterface> createSimulated(std::int32_t modelCode) {
    return std::make_shared<GarnelSimulated>(modelCode);
}

std::shared_ptr<GarnelHardwareInterface>
createHardware(const char* resourceName, const char* bitfilePath,
               std::shared_ptr<rocout::RoCoSessionInterface> routeSession, const char* deviceName,
               bool downloadAndRun) {
    auto handler = std::make_shared<AutoFPGASessionHandler>();
    handler->open(resourceName, bitfilePath);
    const std::uint32_t session = handler->getSession();
    if (downloadAndRun) {
        std::int32_t status = QvFpgaDll_Download(session);
        // Negative statuses are errors and positive ones pass. On an error the local handler goes
        // out of scope, as nothing else holds it yet.
        if (status < 0) {
            raiseHardwareError(status, QV_HARDWARE_SITE(kFactorySource, kFactoryDownloadLine,
                                                        kFactoryStatusConstant));
        }
        status = QvFpgaDll_Run(session, 0);
        if (status < 0) {
            raiseHardwareError(
                status, QV_HARDWARE_SITE(kFactorySource, kFactoryRunLine, kFactoryStatusConstant));
        }
    }
    return std::make_shared<GarnelHardware>(std::move(handler), kDeviceSessionLoadMode,
                                            std::move(routeSession), deviceName);
}

std::shared_ptr<GarnelHardwareInterface> attachHardware(std::int32_t fpgaSession,
                                                        std::uint16_t calDataLoadMode) {
    auto handler = std::make_shared<AutoFPGASessionHandler>();
    handler->attach(static_cast<std::uint32_t>(fpgaSession), false);
    return std::make_shared<GarnelHardware>(std::move(handler), calDataLoadMode);
}

} // namespace qvK47API
