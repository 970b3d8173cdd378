// A hook that runs when the library calling it is unloaded, or at the end of
// the process among its exit handlers.
#pragma once

#include <dlfcn.h>

extern "C" {
extern void* __dso_handle __attribute__((visibility("hidden")));
}

namespace qvsupport {

namespace detail {
using RegisterAtExit = int (*)(void (*)(void*), void*, void*);
// The runtime's registration, not the library's own (which keeps its statics
// until it unloads), looked up while the library loads: never under a lock of
// ours, which the loader's lock must not wait for.
inline const RegisterAtExit kRuntimeAtExit =
    reinterpret_cast<RegisterAtExit>(::dlsym(RTLD_DEFAULT, "__cxa_atexit"));
} // namespace detail

/// Runs `hook` at the unload of the library this is compiled into, or at the
/// end of the process among its exit handlers; true when registered. The C
/// library's atexit means the same only while it binds to the C library's
/// own: a runtime that brings an atexit of its own (the race detector's) runs
/// the hook at the end of the process instead, after the library's code is
/// gone.
inline bool runAtUnload(void (*hook)(void*), void* argument = nullptr) {
    return detail::kRuntimeAtExit != nullptr &&
           detail::kRuntimeAtExit(hook, argument, &__dso_handle) == 0;
}

} // namespace qvsupport
