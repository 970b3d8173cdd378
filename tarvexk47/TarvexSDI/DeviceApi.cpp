#include "TarvexSDI/DeviceApi.h"

namespace tarvexsdi {

const DeviceApi& deviceLibrary() noexcept {
    // Each entry must have the exact type the device header declares.
    static constexpr DeviceApi api{
#define TARVEX_DEVICE_API_BIND(name, result, params) &qvK47API_##name,
        TARVEX_DEVICE_API(TARVEX_DEVICE_API_BIND)
#undef TARVEX_DEVICE_API_BIND
    };
    return api;
}

} // namespace tarvexsdi
