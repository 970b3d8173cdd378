// The self-calibration section: values the module measures on itself.
#pragma once

#include <cstdint>
#include <vector>

#include "calibration/qvgarnelCalData/DeviceConfiguration/tDeviceConfigurationKey.h"
#include "calibration/qvgarnelCalData/SelfCal/DcGainOffsetCalData.h"
#include "calibration/qvgarnelCalData/types/ReservedField.h"

namespace garnelCalData {

/// Fields in the order stored data holds them. A constructed section holds no valid value and
/// 0 in its header.
class SelfCalData {
public:
    static constexpr std::uint32_t kSignature = 203;
    /// Layout version written; a reader accepts data of this version or newer whose oldest
    /// compatible version is at most this.
    static constexpr std::uint32_t kVersion = 1;
    static constexpr std::uint32_t kOldestCompatibleVersion = 1;

    virtual ~SelfCalData() = default;

    std::uint32_t deviceCalSectionSignature = 0;
    std::uint32_t deviceVersion = 0;
    std::uint32_t deviceOldestCompatibleDriver = 0;
    DcGainOffsetCalData<tDeviceConfigurationKey> dcGainOffsetCalData_50ohm_ch0;
    DcGainOffsetCalData<tDeviceConfigurationKey> dcGainOffsetCalData_50ohm_ch1;
    DcGainOffsetCalData<tDeviceConfigurationKey> dcGainOffsetCalData_1Mohm_ch0;
    DcGainOffsetCalData<tDeviceConfigurationKey> dcGainOffsetCalData_1Mohm_ch1;
    /// Polynomial of the phase DAC code over the wrapped phase, constant term first.
    std::vector<double> phaseDacCoefficients;
    bool phaseDacCoefficientsValid = false;
    ReservedField reservedField;
};

} // namespace garnelCalData
