// Opening and closing driver sessions through the exported functions, on the
// engine stand-in with a fake device library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TarvexCommon/privateAttributes.h"
#include "TarvexK47.h"
#include "TarvexSDI/FakeDevice.h"
#include "TarvexSDI/SessionObject.h"
#include "common/PluginTest.h"
#include "support/installPaths.h"

namespace {

using tarvextest::FakeDevice;

constexpr const char* kSimulatedK47 = "Simulate=1,DriverSetup=Model:K47";

class SessionLifecycle : public plugintest::PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        api = device.api();
        device.numbers[{"", IVI_ATTR_CHANNEL_COUNT}] = 4;
        tarvexsdi::setDeviceApiForNewSessions(&api);
    }
    void TearDown() override {
        tarvexsdi::setDeviceApiForNewSessions(nullptr);
        PluginTest::TearDown();
    }

    ViSession open(const char* options = kSimulatedK47, ViStatus expected = VI_SUCCESS) {
        ViSession vi = 0;
        EXPECT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47"), VI_FALSE, VI_FALSE,
                                            options, &vi),
                  expected);
        return vi;
    }

    static std::string stringAttribute(ViSession vi, ViConstString channel, ViAttr id) {
        char text[1024] = "";
        EXPECT_GE(Ivi_GetAttributeViString(vi, channel, id, 0, sizeof text, text), 0);
        return text;
    }

    static std::vector<std::string> names(ViSession vi, const char* capability) {
        std::vector<std::string> out;
        for (ViInt32 i = 1;; ++i) {
            ViConstString name = nullptr;
            if (Ivi_GetNthRepCapName(vi, capability, i, &name) != VI_SUCCESS || name == nullptr)
                break;
            out.emplace_back(name);
        }
        return out;
    }

    static std::string bitfileDirectory(const char* model) {
        qverr::ScopedStatus status;
        qvhtl::String root;
        qvsysq_getDataRootDir(root, &status.record);
        return std::string(root.c_str()) + "/tarvex/bitfiles/" + model + "/";
    }

    FakeDevice device;
    tarvexsdi::DeviceApi api{};
};

TEST_F(SessionLifecycle, SimulatedK47OpensConfiguresAndCloses) {
    const ViSession vi = open();
    ASSERT_NE(vi, 0);
    EXPECT_EQ(names(vi, "Channel"), (std::vector<std::string>{"0", "1", "2", "3"}));
    EXPECT_EQ(names(vi, "P2PStreams"), (std::vector<std::string>{"default"}));
    const std::string model = stringAttribute(vi, VI_NULL, IVI_ATTR_INSTRUMENT_MODEL);
    EXPECT_EQ(model, "QV PXIe-K47");
    EXPECT_EQ(stringAttribute(vi, VI_NULL, 1150375), bitfileDirectory(model.c_str()) + "default.gxbitx");
    IviAttrFlags flags = 0;
    EXPECT_EQ(Ivi_GetAttributeFlags(vi, 1150375, &flags), VI_SUCCESS);
    EXPECT_NE(flags & 0x10, 0u);
    EXPECT_EQ(stringAttribute(vi, VI_NULL, 1150104), "0");
    ViInt32 major = 0, minor = 0;
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, VI_NULL, 1050503, 0, &major), VI_SUCCESS);
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, VI_NULL, 1050504, 0, &minor), VI_SUCCESS);
    EXPECT_EQ(major, 23);
    EXPECT_EQ(minor, 800);
    // No driver version: nothing between " TARVEX " and ", ".
    EXPECT_EQ(stringAttribute(vi, VI_NULL, 1050551),
              "Driver: TARVEX , Model: " + model + ", Compiler: Unknown 1.00, " +
                  stringAttribute(vi, VI_NULL, 1050553));

    device.calls.clear();
    EXPECT_GE(TarvexK47_ConfigureVertical(vi, "0", 2.0, 0.0, 1, 1.0, VI_TRUE), 0);
    EXPECT_FALSE(device.calls.empty());

    device.calls.clear();
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"CloseSession(7)"}));
    EXPECT_EQ(ivi_standin_sessionCount(), 0);
}

} // namespace
