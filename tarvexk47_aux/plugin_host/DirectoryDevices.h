// Devices of the system configuration for a program that loads the plug-in
// itself: simulated K47s "Dev1" ... "DevN" (resources "PXI1Slot2" ...), set in
// the configuration stand-in that the plug-in loaded.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "include/qvK47ProductIds.h"
#include "qvsysapi.h"

namespace plugin_host {

inline std::string directoryProperty(uint32_t id, const std::string& json) {
    char key[16];
    std::snprintf(key, sizeof key, "\"0x%X\":", id);
    return key + json;
}

/// The configuration stand-in's directory of COUNT simulated K47s.
inline std::string simulatedK47Directory(int count) {
    std::string devices;
    for (int n = 1; n <= count; ++n) {
        const std::string id = std::to_string(n);
        std::string properties;
        for (const std::string& entry :
             {directoryProperty(qvsys::kPropertyPresent, "1"),
              directoryProperty(qvsys::kPropertyDeviceKey, "\"key-dev" + id + "\""),
              directoryProperty(qvsys::kPropertyEntryCount, "1"),
              directoryProperty(qvsys::kPropertyEntryDriverName, "\"tarvexk47\""),
              directoryProperty(qvsys::kPropertyEntryResourceName,
                                "\"PXI1Slot" + std::to_string(n + 1) + "\""),
              directoryProperty(qvsys::kPropertyEntryAlias, "\"Dev" + id + "\""),
              directoryProperty(qvsys::kPropertyEntryDriverDeviceName, "\"dev" + id + "\""),
              directoryProperty(qvsys::kPropertyProductCode, std::to_string(QVK47_PRODUCT_ID_K47)),
              directoryProperty(qvsys::kPropertySimulated, "1"),
              directoryProperty(qvsys::kPropertySerialNumber, "\"2B3C" + id + "\""),
              directoryProperty(qvsys::kPropertyIdentifier,
                                "{\"bytes\":[9," + id + ",9," + id + ",9," + id + ",9," + id +
                                    ",9," + id + ",9," + id + ",9," + id + ",9," + id + "]}")})
            properties += (properties.empty() ? "" : ",") + entry;
        devices += (devices.empty() ? "" : ",") + std::string("{\"properties\":{") + properties +
                   "},\"selfTest\":0,\"selfCalibration\":\"0\"}";
    }
    return "{\"devices\":[" + devices + "]}";
}

/// Sets the directory in the configuration stand-in loaded with the plug-in:
/// true when it took it.
inline bool setDirectory(const std::string& json) {
    using SetDirectoryFn = int32_t (*)(const char*);
    void* sysapi = ::dlopen("libqvsysapi.so.1", RTLD_NOW | RTLD_NOLOAD);
    const auto set =
        sysapi != nullptr
            ? reinterpret_cast<SetDirectoryFn>(::dlsym(sysapi, "qvsysapi_standin_setDirectory"))
            : nullptr;
    return set != nullptr && set(json.c_str()) == 0;
}

} // namespace plugin_host
