// The factory section: values measured when the module was built.
#pragma once

#include <cstdint>

#include "calibration/qvgarnelCalData/DeviceConfiguration/tDeviceConfigurationKey.h"
#include "calibration/qvgarnelCalData/FactoryCal/AdcCalData.h"
#include "calibration/qvgarnelCalData/FactoryCal/EqualizationCalData.h"
#include "calibration/qvgarnelCalData/FactoryCal/MagnitudeResponseCalData.h"
#include "calibration/qvgarnelCalData/FactoryCal/ModuleInfo.h"
#include "calibration/qvgarnelCalData/FactoryCal/OmicBwCalData.h"
#include "calibration/qvgarnelCalData/types/ReservedField.h"

namespace garnelCalData {

/// Fields in the order stored data holds them. A constructed section holds no valid value and
/// 0 in its header.
class FactoryCalData {
public:
    static constexpr std::uint32_t kSignature = 201;
    /// Layout version written; a reader accepts data of this version or newer whose oldest
    /// compatible version is at most this.
    static constexpr std::uint32_t kVersion = 6;
    static constexpr std::uint32_t kOldestCompatibleVersion = 6;

    virtual ~FactoryCalData() = default;

    std::uint32_t deviceCalSectionSignature = 0;
    std::uint32_t deviceVersion = 0;
    std::uint32_t deviceOldestCompatibleDriver = 0;
    ModuleInfo moduleInfo;
    AdcCalData<tDeviceConfigurationKey> adcCalData;
    OmicBwCalData<tDeviceConfigurationKey> omicBwCalData;
    /// Read and written as int32.
    std::uint32_t fifoCalSampleIndex = 0;
    bool fifoCalSampleIndexValid = false;
    double externalTriggerDelay = 0.0;
    bool externalTriggerDelayValid = false;
    MagnitudeResponseCalData<tDeviceConfigurationKey> magnitudeResponseCalData;
    EqualizationCalData<tDeviceConfigurationKey> equalizationCalData;
    /// Read and written as int32.
    std::uint32_t softwareLimitedMemorySizeInMegaBytes = 0;
    bool softwareLimitedMemorySizeInMegaBytesValid = false;
    double systemLevelHealthVoltageLevelCh0 = 0.0;
    bool systemLevelHealthVoltageLevelCh0Valid = false;
    double systemLevelHealthVoltageLevelCh1 = 0.0;
    bool systemLevelHealthVoltageLevelCh1Valid = false;
    bool systemLevelHealthEnabled = false;
    bool systemLevelHealthEnabledValid = false;
    ReservedField reservedField;
};

} // namespace garnelCalData
