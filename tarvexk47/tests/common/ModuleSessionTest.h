// Plug-in sessions whose device is the simulated module opened as a real one
// (the real hardware layer, its acquisition engine and FIFOs): a module made
// for the test, and the plug-in's simulated open turned into its open.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "TarvexSDI/DeviceApi.h"
#include "TarvexSDI/SessionObject.h"
#include "common/PluginTest.h"
#include "helpers/Sanitizers.h"
#include "qvK47ProductIds.h"
#include "qvsim.h"

namespace plugintest {

// The module of the running test, and its bitfile.
inline std::string gModuleResource;
inline std::string gModuleBitfile;

/// The plug-in's simulated open, turned into the open of the module as a real device.
inline tarvexsdi::DeviceStatus openTheModule(const char* resourceName, const char*,
                                             std::int32_t productCode, std::uint64_t* handle,
                                             ViSession vi, qverr_Status* status) {
    return tarvexsdi::deviceLibrary().OpenSession(resourceName, gModuleResource.c_str(),
                                                  "ModuleDev", gModuleBitfile.c_str(), true,
                                                  productCode, handle, vi, status);
}

/// Sessions opened with "Simulate=1" reach a module of their own through `api`,
/// which a test may change further before it opens them.
class ModuleSessionTest : public PluginTest {
protected:
    void SetUp() override {
#if defined(QV_UNDER_TSAN)
        GTEST_SKIP() << "ThreadSanitizer's runtime takes none of its allocator's locks around fork";
#endif
        PluginTest::SetUp();
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qvsim-mod-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory = pattern;
        gModuleBitfile = directory + "/default.gxbitx";
        std::FILE* f = std::fopen(gModuleBitfile.c_str(), "wb");
        ASSERT_NE(f, nullptr);
        std::fputs("bitfile", f);
        std::fclose(f);
        gModuleResource = "PXI9Slot" + std::to_string(::getpid()) + "-mod";
        ASSERT_EQ(qvsim_createModule(gModuleResource.c_str(), QVK47_PRODUCT_ID_K47,
                                     directory.c_str()),
                  0);
        api = tarvexsdi::deviceLibrary();
        api.OpenSimulatedSession = &openTheModule;
        tarvexsdi::setDeviceApiForNewSessions(&api);
    }
    void TearDown() override {
        tarvexsdi::setDeviceApiForNewSessions(nullptr);
        if (!gModuleResource.empty())
            qvsim_destroyModule(gModuleResource.c_str());
        gModuleResource.clear();
        if (!directory.empty())
            std::filesystem::remove_all(directory);
        PluginTest::TearDown();
    }

    tarvexsdi::DeviceApi api{};
    std::string directory;
};

} // namespace plugintest
