// ADC gain and offset per channel and ADC core mode.
#pragma once

#include <cstdint>
#include <map>

#include "calibration/qvgarnelCalData/types/ReservedField.h"

namespace garnelCalData {

template <class Key>
class AdcCalData {
public:
    /// A new entry starts with these values.
    class GainOffsetStruct {
    public:
        virtual ~GainOffsetStruct() = default;

        std::uint16_t gain = 421;
        std::uint8_t offset = 0;
        bool offsetIsNegative = false;
        bool valid = false;
    };

    virtual ~AdcCalData() = default;

    std::map<Key, GainOffsetStruct> gainOffsetMap;
    ReservedField reservedField;
};

} // namespace garnelCalData
