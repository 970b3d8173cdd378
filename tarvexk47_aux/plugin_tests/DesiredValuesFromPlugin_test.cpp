// The desired-value reader where the plug-in is the shared library that the
// program linked: a load by the plug-in's file name finds the copy already in
// the process, and each read reports what the user asked for, not what the
// device made of it.
#include <gtest/gtest.h>

#include <dlfcn.h>
#include <link.h>

#include <cstring>
#include <string>

#include "TarvexK47.h"
#include "helpers/PayloadJson.h"
#include "impexp/importexport/GetDesiredAttributeHelper.h"
#include "miivi/iviwrapper/IviWrapper.h"

namespace {

// Loaded objects whose path names the plug-in's file.
int pluginCopies() {
    int copies = 0;
    dl_iterate_phdr(
        [](dl_phdr_info* info, std::size_t, void* count) {
            if (info->dlpi_name && std::strstr(info->dlpi_name, "libtarvexk47.so"))
                ++*static_cast<int*>(count);
            return 0;
        },
        &copies);
    return copies;
}

class PluginDesiredValues : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47"), VI_FALSE, VI_FALSE,
                                            "Simulate=1,DriverSetup=Model:K47", &vi),
                  VI_SUCCESS);
    }
    void TearDown() override { EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS); }

    ViSession vi = 0;
    impexp::GetDesiredAttributeHelper reader{"libtarvexk47.so", "TarvexK47_"};
};

TEST_F(PluginDesiredValues, EachTypeReadsWhatTheUserSet) {
    ASSERT_EQ(pluginCopies(), 1);
    miivi::IviWrapper wrapper(vi);

    // 3 V is no input range of a K47: the device uses the next one up.
    ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "0", 1250001, 3.0), VI_SUCCESS);
    ViReal64 coercedRange = 0;
    ASSERT_EQ(TarvexK47_GetAttributeViReal64(vi, "0", 1250001, &coercedRange), VI_SUCCESS);
    EXPECT_NE(coercedRange, 3.0);
    ViReal64 range = 0;
    reader.readViReal64(wrapper, "0", 1250001, range);
    EXPECT_EQ(range, 3.0);

    ASSERT_EQ(TarvexK47_SetAttributeViInt32(vi, "1", 1250003, 0), VI_SUCCESS);
    ViInt32 coupling = -1;
    reader.readViInt32(wrapper, "1", 1250003, coupling);
    EXPECT_EQ(coupling, 0);

    ASSERT_EQ(TarvexK47_SetAttributeViInt64(vi, "", 1250009, 1001), VI_SUCCESS);
    ViInt64 minimumPoints = 0;
    reader.readViInt64(wrapper, "", 1250009, minimumPoints);
    EXPECT_EQ(minimumPoints, 1001);

    ASSERT_EQ(TarvexK47_SetAttributeViBoolean(vi, "1", 1250005, VI_TRUE), VI_SUCCESS);
    ViBoolean enabled = VI_FALSE;
    reader.readViBoolean(wrapper, "1", 1250005, enabled);
    EXPECT_EQ(enabled, VI_TRUE);

    ASSERT_EQ(TarvexK47_SetAttributeViString(vi, "", 1250013, "1"), VI_SUCCESS);
    std::string source;
    reader.readViString(wrapper, "", 1250013, source);
    EXPECT_EQ(source, "1");

    // The accessory session is the engine's own value (none here).
    ViSession accessory = 7;
    reader.readViSession(wrapper, "", 1150323, accessory);
    EXPECT_EQ(accessory, 0u);

    // Each read loaded and unloaded the plug-in by name: still the one copy.
    EXPECT_EQ(pluginCopies(), 1);
    void* byName = dlopen("libtarvexk47.so", RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE(byName, nullptr);
    EXPECT_EQ(dlsym(byName, "TarvexK47_InitWithOptions"),
              reinterpret_cast<void*>(&TarvexK47_InitWithOptions));
    dlclose(byName);
}

TEST_F(PluginDesiredValues, AddrHasNoExport) {
    miivi::IviWrapper wrapper(vi);
    ViAddr address = nullptr;
    const auto [code, json] =
        testing_payload::catchStatus([&] { reader.readViAddr(wrapper, "", 1100111, address); });
    EXPECT_EQ(code, -52005);
    EXPECT_NE(json.find("\"TarvexK47_GetAttributeWithOptionsViAddr\""), std::string::npos) << json;
    EXPECT_EQ(pluginCopies(), 1);
}

} // namespace
