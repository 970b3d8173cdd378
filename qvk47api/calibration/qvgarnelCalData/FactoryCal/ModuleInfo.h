// When the module was assembled.
#pragma once

#include "calibration/qvgarnelCalData/types/SerializableQvtypesAbsoluteTime.h"

namespace garnelCalData {

class ModuleInfo {
public:
    virtual ~ModuleInfo() = default;

    SerializableQvtypesAbsoluteTime moduleAssemblyDate{kUnixEpoch};
    bool valid = false;
};

} // namespace garnelCalData
