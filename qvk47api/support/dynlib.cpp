#include "support/dynlib.h"

#include <dlfcn.h>

#include "support/json.h"

namespace {

constexpr const char* kSource = "qvdynlib/dynload";

// Adds {"debug": debug, key: value} under "qvdynlib_debug", then the loader's
// message under "internal_error".
void addLoaderDetails(qverr_Status* status, const char* debug, const char* key, const char* value,
                      const char* loaderMessage) {
    qvjson_GrowCallback grow{qverr_Status_growCursor, status};
    char* at = qverr_Status_reserveJson(status, 2);
    char* inner = qvjson_beginObjectMember(at, "qvdynlib_debug", &grow);
    inner = qvjson_addStringMember(inner, "debug", debug, &grow);
    inner = qvjson_addStringMember(inner, key, value, &grow);
    at = qvjson_endObject(inner);
    inner = qvjson_beginObjectMember(at, "internal_error", &grow);
    inner = qvjson_addStringMember(inner, "api", "dlerror", &grow);
    inner = qvjson_addStringMember(inner, "string", loaderMessage != nullptr ? loaderMessage : "",
                                   &grow);
    qvjson_endObject(inner);
}

} // namespace

void* qvdynlib_load(const char* path, int32_t flags, qverr_Status* status) {
    if (status->code < 0) {
        return nullptr;
    }
    void* handle = dlopen(path, flags);
    if (handle != nullptr) {
        return handle;
    }
    static const qverr_ErrorSite site{kSource, __LINE__, QV_COMPONENT_NAME,
                                      "qvapalerr_invalidParameter"};
    const char* message = dlerror();
    if (qverr_Status_setCodeWithConstant(status, -52005, &site, nullptr)) {
        addLoaderDetails(status, "failed to qvdynlib_load library", "path",
                         path != nullptr ? path : "", message);
    }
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
    if (qverr_Status_setCodeWithConstant(status, -52005, &site, nullptr)) {
        addLoaderDetails(status, "failed to get symbol", "qvdynlib_symbol",
                         name != nullptr ? name : "", message);
    }
    dlerror();
    return nullptr;
}

int qvdynlib_unload(void* handle) { return dlclose(handle); }
