// The device session of the family: a scope session completed with the
// family's hardware, capabilities, rule graph, probe compensation and a few
// family attributes; and the factories of a real and of a simulated one.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "atat/Attribute.h"
#include "atat/FunctorAttribute.h"
#include "atat/Session.h"
#include "devcaps/DevCapsInterface.h"
#include "expert/GarnelExpert.h"
#include "hardware/GarnelHardwareInterface.h"
#include "qvsdo/ProbeCompensationAttribute.h"
#include "qvsdo/attributes/RangeTableAttributes.h"
#include "qvsdo/session/ScopeSession.h"
#include "rocout/session/RoCoSessionInterface.h"
#include "session/GarnelProbeCompensation.h"

namespace qvK47API {

inline constexpr int32_t kVersionAttributeId = 1150513;
inline constexpr int32_t kDependencyGraphAttributeId = 1150263;

/// The hardware's device session begins as the last step of construction and
/// ends as the first step of destruction; every member lives inside it.
class GarnelTarvexSession : public qvsdo::ScopeSession {
public:
    /// `resourceName` names the session; `deviceName` names the module to the
    /// route controller. A failing step destroys what was built and propagates.
    GarnelTarvexSession(std::shared_ptr<GarnelHardwareInterface> hardware,
                        std::shared_ptr<rocout::RoCoSessionInterface> routeSession,
                        const char* name1, const char* resourceName, const char* deviceName,
                        uint32_t iviSession);
    /// A failure to end the device session is traced at level 0x4000, not reported.
    ~GarnelTarvexSession() override;

    const std::shared_ptr<DevCapsInterface>& getDevCaps() const { return devCaps; }
    GarnelExpert& getExpert() { return expert; }

private:
    std::shared_ptr<GarnelHardwareInterface> garnelHardware;
    std::shared_ptr<DevCapsInterface> devCaps;
    std::unique_ptr<atat::Attribute<std::string>> versionAttribute;
    GarnelExpert expert;
    atat::FunctorAttribute<std::string> dependencyGraphAttribute;
    qvsdo::RangeTableBlock rangeTableAttributes;
    GarnelProbeCompensation probeCompensation;
    qvsdo::ProbeCompensationAttribute probeCompensationAttribute;
};

/// Owns one reference; releasing it may destroy the session.
using TarvexSessionPtr = std::unique_ptr<GarnelTarvexSession, atat::ReleaseReference>;

/// A session over the real module `resourceName`: a route-controller session, the hardware
/// over an FPGA session opened with `bitfilePath` (downloaded and run when `downloadBitfile`)
/// and the family session; `deviceName` names the module to the route controller.
/// `productCode` is not used. A failure releases everything built so far and propagates.
TarvexSessionPtr createTarvexSession(const char* name1, const char* resourceName,
                                     const char* deviceName, const char* bitfilePath,
                                     bool downloadBitfile, int32_t productCode,
                                     uint32_t iviSession);

/// A session over a simulated module of the model `productCode` designates
/// (an unknown one: 0xBFFA917F) and the null route session; the resource name
/// is also the device name.
TarvexSessionPtr createSimulatedTarvexSession(const char* name1, const char* resourceName,
                                              int32_t productCode, uint32_t iviSession);

} // namespace qvK47API
