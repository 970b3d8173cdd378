// Compensated-attenuation DAC code per vertical range; one map per channel.
#pragma once

#include <cstdint>
#include <map>

#include "calibration/qvgarnelCalData/types/ReservedField.h"

namespace garnelCalData {

template <class Key>
class CompensatedAttenuationCalData {
public:
    /// A new entry starts with these values.
    class CompensatedAttenuationStruct {
    public:
        virtual ~CompensatedAttenuationStruct() = default;

        std::uint16_t dacCode = 768;
        bool valid = false;
    };

    virtual ~CompensatedAttenuationCalData() = default;

    std::map<Key, CompensatedAttenuationStruct> compensatedAttenuationMap;
    ReservedField reservedField;
};

} // namespace garnelCalData
