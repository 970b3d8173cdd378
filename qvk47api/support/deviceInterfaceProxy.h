// Raw access to a kernel driver's device node: open, close, requests (ioctl),
// read, write and mapping of device memory pages. The generated driver proxies
// of the hardware layer and the routing proxy build on it.
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>

#include "support/qvapal_status.h"

namespace qvK47API::nQVAPAL000 {

/// The system calls behind a device file. The default instance forwards to the
/// kernel; tests and the simulated module put their own in its place. Failures
/// return -1 (MAP_FAILED for mmap) and leave the reason in errno, as the system
/// calls do.
class iDeviceSystemCalls {
public:
    virtual ~iDeviceSystemCalls() = default;
    virtual int open(const char* path, int flags) = 0;
    virtual int close(int fd) = 0;
    /// `argument` is the request's argument word: an address or a plain value.
    virtual int ioctl(int fd, unsigned long request, std::uintptr_t argument) = 0;
    virtual ssize_t read(int fd, void* buffer, size_t size) = 0;
    virtual ssize_t write(int fd, const void* data, size_t size) = 0;
    /// Shared mapping of `length` bytes of the file at byte `offset`.
    virtual void* mmap(size_t length, int protection, int fd, off_t offset) = 0;
    virtual int munmap(void* address, size_t length) = 0;
};

/// The kernel's system calls.
iDeviceSystemCalls& systemDeviceCalls() noexcept;

/// One mapping of device memory; filled by mmap, cleared by munmap. Owned by
/// the caller.
struct tMappingRecord {
    void* address = nullptr;
    size_t length = 0;
};

/// Descriptor whose address is the argument of every driver request.
struct tRequestDescriptor {
    uint64_t input;
    uint64_t output;
    uint32_t inputSize;
    uint32_t outputSize;
    uint64_t bytesReturned;
};
static_assert(sizeof(tRequestDescriptor) == 32);
static_assert(offsetof(tRequestDescriptor, inputSize) == 16);
static_assert(offsetof(tRequestDescriptor, outputSize) == 20);
static_assert(offsetof(tRequestDescriptor, bytesReturned) == 24);

/// Linux request code: direction (0 none, 1 write, 2 read, 3 both) in bits
/// 30-31, argument size in 16-29, type in 8-15, number in 0-7.
constexpr uint32_t requestCode(uint32_t direction, uint32_t size, uint32_t type,
                               uint32_t number) {
    return (direction << 30) | ((size & 0x3FFFu) << 16) | ((type & 0xFFu) << 8) | (number & 0xFFu);
}

/// Root interface of every driver proxy.
class iInterfaceProxy {
public:
    virtual ~iInterfaceProxy() = default;
    virtual int32_t close() = 0;
    virtual uint32_t ioctl(uint32_t request, const void* input, uint32_t inputSize, void* output,
                           uint32_t outputSize, nQVAPALS100::tStatus& status) = 0;
    virtual int64_t read(void* buffer, size_t size, nQVAPALS100::tStatus& status) = 0;
    virtual int64_t write(const void* data, size_t size, nQVAPALS100::tStatus& status) = 0;
    /// Mode 1 maps read-write, anything else read-only.
    virtual void* mmap(uint16_t pageIndex, size_t length, uint32_t mode, tMappingRecord& mapping,
                       nQVAPALS100::tStatus& status) = 0;
    virtual void munmap(tMappingRecord& mapping) = 0;
};

/// Owner of one open device node. Every operation that takes a status does
/// nothing (and returns 0 or null) when the status already holds an error;
/// failures set the code the errno table gives for the thread's error number.
///
/// Holds no lock: requests, reads, writes and mappings may run concurrently;
/// open and close must not run while other operations are under way.
class tDeviceInterfaceProxy : public virtual iInterfaceProxy {
public:
    explicit tDeviceInterfaceProxy(iDeviceSystemCalls& calls = systemDeviceCalls()) noexcept
        : calls_(&calls) {}
    ~tDeviceInterfaceProxy() override;
    tDeviceInterfaceProxy(const tDeviceInterfaceProxy&) = delete;
    tDeviceInterfaceProxy& operator=(const tDeviceInterfaceProxy&) = delete;

    /// Result of the system close, 0 when nothing was open.
    int32_t close() override;
    /// Issues `request` with a descriptor of the two blocks; returns the low 32
    /// bits of the bytes-returned word.
    uint32_t ioctl(uint32_t request, const void* input, uint32_t inputSize, void* output,
                   uint32_t outputSize, nQVAPALS100::tStatus& status) override;
    int64_t read(void* buffer, size_t size, nQVAPALS100::tStatus& status) override;
    int64_t write(const void* data, size_t size, nQVAPALS100::tStatus& status) override;
    /// Maps `length` bytes shared at byte offset pageIndex * page size.
    void* mmap(uint16_t pageIndex, size_t length, uint32_t mode, tMappingRecord& mapping,
               nQVAPALS100::tStatus& status) override;
    void munmap(tMappingRecord& mapping) override;
    virtual bool isOpen() const noexcept { return fd_ != -1; }
    /// Opens the node read-write, close-on-exec. A file that is already open is
    /// closed first.
    virtual void open(const char* path, nQVAPALS100::tStatus& status);

    /// Issues a request whose argument word is not a descriptor (the
    /// notification registrations). Returns the system result; errno on -1.
    int requestRaw(uint32_t request, std::uintptr_t argument);

private:
    iDeviceSystemCalls* calls_;
    int fd_ = -1;
};

} // namespace qvK47API::nQVAPAL000
