/*
 * Carries out device-node operations through a replaceable table of system calls and turns their
 * errno failures into status codes. One descriptor is shared by all operations, with -1 meaning
 * closed. A status that is already fatal makes an operation return before it touches the device,
 * so callers can chain several calls and check once at the end. Closing, unmapping and raw
 * requests take no status and run regardless.
 */
#include "support/deviceInterfaceProxy.h"

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>

#include "support/component.h"

namespace qvK47API::nQVAPAL000 {
namespace {

// The reported source and line numbers are constants, so edits that move code in this file do not
// change the locations callers see.
constexpr const char* kSource = "qvapal/protons/driver/linuxU/tDeviceInterfaceProxy";
constexpr int64_t kLineOpen = 46;
constexpr int64_t kLineIoctl = 85;
constexpr int64_t kLineRead = 105;
constexpr int64_t kLineWrite = 123;
constexpr int64_t kLineMmap = 148;

// Takes the error number as an argument, so the caller reads errno before any other call can
// overwrite it.
void setFromErrno(nQVAPALS100::tStatus& status, int error, int64_t line) {
    status.setCode(qvapal_statusFromErrno(error), qvsupport::componentName(), kSource, line);
}

class tSystemCalls final : public iDeviceSystemCalls {
public:
    int open(const char* path, int flags) override { return ::open(path, flags); }
    int close(int fd) override { return ::close(fd); }
    int ioctl(int fd, unsigned long request, std::uintptr_t argument) override {
        return ::ioctl(fd, request, argument);
    }
    ssize_t read(int fd, void* buffer, size_t size) override { return ::read(fd, buffer, size); }
    ssize_t write(int fd, const void* data, size_t size) override {
        return ::write(fd, data, size);
    }
    // The null address lets the kernel choose the place; MAP_SHARED makes stores reach the device
    // memory instead of a private copy.
    void* mmap(size_t length, int protection, int fd, off_t offset) override {
        return ::mmap(nullptr, length, protection, MAP_SHARED, fd, offset);
    }
    int munmap(void* address, size_t length) override { return ::munmap(address, length); }
};

} // namespace

iDeviceSystemCalls& systemDeviceCalls() noexcept {
    // Built on the first call, and only once even when several threads arrive together.
    static tSystemCalls calls;
    return calls;
}

// The qualified name calls this class's own close: a derived part is already gone at this point.
tDeviceInterfaceProxy::~tDeviceInterfaceProxy() { tDeviceInterfaceProxy::close(); }

int32_t tDeviceInterfaceProxy::close() {
    if (!isOpen()) {
        return 0;
    }
    int result = calls_->close(fd_);
    // Cleared whatever the result: Linux releases the descriptor even when close reports an error,
    // and a second attempt could hit a number since reused. A repeated close therefore returns 0.
    fd_ = -1;
    return result;
}

// With a fatal status the node already held stays open; otherwise it is closed even if the new
// open then fails.
void tDeviceInterfaceProxy::open(const char* path, nQVAPALS100::tStatus& status) {
    if (status.isFatal()) {
        return;
    }
    // Re-opening must not leak the descriptor already held.
    close();
    fd_ = calls_->open(path, O_RDWR | O_CLOEXEC);
    if (fd_ < 0) {
        int error = errno;
        fd_ = -1;
        setFromErrno(status, error, kLineOpen);
    }
}

uint32_t tDeviceInterfaceProxy::ioctl(uint32_t request, const void* input, uint32_t inputSize,
                                      void* output, uint32_t outputSize,
                                      nQVAPALS100::tStatus& status) {
    if (status.isFatal()) {
        return 0;
    }
    // The driver gets the address of this stack descriptor and finds both blocks through it. The
    // last field starts at 0 and is read back after the request.
    tRequestDescriptor descriptor{reinterpret_cast<std::uintptr_t>(input),
                                  reinterpret_cast<std::uintptr_t>(output), inputSize, outputSize,
                                  0};
    if (calls_->ioctl(fd_, request, reinterpret_cast<std::uintptr_t>(&descriptor)) < 0) {
        setFromErrno(status, errno, kLineIoctl);
    }
    // Keeps the low 32 bits: 0x100000004 would return 4. A return of 0 does not by itself show
    // success, so callers look at the status.
    return static_cast<uint32_t>(descriptor.bytesReturned);
}

// Returns 0 when the status was already fatal but -1 when this read fails. A short count is passed
// on as it is, without a retry.
int64_t tDeviceInterfaceProxy::read(void* buffer, size_t size, nQVAPALS100::tStatus& status) {
    if (status.isFatal()) {
        return 0;
    }
    ssize_t count = calls_->read(fd_, buffer, size);
    if (count < 0) {
        setFromErrno(status, errno, kLineRead);
        return -1;
    }
    return count;
}

// May accept fewer bytes than asked; the count is returned and sending the rest is left to the
// caller.
int64_t tDeviceInterfaceProxy::write(const void* data, size_t size, nQVAPALS100::tStatus& status) {
    if (status.isFatal()) {
        return 0;
    }
    ssize_t count = calls_->write(fd_, data, size);
    if (count < 0) {
        setFromErrno(status, errno, kLineWrite);
        return -1;
    }
    return count;
}

// Overwrites the record, so a mapping it still holds must be unmapped first or its address is
// lost.
void* tDeviceInterfaceProxy::mmap(uint16_t pageIndex, size_t length, uint32_t mode,
                                  tMappingRecord& mapping, nQVAPALS100::tStatus& status) {
    if (status.isFatal()) {
        return nullptr;
    }
    // Counting in pages keeps the offset page-aligned, as mmap requires: index 3 with 4096-byte
    // pages gives 12288.
    off_t offset = static_cast<off_t>(pageIndex) * static_cast<off_t>(sysconf(_SC_PAGESIZE));
    int protection = mode == 1 ? PROT_READ | PROT_WRITE : PROT_READ;
    void* address = calls_->mmap(length, protection, fd_, offset);
    // MAP_FAILED is not null, so failure is stored as null, the value munmap takes to mean nothing
    // is mapped.
    if (address == MAP_FAILED) {
        setFromErrno(status, errno, kLineMmap);
        mapping.address = nullptr;
        return nullptr;
    }
    mapping.address = address;
    mapping.length = length;
    return address;
}

void tDeviceInterfaceProxy::munmap(tMappingRecord& mapping) {
    if (mapping.address != nullptr) {
        calls_->munmap(mapping.address, mapping.length);
        // Makes a second unmap of the same record do nothing. The descriptor is not used here, so
        // a mapping can be released after the node is closed.
        mapping.address = nullptr;
    }
}

// Passes the word through unchanged and does not check for an open node: on a closed one the
// kernel's ioctl gets -1 and fails with EBADF.
int tDeviceInterfaceProxy::requestRaw(uint32_t request, std::uintptr_t argument) {
    return calls_->ioctl(fd_, request, argument);
}

} // namespace qvK47API::nQVAPAL000
