// Opening and closing driver sessions through the exported functions, on the
// engine stand-in with a fake device library.
#include <gtest/gtest.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <cstdlib>
#include <string>
#include <vector>

#include "TarvexCommon/privateAttributes.h"
#include "TarvexK47.h"
#include "TarvexK47_aux.h"
#include "TarvexSDI/FakeDevice.h"
#include "TarvexSDI/SessionObject.h"
#include "common/PluginTest.h"
#include "helpers/FreshProcess.h"
#include "qvsidl/errorMessages.h"
#include "qvslid/CrossProcessAutoClose.h"
#include "qvslid/SessionInformationManagerSingleton.h"
#include "qvslid/SharedStateFolder.h"
#include "qvslid/SlidStatus.h"
#include "qvslid/SysapiDirectory.h"
#include "support/installPaths.h"
#include "qvK47ProductIds.h"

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

TEST_F(SessionLifecycle, SimulatedK47HasAnImportExportSessionUntilItCloses) {
    const ViSession vi = open();
    ASSERT_NE(vi, 0);
    // Found: the operation itself runs (nothing set by the user yet).
    EXPECT_EQ(TarvexK47_aux_SaveAttributes(vi), VI_SUCCESS);
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    // The driver's close removed it (the auxiliary close takes no engine lock).
    EXPECT_EQ(TarvexK47_aux_Close(vi), IVI_ERROR_INVALID_SESSION_HANDLE);
}

TEST_F(SessionLifecycle, NullSessionPointerLeavesTheTextOfItsMessage) {
    EXPECT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47"), VI_FALSE, VI_FALSE,
                                        kSimulatedK47, nullptr),
              static_cast<ViStatus>(0xBFFA000F));
    EXPECT_EQ(ivi_standin_sessionCount(), 0);
    ViStatus primary = 0, secondary = 0;
    char text[1024] = "";
    EXPECT_EQ(Ivi_GetErrorInfo(0, &primary, &secondary, text), VI_SUCCESS);
    EXPECT_EQ(primary, static_cast<ViStatus>(0xBFFA000F));
    EXPECT_EQ(secondary, static_cast<ViStatus>(0xBFFC0005));
    EXPECT_NE(std::string(text).find("The session output is a null pointer."), std::string::npos)
        << text;
}

TEST_F(SessionLifecycle, UnknownSimulatedModelLeavesNoSession) {
    const ViSession vi = open("Simulate=1,DriverSetup=Model:K99", static_cast<ViStatus>(0xBFFA402F));
    EXPECT_EQ(vi, 0);
    EXPECT_EQ(ivi_standin_sessionCount(), 0);
    EXPECT_TRUE(device.calls.empty());
}

// A failure at any step leaves no IVI session and no open device session.
TEST_F(SessionLifecycle, FailureAtEachStepLeavesNothingBehind) {
    constexpr ViStatus kInjected = static_cast<ViStatus>(0xBFFA0001);
    const struct {
        const char* function;
        int skip;
    } steps[] = {
        {"Ivi_AddAttributeViAddr", 0},    // remote-session attribute
        {"Ivi_AddAttributeViBoolean", 0}, // simulation flag
        {"Ivi_AddAttributeViInt32", 0},   // session objects
        {"Ivi_SetAttributeViAddr", 0},    // the session object stored
        {"Ivi_SetAttributeViString", 0},  // resource descriptor
        {"Ivi_BuildChannelTable", 0},     // after the device open
        {"Ivi_BuildRepCapTable", 0},
        {"Ivi_GetAttributeViReal64", 0},  // input impedance, last step of the open
        {"Ivi_SetAttributeViString", 2},  // identity block
        {"Ivi_SetAttributeViInt32", 3},   // driver versions
    };
    for (const auto& step : steps) {
        SCOPED_TRACE(std::string(step.function) + " after " + std::to_string(step.skip));
        device.calls.clear();
        ivi_standin_inject(step.function, kInjected, step.skip, 1);
        ViSession vi = 123;
        const ViStatus status = TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47"), VI_FALSE,
                                                          VI_FALSE, kSimulatedK47, &vi);
        ivi_standin_inject(step.function, 0, 0, 0);
        EXPECT_LT(status, 0);
        EXPECT_EQ(vi, 0);
        EXPECT_EQ(ivi_standin_sessionCount(), 0);
        const auto count = [&](const char* prefix) {
            int n = 0;
            for (const std::string& call : device.calls)
                n += call.rfind(prefix, 0) == 0;
            return n;
        };
        EXPECT_EQ(count("OpenSimulatedSession"), count("CloseSession"));
    }
}

TEST_F(SessionLifecycle, FailedDeviceOpenLeavesNoSession) {
    device.failures["OpenSimulatedSession"] = -52001;
    ViSession vi = 123;
    EXPECT_LT(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47"), VI_FALSE, VI_FALSE,
                                        kSimulatedK47, &vi),
              0);
    EXPECT_EQ(vi, 0);
    EXPECT_EQ(ivi_standin_sessionCount(), 0);
}

// The failed session's error information is disposed of with it: the
// failure still comes back.
TEST_F(SessionLifecycle, GraphicalInitialisationReportsItsFailure) {
    ViSession vi = 123;
    char message[256] = "";
    EXPECT_EQ(TarvexK47_GxInitWithOptions(const_cast<ViRsrc>("SimK47"), VI_FALSE, VI_FALSE,
                                          "Simulate=1,DriverSetup=Model:K99", &vi, sizeof message,
                                          message),
              static_cast<ViStatus>(0xBFFA402F));
    EXPECT_EQ(vi, 0);
    ASSERT_EQ(TarvexK47_GxInitWithOptions(const_cast<ViRsrc>("SimK47"), VI_FALSE, VI_FALSE,
                                          kSimulatedK47, &vi, sizeof message, message),
              VI_SUCCESS);
    EXPECT_EQ(TarvexK47_GxClose(vi, sizeof message, message), VI_SUCCESS);
    EXPECT_EQ(ivi_standin_sessionCount(), 0);
}

// A scope with an accessory: the accessory is a second session of the
// driver, linked to the scope both ways.
class AccessorySession : public SessionLifecycle {
protected:
    static constexpr const char* kScopeWithAccessory =
        "Simulate=1,DriverSetup=Model:K47;Accessory:Box";

    static ViSession sessionAttribute(ViSession vi, ViAttr id) {
        ViSession value = 0;
        EXPECT_EQ(Ivi_GetAttributeViSession(vi, "", id, 0, &value), VI_SUCCESS);
        return value;
    }
    static ViInt32 int32Attribute(ViSession vi, ViAttr id) {
        ViInt32 value = -1;
        EXPECT_EQ(Ivi_GetAttributeViInt32(vi, "", id, 0, &value), VI_SUCCESS);
        return value;
    }
    std::size_t deviceCalls(const std::string& prefix) const {
        return static_cast<std::size_t>(
            std::count_if(device.calls.begin(), device.calls.end(),
                          [&](const std::string& call) { return call.rfind(prefix, 0) == 0; }));
    }
    static std::vector<std::string> engineLog() {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < ivi_standin_logSize(); ++i)
            lines.emplace_back(ivi_standin_logLine(i));
        return lines;
    }
};

TEST_F(AccessorySession, OpensTheDefaultModelAndLinksBothSessions) {
    const ViSession vi = open(kScopeWithAccessory);
    ASSERT_NE(vi, 0);
    EXPECT_EQ(ivi_standin_sessionCount(), 2);
    // The nested initialisation took the manager's lock a second time on this
    // thread and gave both back.
    {
        qverr::ScopedStatus status;
        qvslid::SessionInformationManagerInterface* manager =
            qvslid::SessionInformationManagerSingleton::getManager(&status.record);
        ASSERT_NE(manager, nullptr);
        EXPECT_FALSE(manager->isLocked());
    }

    const ViSession accessory = sessionAttribute(vi, 1150323);
    ASSERT_NE(accessory, 0);
    EXPECT_NE(accessory, vi);
    EXPECT_EQ(int32Attribute(vi, 1150324), 1);
    EXPECT_EQ(stringAttribute(vi, "", 1150325), "Box");
    EXPECT_EQ(sessionAttribute(accessory, 1150326), vi);
    EXPECT_EQ(int32Attribute(accessory, 1100105), QVK47_PRODUCT_ID_K47);
    // A simulated accessory of the default model on board type "PXI".
    EXPECT_EQ(stringAttribute(accessory, VI_NULL, IVI_ATTR_DRIVER_SETUP),
              "Model:K47;BoardType:PXI");
    EXPECT_EQ(deviceCalls("OpenSimulatedSession(Box"), 1u);

    // The scope's inputs as the accessory needs them; the gain on the
    // channels of IVI index 1 and 2 only.
    for (const char* channel : {"0", "1"}) {
        SCOPED_TRACE(channel);
        EXPECT_EQ((device.numbers[{channel, 1250003}]), 1.0);
        EXPECT_EQ((device.numbers[{channel, 1250103}]), 1e6);
        EXPECT_EQ(deviceCalls(std::string("SetAttributeDouble(") + channel + ", 1150279)=0.25"), 1u);
    }
    EXPECT_EQ(deviceCalls("SetAttributeDouble(2, 1150279)"), 0u);
    EXPECT_EQ(deviceCalls("SetAttributeDouble(3, 1150279)"), 0u);

    // Close: the accessory first, then the link is cleared, then the scope's
    // own objects (its session object, its device session).
    device.calls.clear();
    ivi_standin_clearLog();
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"CloseSession(8)", "CloseSession(7)"}));
    EXPECT_EQ(ivi_standin_sessionCount(), 0);
    const std::vector<std::string> log = engineLog();
    const std::string scope = std::to_string(vi);
    const auto at = [&](const std::string& line) {
        const auto found = std::find(log.begin(), log.end(), line);
        EXPECT_NE(found, log.end()) << line;
        return found - log.begin();
    };
    const auto accessoryDisposed = at("Ivi_Dispose(" + std::to_string(accessory) + ")");
    const auto sessionCleared = at("Ivi_SetAttributeViSession(" + scope + ", \"\", 1150323, 0x4, 0)");
    const auto nameCleared = at("Ivi_SetAttributeViString(" + scope + ", \"\", 1150325, 0x4, \"\")");
    const auto typeCleared = at("Ivi_SetAttributeViInt32(" + scope + ", \"\", 1150324, 0x4, 0)");
    const auto objectCleared = at("Ivi_SetAttributeViAddr(" + scope + ", null, 1100111, 0x4, null)");
    EXPECT_LT(accessoryDisposed, sessionCleared);
    EXPECT_LT(sessionCleared, nameCleared);
    EXPECT_LT(nameCleared, typeCleared);
    EXPECT_LT(typeCleared, objectCleared);
}

// A device that takes the gain: the linked scope reads its settings back and
// acquires like any other.
TEST_F(AccessorySession, TheLinkedScopeReadsAndAcquires) {
    const ViSession vi = open(kScopeWithAccessory);
    ASSERT_NE(vi, 0);
    EXPECT_EQ(deviceCalls("GetAttributeWithOptionsDouble(0, 1150279)"), 1u);
    EXPECT_EQ(deviceCalls("GetAttributeWithOptionsDouble(1, 1150279)"), 1u);
    for (const char* channel : {"0", "1"}) {
        SCOPED_TRACE(channel);
        ViReal64 gain = 0.0;
        EXPECT_EQ(TarvexK47_GetAttributeViReal64(vi, channel, 1150279, &gain), VI_SUCCESS);
        EXPECT_EQ(gain, 0.25);
        ViInt32 coupling = -1;
        EXPECT_EQ(TarvexK47_GetAttributeViInt32(vi, channel, 1250003, &coupling), VI_SUCCESS);
        EXPECT_EQ(coupling, 1);
    }
    device.numbers[{"0", 1250001}] = 2.0;
    ViReal64 range = 0.0;
    EXPECT_EQ(TarvexK47_GetAttributeViReal64(vi, "0", 1250001, &range), VI_SUCCESS);
    EXPECT_EQ(range, 2.0);

    constexpr ViInt32 kSamples = 4;
    device.numbers[{"0", 1250005}] = 1;   // channel enabled
    device.numbers[{"", 1150503}] = 1;    // one waveform
    device.onFetch = [](const std::uint64_t* data, void** info, std::size_t count) {
        ASSERT_EQ(count, 1u);
        auto* volts = reinterpret_cast<ViReal64*>(static_cast<std::uintptr_t>(data[0]));
        for (ViInt32 k = 0; k < kSamples; ++k)
            volts[k] = 0.5 * k;
        static_cast<WaveformInfo*>(info[0])->actualSamples = kSamples;
        static_cast<WaveformInfo*>(info[0])->xIncrement = 1e-8;
    };
    std::vector<ViReal64> waveform(kSamples, -1.0);
    ViInt32 points = 0;
    ViReal64 initialX = 0.0, xIncrement = 0.0;
    ASSERT_EQ(TarvexK47_ReadWaveform(vi, "0", kSamples, 1000, waveform.data(), &points, &initialX,
                                     &xIncrement),
              VI_SUCCESS);
    EXPECT_EQ(points, kSamples);
    EXPECT_EQ(waveform, (std::vector<ViReal64>{0.0, 0.5, 1.0, 1.5}));
    EXPECT_EQ(xIncrement, 1e-8);
    EXPECT_EQ(deviceCalls("Initiate("), 1u);
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}

// Every failure after the accessory opened closes it again, and the scope
// fails with it.
TEST_F(AccessorySession, FailureLeavesNoAccessoryOpen) {
    const struct {
        const char* driverSetup;
        const char* refusedCall;
        ViStatus code;
    } cases[] = {
        {"AccModel:K48", nullptr, static_cast<ViStatus>(0xBFFA0007)},
        {"AccModel:K49;AccBoardType:PXIe", nullptr, static_cast<ViStatus>(0xBFFA0007)},
        {"AccModel:K99", nullptr, static_cast<ViStatus>(0xBFFA402F)},
        {"", "SetAttributeInt32(1, 1250003)", static_cast<ViStatus>(0xBFFA4037)},
        {"", "SetAttributeDouble(0, 1250103)", static_cast<ViStatus>(0xBFFA4037)},
        // The gain taken and refused when it is verified: the device's code.
        {"", "GetAttributeWithOptionsDouble(1, 1150279)", static_cast<ViStatus>(0xBFFA9401)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.driverSetup) + " " + (c.refusedCall ? c.refusedCall : ""));
        device.calls.clear();
        device.failures.clear();
        if (c.refusedCall != nullptr)
            device.failures[c.refusedCall] = -52001;
        std::string options = std::string(kScopeWithAccessory);
        if (*c.driverSetup != '\0')
            options += std::string(";") + c.driverSetup;
        EXPECT_EQ(open(options.c_str(), c.code), 0);
        EXPECT_EQ(ivi_standin_sessionCount(), 0);
        EXPECT_EQ(deviceCalls("OpenSimulatedSession"), deviceCalls("CloseSession"));
    }
}

// The accessory speaks the scope's language, which stays the process's.
TEST_F(AccessorySession, KeepsTheScopesLanguage) {
    const std::string options = std::string(kScopeWithAccessory) + ";Language:de";
    const ViSession vi = open(options.c_str());
    ASSERT_NE(vi, 0);
    EXPECT_EQ(TarvexK47_getGlobalLanguage(), 2);
    std::int32_t language = -1;
    EXPECT_EQ(qvsidl_getSessionLanguage(sessionAttribute(vi, 1150323), &language), VI_SUCCESS);
    EXPECT_EQ(language, 2);
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}

// A failing accessory close still releases the scope's own objects.
TEST_F(AccessorySession, FailedAccessoryCloseStillClosesTheScope) {
    const ViSession vi = open(kScopeWithAccessory);
    ASSERT_NE(vi, 0);
    device.calls.clear();
    device.failures["CloseSession(8)"] = -52001;
    EXPECT_LT(TarvexK47_close(vi), 0);
    EXPECT_EQ(device.calls, (std::vector<std::string>{"CloseSession(8)", "CloseSession(7)"}));
    EXPECT_EQ(ivi_standin_sessionCount(), 0);
}

TEST_F(SessionLifecycle, EngineInitialisationWithoutSessionObject) {
    const ViSession vi = openSession(0);
    ASSERT_EQ(Ivi_AddAttributeViAddr(vi, tarvexcommon::TARVEX_ATTR_CPP_CLASS_PTR, "OBJECT", VI_NULL,
                                     0x18, VI_NULL, VI_NULL),
              VI_SUCCESS);
    EXPECT_EQ(TarvexK47_IviInit(const_cast<ViRsrc>("SimK47"), VI_FALSE, VI_FALSE, vi),
              static_cast<ViStatus>(0xBFFA1190));
    EXPECT_EQ(TarvexK47_IviInitWithExtensions(const_cast<ViRsrc>("SimK47"), VI_FALSE, VI_FALSE, vi,
                                              "x"),
              static_cast<ViStatus>(0xBFFA1190));
}

TEST_F(SessionLifecycle, SecondCloseGivesTheLockError) {
    const ViSession vi = open();
    ASSERT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    const ViStatus again = TarvexK47_close(vi);
    EXPECT_LT(again, 0);
    EXPECT_EQ(again, Ivi_LockSession(vi, VI_NULL));
}

TEST_F(SessionLifecycle, FailingDeviceCloseStillDisposesTheSession) {
    const ViSession vi = open();
    device.failures["CloseSession"] = -52001;
    EXPECT_LT(TarvexK47_close(vi), 0);
    EXPECT_EQ(ivi_standin_sessionCount(), 0);
}

TEST_F(SessionLifecycle, CloseAfterEngineCloseOnlyDisposes) {
    const ViSession vi = open();
    EXPECT_EQ(TarvexK47_IviClose(vi), VI_SUCCESS);
    EXPECT_EQ(device.calls.back(), "CloseSession(7)");
    device.calls.clear();
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    EXPECT_TRUE(device.calls.empty());
    EXPECT_EQ(ivi_standin_sessionCount(), 0);
}

TEST_F(SessionLifecycle, CalibrationEndIsNotSupportedAndEndsTheSession) {
    const ViSession vi = open();
    EXPECT_EQ(TarvexK47_CalEnd(vi, 0), static_cast<ViStatus>(0xBFFA0011));
    EXPECT_EQ(ivi_standin_sessionCount(), 0);
    EXPECT_EQ(device.calls.back(), "CloseSession(7)");
}

TEST_F(SessionLifecycle, ResetAtInitialisationReopensTheDevice) {
    ViSession vi = 0;
    ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47"), VI_FALSE, VI_TRUE,
                                        kSimulatedK47, &vi),
              VI_SUCCESS);
    // The device session is closed, opened again and its routes released.
    const auto closed = std::find(device.calls.begin(), device.calls.end(), "CloseSession(7)");
    ASSERT_LT(std::distance(closed, device.calls.end()), device.calls.end() - device.calls.begin());
    ASSERT_GE(device.calls.end() - closed, 3);
    EXPECT_EQ(closed[1].rfind("OpenSimulatedSession(SimK47", 0), 0u) << closed[1];
    EXPECT_EQ(closed[2], "ReleaseAllRoutes(8)");
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}

// Operations of the session object on an open simulated session.
TEST_F(SessionLifecycle, ObjectOperations) {
    const ViSession vi = open();
    ASSERT_NE(vi, 0);

    ViInt16 result = -1;
    char message[256] = "";
    device.calls.clear();
    EXPECT_EQ(TarvexK47_self_test(vi, &result, message), VI_SUCCESS);
    EXPECT_EQ(result, 0);
    EXPECT_STREQ(message, "Self test passed.");
    EXPECT_EQ(device.calls.front(), "CloseSession(7)");

    device.calls.clear();
    ViReal64 temperature = 0.0;
    EXPECT_EQ(TarvexK47_CalFetchTemperature(vi, 2, &temperature), static_cast<ViStatus>(0xBFFA0010));
    EXPECT_TRUE(device.calls.empty());
    for (ViInt32 which : {0, 1}) {
        ViInt32 year = 0, month = 0, day = 0;
        EXPECT_EQ(TarvexK47_CalFetchTemperature(vi, which, &temperature), VI_SUCCESS);
        EXPECT_EQ(temperature, 25.0);
        EXPECT_EQ(TarvexK47_CalFetchDate(vi, which, &year, &month, &day), VI_SUCCESS);
        EXPECT_EQ(year * 10000 + month * 100 + day, 19991221);
    }

    ViInt32 sets = 0;
    EXPECT_EQ(TarvexK47_GetScalingCoefficients(vi, "0,1", 0, nullptr, &sets), VI_SUCCESS);
    EXPECT_EQ(sets, 2);
    ViReal64 coefficients[8] = {};
    EXPECT_EQ(TarvexK47_GetScalingCoefficients(vi, "0,1", 1, coefficients, &sets),
              static_cast<ViStatus>(0xBFFA0010));
    device.numbers[{"1", 1150510}] = 2.5;
    device.numbers[{"1", 1150509}] = -1.5;
    coefficients[6] = 9.0;
    EXPECT_EQ(TarvexK47_GetScalingCoefficients(vi, "0,1", 2, coefficients, &sets), VI_SUCCESS);
    EXPECT_EQ(coefficients[4], 2.5);
    EXPECT_EQ(coefficients[5], -1.5);
    EXPECT_EQ(coefficients[6], 9.0); // the record's last two values are not written

    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}

TEST_F(SessionLifecycle, FailedSelfCalibrationLeavesTheDeviceOpen) {
    const ViSession vi = open();
    device.calls.clear();
    // The simulated lookup object calibrates without fault: the device is
    // closed and opened again from the session's bitfile.
    EXPECT_EQ(TarvexK47_CalSelfCalibrate(vi, "", 0), VI_SUCCESS);
    ASSERT_EQ(device.calls.size(), 2u);
    EXPECT_EQ(device.calls[0], "CloseSession(7)");
    EXPECT_EQ(device.calls[1].rfind("OpenSimulatedSession(", 0), 0u);
    EXPECT_EQ(TarvexK47_CalSelfCalibrate(vi, "", 1), static_cast<ViStatus>(0xBFFA0010));
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}

// Sessions on a device of the system configuration directory, which marks
// it simulated (the device library then opens a simulated session).
class DirectoryDevice : public SessionLifecycle {
protected:
    void SetUp() override {
        SessionLifecycle::SetUp();
        qvsysapi_standin_reset();
        sysapitest::setDirectory({sysapitest::Device()
                                      .key("key-dev1")
                                      .entry({"tarvexk47", "PXI1Slot2", "Dev1", "dev1"})
                                      .number(qvsys::kPropertyProductCode, QVK47_PRODUCT_ID_K47)
                                      .number(qvsys::kPropertySimulated, 1)
                                      .text(qvsys::kPropertySerialNumber, "1A2b")
                                      .bytes(qvsys::kPropertyIdentifier,
                                             {9, 8, 7, 6, 5, 4, 3, 2, 1, 2, 3, 4, 5, 6, 7, 8})});
    }
    void TearDown() override {
        qvsysapi_standin_reset();
        SessionLifecycle::TearDown();
    }

    ViStatus openDev1(const char* options, ViSession& vi) {
        vi = 123;
        return TarvexK47_InitWithOptions(const_cast<ViRsrc>("Dev1"), VI_FALSE, VI_FALSE, options,
                                         &vi);
    }

    /// The table's records of the device.
    static std::size_t records() { return parents().size(); }

    /// The parent session of each record of the device, in table order.
    static std::vector<std::uint32_t> parents() {
        std::vector<std::uint32_t> out;
        for (const qvslid::SessionInfoFields& fields : recordFields())
            out.push_back(fields.parent());
        return out;
    }

    static std::vector<qvslid::SessionInfoFields> recordFields() {
        qverr::ScopedStatus status;
        qvslid::SessionInformationManagerInterface* manager =
            qvslid::SessionInformationManagerSingleton::getManager(&status.record);
        EXPECT_NE(manager, nullptr);
        qvslid::tScopedLock lock(*manager, &status.record);
        qvhtl::Vector<qvslid::SessionInfoView> sessions;
        const qvslid::DeviceKey key{9, 8, 7, 6, 5, 4, 3, 2, 1, 2, 3, 4, 5, 6, 7, 8};
        manager->getSessions(lock, key, sessions, &status.record);
        EXPECT_EQ(status.record.code, 0);
        std::vector<qvslid::SessionInfoFields> out;
        for (const qvslid::SessionInfoView& view : sessions)
            out.push_back(view.fields());
        return out;
    }
};

TEST_F(DirectoryDevice, DISABLED_SimulatedDeviceSetsTheSimulateAttributeAndIsRecorded) {
    ViSession vi = 0;
    ASSERT_EQ(openDev1("", vi), VI_SUCCESS);
    ViBoolean simulate = VI_FALSE;
    EXPECT_EQ(Ivi_GetAttributeViBoolean(vi, VI_NULL, 1050005, 0, &simulate), VI_SUCCESS);
    EXPECT_EQ(simulate, VI_TRUE);
    EXPECT_EQ(stringAttribute(vi, VI_NULL, 1150104), "1A2B");
    EXPECT_EQ(records(), 1u);
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    EXPECT_EQ(records(), 0u);
    EXPECT_EQ(ivi_standin_sessionCount(), 0);
}

TEST_F(DirectoryDevice, DISABLED_SessionThatNeverClosesRefusesASecond) {
    ViSession first = 0;
    ASSERT_EQ(openDev1("DriverSetup=AutoCloseBehavior:Never", first), VI_SUCCESS);
    ViSession second = 0;
    EXPECT_EQ(openDev1("", second), static_cast<ViStatus>(0xBFFA402E));
    EXPECT_EQ(second, 0);
    EXPECT_EQ(records(), 1u);
    EXPECT_EQ(TarvexK47_close(first), VI_SUCCESS);
    EXPECT_EQ(records(), 0u);
}

// No close function was ever set: the driver's own close makes way.
TEST_F(DirectoryDevice, DISABLED_SameProcessSessionIsClosedByTheDefaultCloseFunction) {
    ViSession first = 0;
    ASSERT_EQ(openDev1("DriverSetup=AutoCloseBehavior:SameProcess", first), VI_SUCCESS);
    ViSession second = 0;
    ASSERT_EQ(openDev1("", second), VI_SUCCESS);
    EXPECT_EQ(ivi_standin_sessionCount(), 1);
    EXPECT_EQ(records(), 1u);
    EXPECT_LT(Ivi_LockSession(first, VI_NULL), 0);
    EXPECT_EQ(TarvexK47_close(second), VI_SUCCESS);
    EXPECT_EQ(records(), 0u);
}

// A session that allows closing from any process, held by this process,
// against sessions another process opens on the same device.
TEST_F(DirectoryDevice, DISABLED_AnyProcessSessionMakesWayForAnotherProcess) {
    ViSession held = 0;
    ASSERT_EQ(openDev1("DriverSetup=AutoCloseBehavior:AnyProcess;Priority:5", held), VI_SUCCESS);
    // A lower priority is refused and the session stays.
    EXPECT_EQ(testing_process::runDisabledTest("DirectoryDevice", "SecondProcessBelowIsRefused"), 0);
    EXPECT_EQ(ivi_standin_sessionCount(), 1);
    EXPECT_EQ(records(), 1u);
    // An equal priority has this process's watcher close it.
    EXPECT_EQ(testing_process::runDisabledTest("DirectoryDevice", "SecondProcessEqualIsRegistered"),
              0);
    EXPECT_EQ(ivi_standin_sessionCount(), 0);
    EXPECT_EQ(records(), 0u);

    qverr::ScopedStatus status;
    const qvslid::ProcessIdentity self = qvslid::ProcessChecker().readStatFile(status.get());
    const qvslid::CrossProcessAutoCloseNames names = qvslid::CrossProcessAutoCloseNames::of(
        "TarvexSessionInformation", {static_cast<std::uint32_t>(held), self, self});
    sem_unlink(("/" + names.semaphore).c_str());
    sem_unlink(("/" + names.reciprocalSemaphore).c_str());
}

TEST_F(DirectoryDevice, DISABLED_SecondProcessBelowIsRefused) {
    ViSession vi = 0;
    EXPECT_EQ(openDev1("DriverSetup=Priority:4", vi), static_cast<ViStatus>(0xBFFA402E));
    EXPECT_EQ(vi, 0);
}

TEST_F(DirectoryDevice, DISABLED_SecondProcessEqualIsRegistered) {
    ViSession vi = 0;
    ASSERT_EQ(openDev1("DriverSetup=Priority:5", vi), VI_SUCCESS);
    const std::vector<qvslid::SessionInfoFields> fields = recordFields();
    ASSERT_EQ(fields.size(), 1u);
    EXPECT_EQ(fields[0].clientProcessId, getpid());
    EXPECT_EQ(fields[0].session, static_cast<std::uint64_t>(vi));
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}

TEST_F(DirectoryDevice, DISABLED_TokenAbove32BitsIsRefused) {
    ViSession vi = 0;
    EXPECT_EQ(openDev1("DriverSetup=Token2:4294967296", vi), static_cast<ViStatus>(0xBFFA004C));
    EXPECT_EQ(vi, 0);
    EXPECT_EQ(records(), 0u);
    EXPECT_EQ(ivi_standin_sessionCount(), 0);
}

// Priority and ParentSession are read whole and within their fields, as the
// tokens are: what does not fit is refused and leaves nothing behind.
TEST_F(DirectoryDevice, DISABLED_PriorityAndParentSessionAreReadWhole) {
    for (const char* setup :
         {"Priority:99999999999", "Priority:abc", "Priority:5x", "Priority:-2147483649",
          "ParentSession:abc", "ParentSession:4294967296", "ParentSession:1.5",
          "ParentSession:-2147483649"}) {
        SCOPED_TRACE(setup);
        ViSession vi = 0;
        EXPECT_EQ(openDev1(("DriverSetup=" + std::string(setup)).c_str(), vi),
                  static_cast<ViStatus>(0xBFFA004C));
        EXPECT_EQ(vi, 0);
        EXPECT_EQ(records(), 0u);
        EXPECT_EQ(ivi_standin_sessionCount(), 0);
    }
    // The ends of each field are recorded as written; -1 and 0xFFFFFFFF are no parent.
    const struct {
        const char* setup;
        std::int32_t priority;
        std::uint32_t parent;
    } taken[] = {{"Priority:-2147483648;ParentSession:4294967295", INT32_MIN, qvslid::kNoParentSession},
                 {"Priority:2147483647;ParentSession:-1", INT32_MAX, qvslid::kNoParentSession},
                 {"Priority:-3", -3, qvslid::kNoParentSession}};
    for (const auto& c : taken) {
        SCOPED_TRACE(c.setup);
        ViSession vi = 0;
        ASSERT_EQ(openDev1(("DriverSetup=" + std::string(c.setup)).c_str(), vi), VI_SUCCESS);
        const std::vector<qvslid::SessionInfoFields> fields = recordFields();
        ASSERT_EQ(fields.size(), 1u);
        EXPECT_EQ(fields[0].priority, c.priority);
        EXPECT_EQ(fields[0].parent(), c.parent);
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
        EXPECT_EQ(records(), 0u);
    }
}

TEST_F(DirectoryDevice, DISABLED_CalibrationStartIsNotSupportedAndLeavesNothing) {
    ViSession vi = 123;
    EXPECT_EQ(TarvexK47_CalStart(const_cast<ViRsrc>("Dev1"), "", &vi),
              static_cast<ViStatus>(0xBFFA0011));
    EXPECT_EQ(vi, 0);
    EXPECT_EQ(ivi_standin_sessionCount(), 0);
    EXPECT_EQ(records(), 0u);
}

TEST_F(DirectoryDevice, DISABLED_DisabledParentAutoCloseClearsTheParent) {
    ViSession vi = 0;
    ASSERT_EQ(openDev1("DriverSetup=ParentSession:5", vi), VI_SUCCESS);
    EXPECT_EQ(parents(), std::vector<std::uint32_t>{5});
    EXPECT_EQ(TarvexK47_DisableParentSessionAutoClose(vi), VI_SUCCESS);
    EXPECT_EQ(parents(), std::vector<std::uint32_t>{qvslid::kNoParentSession});
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}

// A simulated session without a model takes the identity of the device it names.
TEST_F(DirectoryDevice, DISABLED_SimulatedSessionTakesTheNamedDevicesIdentity) {
    ViSession vi = 0;
    ASSERT_EQ(openDev1("Simulate=1", vi), VI_SUCCESS);
    EXPECT_EQ(stringAttribute(vi, VI_NULL, 1150104), "1A2B");
    EXPECT_EQ(stringAttribute(vi, VI_NULL, IVI_ATTR_INSTRUMENT_MODEL), "QV PXIe-K47");
    // Simulated sessions are not recorded.
    EXPECT_EQ(records(), 0u);
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}

// The system configuration framework is started once per process and kept:
// these run in a fresh process each, so other look-up tests see a clean one.
TEST(DirectoryDeviceInFreshProcess, EachCase) {
    for (const char* name : {"SimulatedDeviceSetsTheSimulateAttributeAndIsRecorded", "SessionThatNeverClosesRefusesASecond", "SameProcessSessionIsClosedByTheDefaultCloseFunction", "AnyProcessSessionMakesWayForAnotherProcess", "TokenAbove32BitsIsRefused", "PriorityAndParentSessionAreReadWhole", "CalibrationStartIsNotSupportedAndLeavesNothing", "DisabledParentAutoCloseClearsTheParent", "SimulatedSessionTakesTheNamedDevicesIdentity"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(testing_process::runDisabledTest("DirectoryDevice", name), 0);
    }
    // A watcher's semaphores stay in the system; a process that ended
    // recreated them when it stopped its watchers: they go here.
    const std::string prefix = "sem.TarvexSessionInformationCrossProcessAutoCloseThread";
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
        const std::string file = entry.path().filename().string();
        if (file.rfind(prefix, 0) != 0)
            continue;
        // ..._session_process_start: the process is the second number.
        const std::size_t end = file.rfind('_');
        const std::size_t start = file.rfind('_', end - 1);
        const pid_t pid = std::atoi(file.substr(start + 1, end - start - 1).c_str());
        if (pid > 0 && kill(pid, 0) != 0 && errno == ESRCH)
            sem_unlink(("/" + file.substr(4)).c_str());
    }
    if (sharedstate::relocated())
        sharedstate::removeFiles("TarvexSessionInformationCrossProcessAutoCloseThread");
}

// A state folder the process may not use fails every initialisation at the
// session table, simulated ones too: in the IVI form (-52006 is 0xBFFA9406),
// with the reason (the refused file, errno EACCES) for session 0, and no
// session handed out. The table is made once per process, so each case runs
// in a fresh one on a state folder of its own, which the parent prepares and
// whose refused file QV_TEST_TABLE names.
TEST_F(SessionLifecycle, DISABLED_UnusableSessionTableFailsEveryInitialisation) {
    const std::string path = std::getenv("QV_TEST_TABLE");
    constexpr auto code = static_cast<ViStatus>(0xBFFA9406);
    for (const char* options : {kSimulatedK47, "", kSimulatedK47}) {
        SCOPED_TRACE(options);
        ViSession vi = 123;
        EXPECT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47"), VI_FALSE, VI_FALSE,
                                            options, &vi),
                  code);
        EXPECT_EQ(vi, 0);
        EXPECT_EQ(ivi_standin_sessionCount(), 0);
        ViStatus primary = 0;
        char description[1024] = "";
        EXPECT_EQ(TarvexK47_GetError(VI_NULL, &primary, sizeof description, description),
                  VI_SUCCESS);
        EXPECT_EQ(primary, code);
        for (const std::string& part : {path, std::string("errno from system call.: 13")})
            EXPECT_NE(std::string(description).find(part), std::string::npos) << description;
    }
    EXPECT_TRUE(device.calls.empty());
}

TEST(UnusableSessionTableInFreshProcess, EachCase) {
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    const std::string root = sharedstate::folder() + "/QvTest" + std::to_string(getpid()) + "Table";
    const std::string state = root + "/var/tarvex";
    const std::vector<std::string> relocated = {"QVRELOCATIONS_ANSWERS=sharedstatedir=" + root +
                                                "/var;sysconfdir=" + root + "/etc"};
    // Files the table would use, each refused: open to others (EACCES).
    for (const std::string& file :
         {state + "/lock/TarvexSessionInformationMutex",
          state + "/shm/TarvexSessionInformationGrowableSharedMemorySize"}) {
        SCOPED_TRACE(file);
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        for (const std::string& dir : {root + "/var", state, file.substr(0, file.rfind('/'))})
            ASSERT_EQ(::chmod(dir.c_str(), 0700), 0);
        std::ofstream(file) << "";
        ASSERT_EQ(::chmod(file.c_str(), 0644), 0);
        std::vector<std::string> environment = relocated;
        environment.push_back("QV_TEST_TABLE=" + file);
        EXPECT_EQ(testing_process::runDisabledTest(
                      "SessionLifecycle", "UnusableSessionTableFailsEveryInitialisation", environment),
                  0);
        std::filesystem::remove_all(root);
    }
}

class BitfilePath : public SessionLifecycle {
protected:
    slidtest::Raised build(const std::string& driverSetup, std::string& path) {
        ViSession vi = 0;
        const std::string options = "DriverSetup=" + driverSetup;
        EXPECT_EQ(Ivi_SpecificDriverNew("Tarvex", options.c_str(), &vi), VI_SUCCESS);
        EXPECT_EQ(Ivi_SetAttributeViString(vi, VI_NULL, IVI_ATTR_INSTRUMENT_MODEL, 0, "QV PXIe-K47"),
                  VI_SUCCESS);
        qvhtl::String built;
        qverr::ScopedStatus status;
        tarvexsdi::buildBitfilePath(vi, built, &status.record);
        path = built.c_str();
        Ivi_Dispose(vi);
        return slidtest::raised(status.record);
    }
};

TEST_F(BitfilePath, FileNameComesFromQVBitfileOrTheDefault) {
    using slidtest::badOption;
    const std::string directory = bitfileDirectory("QV PXIe-K47");
    const std::string longName(256, 'b');
    const struct {
        std::string driverSetup;
        slidtest::Raised raised;
        std::string path;
    } cases[] = {
        {"QVBitfile:my.gxbitx", {}, directory + "my.gxbitx"},
        {"Model:K47", {}, directory + "default.gxbitx"},
        {"QVBitfile:" + longName, {}, directory},
        {"Bitfile:x", badOption({"usage kSidlInvalidTag=Bitfile"}), directory + "x"},
        {"QVBitfile:a;Bitfile:x",
         badOption({"usage kSidlInvalidTag=QVBitfile", "usage kSidlInvalidTag=Bitfile"}),
         directory + "x"},
        // The name must stay inside the bitfile directory.
        {"QVBitfile:../other/evil.gxbitx", badOption({"usage kSidlInvalidTag=QVBitfile"}),
         directory + "../other/evil.gxbitx"},
        {"QVBitfile:sub/evil.gxbitx", badOption({"usage kSidlInvalidTag=QVBitfile"}),
         directory + "sub/evil.gxbitx"},
        {"QVBitfile:..", badOption({"usage kSidlInvalidTag=QVBitfile"}), directory + ".."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.driverSetup);
        std::string path;
        EXPECT_EQ(build(c.driverSetup, path), c.raised);
        EXPECT_EQ(path, c.path);
    }
}

TEST_F(BitfilePath, ErrorIsReturnedInTheIviForm) {
    ViSession vi = 0;
    ASSERT_EQ(Ivi_SpecificDriverNew("Tarvex", "DriverSetup=Bitfile:x", &vi), VI_SUCCESS);
    qvhtl::String path;
    EXPECT_EQ(tarvexsdi::buildBitfilePath(vi, path), static_cast<ViStatus>(0xBFFA004C));
    Ivi_Dispose(vi);
}

// The whole road on the device library's own simulated session.
TEST(SessionOnDeviceLibrary, SimulatedK47OpensConfiguresAndCloses) {
    ivi_standin_reset();
    ViSession vi = 0;
    ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47"), VI_FALSE, VI_TRUE,
                                        kSimulatedK47, &vi),
              VI_SUCCESS);
    ViInt32 channels = 0;
    EXPECT_EQ(Ivi_GetAttributeViInt32(vi, VI_NULL, IVI_ATTR_CHANNEL_COUNT, 0, &channels),
              VI_SUCCESS);
    EXPECT_GT(channels, 0);
    ViConstString last = nullptr;
    EXPECT_EQ(Ivi_GetNthRepCapName(vi, "Channel", channels, &last), VI_SUCCESS);
    EXPECT_STREQ(last, std::to_string(channels - 1).c_str());
    EXPECT_GE(TarvexK47_ConfigureVertical(vi, "0", 2.0, 0.0, 1, 1.0, VI_TRUE), 0);
    ViReal64 range = 0.0;
    EXPECT_GE(TarvexK47_GetAttributeViReal64(vi, "0", 1250001, &range), 0);
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    EXPECT_EQ(ivi_standin_sessionCount(), 0);
    ivi_standin_reset();
}

// Run by the CTest entry tarvexk47_relocated_tests, which relocates the data
// root before the library loads.
TEST_F(BitfilePath, DISABLED_RelocatedDataRootLeadsThePath) {
    const char* answers = std::getenv("QVRELOCATIONS_ANSWERS");
    ASSERT_NE(answers, nullptr);
    const std::string prefix = "datarootdir=";
    ASSERT_EQ(std::string(answers).rfind(prefix, 0), 0u);
    // The entry's own state folders follow, after a ';'.
    const std::string all = answers;
    const std::string root = all.substr(prefix.size(), all.find(';') - prefix.size());
    std::string path;
    EXPECT_EQ(build("Model:K47", path), slidtest::Raised{});
    EXPECT_EQ(path, root + "/tarvex/bitfiles/QV PXIe-K47/default.gxbitx");
}

} // namespace
