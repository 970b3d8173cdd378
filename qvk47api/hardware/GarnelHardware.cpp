/*
 * Brings a module up over an FPGA session, resets it and answers simple queries from its
 * capabilities. Bring-up is a chain in which each step feeds the next: the session yields the
 * device node, the node the proxy, and the proxy the capabilities, calibration data, command
 * control and engines. A reset keeps the proxy and command control but reloads the FPGA and builds
 * the engines anew. The module hold is consulted before either touches the module.
 */
#include "hardware/GarnelHardware.h"

#include <algorithm>
#include <exception>

#include "calibration/garnelNonvolatileMap/GarnelCalFlash.h"
#include "calibration/qvgarnelCalData/GarnelCalData.h"
#include "devcaps/GarnelDevCapsFactory.h"
#include "hardware/AutoFPGASessionHandler.h"
#include "hardware/CalDataLoader.h"
#include "hardware/DeviceNodeCalls.h"
#include "hardware/HardwareErrors.h"
#include "hardware/MRecAcqCommandControl.h"
#include "hardware/QvFpgaDll.h"
#include "hardware/SyncEngine.h"
#include "hardware/TriggerEngine.h"
#include "hardware/throwIfApalStatusFailed.h"
#include "hsaiMrecacq/MultirecordAcquisition.h"
#include "rocout/session/RoCoSessionInterface.h"

namespace qvK47API {
namespace {

constexpr std::size_t kDeviceNodeCapacity = 256;
constexpr std::uint32_t kProductIdAttribute = 2;
constexpr std::size_t kSynxMarkerReset = 2;

} // namespace

// The shift is done in 64 bits: in 32 bits 4096 MB would become 0, which means no limit. 4095 MB
// gives 0xFFF00000, 4096 MB gives 0xFFFFFFFF.
std::uint32_t memoryLimitBytesOf(std::uint32_t megabytes, bool valid) {
    if (!valid) {
        return 0;
    }
    // 4096 MB and more do not fit the limit word: the largest limit it holds stands for them.
    return static_cast<std::uint32_t>(
        std::min<std::uint64_t>(std::uint64_t{megabytes} << 20, 0xFFFFFFFFu));
}

// The body reads the session from the member because the handler parameter has been moved from by
// then. A null device name becomes an empty string, since std::string cannot be built from null.
GarnelHardware::GarnelHardware(std::shared_ptr<AutoFPGASessionHandler> handler,
                               std::uint16_t calDataLoadMode,
                               std::shared_ptr<rocout::RoCoSessionInterface> routeSession_,
                               const char* deviceName_, ModuleHold::Role holdRole_)
    : holdRole(holdRole_), fpgaSessionHandler(std::move(handler)),
      routeSession(std::move(routeSession_)), deviceName(deviceName_ != nullptr ? deviceName_ : "") {
    initialize(fpgaSessionHandler->getSession(), calDataLoadMode);
}

GarnelHardware::GarnelHardware(std::shared_ptr<AutoFPGASessionHandler> handler,
                               std::uint16_t calDataLoadMode,
                               std::shared_ptr<rocout::RoCoSessionInterface> routeSession_,
                               const char* deviceName_)
    : GarnelHardware(std::move(handler), calDataLoadMode, std::move(routeSession_), deviceName_,
                     ModuleHold::Role::scope) {}

// Without a route session, resetDevice goes straight to the reload.
GarnelHardware::GarnelHardware(std::shared_ptr<AutoFPGASessionHandler> handler,
                               std::uint16_t calDataLoadMode)
    : GarnelHardware(std::move(handler), calDataLoadMode, nullptr, "",
                     ModuleHold::Role::calibration) {}

// Defaulted here, where the engine types are complete; the header only declares them, and
// unique_ptr needs the full type to delete.
GarnelHardware::~GarnelHardware() = default;

void GarnelHardware::initialize(std::uint32_t fpgaSession, std::uint16_t calDataLoadMode) {
    std::vector<char> node(kDeviceNodeCapacity, '\0');
    QvFpgaDll_BufferRecord request{node.data(), kDeviceNodeCapacity};
    static_assert(sizeof request == 16);
    // The request carries a pointer to the node buffer and its capacity; the path comes back in
    // that buffer, not through the call's output arguments, which are null and 0.
    const std::int32_t status = QvFpgaDll_ClientFunctionCall(
        fpgaSession, QVFPGADLL_FUNCTION_DEVICE_NODE, nullptr, &request, sizeof request, nullptr, 0);
    if (status < 0) {
        raiseHardwareError(status,
                           QV_HARDWARE_SITE(kHardwareSource, kDeviceNodeLine, kDeviceNodeConstant));
    }
    // The library's path is taken as text only within its buffer.
    node.back() = '\0';
    // Judged before the module is touched: setting up an engine here would restart the
    // one of the session that holds it.
    moduleHold = std::make_unique<ModuleHold>(node.data(), holdRole);
    if (holdRole == ModuleHold::Role::calibration) {
        (void)moduleHold->take();
    } else {
        // A scope session only checks here; holdDevice takes the module later.
        moduleHold->requireFree();
    }

    // The path's prefix decides whether the proxy talks to the kernel or to the simulated module.
    // The proxy becomes a member only after its open was checked.
    auto opened = std::make_unique<Proxy>(deviceNodeCalls(node.data()));
    checkedRequest([&](nQVAPALS100::tStatus& s) { opened->open(node.data(), s); });
    proxy = std::move(opened);

    const std::uint32_t productId = checkedRequest(
        [&](nQVAPALS100::tStatus& s) { return proxy->getAttribute(kProductIdAttribute, s); });
    devCaps = createDevCaps(static_cast<std::int32_t>(productId));
    calFlash = std::make_shared<garnelNonvolatileMap::GarnelCalFlash>(*proxy);
    loadCalibrationData(calDataLoadMode);

    std::int32_t megabytes = 0;
    bool valid = false;
    // Needs the calibration data loaded just above, and must precede the command control, which
    // receives the limit when it is built.
    calData->getSoftwareLimitedMemorySize(megabytes, valid);
    memoryLimitBytes = memoryLimitBytesOf(static_cast<std::uint32_t>(megabytes), valid);

    nQVAPALS100::tStatus controlStatus;
    commandControl =
        std::make_unique<MRecAcqCommandControl>(memoryLimitBytes, proxy.get(), controlStatus);
    // The constructor reports failure through its status argument, so the object is checked before
    // an engine is built on it.
    throwIfApalStatusFailed(controlStatus);

    createAcquisitionEngine();
}

void GarnelHardware::loadCalibrationData(std::uint16_t calDataLoadMode) {
    calData = loadCalData(*calFlash, calDataLoadMode);
}

// Runs at bring-up and again after a reset. Each assignment builds the new object before the old
// one is destroyed. The acquisition gets a bare pointer to the command control, which therefore
// has to outlive it.
void GarnelHardware::createAcquisitionEngine() {
    acquisition = std::make_unique<hsaiMrecacq::MultirecordAcquisition>(
        fpgaSessionHandler->getSession(), commandControl.get());
    acquisition->initialize(true);
    syncEngine = std::make_unique<SyncEngine>(*proxy, devCaps->getDefaultFpgaClockRate());
    triggerEngine = std::make_unique<TriggerEngine>(*proxy);
}

void GarnelHardware::resetDevice() {
    moduleHold->requireFree();
    std::uint8_t answer = 0;
    // The answer selects the path below: only 1, together with a route session, involves the route
    // controller.
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->command5A(&answer, s); });

    // Shared by both paths: the device is reset first, then the FPGA is downloaded and started
    // again.
    const auto reloadFpga = [&] {
        checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->resetDevice(s); });
        fpgaSessionHandler->downloadAndRun();
    };
    if (routeSession && answer == 1) {
        // Completion is sent only if the initiation succeeded, so the controller never gets the
        // end of a reset it was not told of.
        bool controllerTold = false;
        try {
            routeSession->initiateDeviceReset(deviceName.c_str());
            controllerTold = true;
        } catch (const std::exception&) {
            // The reset goes on without the route controller.
        }
        // Swallows the controller's std::exception, so that it neither replaces a reload error
        // being passed on nor fails a reset that worked.
        const auto completeReset = [&]() noexcept {
            try {
                routeSession->completeDeviceReset(deviceName.c_str());
            } catch (const std::exception&) {
            }
        };
        try {
            reloadFpga();
        } catch (...) {
            // The route controller must not stay in its reset when the reload fails.
            if (controllerTold) {
                completeReset();
            }
            throw;
        }
        if (controllerTold) {
            completeReset();
        }
    } else {
        reloadFpga();
    }
    // Reached only after a successful reload; when the reload throws, the marker and the existing
    // engines stay as they were.
    synxChangeMarkers[kSynxMarkerReset] = true;
    createAcquisitionEngine();
}

// One raised marker is enough. All five start raised, so a new object asks for an adjustment.
bool GarnelHardware::needsSynxAdjustment() {
    return std::find(synxChangeMarkers.begin(), synxChangeMarkers.end(), true) !=
           synxChangeMarkers.end();
}

std::uint32_t GarnelHardware::getNumberOfChannels() {
    return devCaps->getNumberOfChannels();
}

std::shared_ptr<DevCapsInterface> GarnelHardware::getDevCaps() {
    return devCaps;
}

void GarnelHardware::getDefaultFpgaClockRate(double* defaultFpgaClockRate) {
    *defaultFpgaClockRate = devCaps->getDefaultFpgaClockRate();
}

// Passes on what the hold's take reports, which initialize ignores for a calibration session.
bool GarnelHardware::holdDevice() {
    return moduleHold->take();
}

void GarnelHardware::releaseDevice() noexcept {
    moduleHold->release();
}

} // namespace qvK47API
