// The plug-in of a program that loads it itself, and its functions by name.
#pragma once

#include <dlfcn.h>

#include <cstdio>

namespace plugin_host {

template <class Fn> Fn bind(void* library, const char* name) {
    return reinterpret_cast<Fn>(::dlsym(library, name));
}

/// Loads the plug-in at PATH with its own symbols kept local; null (the
/// loader's message printed) when it cannot.
inline void* loadPlugin(const char* path) {
    void* plugin = ::dlopen(path, RTLD_NOW | RTLD_LOCAL);
    if (plugin == nullptr)
        std::printf("%s\n", ::dlerror());
    return plugin;
}

} // namespace plugin_host
