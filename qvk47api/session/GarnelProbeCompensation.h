// The probe-compensation signal of a family module.
#pragma once

#include "qvsdo/ProbeCompensationInterface.h"

namespace qvK47API {

class GarnelHardwareInterface;

/// Drives the hardware's signal switch; the hardware is not owned.
class GarnelProbeCompensation : public qvsdo::ProbeCompensationInterface {
public:
    explicit GarnelProbeCompensation(GarnelHardwareInterface* hardware) : hardware(hardware) {}

    void signalStart() override;
    void signalStop() override;

private:
    GarnelHardwareInterface* hardware;
};

} // namespace qvK47API
