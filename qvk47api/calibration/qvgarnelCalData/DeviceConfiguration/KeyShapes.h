// The keys of the calibration maps. Each map takes some fields from the caller and holds fixed
// values in the others, so a query finds exactly the entries a set, the defaults or a load of
// stored data created. Callers pass values their checkers accepted.
#pragma once

#include <cstdint>

#include "calibration/qvgarnelCalData/DeviceConfiguration/tDeviceConfigurationKey.h"

namespace garnelCalData {

/// Every key the system builds holds this input attenuation.
inline constexpr std::uint32_t kKeyInputAttenuation = 2;

/// ADC gain and offset.
inline tDeviceConfigurationKey makeAdcKey(std::uint32_t channel, std::uint32_t adcCores) {
    return {channel, adcCores, 1, 0, 0, 9, kKeyInputAttenuation};
}

/// Front-end bandwidth.
inline tDeviceConfigurationKey makeOmicBwKey(std::uint32_t channel, std::uint32_t impedance,
                                             std::uint32_t verticalRange) {
    return {channel, 0, impedance, 0, 0, verticalRange, kKeyInputAttenuation};
}

/// Magnitude response.
inline tDeviceConfigurationKey makeMagnitudeResponseKey(std::uint32_t channel,
                                                        std::uint32_t adcCores,
                                                        std::uint32_t impedance,
                                                        std::uint32_t verticalRange) {
    return {channel, adcCores, impedance, 0, 0, verticalRange, kKeyInputAttenuation};
}

/// Equalization.
inline tDeviceConfigurationKey makeEqualizationKey(std::uint32_t channel, std::uint32_t adcCores,
                                                   std::uint32_t impedance,
                                                   std::uint32_t bandwidth,
                                                   std::uint32_t verticalRange) {
    return {channel, adcCores, impedance, bandwidth, 0, verticalRange, kKeyInputAttenuation};
}

/// Compensated attenuation; the channel chooses the map.
inline tDeviceConfigurationKey makeCompensatedAttenuationKey(std::uint32_t verticalRange) {
    return {0, 0, 1, 0, 0, verticalRange, kKeyInputAttenuation};
}

/// DC reference and DC gain/offset; channel and impedance choose the map.
inline tDeviceConfigurationKey makeDcKey(std::uint32_t adcCores, std::uint32_t coupling,
                                         std::uint32_t verticalRange) {
    return {0, adcCores, 1, 0, coupling, verticalRange, kKeyInputAttenuation};
}

} // namespace garnelCalData
