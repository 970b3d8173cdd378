// The device files of the simulated modules: the system-call seam the
// device-file proxy runs over, and the dispatch of requests to the table.
#include "SimDriver.h"

#include <sys/mman.h>

#include <cstdio>
#include <string>

#include "qvsim.h"
#include "support/deviceInterfaceProxy.h"

namespace qvsim {
namespace {

// The request descriptor as the driver reads it: input address, output
// address, input size, output size, returned word.
constexpr std::size_t kDescriptorInput = 0;
constexpr std::size_t kDescriptorOutput = 8;
constexpr std::size_t kDescriptorInputSize = 16;
constexpr std::size_t kDescriptorOutputSize = 20;
constexpr std::uint32_t kDescriptorSize = 32;

// Copies through memcpy, so the caller's descriptor needs no particular alignment.
template <class T> T field(std::uintptr_t address, std::size_t offset) {
    T value;
    std::memcpy(&value, reinterpret_cast<const std::uint8_t*>(address) + offset, sizeof value);
    return value;
}

std::string hex(std::uint32_t code) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", code);
    return text;
}

// Follows the system-call convention: the caller sees -1 and finds the reason in errno.
int fail(int error) {
    errno = error;
    return -1;
}

// Logs a request turned away before its handler runs, with the errno as an annotation on the same
// line, and returns what the system call returns.
int refuse(Module& module, std::uint32_t code, const std::string& reason, int error) {
    module.traffic.annotate(module.traffic.record("ioctl " + hex(code) + " refused: " + reason, {}),
                            "errno " + std::to_string(error));
    return fail(error);
}

// Checks go from the request code to the descriptor and then to its blocks, so caller memory is
// read only once the code is known and the argument is non-null. A return of -1 means the system
// call failed; a driver error still returns 0 and travels as the status in the output block.
int dispatch(Module& module, std::uint32_t code, std::uintptr_t argument) {
    int registration = 0;
    // Has to come first: these requests carry no descriptor, so the checks below do not apply to
    // them.
    if (notificationRequest(module, code, argument, registration)) {
        return registration;
    }
    // Bits 16 to 29 of an ioctl code hold the argument size: 0xC0200000 shifted and masked gives
    // 0x20, the 32 bytes of a descriptor.
    if (((code >> 16) & 0x3FFF) != kDescriptorSize) {
        return refuse(module, code, "size field", EINVAL);
    }
    const RequestEntry* entry = findRequest(code);
    if (entry == nullptr) {
        return refuse(module, code, "unknown request", ENOTTY);
    }
    if (argument == 0) {
        return refuse(module, code, "no descriptor", EFAULT);
    }
    // The initializers follow the member order of Request, which pairs each address with its size,
    // while the descriptor stores both addresses first.
    Request request{
        reinterpret_cast<const std::uint8_t*>(field<std::uint64_t>(argument, kDescriptorInput)),
        field<std::uint32_t>(argument, kDescriptorInputSize),
        reinterpret_cast<std::uint8_t*>(field<std::uint64_t>(argument, kDescriptorOutput)),
        field<std::uint32_t>(argument, kDescriptorOutputSize)};
    request.code = code;
    // Handlers reach into the blocks at fixed offsets without bounds checks of their own in in()
    // and out(), so both sizes must match the table exactly.
    if (request.inputSize != entry->inputSize || request.outputSize != entry->outputSize) {
        return refuse(module, code,
                      "blocks " + std::to_string(request.inputSize) + "/" +
                          std::to_string(request.outputSize) + ", expected " +
                          std::to_string(entry->inputSize) + "/" +
                          std::to_string(entry->outputSize),
                      EINVAL);
    }
    // A null address is accepted only for a block of size 0.
    if ((request.inputSize != 0 && request.input == nullptr) ||
        (request.outputSize != 0 && request.output == nullptr)) {
        return refuse(module, code, "block address", EFAULT);
    }

    // With logging off no text is built, and the annotations below are given kNoLine.
    const std::size_t line =
        module.traffic.logging()
            ? module.traffic.record(std::string("ioctl ") + entry->name, entry->name)
            : Traffic::kNoLine;
    Traffic::Injection injected;
    const bool isInjected = module.traffic.takeInjection(hex(code), injected);
    // An injected errno ends the call before the handler: the output block stays untouched and the
    // input is not remembered.
    if (isInjected && injected.errnoValue != 0) {
        module.traffic.annotate(line, "errno " + std::to_string(injected.errnoValue));
        return fail(injected.errnoValue);
    }
    std::int32_t driverStatus = 0;
    // An injected negative status replaces the handler altogether, yet is still delivered through
    // the output block like a real driver error.
    if (isInjected && injected.code < 0) {
        driverStatus = injected.code;
    } else {
        driverStatus = entry->handler(module, request);
        // A handler that sets errnoValue fails the call here, before a canned response, the status
        // or the remembered input is written.
        if (request.errnoValue != 0) {
            module.traffic.annotate(line, "errno " + std::to_string(request.errnoValue));
            return fail(request.errnoValue);
        }
        // A canned response overwrites the handler's output from its first byte; the status is
        // written afterwards, so it wins over canned bytes at statusAt.
        auto canned = module.responses.find(code);
        if (canned != module.responses.end()) {
            std::memcpy(request.output, canned->second.data(), canned->second.size());
        }
        // An injected code of zero or above yields to a real error: with 7 injected, a handler
        // status of 0 becomes 7, while -52005 stays.
        if (isInjected && driverStatus >= 0) {
            driverStatus = injected.code;
        }
    }
    // Stored after the handler, which therefore still finds the previous input of this code in
    // lastInputs.
    module.lastInputs[code].assign(request.input, request.input + request.inputSize);
    if (entry->outputSize != 0) {
        request.out<std::int32_t>(entry->statusAt, driverStatus);
    }
    if (driverStatus != 0) {
        module.traffic.annotate(line, "D " + std::to_string(driverStatus));
    }
    return 0;
}

// Open, close and ioctl hold the global mutex from start to end, so the file table and the modules
// are used by one call at a time.
class DeviceCalls final : public qvK47API::nQVAPAL000::iDeviceSystemCalls {
public:
    int open(const char* path, int) override {
        std::lock_guard lock(global().mutex);
        const std::string prefix = QVSIM_DEVICE_PREFIX;
        // rfind with position 0 matches only at the start of the path; what follows the prefix is
        // the module's name.
        if (path == nullptr || std::string(path).rfind(prefix, 0) != 0) {
            return fail(ENOENT);
        }
        std::shared_ptr<Module> module = findModule(path + prefix.size());
        if (!module) {
            return fail(ENOENT);
        }
        // Numbers come from a counter, so closing a file does not free its number for the next
        // open.
        const int fd = ++global().lastFile;
        global().files.change([&](auto& files) { files[fd] = module; });
        module->traffic.record("open", "open");
        return fd;
    }

    int close(int fd) override {
        std::lock_guard lock(global().mutex);
        const auto& files = global().files.get();
        auto it = files.find(fd);
        if (it == files.end()) {
            return fail(EBADF);
        }
        // The table does not keep a module alive. If it is gone, the close is not logged but the
        // entry is still removed and the call succeeds.
        if (std::shared_ptr<Module> module = it->second.lock()) {
            module->traffic.record("close", "close");
        }
        global().files.change([&](auto& changed) { changed.erase(fd); });
        return 0;
    }

    int ioctl(int fd, unsigned long request, std::uintptr_t argument) override {
        std::lock_guard lock(global().mutex);
        const auto& files = global().files.get();
        auto it = files.find(fd);
        if (it == files.end()) {
            return fail(EBADF);
        }
        // This reference keeps the module alive until dispatch returns; a file whose module has
        // gone answers ENODEV.
        std::shared_ptr<Module> module = it->second.lock();
        if (!module) {
            return fail(ENODEV);
        }
        const auto mark = workingOn(*module);
        return dispatch(*module, static_cast<std::uint32_t>(request), argument);
    }

    ssize_t read(int, void*, size_t) override { return fail(ENOTSUP); }
    ssize_t write(int, const void*, size_t) override { return fail(ENOTSUP); }
    // Mapping reports failure as MAP_FAILED, so fail() with its int result does not fit here.
    void* mmap(size_t, int, int, off_t) override {
        errno = ENODEV;
        return MAP_FAILED;
    }
    int munmap(void*, size_t) override { return 0; }
};

} // namespace
} // namespace qvsim

extern "C" qvK47API::nQVAPAL000::iDeviceSystemCalls* qvsim_deviceSystemCalls(void) {
    static qvsim::DeviceCalls calls;
    return &calls;
}

namespace {
// Built while the library loads, before a thread of the program can call in:
// a child forked while another thread built it at a first call would find its
// guard taken for ever.
const bool gDeviceCallsBuiltAtLoad = (static_cast<void>(qvsim_deviceSystemCalls()), true);
} // namespace
