/*
 * Turns start and stop into 1 and 0 on the hardware's signal switch, without remembering which
 * came last.
 */
#include "session/GarnelProbeCompensation.h"

#include "hardware/GarnelHardwareInterface.h"

namespace qvK47API {

void GarnelProbeCompensation::signalStart() {
    hardware->enableProbeCompensationSignal(1);
}

void GarnelProbeCompensation::signalStop() {
    hardware->enableProbeCompensationSignal(0);
}

} // namespace qvK47API
