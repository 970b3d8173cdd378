/*
 * Emits the interface's defaulted virtual destructor out of line, here only.
 */
#include "hardware/GarnelHardwareInterface.h"

namespace qvK47API {

GarnelHardwareInterface::~GarnelHardwareInterface() = default;

} // namespace qvK47API
