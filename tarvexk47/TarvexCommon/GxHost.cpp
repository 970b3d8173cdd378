// The graphical host's handle functions, looked up in the running program.
#include "TarvexCommon/GxHost.h"

#include <dlfcn.h>

#include "support/errorCodes.h"

namespace tarvexcommon {
namespace {

void* findInProgram(const char* name) {
    // The handle of the program itself stays open: it cannot be unloaded.
    void* self = dlopen(nullptr, RTLD_NOW);
    return self != nullptr ? dlsym(self, name) : nullptr;
}

template <class F> F lookUp(const char* name) {
    return reinterpret_cast<F>(findInProgram(name));
}

} // namespace

const GxHandleFunctions& gxHandleFunctions() noexcept {
    static const GxHandleFunctions functions{
        lookUp<decltype(GxHandleFunctions::newHandle)>("DSNewHandle"),
        lookUp<decltype(GxHandleFunctions::setHandleSize)>("DSSetHandleSize"),
        lookUp<decltype(GxHandleFunctions::getHandleSize)>("DSGetHandleSize"),
        lookUp<decltype(GxHandleFunctions::disposeHandle)>("DSDisposeHandle"),
    };
    return functions;
}

ViStatus requireGxHandleFunctions(ViSession vi, unsigned needed,
                                  const GxHandleFunctions& f) noexcept {
    const struct {
        unsigned bit;
        bool present;
        const char* name;
    } functions[] = {
        {kGxNewHandle, f.newHandle != nullptr, "DSNewHandle"},
        {kGxSetHandleSize, f.setHandleSize != nullptr, "DSSetHandleSize"},
        {kGxGetHandleSize, f.getHandleSize != nullptr, "DSGetHandleSize"},
        {kGxDisposeHandle, f.disposeHandle != nullptr, "DSDisposeHandle"},
    };
    for (const auto& function : functions)
        if ((needed & function.bit) && !function.present) {
            Ivi_SetErrorInfo(vi, VI_FALSE, qverr::kErrorPlatformLoad, 0, function.name);
            return qverr::kErrorPlatformLoad;
        }
    return VI_SUCCESS;
}

} // namespace tarvexcommon
