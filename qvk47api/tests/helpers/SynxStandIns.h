// Access from tests to the two stand-ins of synchronisation: the IVI engine
// (libivi.so) and the synchronisation library (libqvajel.so). Each loads the
// same copy the code under test loads by name, resets it, and reaches its
// control interface through dlsym.
#pragma once

#include <dlfcn.h>

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include "helpers/TestPaths.h"

namespace testing_synx {

class StandInLibrary {
public:
    explicit StandInLibrary(const char* file) {
        const std::string path = std::string(qvtest::platformLibDir()) + "/" + file;
        handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (!handle)
            throw std::runtime_error(std::string("stand-in not loadable: ") + dlerror());
    }
    StandInLibrary(const StandInLibrary&) = delete;
    StandInLibrary& operator=(const StandInLibrary&) = delete;
    ~StandInLibrary() { dlclose(handle); }

    template <class F> F bind(const char* name) {
        auto f = reinterpret_cast<F>(dlsym(handle, name));
        if (!f)
            throw std::runtime_error(std::string("stand-in lacks ") + name);
        return f;
    }

private:
    void* handle;
};

/// The IVI engine stand-in, reset on construction and destruction.
class IviEngine : StandInLibrary {
public:
    IviEngine() : StandInLibrary("libivi.so") { reset(); }
    ~IviEngine() { reset(); }

    void reset() { bind<void (*)()>("ivi_standin_reset")(); }
    void inject(const char* function, int32_t code, int32_t skip = 0, int32_t times = 1) {
        bind<void (*)(const char*, int32_t, int32_t, int32_t)>("ivi_standin_inject")(
            function, code, skip, times);
    }
    std::vector<std::string> log() {
        auto size = bind<size_t (*)()>("ivi_standin_logSize");
        auto line = bind<const char* (*)(size_t)>("ivi_standin_logLine");
        std::vector<std::string> lines;
        for (size_t i = 0; i < size(); ++i)
            lines.emplace_back(line(i));
        return lines;
    }
    void clearLog() { bind<void (*)()>("ivi_standin_clearLog")(); }
    /// A new engine session; its number is what a session is locked by.
    uint32_t newSession() {
        uint32_t vi = 0;
        bind<int32_t (*)(const char*, const char*, uint32_t*)>("Ivi_SpecificDriverNew")(
            "Tarvex", "", &vi);
        return vi;
    }
    int32_t lockCount(uint32_t vi) {
        return bind<int32_t (*)(uint32_t)>("ivi_standin_lockCount")(vi);
    }
};

/// The synchronisation library stand-in, reset on construction and destruction.
class SynxLibrary : StandInLibrary {
public:
    SynxLibrary() : StandInLibrary("libqvajel.so") { reset(); }
    ~SynxLibrary() { reset(); }

    void reset() { bind<void (*)()>("qvajel_standin_reset")(); }
    void inject(const char* function, int32_t code, int32_t skip = 0, int32_t times = 1) {
        bind<void (*)(const char*, int32_t, int32_t, int32_t)>("qvajel_standin_inject")(
            function, code, skip, times);
    }
    std::vector<std::string> log() {
        auto size = bind<size_t (*)()>("qvajel_standin_logSize");
        auto line = bind<const char* (*)(size_t)>("qvajel_standin_logLine");
        std::vector<std::string> lines;
        for (size_t i = 0; i < size(); ++i)
            lines.emplace_back(line(i));
        return lines;
    }
    std::vector<std::string> takeLog() {
        auto lines = log();
        bind<void (*)()>("qvajel_standin_clearLog")();
        return lines;
    }
    void setRefTimestamp(uint32_t key, uint32_t record, uint64_t numerator,
                         uint64_t denominator) {
        bind<void (*)(uint32_t, uint32_t, uint64_t, uint64_t)>("qvajel_standin_setRefTimestamp")(
            key, record, numerator, denominator);
    }
    int32_t sessionCount() { return bind<int32_t (*)()>("qvajel_standin_sessionCount")(); }
    /// The blocks registered under key as arrays of pointers (10 and 6), or
    /// nulls.
    std::pair<void* const*, void* const*> blocks(uint32_t key) {
        const void* block = nullptr;
        const void* extension = nullptr;
        bind<int32_t (*)(uint32_t, const void**, const void**)>("qvajel_standin_sessionBlocks")(
            key, &block, &extension);
        return {static_cast<void* const*>(block), static_cast<void* const*>(extension)};
    }
};

} // namespace testing_synx
