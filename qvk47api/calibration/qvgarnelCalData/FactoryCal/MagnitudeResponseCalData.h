// Analog magnitude response per channel, ADC core mode, impedance and vertical range.
#pragma once

#include <map>
#include <vector>

#include "calibration/qvgarnelCalData/types/ReservedField.h"

namespace garnelCalData {

template <class Key>
class MagnitudeResponseCalData {
public:
    /// A new entry starts with these values; a set replaces the lists whole, any length.
    class MagnitudeResponseStruct {
    public:
        virtual ~MagnitudeResponseStruct() = default;

        std::vector<double> analogResponse_dB = std::vector<double>(16, 0.0);
        std::vector<double> frequencies_Hz = std::vector<double>(16, 0.0);
        double baselevel_V = 0.0;
        bool valid = false;
    };

    virtual ~MagnitudeResponseCalData() = default;

    std::map<Key, MagnitudeResponseStruct> magnitudeResponseMap;
    ReservedField reservedField;
};

} // namespace garnelCalData
