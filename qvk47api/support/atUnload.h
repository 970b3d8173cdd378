// A hook that runs when the library calling it is unloaded, or at the end of
// the process.
#pragma once

extern "C" {
int __cxa_atexit(void (*hook)(void*), void* argument, void* library);
extern void* __dso_handle __attribute__((visibility("hidden")));
}

namespace qvsupport {

/// Runs `hook` at the unload of the library this is compiled into (at the end
/// of the process in an executable); true when registered. The C library's
/// atexit means the same only while it binds to the C library's own: a
/// runtime that brings an atexit of its own (the race detector's) runs the
/// hook at the end of the process instead, after the library's code is gone.
inline bool runAtUnload(void (*hook)(void*), void* argument = nullptr) {
    return __cxa_atexit(hook, argument, &__dso_handle) == 0;
}

} // namespace qvsupport
