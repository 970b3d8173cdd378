/*
 * Defines the virtual destructors of both device interfaces out of line.
 */
#include "qvsdo/HardwareInterface.h"

namespace qvsdo {

SynchronizationInterface::~SynchronizationInterface() = default;
HardwareInterface::~HardwareInterface() = default;

} // namespace qvsdo
