// The identity of one import/export session: written into every exported
// document and compared with the document on import.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace impexp {

struct DeviceDescription {
    std::string alias;
    std::int32_t modelNumber = 0;
};

struct ConfigurationHeaderData {
    std::string resourceName;
    std::string channels;
    std::string optionString;
    std::vector<DeviceDescription> devices;
    std::int32_t formatVersion = 1;
    std::int32_t oldestCompatibleFormatVersion = 1;
};

} // namespace impexp
