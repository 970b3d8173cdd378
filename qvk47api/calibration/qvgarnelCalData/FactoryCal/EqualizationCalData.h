// Equalization filter per channel, ADC core mode, impedance, bandwidth and vertical range.
#pragma once

#include <map>
#include <vector>

#include "calibration/qvgarnelCalData/types/ReservedField.h"

namespace garnelCalData {

template <class Key>
class EqualizationCalData {
public:
    /// A new entry starts with these values; a set replaces the list whole, any length.
    class EqualizationStruct {
    public:
        virtual ~EqualizationStruct() = default;

        std::vector<double> filterCoefficients = std::vector<double>(16, 0.0);
        double timedelay_s = 0.0;
        bool valid = false;
    };

    virtual ~EqualizationCalData() = default;

    std::map<Key, EqualizationStruct> equalizationMap;
    ReservedField reservedField;
};

} // namespace garnelCalData
