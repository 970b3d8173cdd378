// The external section: values of the last external (metrology) calibration.
#pragma once

#include <cstdint>

#include "calibration/qvgarnelCalData/DeviceConfiguration/tDeviceConfigurationKey.h"
#include "calibration/qvgarnelCalData/ExternalCal/CompensatedAttenuationCalData.h"
#include "calibration/qvgarnelCalData/ExternalCal/DcReferenceCalData.h"
#include "calibration/qvgarnelCalData/types/ReservedField.h"

namespace garnelCalData {

/// Fields in the order stored data holds them. A constructed section holds no valid value and
/// 0 in its header.
class ExternalCalData {
public:
    static constexpr std::uint32_t kSignature = 202;
    /// Layout version written; a reader accepts data of this version or newer whose oldest
    /// compatible version is at most this.
    static constexpr std::uint32_t kVersion = 2;
    static constexpr std::uint32_t kOldestCompatibleVersion = 2;

    virtual ~ExternalCalData() = default;

    std::uint32_t deviceCalSectionSignature = 0;
    std::uint32_t deviceVersion = 0;
    std::uint32_t deviceOldestCompatibleDriver = 0;
    CompensatedAttenuationCalData<tDeviceConfigurationKey> compensatedAttenuationCalData_ch0;
    CompensatedAttenuationCalData<tDeviceConfigurationKey> compensatedAttenuationCalData_ch1;
    DcReferenceCalData<tDeviceConfigurationKey> dcReferenceCalData_50ohm_ch0;
    DcReferenceCalData<tDeviceConfigurationKey> dcReferenceCalData_50ohm_ch1;
    DcReferenceCalData<tDeviceConfigurationKey> dcReferenceCalData_1Mohm_ch0;
    DcReferenceCalData<tDeviceConfigurationKey> dcReferenceCalData_1Mohm_ch1;
    std::uint16_t timebaseOffset = 0;
    bool timebaseOffsetValid = false;
    ReservedField reservedField;
};

} // namespace garnelCalData
