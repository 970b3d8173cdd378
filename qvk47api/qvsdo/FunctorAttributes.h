// The computed read-only attributes of a scope session: each read asks the
// hardware.
#pragma once

#include <memory>
#include <string>

#include "atat/FunctorAttribute.h"
#include "qvsdo/HardwareInterface.h"

namespace qvsdo {

/// Device Temperature (1150086), Memory Size (1150069), the device time counter
/// (1150511), PLL Locked (1151303), Firmware Revision (1050510) and the Synx
/// adjustment flag (1100146), all session-wide and registered but not owned by
/// the registry.
class FunctorAttributes {
public:
    FunctorAttributes();
    FunctorAttributes(const FunctorAttributes&) = delete;
    FunctorAttributes& operator=(const FunctorAttributes&) = delete;
    ~FunctorAttributes();

    /// Builds the six attributes in order, bound to `hardware`, which must
    /// outlive them. When one fails, those already built leave the registry and
    /// are destroyed in reverse order, and the error propagates.
    void create(atat::AttributeRegistry& registry, HardwareInterface* hardware);
    /// Destroys them in reverse order of construction; their registry entries stay.
    void destroy();

private:
    std::unique_ptr<atat::FunctorAttribute<double>> deviceTemperature;
    std::unique_ptr<atat::FunctorAttribute<long>> memorySize;
    std::unique_ptr<atat::FunctorAttribute<long>> deviceTimestamp;
    std::unique_ptr<atat::FunctorAttribute<bool>> pllLocked;
    std::unique_ptr<atat::FunctorAttribute<std::string>> firmwareRevision;
    std::unique_ptr<atat::FunctorAttribute<bool>> needsSynxAdjustment;
};

} // namespace qvsdo
