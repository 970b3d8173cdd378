// The stand-ins' call logs keep the most recent calls only, as the engine's
// does: a long run on stand-in devices measures the driver, not its log, and
// does not run out of memory for it.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "IviEngine.h"
#include "hardware/QvFpgaDll.h"
#include "hardware/simulatedModule.h"
#include "helpers/FreshProcess.h"
#include "helpers/TestPaths.h"
#include "ivi_standin.h"
#include "qvsim.h"

namespace {

// The engine's bound, which every stand-in's log keeps.
constexpr std::size_t kSilMaxBytes = std::size_t{1} << 20;

struct SilLog {
    const char* standIn;
    std::function<void(std::uint32_t)> call; // one call the stand-in logs
    std::function<std::size_t()> size;
    std::function<std::string(std::size_t)> line;
    std::function<void()> clear;
};

/// A stand-in of the platform library folder, loaded for the process's life.
void* silLoad(const char* file) {
    const std::string path = std::string(qvtest::platformLibDir()) + "/" + file;
    void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_GLOBAL);
    EXPECT_NE(library, nullptr) << path << ": " << ::dlerror();
    return library;
}

template <class F> F silBind(void* library, const char* name) {
    void* symbol = library != nullptr ? ::dlsym(library, name) : nullptr;
    EXPECT_NE(symbol, nullptr) << name;
    return reinterpret_cast<F>(symbol);
}

/// The log of a stand-in whose control functions are PREFIX + "logSize",
/// "logLine" and PREFIX + CLEAR (which empties the log).
SilLog silDlLog(const char* standIn, void* library, const std::string& prefix, const char* clearName,
                std::function<void(std::uint32_t)> call) {
    const auto size = silBind<std::size_t (*)()>(library, (prefix + "logSize").c_str());
    const auto line = silBind<const char* (*)(std::size_t)>(library, (prefix + "logLine").c_str());
    const auto clear = silBind<void (*)()>(library, (prefix + clearName).c_str());
    return {standIn, std::move(call), [size] { return size != nullptr ? size() : 0; },
            [line](std::size_t index) {
                const char* text = line != nullptr ? line(index) : nullptr;
                return std::string(text != nullptr ? text : "");
            },
            [clear] {
                if (clear != nullptr)
                    clear();
            }};
}

} // namespace

// Far more than the bound is logged through each stand-in: what its log
// keeps is the newest calls, at most the bound and no less than one line
// short of it.
TEST(StandInCallLogs, EachKeepsTheMostRecentMebibyte) {
    EXPECT_EQ(testing_process::runDisabledTest("StandInCallLogs", "LogFarMoreThanTheBound"), 0);
}

// In a process of its own: it loads the stand-ins the other tests load by
// name or not at all (the translator manager).
TEST(StandInCallLogs, DISABLED_LogFarMoreThanTheBound) {
    void* sysapi = silLoad("libqvsysapi.so.1");
    void* rocoapi = silLoad("libqvrocoapi.so.1");
    void* ajel = silLoad("libqvajel.so");
    void* tarvex = silLoad("libtarvex.so");
    void* xlator = silLoad("qvxlator/libqvxlator.so.1");
    qvtest::SimulatedModule module;
    const std::uint32_t fpga = module.openSession();
    ASSERT_NE(fpga, 0u);

    using Framework = std::int32_t (*)(std::uint32_t, std::uint32_t, std::uint32_t,
                                       const wchar_t*, void**);
    const auto instantiate = silBind<Framework>(sysapi, "qvsysInstantiateFramework3");
    const auto remoteSession = silBind<std::int32_t (*)(void*, void*)>(
        rocoapi, "qvrocoapi_createRemoteSession");
    const auto unregister = silBind<std::uint32_t (*)(std::uint32_t, void*)>(
        ajel, "qvajel_unregisterSession");
    const auto freeServer = silBind<ViStatus (*)(ViSession)>(tarvex, "Tarvex_FreeServer");
    const auto destroySession = silBind<void (*)(std::uint64_t)>(xlator,
                                                                 "qvxlatormgr_destroySession");
    ASSERT_TRUE(instantiate && remoteSession && unregister && freeServer && destroySession);

    std::vector<SilLog> logs = {
        {"IVI engine",
         [](std::uint32_t i) {
             IviAttrFlags flags = 0;
             Ivi_GetAttributeFlags(0, static_cast<ViAttr>(i), &flags);
         },
         [] { return ivi_standin_logSize(); },
         [](std::size_t index) {
             const char* text = ivi_standin_logLine(index);
             return std::string(text != nullptr ? text : "");
         },
         [] { ivi_standin_clearLog(); }},
        silDlLog("system configuration", sysapi, "qvsysapi_standin_", "clearLog",
                 [instantiate](std::uint32_t i) {
                     void* framework = nullptr;
                     instantiate(i + 2, 0, 1, L"", &framework);
                 }),
        silDlLog("route controller", rocoapi, "qvrocoapi_standin_", "clearLog",
                 [remoteSession](std::uint32_t) { remoteSession(nullptr, nullptr); }),
        silDlLog("synchronisation library", ajel, "qvajel_standin_", "clearLog",
                 [unregister](std::uint32_t i) { unregister(i, nullptr); }),
        silDlLog("main driver library", tarvex, "tarvex_standin_", "reset",
                 [freeServer](std::uint32_t i) { freeServer(static_cast<ViSession>(i)); }),
        silDlLog("translator manager", xlator, "qvxlator_standin_", "reset",
                 [destroySession](std::uint32_t i) { destroySession(i); }),
        {"FPGA library and kernel driver",
         [fpga](std::uint32_t i) { QvFpgaDll_StartFifo(fpga, 1000 + i); },
         [&module] { return qvsim_logSize(module.resource()); },
         [&module](std::size_t index) {
             std::vector<char> text(qvsim_logLine(module.resource(), index, nullptr, 0) + 1);
             qvsim_logLine(module.resource(), index, text.data(), text.size());
             return std::string(text.data());
         },
         [&module] { qvsim_clearLog(module.resource()); }},
    };
    for (SilLog& log : logs) {
        SCOPED_TRACE(log.standIn);
        log.clear();
        std::size_t made = 0;
        std::size_t longest = 0;
        std::string newest;
        for (std::uint32_t i = 0; made <= 3 * kSilMaxBytes; ++i) {
            log.call(i);
            const std::size_t lines = log.size();
            ASSERT_GT(lines, 0u);
            newest = log.line(lines - 1);
            ASSERT_FALSE(newest.empty());
            made += newest.size();
            longest = std::max(longest, newest.size());
        }
        std::size_t kept = 0;
        for (std::size_t i = 0; i < log.size(); ++i)
            kept += log.line(i).size();
        EXPECT_LE(kept, kSilMaxBytes);
        EXPECT_GT(kept + longest, kSilMaxBytes);
        EXPECT_EQ(log.line(log.size() - 1), newest);
        log.clear();
        EXPECT_EQ(log.size(), 0u);
    }
    QvFpgaDll_Close(fpga, QVFPGADLL_CLOSE_ATTRIBUTE);
}
