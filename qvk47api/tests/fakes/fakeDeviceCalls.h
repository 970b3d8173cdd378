// A device file without a kernel driver: records every system call of a
// device-file proxy and answers requests through a handler.
#pragma once

#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "support/deviceInterfaceProxy.h"

namespace qvtest {

class FakeDeviceCalls : public qvK47API::nQVAPAL000::iDeviceSystemCalls {
public:
    static constexpr int kFd = 1000;

    struct Request {
        unsigned long code;
        std::uintptr_t argument;
        // Copies of the descriptor and its input block for descriptor requests;
        // of the argument block for other requests with a size.
        qvK47API::nQVAPAL000::tRequestDescriptor descriptor{};
        std::vector<uint8_t> input;
    };

    /// Answers one request: returns 0 or sets errno and returns -1.
    std::function<int(const Request&)> onRequest = [](const Request&) { return 0; };
    /// errno of the next open, read, write or mmap (0: succeed).
    int failOpen = 0;
    int failRead = 0;
    int failWrite = 0;
    int failMmap = 0;
    /// Word written into the descriptor's bytes-returned field.
    uint64_t bytesReturned = 0;

    std::vector<Request> requests;
    std::vector<int> opened;
    std::vector<int> closed;
    std::vector<std::string> paths;

    int open(const char* path, int) override {
        paths.push_back(path);
        if (failOpen != 0) {
            errno = failOpen;
            return -1;
        }
        int fd = kFd + static_cast<int>(opened.size());
        opened.push_back(fd);
        return fd;
    }
    int close(int fd) override {
        closed.push_back(fd);
        return 0;
    }
    /// Requests whose size field is 32 carry a descriptor.
    int ioctl(int, unsigned long request, std::uintptr_t argument) override {
        Request r{request, argument, {}, {}};
        const size_t size = (request >> 16) & 0x3FFF;
        const bool isDescriptor = size == 32;
        auto* descriptor = reinterpret_cast<qvK47API::nQVAPAL000::tRequestDescriptor*>(argument);
        if (isDescriptor) {
            r.descriptor = *descriptor;
            auto* in = reinterpret_cast<const uint8_t*>(descriptor->input);
            if (in != nullptr) {
                r.input.assign(in, in + descriptor->inputSize);
            }
        } else if (size != 0) {
            auto* block = reinterpret_cast<const uint8_t*>(argument);
            r.input.assign(block, block + size);
        }
        requests.push_back(r);
        int result = onRequest(r);
        if (isDescriptor) {
            descriptor->bytesReturned = bytesReturned;
        }
        return result;
    }
    ssize_t read(int, void* buffer, size_t size) override {
        if (failRead != 0) {
            errno = failRead;
            return -1;
        }
        std::memset(buffer, 0xAB, size);
        return static_cast<ssize_t>(size);
    }
    ssize_t write(int, const void*, size_t size) override {
        if (failWrite != 0) {
            errno = failWrite;
            return -1;
        }
        return static_cast<ssize_t>(size);
    }
    void* mmap(size_t, int, int, off_t) override {
        errno = failMmap != 0 ? failMmap : ENODEV;
        return MAP_FAILED;
    }
    int munmap(void*, size_t) override { return 0; }
};

/// Forwards to the kernel and records mmap arguments.
class RecordingSystemCalls : public qvK47API::nQVAPAL000::iDeviceSystemCalls {
public:
    int protection = -1;
    off_t offset = -1;
    std::vector<int> closed;

    iDeviceSystemCalls& system = qvK47API::nQVAPAL000::systemDeviceCalls();
    int open(const char* path, int flags) override { return system.open(path, flags); }
    int close(int fd) override {
        closed.push_back(fd);
        return system.close(fd);
    }
    int ioctl(int fd, unsigned long request, std::uintptr_t argument) override {
        return system.ioctl(fd, request, argument);
    }
    ssize_t read(int fd, void* buffer, size_t size) override {
        return system.read(fd, buffer, size);
    }
    ssize_t write(int fd, const void* data, size_t size) override {
        return system.write(fd, data, size);
    }
    void* mmap(size_t length, int prot, int fd, off_t off) override {
        protection = prot;
        offset = off;
        return system.mmap(length, prot, fd, off);
    }
    int munmap(void* address, size_t length) override { return system.munmap(address, length); }
};

} // namespace qvtest
