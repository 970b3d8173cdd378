// A blocking point below the plug-in: the device library as the device bridge
// calls it, through a table whose fetch waits while armed before the device
// fetches, and whose read of one real-valued attribute waits, while armed,
// after the device has read it. A thread held there is inside a fetch with
// every setting the fetch wrote in place, or inside a read once everything
// above the device, the plug-in's read callback included, has run. The arm,
// the wait and the release are those of HeldRangeWrites.h.
#pragma once

#include <atomic>
#include <cstdint>

#include "TarvexSDI/DeviceApi.h"
#include "TarvexSDI/SessionObject.h"
#include "common/HeldRangeWrites.h"

namespace helddevice {

inline std::atomic<bool> gHoldFetch{false};
inline std::atomic<ViAttr> gHeldRead{0};

inline std::int32_t heldFetch(std::uint64_t handle, const std::uint64_t* data, void** info,
                              double timeout, qverr_Status* status) {
    if (gHoldFetch.load() && heldrange::gArmed.load())
        heldrange::stayInside();
    return tarvexsdi::deviceLibrary().Fetch(handle, data, info, timeout, status);
}

inline std::int32_t heldRead(std::uint64_t handle, const char* channel, std::int32_t id,
                             std::int32_t options, double* value, qverr_Status* status) {
    const std::int32_t read = tarvexsdi::deviceLibrary().GetAttributeWithOptionsDouble(
        handle, channel, id, options, value, status);
    if (static_cast<ViAttr>(id) == gHeldRead.load() && heldrange::gArmed.load())
        heldrange::stayInside();
    return read;
}

inline const tarvexsdi::DeviceApi& device() {
    static const tarvexsdi::DeviceApi table = [] {
        tarvexsdi::DeviceApi api = tarvexsdi::deviceLibrary();
        api.Fetch = &heldFetch;
        api.GetAttributeWithOptionsDouble = &heldRead;
        return api;
    }();
    return table;
}

/// While it lives, sessions opened reach the device through the table: their
/// fetches are held when FETCHES, their reads of READ (0: none).
class HeldDevice {
public:
    HeldDevice(bool fetches, ViAttr read) {
        gHoldFetch = fetches;
        gHeldRead = read;
        tarvexsdi::setDeviceApiForNewSessions(&device());
    }
    ~HeldDevice() {
        tarvexsdi::setDeviceApiForNewSessions(nullptr);
        gHoldFetch = false;
        gHeldRead = 0;
    }
    HeldDevice(const HeldDevice&) = delete;
    HeldDevice& operator=(const HeldDevice&) = delete;
};

} // namespace helddevice
