// Access to the route controller stand-in from tests: loads it (the same copy
// the code under test loads by name), resets it and reads its call log.
#pragma once

#include "helpers/TestPaths.h"
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "qvrocoapi_standin.h"
#include "support/json.h"
#include "support/status.h"

namespace rocotest {

// dlopen gives the same loaded library for the same file, so the tests and the code under test
// share one log and one set of counters.
inline const std::string kStandInPath =
    std::string(QV_TEST_PLATFORM_LIB_DIR) + "/libqvrocoapi.so.1";
inline const std::string kMissingShowRoutePath =
    std::string(QV_TEST_PLATFORM_LIB_DIR) + "/qvrocoapi-missing-showroute/libqvrocoapi-missing-showroute.so.1";

// Owns one reference to the loaded library and forwards to its control functions. Their state
// belongs to the library, not to this object, so two objects alive at once would reset each other.
class StandIn {
public:
    // RTLD_NOW makes an unresolved symbol fail here rather than at a later call, and RTLD_GLOBAL
    // offers the symbols to libraries loaded afterwards.
    explicit StandIn(const std::string& path = kStandInPath) {
        m_handle = dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
        if (!m_handle)
            throw std::runtime_error(std::string("stand-in not loadable: ") + dlerror());
        bind(m_reset, "qvrocoapi_standin_reset");
        bind(m_inject, "qvrocoapi_standin_inject");
        bind(m_logSize, "qvrocoapi_standin_logSize");
        bind(m_logLine, "qvrocoapi_standin_logLine");
        bind(m_clearLog, "qvrocoapi_standin_clearLog");
        bind(m_addTerminal, "qvrocoapi_standin_addTerminal");
        bind(m_setAttribute, "qvrocoapi_standin_setTerminalAttribute");
        bind(m_liveCount, "qvrocoapi_standin_liveCount");
        bind(m_routeState, "qvrocoapi_standin_routeState");
        bind(m_exclusive, "qvrocoapi_standin_setExclusiveDestinations");
        bind(m_programmedRoutes, "qvrocoapi_standin_programmedRoutes");
        // Comes after the binding, so a test starts with an empty log and fresh numbers whatever
        // ran before it.
        m_reset();
    }
    StandIn(const StandIn&) = delete;
    StandIn& operator=(const StandIn&) = delete;
    ~StandIn() {
        // Must come before dlclose, which may unmap the code behind m_reset. The reset also
        // matters when other references keep the library loaded, since its state then lives on.
        m_reset();
        dlclose(m_handle);
    }

    /// Every call since the last clear, in order.
    std::vector<std::string> log() const {
        // The lines are copied into strings, so they stay valid after the log is cleared; takeLog
        // depends on that.
        std::vector<std::string> lines;
        for (size_t i = 0; i < m_logSize(); ++i)
            lines.emplace_back(m_logLine(i));
        return lines;
    }
    /// The log, then cleared.
    std::vector<std::string> takeLog() {
        auto lines = log();
        m_clearLog();
        return lines;
    }
    void clearLog() { m_clearLog(); }
    // Lets `skip` calls of the function through, then fails `times` calls with `code`. A `times`
    // of -1 goes on failing until the next injection for that function; code 0 with 0 times ends
    // it.
    void inject(const char* function, int32_t code, int32_t skip = 0, int32_t times = 1) {
        m_inject(function, code, skip, times);
    }
    void addTerminal(const char* device, const char* terminal) { m_addTerminal(device, terminal); }
    void setTerminalAttribute(const char* device, const char* terminal, const char* name,
                              const char* value) {
        m_setAttribute(device, terminal, name, value);
    }
    int32_t live(const char* kind) const { return m_liveCount(kind); }
    // The tests read 0 for a destroyed route, 1 for a calculated and 3 for a programmed one.
    int32_t routeState(uint32_t route) const { return m_routeState(route); }
    /// On: the controller refuses to program a second route to a driven destination.
    void exclusiveDestinations(bool on) { m_exclusive(on ? 1 : 0); }
    /// Every programmed route as "source>destination", in route id order.
    std::string programmedRoutes() const { return m_programmedRoutes(); }

private:
    template <class F> void bind(F& f, const char* name) {
        f = reinterpret_cast<F>(dlsym(m_handle, name));
        if (!f)
            throw std::runtime_error(std::string("stand-in lacks ") + name);
    }

    void* m_handle;
    qvrocoapi_standin_reset_fn m_reset;
    qvrocoapi_standin_inject_fn m_inject;
    qvrocoapi_standin_logSize_fn m_logSize;
    qvrocoapi_standin_logLine_fn m_logLine;
    qvrocoapi_standin_clearLog_fn m_clearLog;
    qvrocoapi_standin_addTerminal_fn m_addTerminal;
    qvrocoapi_standin_setTerminalAttribute_fn m_setAttribute;
    qvrocoapi_standin_liveCount_fn m_liveCount;
    qvrocoapi_standin_routeState_fn m_routeState;
    qvrocoapi_standin_setExclusiveDestinations_fn m_exclusive;
    qvrocoapi_standin_programmedRoutes_fn m_programmedRoutes;
};

/// The string value of `outer`.`inner` in a payload ("<missing>" when absent).
inline std::string payloadMember(const qverr_Status& status, const char* outer, const char* inner) {
    // Each step passes a null on to the next, so a status without JSON, a missing outer object, a
    // missing member and a value that is no string all end in "<missing>".
    const char* object = status.json ? qvjson_findMember(status.json, outer) : nullptr;
    const char* value = object ? qvjson_findMember(object, inner) : nullptr;
    size_t length = 0;
    const char* body = value ? qvjson_getString(value, nullptr, &length, nullptr) : nullptr;
    return body ? std::string(body, length) : std::string("<missing>");
}

} // namespace rocotest
