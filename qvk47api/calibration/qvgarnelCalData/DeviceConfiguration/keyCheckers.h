// Checks of the key fields that callers pass in. Each returns its value unchanged when it lies
// in the valid set and otherwise throws -52005 with the field's message.
#pragma once

#include <cstdint>

namespace garnelCalData {

/// The channels and ADC core settings of every model, from 0: the keys stored data may hold.
inline constexpr std::uint32_t kLargestChannel = 1;
inline constexpr std::uint32_t kLargestAdcCores = 1;

/// 0 or 1; "Invalid Channel".
std::uint32_t toChannel(std::uint32_t channel);
/// 0 or 1; "Invalid Adc Cores".
std::uint16_t toAdcCores(std::uint16_t adcCores);
/// 0 (50 Ohm) or 1 (1 MOhm); "Invalid Impedance".
std::uint16_t toImpedance(std::uint16_t impedance);
/// 0 or 1; "Invalid Bandwidth".
std::uint16_t toBandwidth(std::uint16_t bandwidth);
/// 0 or 1; "Invalid Coupling".
std::uint16_t toCoupling(std::uint16_t coupling);
/// 0 to 9, the ranges 0.04, 0.1, 0.2, 0.4, 1, 2, 4, 10, 20 and 40 V; "Invalid Vertical Range
/// Setting".
std::uint16_t toVerticalRange(std::uint16_t verticalRange);

} // namespace garnelCalData
