/*
 * Gives range-checked access to part of a named device window. Each transfer method calls prepare,
 * which tests the status and the caller's range and yields the name length, then makes one call on
 * the device interface with the base offset added. Errors travel in the caller's status, and a
 * fatal one stops the method before the driver is called. After construction the fields are only
 * read until the destructor frees the name.
 */
#include "support/deviceWindow.h"

#include <cstdlib>
#include <cstring>

#include "hardware/iInterfaceProxy_deviceWindow.h"
#include "support/component.h"

namespace devicewindow {
namespace {

constexpr int64_t kErrorOutOfBounds = -240015;
constexpr int64_t kErrorLengthTooLarge = -240036;
constexpr const char* kSource = "deviceWindow/DeviceWindowProxy";

} // namespace

DeviceWindowProxy::DeviceWindowProxy(qvK47API::iInterfaceProxy_deviceWindow& device,
                                     const char* name, uint64_t baseOffset, uint64_t size,
                                     nQVAPALS100::tStatus& status)
    : device_(&device), baseOffset_(baseOffset), size_(size) {
    // With a fatal status the name stays null; name() then gives an empty string and the
    // destructor's free accepts the null.
    if (status.isFatal()) {
        return;
    }
    const size_t length = name != nullptr ? std::strlen(name) : 0;
    // At least 128 bytes with the final zero: a name of 6 characters gets 128, one of 200 gets
    // 201.
    const size_t capacity = (length > 127 ? length : 127) + 1;
    name_ = static_cast<char*>(std::malloc(capacity));
    if (name_ == nullptr) {
        status.setCode(qvapalerr_memoryFull, qvsupport::componentName(), kSource, __LINE__);
        return;
    }
    // A null name has length 0 here; memcpy must not get a null source, even for zero bytes.
    if (length != 0) {
        std::memcpy(name_, name, length);
    }
    name_[length] = '\0';
    nameLength_ = length;
}

DeviceWindowProxy::~DeviceWindowProxy() { std::free(name_); }

// The order of the tests matters: count is compared with size_ first so that size_ - count can't
// wrap, and after both tests offset + count is at most size_. With size_ 100 and count 20, offset
// 80 passes and 81 fails; offset 100 with count 0 passes and still reaches the driver.
bool DeviceWindowProxy::prepare(uint64_t offset, uint64_t count, uint32_t& nameLength,
                                nQVAPALS100::tStatus& status) const {
    // offset + count may not fit in 64 bits: compare without forming the sum.
    // The driver gets offset + base offset, so the range must not wrap there
    // either.
    if (!status.isFatal() &&
        (count > size_ || offset > size_ - count || baseOffset_ > UINT64_MAX - (offset + count))) {
        status.setCode(kErrorOutOfBounds, qvsupport::componentName(), kSource, 203);
    }
    if (status.isFatal()) {
        return false;
    }
    // The driver calls take a 32-bit length, so a longer name is refused instead of being cut by
    // the cast below.
    if (nameLength_ > UINT32_MAX) {
        status.setCode(kErrorLengthTooLarge, qvsupport::componentName(), "qvRegiTools/utils", 33);
        return false;
    }
    nameLength = static_cast<uint32_t>(nameLength_);
    return true;
}

void DeviceWindowProxy::read(uint64_t offset, uint64_t count, void* destination,
                             nQVAPALS100::tStatus& status) {
    // Needs no initial value: prepare sets it whenever it returns true, and it is not used
    // otherwise.
    uint32_t length;
    if (prepare(offset, count, length, status)) {
        device_->deviceWindowRequest47(name(), length, offset + baseOffset_, count, destination,
                                       status);
    }
}

void DeviceWindowProxy::write(const void* source, uint64_t offset, uint64_t count,
                              nQVAPALS100::tStatus& status) {
    uint32_t length;
    if (prepare(offset, count, length, status)) {
        device_->deviceWindowRequest46(name(), length, source, offset + baseOffset_, count,
                                       status);
    }
}

void DeviceWindowProxy::fill(uint64_t offset, uint64_t count, uint8_t value,
                             nQVAPALS100::tStatus& status) {
    uint32_t length;
    if (prepare(offset, count, length, status)) {
        device_->deviceWindowRequest40(name(), length, offset + baseOffset_, count, value, status);
    }
}

void DeviceWindowProxy::readBlock(uint64_t offset, uint64_t count, void* destination,
                                  nQVAPALS100::tStatus& status) {
    uint32_t length;
    if (prepare(offset, count, length, status)) {
        device_->readWindow(name(), length, offset + baseOffset_, count, destination, status);
    }
}

void DeviceWindowProxy::writeBlock(const void* source, uint64_t offset, uint64_t count,
                                   uint8_t flag, nQVAPALS100::tStatus& status) {
    uint32_t length;
    if (prepare(offset, count, length, status)) {
        device_->writeWindow(name(), length, source, offset + baseOffset_, count, flag, status);
    }
}

void DeviceWindowProxy::rangeOperation(uint64_t offset, uint64_t count,
                                       nQVAPALS100::tStatus& status) {
    uint32_t length;
    if (prepare(offset, count, length, status)) {
        device_->deviceWindowRequest48(name(), length, offset + baseOffset_, count, status);
    }
}

} // namespace devicewindow
