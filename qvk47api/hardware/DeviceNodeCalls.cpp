#include "hardware/DeviceNodeCalls.h"

#include <dlfcn.h>
#include <sys/mman.h>

#include <atomic>
#include <cerrno>
#include <cstring>

#include "hardware/QvFpgaDll.h"
#include "support/cLibraryLocks.h"

namespace qvK47API {
namespace {

// A node that is not there: it opens with ENOENT and nothing else reaches it.
class tMissingNodeCalls final : public nQVAPAL000::iDeviceSystemCalls {
public:
    int open(const char*, int) override { return fail(ENOENT); }
    int close(int) override { return fail(EBADF); }
    int ioctl(int, unsigned long, std::uintptr_t) override { return fail(EBADF); }
    ssize_t read(int, void*, size_t) override { return fail(EBADF); }
    ssize_t write(int, const void*, size_t) override { return fail(EBADF); }
    void* mmap(size_t, int, int, off_t) override {
        errno = EBADF;
        return MAP_FAILED;
    }
    int munmap(void*, size_t) override { return fail(EINVAL); }

private:
    static int fail(int error) {
        errno = error;
        return -1;
    }
};

using tSystemCallsGetter = nQVAPAL000::iDeviceSystemCalls* (*)();

// The symbol in the FPGA library this library is linked with (found by one of its calls),
// null when it has none, or in a process forked while another thread of its parent was
// inside the loader.
tSystemCallsGetter fpgaLibrarySymbol(const char* symbol) {
    Dl_info info{};
    if (::dladdr(reinterpret_cast<const void*>(&QvFpgaDll_Open), &info) == 0 ||
        info.dli_fname == nullptr) {
        return nullptr;
    }
    if (qvsupport::cLibraryLockLost(qvsupport::CLibraryLock::loader))
        return nullptr;
    const qvsupport::InsideCLibrary inside(qvsupport::CLibraryLock::loader);
    void* library = ::dlopen(info.dli_fname, RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) {
        return nullptr;
    }
    void* address = ::dlsym(library, symbol);
    // The library stays loaded: this library links it.
    ::dlclose(library);
    return reinterpret_cast<tSystemCallsGetter>(address);
}

// The simulated module's calls, once found: the FPGA library stays loaded as
// long as this one. Looked up at each open, they were refused to a child
// forked while another thread of its parent looked them up.
std::atomic<nQVAPAL000::iDeviceSystemCalls*> gSimulatedCalls{nullptr};

nQVAPAL000::iDeviceSystemCalls* callsOf(const char* symbol) {
    const bool kept = std::strcmp(symbol, kSimulatedSystemCallsSymbol) == 0;
    if (kept) {
        if (nQVAPAL000::iDeviceSystemCalls* calls = gSimulatedCalls.load(std::memory_order_acquire))
            return calls;
    }
    tSystemCallsGetter getter = fpgaLibrarySymbol(symbol);
    nQVAPAL000::iDeviceSystemCalls* calls = getter != nullptr ? getter() : nullptr;
    if (kept && calls != nullptr)
        gSimulatedCalls.store(calls, std::memory_order_release);
    return calls;
}

// Found while the library loads, before a thread of the program can fork.
const bool gSimulatedCallsFoundAtLoad =
    (static_cast<void>(callsOf(kSimulatedSystemCallsSymbol)), true);

} // namespace

nQVAPAL000::iDeviceSystemCalls& deviceNodeCalls(const char* path, const char* symbol) {
    static tMissingNodeCalls missing;
    if (path == nullptr ||
        std::strncmp(path, kSimulatedDevicePrefix, std::strlen(kSimulatedDevicePrefix)) != 0) {
        return nQVAPAL000::systemDeviceCalls();
    }
    nQVAPAL000::iDeviceSystemCalls* calls = symbol != nullptr ? callsOf(symbol) : nullptr;
    return calls != nullptr ? *calls : missing;
}

} // namespace qvK47API
