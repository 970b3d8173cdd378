/*
 * Answers whether an acquisition has finished by querying the hardware afresh on each call,
 * caching nothing.
 */
#include "qvsdo/session/HardwareIsDone.h"

#include <exception>

namespace qvsdo {

HardwareIsDone::HardwareIsDone(HardwareInterface* hardware) : hardware(hardware) {}

HardwareIsDone::~HardwareIsDone() = default;

bool HardwareIsDone::isHardwareDone() {
    // Covers both queries, so a failing lock check also reads as done; exceptions not derived from
    // std::exception still propagate.
    try {
        if (!hardware->isDataClockPllLocked()) {
            return true;
        }
        return hardware->isAcquisitionDone();
    } catch (const std::exception&) {
        return true;
    }
}

} // namespace qvsdo
