/*
 * Defines the strict weak ordering that std::map needs for calibration keys, settling the valid
 * flag before any field.
 */
#include "calibration/qvgarnelCalData/DeviceConfiguration/tDeviceConfigurationKey.h"

#include <tuple>

namespace garnelCalData {

bool operator<(const tDeviceConfigurationKey& a, const tDeviceConfigurationKey& b) noexcept {
    // Two invalid keys compare false both ways, so a map holds at most one.
    if (!a.valid || !b.valid)
        return !a.valid && b.valid;
    return std::tie(a.channel, a.adcCores, a.impedance, a.bandwidth, a.coupling, a.verticalRange,
                    a.inputAttenuation) < std::tie(b.channel, b.adcCores, b.impedance, b.bandwidth,
                                                   b.coupling, b.verticalRange, b.inputAttenuation);
}

} // namespace garnelCalData
