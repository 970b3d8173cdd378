#include "support/dynlib.h"

#include <dlfcn.h>

#include <cstddef>
#include <cstdint>

#include "support/forkExclusion.h"
#include "support/xlator/payloadWriter.h"

// libFuzzer's entry point: defined only in a program linked with the fuzzer.
extern "C" __attribute__((weak)) int LLVMFuzzerRunDriver(int* argc, char*** argv,
                                                       int (*test)(const uint8_t*, size_t));

namespace {

constexpr const char* kSource = "qvdynlib/dynload";

// In a program that fuzzes, libFuzzer reads the coverage counters of every
// library it has seen before each input, an unloaded one's too: there a
// library loaded by name stays loaded. Decided at run time, so that the
// sanitizer flavour's fuzz targets run the very rule its tests do not.
bool keepLoadedLibraries() {
    return &LLVMFuzzerRunDriver != nullptr;
}

// Loads and unloads run under the fork exclusion: besides keeping the
// loader's locks free at every fork, it shows the race detector the order the
// loader keeps under a lock of its own that the detector does not see: the
// unload that runs a library's destructors comes after every use of the
// library through the handles closed before it.

// Raises the code with {"debug": debug, key: value} under "qvdynlib_debug",
// then the loader's message under "internal_error".
void raiseLoaderError(qverr_Status* status, const qverr_ErrorSite* site, const char* debug,
                      const char* key, const char* value, const char* loaderMessage) {
    qvxlator::PayloadWriter::raise(status, -52005, site)
        .beginObject("qvdynlib_debug")
        .string("debug", debug)
        .string(key, value)
        .endObject()
        .beginObject("internal_error")
        .string("api", "dlerror")
        .string("string", loaderMessage)
        .endObject();
}

} // namespace

void* qvdynlib_load(const char* path, int32_t flags, qverr_Status* status) {
    if (status->code < 0) {
        return nullptr;
    }
    if (keepLoadedLibraries())
        flags |= RTLD_NODELETE;
    void* handle = nullptr;
    {
        const qvsupport::ForkExclusion exclusion;
        handle = dlopen(path, flags);
    }
    if (handle != nullptr) {
        return handle;
    }
    static const qverr_ErrorSite site{kSource, __LINE__, QV_COMPONENT_NAME,
                                      "qvapalerr_invalidParameter"};
    const char* message = dlerror();
    raiseLoaderError(status, &site, "failed to qvdynlib_load library", "path", path, message);
    dlerror();
    return nullptr;
}

void* qvdynlib_getSymbol(void* handle, const char* name, qverr_Status* status) {
    if (status->code < 0) {
        return nullptr;
    }
    dlerror();
    void* address = dlsym(handle, name);
    if (address != nullptr) {
        return address;
    }
    static const qverr_ErrorSite site{kSource, __LINE__, QV_COMPONENT_NAME,
                                      "qvapalerr_invalidParameter"};
    const char* message = dlerror();
    raiseLoaderError(status, &site, "failed to get symbol", "qvdynlib_symbol", name, message);
    dlerror();
    return nullptr;
}

int qvdynlib_unload(void* handle) {
    const qvsupport::ForkExclusion exclusion;
    return dlclose(handle);
}
