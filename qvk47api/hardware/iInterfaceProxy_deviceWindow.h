// Device-window requests of the kernel-driver proxy: named regions of device
// memory read and written through the driver.
#pragma once

#include <cstdint>

#include "support/deviceInterfaceProxy.h"
#include "support/qvapal_status.h"

namespace qvK47API {

/// Every request names the window by the address of its name characters and
/// the name's length; the driver reads the name from the caller's memory.
/// Each method skips when the status already holds an error; otherwise it sends
/// its arguments and the caller's status code as the input block of one
/// request, merges a failed system call into the status, and else records the
/// driver's status code with the proxy's own site.
class iInterfaceProxy_deviceWindow : public virtual nQVAPAL000::iInterfaceProxy {
public:
    /// Fills `count` bytes at `offset` with the byte `value`.
    virtual void deviceWindowRequest40(const char* name, uint32_t nameLength, uint64_t offset,
                                       uint64_t count, uint8_t value,
                                       nQVAPALS100::tStatus& status) = 0;
    virtual uint64_t deviceWindowRequest41(nQVAPALS100::tStatus& status) = 0;
    virtual void deviceWindowRequest42(uint64_t a, nQVAPALS100::tStatus& status) = 0;
    virtual uint64_t deviceWindowRequest43(uint64_t a, uint64_t b,
                                           nQVAPALS100::tStatus& status) = 0;
    /// Writes `count` bytes of `buffer` into the window at `offset`.
    virtual void writeWindow(const char* name, uint32_t nameLength, const void* buffer,
                             uint64_t offset, uint64_t count, uint8_t flag,
                             nQVAPALS100::tStatus& status) = 0;
    /// Reads `count` window bytes at `offset` into `buffer`.
    virtual void readWindow(const char* name, uint32_t nameLength, uint64_t offset,
                            uint64_t count, void* buffer, nQVAPALS100::tStatus& status) = 0;
    /// Writes `count` bytes of `source` into the window at `offset`.
    virtual void deviceWindowRequest46(const char* name, uint32_t nameLength, const void* source,
                                       uint64_t offset, uint64_t count,
                                       nQVAPALS100::tStatus& status) = 0;
    /// Reads `count` window bytes at `offset` into `destination`.
    virtual void deviceWindowRequest47(const char* name, uint32_t nameLength, uint64_t offset,
                                       uint64_t count, void* destination,
                                       nQVAPALS100::tStatus& status) = 0;
    /// Operation on a range of the window, without data.
    virtual void deviceWindowRequest48(const char* name, uint32_t nameLength, uint64_t offset,
                                       uint64_t count, nQVAPALS100::tStatus& status) = 0;
};

/// The device-window methods of the generated proxy, for any proxy that
/// derives from it together with a device file: the methods issue their
/// requests through the proxy's own ioctl.
class tInterfaceProxy_deviceWindow : public virtual iInterfaceProxy_deviceWindow {
public:
    static constexpr uint32_t kRequest40 = 0x00208140;
    static constexpr uint32_t kRequest41 = 0x00208141;
    static constexpr uint32_t kRequest42 = 0x00208142;
    static constexpr uint32_t kRequest43 = 0x00208143;
    static constexpr uint32_t kWriteWindow = 0x00208144;
    static constexpr uint32_t kReadWindow = 0x00208145;
    static constexpr uint32_t kRequest46 = 0x00208146;
    static constexpr uint32_t kRequest47 = 0x00208147;
    static constexpr uint32_t kRequest48 = 0x00208148;

    void deviceWindowRequest40(const char* name, uint32_t nameLength, uint64_t offset,
                               uint64_t count, uint8_t value,
                               nQVAPALS100::tStatus& status) override;
    uint64_t deviceWindowRequest41(nQVAPALS100::tStatus& status) override;
    void deviceWindowRequest42(uint64_t a, nQVAPALS100::tStatus& status) override;
    uint64_t deviceWindowRequest43(uint64_t a, uint64_t b, nQVAPALS100::tStatus& status) override;
    void writeWindow(const char* name, uint32_t nameLength, const void* buffer, uint64_t offset,
                     uint64_t count, uint8_t flag, nQVAPALS100::tStatus& status) override;
    void readWindow(const char* name, uint32_t nameLength, uint64_t offset, uint64_t count,
                    void* buffer, nQVAPALS100::tStatus& status) override;
    void deviceWindowRequest46(const char* name, uint32_t nameLength, const void* source,
                               uint64_t offset, uint64_t count,
                               nQVAPALS100::tStatus& status) override;
    void deviceWindowRequest47(const char* name, uint32_t nameLength, uint64_t offset,
                               uint64_t count, void* destination,
                               nQVAPALS100::tStatus& status) override;
    void deviceWindowRequest48(const char* name, uint32_t nameLength, uint64_t offset,
                               uint64_t count, nQVAPALS100::tStatus& status) override;
};

} // namespace qvK47API
