/*
 * Guards the key fields that callers pass in. Six thin functions hand their value, the field's
 * largest valid setting and its message to one shared template, which gives the value back or
 * raises an invalid-parameter error.
 */
#include "calibration/qvgarnelCalData/DeviceConfiguration/keyCheckers.h"

#include "calibration/qvgarnelCalData/CalDataErrors.h"

namespace garnelCalData {
namespace {

// VALUE when it is at most LARGEST (every valid set runs from 0).
template <class T>
T checked(T value, T largest, const char* message) {
    // The fields are unsigned, so this one comparison covers the whole set: vertical range 9
    // passes and 10 raises.
    if (value > largest)
        raiseInvalidParameter(
            GARNELCALDATA_SITE("calibration/qvgarnelCalData/DeviceConfiguration/keyCheckers",
                               kErrorInvalidParameter),
            message);
    return value;
}

} // namespace

std::uint32_t toChannel(std::uint32_t channel) {
    return checked<std::uint32_t>(channel, kLargestChannel, kMessageInvalidChannel);
}

std::uint16_t toAdcCores(std::uint16_t adcCores) {
    // The limit is a 32-bit constant, so T is named explicitly; deduction would find two different
    // types and fail.
    return checked<std::uint16_t>(adcCores, kLargestAdcCores, kMessageInvalidAdcCores);
}

std::uint16_t toImpedance(std::uint16_t impedance) {
    return checked<std::uint16_t>(impedance, 1, kMessageInvalidImpedance);
}

std::uint16_t toBandwidth(std::uint16_t bandwidth) {
    return checked<std::uint16_t>(bandwidth, 1, kMessageInvalidBandwidth);
}

std::uint16_t toCoupling(std::uint16_t coupling) {
    return checked<std::uint16_t>(coupling, 1, kMessageInvalidCoupling);
}

std::uint16_t toVerticalRange(std::uint16_t verticalRange) {
    return checked<std::uint16_t>(verticalRange, 9, kMessageInvalidVerticalRange);
}

} // namespace garnelCalData
