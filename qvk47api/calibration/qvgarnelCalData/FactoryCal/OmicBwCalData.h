// Front-end bandwidth code per channel, impedance and vertical range.
#pragma once

#include <cstdint>
#include <map>

#include "calibration/qvgarnelCalData/types/ReservedField.h"

namespace garnelCalData {

template <class Key>
class OmicBwCalData {
public:
    /// A new entry starts with these values.
    class BandwidthStruct {
    public:
        virtual ~BandwidthStruct() = default;

        std::uint8_t bw = 6;
        bool valid = false;
    };

    virtual ~OmicBwCalData() = default;

    std::map<Key, BandwidthStruct> bandwidthMap;
    ReservedField reservedField;
};

} // namespace garnelCalData
