// The device configuration that calibration values are kept for.
#pragma once

#include <cstdint>

namespace garnelCalData {

/// Channel, ADC core mode, input impedance (0 = 50 Ohm, 1 = 1 MOhm), bandwidth, coupling,
/// vertical range index and input attenuation. Each map uses some of the fields and holds
/// fixed values in the others (KeyShapes.h). Stored archives use these fields, their order
/// and their values.
class tDeviceConfigurationKey {
public:
    tDeviceConfigurationKey() = default;
    tDeviceConfigurationKey(std::uint32_t channel, std::uint32_t adcCores, std::uint32_t impedance,
                            std::uint32_t bandwidth, std::uint32_t coupling,
                            std::uint32_t verticalRange, std::uint32_t inputAttenuation,
                            bool valid = true)
        : channel(channel), adcCores(adcCores), impedance(impedance), bandwidth(bandwidth),
          coupling(coupling), verticalRange(verticalRange), inputAttenuation(inputAttenuation),
          valid(valid) {}
    tDeviceConfigurationKey(const tDeviceConfigurationKey&) = default;
    tDeviceConfigurationKey& operator=(const tDeviceConfigurationKey&) = default;
    virtual ~tDeviceConfigurationKey() = default;

    std::uint32_t channel = 0;
    std::uint32_t adcCores = 0;
    std::uint32_t impedance = 0;
    std::uint32_t bandwidth = 0;
    std::uint32_t coupling = 0;
    std::uint32_t verticalRange = 0;
    std::uint32_t inputAttenuation = 0;
    /// Every key the system builds is valid; only a load can bring an invalid one.
    bool valid = false;
};

/// Order of the maps and the archives: invalid keys come first and are all equivalent;
/// valid keys compare field by field in declaration order.
bool operator<(const tDeviceConfigurationKey& a, const tDeviceConfigurationKey& b) noexcept;

} // namespace garnelCalData
