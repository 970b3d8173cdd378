// The rule graph of one session of the family: the scope expert's rules, then the family's
// own, which derive each channel's limits from the model's capabilities, decide the
// time-interleaving factor, copy the model's constants into the graph once, and program the
// family-only settings (offset DAC, equalization filter, front end, time qualifier,
// interleaving) when they changed.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

#include "devcaps/DevCapsInterface.h"
#include "hardware/GarnelHardwareInterface.h"
#include "qvsdo/expert/ScopeExpert.h"
#include "rocout/session/RoCoSessionInterface.h"

namespace qvK47API {

class GarnelExpert : public qvsdo::ScopeExpert {
public:
    /// Builds the expert in place (`GarnelExpert expert(GarnelExpert::build(...))`). The
    /// attribute set, the hardware, the capabilities and the route session are the session's
    /// and must outlive the expert; the last four arguments go to the scope expert unchanged,
    /// with a terminal translation that renames nothing. Reads every constant from the
    /// capabilities and the channels' health voltage and the connector delay from the
    /// hardware once; what those reads or the scope expert throw propagates.
    static GarnelExpert build(qvsdo::ScopeSessionAttributes* attributes,
                              GarnelHardwareInterface* hardware,
                              const DevCapsInterface* deviceCapabilities,
                              rocout::RoCoSessionInterface* routeSession,
                              const std::string& resourceDescriptor,
                              const std::string& routingDeviceName, int sessionNumber);

    /// Deletes the commit rules (the clocking rule last), then the verify rules, before the
    /// scope expert's nodes and roots go.
    ~GarnelExpert() override;

    /// The scope expert's commit; then, when the calibration data enables the system-level
    /// health feature, the health pulse of every channel is set to "Disabled".
    void commit() override;

    /// Rules the family adds per channel and for the device, after the scope expert's.
    static constexpr std::size_t kChannelRules = 15;
    static constexpr std::size_t kDeviceRules = 27;

private:
    GarnelExpert(qvsdo::ScopeSessionAttributes* attributes, GarnelHardwareInterface* hardware,
                 const DevCapsInterface* deviceCapabilities,
                 rocout::RoCoSessionInterface* routeSession, const std::string& resourceDescriptor,
                 const std::string& routingDeviceName, int sessionNumber);

    void addChannelRules(std::uint32_t channel);
    void addDeviceRules();

    GarnelHardwareInterface* hardware;
    const DevCapsInterface* deviceCapabilities;
};

} // namespace qvK47API
