// DC reference gain and offset per ADC core mode, coupling and vertical range; one map per
// channel and impedance.
#pragma once

#include <map>

#include "calibration/qvgarnelCalData/types/ReservedField.h"

namespace garnelCalData {

template <class Key>
class DcReferenceCalData {
public:
    /// A new entry starts with these values.
    class DcReferenceStruct {
    public:
        virtual ~DcReferenceStruct() = default;

        double gain = 327.68;
        double offset = 32768.0;
        bool valid = false;
    };

    virtual ~DcReferenceCalData() = default;

    std::map<Key, DcReferenceStruct> dcReferenceMap;
    ReservedField reservedField;
};

} // namespace garnelCalData
