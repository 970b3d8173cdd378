#include "support/dynlib.h"

#include <dlfcn.h>
#include <pthread.h>

#include <mutex>

#include "support/xlator/payloadWriter.h"

namespace {

constexpr const char* kSource = "qvdynlib/dynload";

// The loader runs loads and unloads, and with them each library's count of
// handles, under a lock of its own that the race detector does not see. Ours,
// held around the same calls, shows it the order the loader keeps: the unload
// that runs a library's destructors comes after every use of the library
// through the handles closed before it. A thread that loads or unloads from
// inside a load or unload (a library's constructor or destructor) holds it
// already. Constant-initialised and trivially destroyed.
std::mutex gLoaderOrder;
thread_local int gLoaderOrderDepth = 0;
// Whether this thread's fork took it.
thread_local bool gLoaderOrderHeldForFork = false;

class LoaderOrder {
public:
    LoaderOrder() {
        if (gLoaderOrderDepth++ == 0)
            gLoaderOrder.lock();
    }
    ~LoaderOrder() {
        if (--gLoaderOrderDepth == 0)
            gLoaderOrder.unlock();
    }
    LoaderOrder(const LoaderOrder&) = delete;
    LoaderOrder& operator=(const LoaderOrder&) = delete;
};

// Held across a fork, so that a child never starts with it held by a thread
// it does not have; a fork from inside a load holds it already.
void holdLoaderOrderForFork() {
    if (gLoaderOrderDepth == 0) {
        gLoaderOrder.lock();
        gLoaderOrderHeldForFork = true;
    }
}
void releaseLoaderOrderAfterFork() {
    if (gLoaderOrderHeldForFork) {
        gLoaderOrderHeldForFork = false;
        gLoaderOrder.unlock();
    }
}

// Registered while the library loads, before anything can fork past it.
const int gLoaderOrderForkHandler = pthread_atfork(
    &holdLoaderOrderForFork, &releaseLoaderOrderAfterFork, &releaseLoaderOrderAfterFork);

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
    static_cast<void>(gLoaderOrderForkHandler);
#ifdef QV_KEEP_LOADED_LIBRARIES
    // The fuzz flavour: libFuzzer clears the coverage counters of every
    // library it has seen before each input, unloaded ones too.
    flags |= RTLD_NODELETE;
#endif
    void* handle = nullptr;
    {
        const LoaderOrder order;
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
    const LoaderOrder order;
    return dlclose(handle);
}
