#include "hardware/GarnelHardwareFactory.h"

#include "hardware/GarnelSimulated.h"

namespace qvK47API {

std::shared_ptr<GarnelHardwareInterface> createSimulated(std::int32_t modelCode) {
    return std::make_shared<GarnelSimulated>(modelCode);
}

} // namespace qvK47API
