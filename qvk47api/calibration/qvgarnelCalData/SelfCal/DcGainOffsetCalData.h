// Self-calibrated DC gain and offset per ADC core mode, coupling and vertical range; one map
// per channel and impedance.
#pragma once

#include <map>

#include "calibration/qvgarnelCalData/types/ReservedField.h"

namespace garnelCalData {

template <class Key>
class DcGainOffsetCalData {
public:
    /// A new entry starts with these values.
    class DcGainOffsetStruct {
    public:
        virtual ~DcGainOffsetStruct() = default;

        double gain = 1.0;
        double offset = 0.0;
        bool valid = false;
    };

    virtual ~DcGainOffsetCalData() = default;

    std::map<Key, DcGainOffsetStruct> dcGainOffsetMap;
    ReservedField reservedField;
};

} // namespace garnelCalData
