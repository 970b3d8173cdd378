// Bounds-checked views of named device-memory windows of the kernel driver
// (the calibration flash, "calFlash", is reached through nine of them).
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/qvapal_status.h"

namespace qvK47API {
class iInterfaceProxy_deviceWindow;
}

namespace devicewindow {

/// Offsets and counts are relative to the view; every transfer ends with a
/// status and does nothing when it already holds an error.
class DeviceWindow {
public:
    virtual ~DeviceWindow() = default;
    /// Device to caller.
    virtual void read(uint64_t offset, uint64_t count, void* destination,
                      nQVAPALS100::tStatus& status) = 0;
    /// Caller to device.
    virtual void write(const void* source, uint64_t offset, uint64_t count,
                       nQVAPALS100::tStatus& status) = 0;
    /// One byte value repeated over the range.
    virtual void fill(uint64_t offset, uint64_t count, uint8_t value,
                      nQVAPALS100::tStatus& status) = 0;
    /// Device to caller.
    virtual void readBlock(uint64_t offset, uint64_t count, void* destination,
                           nQVAPALS100::tStatus& status) = 0;
    /// Caller to device.
    virtual void writeBlock(const void* source, uint64_t offset, uint64_t count, uint8_t flag,
                            nQVAPALS100::tStatus& status) = 0;
    /// A driver operation on the range, without data.
    virtual void rangeOperation(uint64_t offset, uint64_t count,
                                nQVAPALS100::tStatus& status) = 0;
    virtual uint64_t getSize() const = 0;
};

/// A view of `size` bytes at `baseOffset` of the window `name`. Every transfer
/// is checked against the size (-240015 past the end) and reaches the driver
/// with the base offset added. The interface is not owned and must outlive the
/// view.
class DeviceWindowProxy : public DeviceWindow {
public:
    DeviceWindowProxy(qvK47API::iInterfaceProxy_deviceWindow& device, const char* name,
                      uint64_t baseOffset, uint64_t size, nQVAPALS100::tStatus& status);
    ~DeviceWindowProxy() override;
    DeviceWindowProxy(const DeviceWindowProxy&) = delete;
    DeviceWindowProxy& operator=(const DeviceWindowProxy&) = delete;

    void read(uint64_t offset, uint64_t count, void* destination,
              nQVAPALS100::tStatus& status) override;
    void write(const void* source, uint64_t offset, uint64_t count,
               nQVAPALS100::tStatus& status) override;
    void fill(uint64_t offset, uint64_t count, uint8_t value,
              nQVAPALS100::tStatus& status) override;
    void readBlock(uint64_t offset, uint64_t count, void* destination,
                   nQVAPALS100::tStatus& status) override;
    void writeBlock(const void* source, uint64_t offset, uint64_t count, uint8_t flag,
                    nQVAPALS100::tStatus& status) override;
    void rangeOperation(uint64_t offset, uint64_t count, nQVAPALS100::tStatus& status) override;
    uint64_t getSize() const override { return size_; }

    const char* name() const noexcept { return name_ != nullptr ? name_ : ""; }
    uint64_t baseOffset() const noexcept { return baseOffset_; }

private:
    /// Bounds check and name-length narrowing; false when nothing may be sent.
    bool prepare(uint64_t offset, uint64_t count, uint32_t& nameLength,
                 nQVAPALS100::tStatus& status) const;

    qvK47API::iInterfaceProxy_deviceWindow* device_;
    char* name_ = nullptr;
    size_t nameLength_ = 0;
    uint64_t baseOffset_;
    uint64_t size_;
};

} // namespace devicewindow
