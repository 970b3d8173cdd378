// Opening and closing driver sessions through the exported functions, on the
// engine stand-in with a fake device library.
#include <grp.h>
#include <gtest/gtest.h>
#include <pwd.h>
#include <semaphore.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cerrno>
#include <clocale>
#include <csignal>
#include <filesystem>
#include <functional>
#include <fstream>
#include <functional>
#include <cstdlib>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TarvexCommon/messageText.h"
#include "TarvexCommon/privateAttributes.h"
#include "TarvexK47.h"
#include "TarvexK47_aux.h"
#include "TarvexSDI/FakeDevice.h"
#include "TarvexSDI/SessionObject.h"
#include "common/PluginTest.h"
#include "helpers/ForkWhileCalling.h"
#include "helpers/FreshProcess.h"
#include "helpers/ProcessThreads.h"
#include "helpers/Sanitizers.h"
#include "helpers/ScopedLimits.h"
#include "helpers/TestPaths.h"
#include "qvsidl/errorMessages.h"
#include "qvslid/CrossProcessAutoClose.h"
#include "qvslid/ProcessChecker.h"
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

// A resource name the process locale (here C, ASCII only) cannot convert is
// the platform's -52027 in the IVI form, both where the session is created
// and where the session object opens the device.
TEST_F(SessionLifecycle, UnconvertibleResourceNameIsRefusedInTheIviForm) {
    const std::string locale = std::setlocale(LC_CTYPE, nullptr);
    ASSERT_NE(std::setlocale(LC_CTYPE, "C"), nullptr);
    constexpr auto kUnconvertible = static_cast<ViStatus>(0xBFFA941B); // -52000 - 27
    char name[] = "SimK\xC3\xA9" "47";
    ViSession vi = 123;
    EXPECT_EQ(TarvexK47_InitWithOptions(name, VI_FALSE, VI_FALSE, kSimulatedK47, &vi),
              kUnconvertible);
    EXPECT_EQ(vi, 0);
    EXPECT_EQ(ivi_standin_sessionCount(), 0);
    ViStatus code = 0;
    char text[1024] = "";
    TarvexK47_GetError(VI_NULL, &code, sizeof text, text);
    EXPECT_EQ(code, kUnconvertible);

    const ViSession engine = openSession(0);
    ASSERT_EQ(tarvexsdi::createSessionObjects(engine, QVK47_PRODUCT_ID_K47, VI_TRUE), VI_SUCCESS);
    EXPECT_EQ(TarvexK47_IviInitWithExtensions(name, VI_FALSE, VI_FALSE, engine, "x"),
              kUnconvertible);
    EXPECT_EQ(errorInfo(engine).primary, kUnconvertible);
    EXPECT_TRUE(device.calls.empty());
    // The bare session lacks the accessory attribute close reads; it goes anyway.
    TarvexK47_close(engine);
    EXPECT_EQ(Ivi_ValidateSession(engine), static_cast<ViStatus>(0xBFFA1190));
    std::setlocale(LC_CTYPE, locale.c_str());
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
    // The simulated lookup object calibrates without fault: the session
    // options are read (the cache from the device), the device is closed and
    // opened again from the session's bitfile, then given the options and
    // the session's settings (no further close or open).
    EXPECT_EQ(TarvexK47_CalSelfCalibrate(vi, "", 0), VI_SUCCESS);
    const auto closed = std::find(device.calls.begin(), device.calls.end(), "CloseSession(7)");
    ASSERT_NE(closed, device.calls.end());
    for (auto call = device.calls.begin(); call != closed; ++call)
        EXPECT_EQ(call->rfind("Get", 0), 0u) << *call;
    ASSERT_NE(closed + 1, device.calls.end());
    EXPECT_EQ((closed + 1)->rfind("OpenSimulatedSession(", 0), 0u);
    for (auto call = closed + 2; call != device.calls.end(); ++call) {
        EXPECT_EQ(call->find("Close"), std::string::npos) << *call;
        EXPECT_EQ(call->find("Open"), std::string::npos) << *call;
    }
    EXPECT_EQ(TarvexK47_CalSelfCalibrate(vi, "", 1), static_cast<ViStatus>(0xBFFA0010));
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}

// Sessions on a device of the system configuration directory, which marks
// it simulated (the device library then opens a simulated session).
constexpr const char* kDirectoryProcessesVariable = "QV_TEST_DIRECTORY_PROCESSES";

class DirectoryDevice : public SessionLifecycle {
protected:
    void SetUp() override {
        SessionLifecycle::SetUp();
        // Told to the parent test, which cleans up after this process only.
        if (const char* processes = std::getenv(kDirectoryProcessesVariable))
            std::ofstream(processes, std::ios::app) << getpid() << "\n";
        qvsysapi_standin_reset();
        sysapitest::setDirectory({directoryEntry(1)});
    }

    /// "DevN" (1 or 2), its identifier kDev1Key or kDev2Key.
    static sysapitest::Device directoryEntry(int n) {
        const std::string name = std::to_string(n);
        const qvslid::DeviceKey& key = n == 1 ? kDev1Key : kDev2Key;
        return sysapitest::Device()
            .key("key-dev" + name)
            .entry({"tarvexk47", "PXI1Slot" + std::to_string(n + 1), "Dev" + name, "dev" + name})
            .number(qvsys::kPropertyProductCode, QVK47_PRODUCT_ID_K47)
            .number(qvsys::kPropertySimulated, 1)
            .text(qvsys::kPropertySerialNumber, "1A2b")
            .bytes(qvsys::kPropertyIdentifier, std::vector<int>(key.begin(), key.end()));
    }
    static constexpr qvslid::DeviceKey kDev1Key{9, 8, 7, 6, 5, 4, 3, 2, 1, 2, 3, 4, 5, 6, 7, 8};
    static constexpr qvslid::DeviceKey kDev2Key{9, 8, 7, 6, 5, 4, 3, 2, 1, 2, 3, 4, 5, 6, 7, 9};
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

    static std::vector<qvslid::SessionInfoFields> recordFields(const qvslid::DeviceKey& key = kDev1Key) {
        qverr::ScopedStatus status;
        qvslid::SessionInformationManagerInterface* manager =
            qvslid::SessionInformationManagerSingleton::getManager(&status.record);
        EXPECT_NE(manager, nullptr);
        qvslid::tScopedLock lock(*manager, &status.record);
        qvhtl::Vector<qvslid::SessionInfoView> sessions;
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
    // The holder's watcher answers the request, late when the machine is
    // busy (a thread may wait more than the driver's 1000 ms to run): only a
    // wedge never answers.
    struct LongReply {
        LongReply() { qvslid::setAutoCloseReplyTimeout(60000); }
        ~LongReply() { qvslid::setAutoCloseReplyTimeout(qvslid::kAutoCloseReplyTimeout); }
    } longReply;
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
          "ParentSession:-2147483649", "Token1:abc", "Token3:4294967296",
          "AutoCloseBehavior:Sometimes"}) {
        SCOPED_TRACE(setup);
        ViSession vi = 0;
        EXPECT_EQ(openDev1(("DriverSetup=" + std::string(setup)).c_str(), vi),
                  static_cast<ViStatus>(0xBFFA004C));
        EXPECT_EQ(vi, 0);
        EXPECT_EQ(records(), 0u);
        EXPECT_EQ(ivi_standin_sessionCount(), 0);
        // The refusal names the tag and the value.
        const std::string written = setup;
        const std::string tag = written.substr(0, written.find(':'));
        const std::string value = written.substr(written.find(':') + 1);
        ViStatus code = 0;
        char text[2048] = "";
        TarvexK47_GetError(VI_NULL, &code, sizeof text, text);
        EXPECT_EQ(code, static_cast<ViStatus>(0xBFFA004C));
        EXPECT_NE(std::string(text).find("Invalid value for " + tag + ": " + value),
                  std::string::npos)
            << text;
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

// The refusal leaves its text with the process, where a caller without a
// session reads it (the graphical twin hands it back in its own language).
TEST_F(DirectoryDevice, DISABLED_CalibrationStartIsNotSupportedAndLeavesNothing) {
    constexpr ViStatus kNotSupported = static_cast<ViStatus>(0xBFFA0011);
    const struct {
        const char* host;
        const char* text;
    } cases[] = {
        {nullptr, "The function is not supported by this driver or by this instrument model."},
        {"German",
         "Die Funktion wird von diesem Treiber oder diesem Gerätemodell nicht unterstützt."},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.host ? c.host : "plain");
        Ivi_SetErrorInfo(VI_NULL, VI_TRUE, static_cast<ViStatus>(0xBFFA0010), 0, "stale");
        ViSession vi = 123;
        char text[1024] = "";
        if (c.host == nullptr) {
            EXPECT_EQ(TarvexK47_CalStart(const_cast<ViRsrc>("Dev1"), "", &vi), kNotSupported);
            ViStatus code = 0;
            EXPECT_EQ(TarvexK47_GetError(VI_NULL, &code, sizeof text, text), VI_SUCCESS);
            EXPECT_EQ(code, kNotSupported);
        } else {
            plugintest::setHostLanguage(c.host);
            EXPECT_EQ(TarvexK47_GxCalStart(const_cast<ViRsrc>("Dev1"), "", &vi, sizeof text, text),
                      kNotSupported);
        }
        EXPECT_STREQ(text, c.text);
        EXPECT_EQ(vi, 0);
        EXPECT_EQ(ivi_standin_sessionCount(), 0);
        EXPECT_EQ(records(), 0u);
    }
}

TEST_F(DirectoryDevice, DISABLED_DisabledParentAutoCloseClearsTheParent) {
    ViSession vi = 0;
    ASSERT_EQ(openDev1("DriverSetup=ParentSession:5", vi), VI_SUCCESS);
    EXPECT_EQ(parents(), std::vector<std::uint32_t>{5});
    EXPECT_EQ(TarvexK47_DisableParentSessionAutoClose(vi), VI_SUCCESS);
    EXPECT_EQ(parents(), std::vector<std::uint32_t>{qvslid::kNoParentSession});
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}

namespace {

// A thread held in this handler stands for one the machine runs late.
std::atomic<int> g_slHeld{0};
std::atomic<bool> g_slRelease{false};

void slHold(int) {
    g_slHeld.fetch_add(1);
    const timespec pause{0, 1000000};
    while (!g_slRelease.load())
        ::nanosleep(&pause, nullptr);
}

/// The threads of this process the driver started (named "tarvexk47").
std::vector<pid_t> slDriverThreads() { return qvtest::threadsNamed("tarvexk47"); }

} // namespace

// The close of a session that allows closing from any process waits for its
// watcher, a thread of its own process, however late the machine runs it: the
// close succeeds, closes the session's parent and leaves nothing behind. A
// child forked meanwhile, which has no watcher thread, closes its copy of the
// session without waiting for one.
TEST_F(DirectoryDevice, DISABLED_CloseWaitsForItsLateWatcher) {
    sysapitest::setDirectory({directoryEntry(1), directoryEntry(2)});
    // What another process's watcher is given; never enough here.
    struct ShortReply {
        ShortReply() { qvslid::setAutoCloseReplyTimeout(50); }
        ~ShortReply() { qvslid::setAutoCloseReplyTimeout(qvslid::kAutoCloseReplyTimeout); }
    } shortReply;
    ViSession parent = 0;
    ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("Dev2"), VI_FALSE, VI_FALSE, "", &parent),
              VI_SUCCESS);
    const std::vector<pid_t> before = slDriverThreads();
    ViSession child = 0;
    ASSERT_EQ(openDev1(("DriverSetup=AutoCloseBehavior:AnyProcess;ParentSession:" +
                        std::to_string(parent)).c_str(),
                       child),
              VI_SUCCESS);
    std::vector<pid_t> watchers;
    for (const pid_t tid : slDriverThreads())
        if (std::find(before.begin(), before.end(), tid) == before.end())
            watchers.push_back(tid);
    ASSERT_EQ(watchers.size(), 1u);
#if !defined(QV_UNDER_TSAN)
    // A child forked now has no watcher thread: its close of the session it
    // inherited (its parent's, watched by its parent) waits for none.
    std::fflush(nullptr);
    const pid_t forked = ::fork();
    if (forked == 0)
        ::_exit(TarvexK47_close(child) == VI_SUCCESS ? 0 : 1);
    ASSERT_GT(forked, 0);
    EXPECT_EQ(testing_fork::waitForChild(forked, std::chrono::seconds(60)), 0);
    EXPECT_EQ(records(), 1u);
#endif

    struct sigaction hold {}, previous{};
    hold.sa_handler = &slHold;
    ASSERT_EQ(::sigaction(SIGUSR2, &hold, &previous), 0);
    g_slRelease = false;
    g_slHeld = 0;
    ASSERT_EQ(::syscall(SYS_tgkill, ::getpid(), watchers[0], SIGUSR2), 0);
    for (int i = 0; i < 10000 && g_slHeld.load() == 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_EQ(g_slHeld.load(), 1);
    std::thread release([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(200));
        g_slRelease = true;
    });
    EXPECT_EQ(TarvexK47_close(child), VI_SUCCESS);
    release.join();
    ::sigaction(SIGUSR2, &previous, nullptr);

    EXPECT_EQ(Ivi_ValidateSession(parent), static_cast<ViStatus>(0xBFFA1190));
    EXPECT_EQ(ivi_standin_sessionCount(), 0);
    EXPECT_EQ(records(), 0u);
    EXPECT_TRUE(recordFields(kDev2Key).empty());
    EXPECT_TRUE(slDriverThreads().empty());
    qverr::ScopedStatus status;
    const qvslid::ProcessIdentity self = qvslid::ProcessChecker().readStatFile(status.get());
    const qvslid::CrossProcessAutoCloseNames names = qvslid::CrossProcessAutoCloseNames::of(
        "TarvexSessionInformation", {static_cast<std::uint32_t>(child), self, self});
    for (const std::string& left :
         {"/dev/shm/sem." + names.semaphore, "/dev/shm/sem." + names.reciprocalSemaphore,
          sharedstate::folder("/shm/") + names.stateSegment + "SharedMemory",
          sharedstate::folder("/lock/") + names.stateSegment + "Mutex"})
        EXPECT_FALSE(std::filesystem::exists(left)) << left;
}

namespace {
long slNoStatFile(std::int64_t, char*, std::size_t) { return -1; }
} // namespace

// A close whose device or table part fails still ends the whole session; it
// returns the failure in the IVI form, its text for session 0.
TEST_F(DirectoryDevice, DISABLED_FailedCloseEndsTheSessionAndSaysWhy) {
    sysapitest::setDirectory({directoryEntry(1), directoryEntry(2)});
    {
        SCOPED_TRACE("the device's close fails");
        ViSession vi = 0;
        ASSERT_EQ(openDev1("DriverSetup=AutoCloseBehavior:AnyProcess", vi), VI_SUCCESS);
        device.failures["CloseSession"] = -52001;
        const ViStatus closed = TarvexK47_close(vi);
        device.failures.clear();
        EXPECT_EQ(closed, static_cast<ViStatus>(0xBFFA9401));
        EXPECT_EQ(ivi_standin_sessionCount(), 0);
        EXPECT_EQ(records(), 0u);
        EXPECT_TRUE(slDriverThreads().empty());
        ViStatus code = 0;
        char text[2048] = "";
        EXPECT_EQ(TarvexK47_GetError(VI_NULL, &code, sizeof text, text), VI_SUCCESS);
        EXPECT_EQ(code, closed);
        EXPECT_STRNE(text, "");
    }
    {
        SCOPED_TRACE("the table cannot tell this process");
        ViSession vi = 0;
        ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("Dev2"), VI_FALSE, VI_FALSE, "", &vi),
                  VI_SUCCESS);
        qvslid::setStatFileReader(&slNoStatFile);
        const ViStatus closed = TarvexK47_close(vi);
        qvslid::setStatFileReader(nullptr);
        EXPECT_EQ(closed, static_cast<ViStatus>(0xBFFA9403));
        EXPECT_EQ(ivi_standin_sessionCount(), 0);
        ViStatus code = 0;
        char text[2048] = "";
        EXPECT_EQ(TarvexK47_GetError(VI_NULL, &code, sizeof text, text), VI_SUCCESS);
        EXPECT_EQ(code, closed);
        EXPECT_NE(std::string(text).find("Can't read STAT file for current process."),
                  std::string::npos)
            << text;
    }
}

// A shortage of descriptors fails the initialisation that meets it, and no
// later one: the session manager a failed one could not make (with 0 to 4
// descriptors free it gets further each time) is made by the next, from what
// the failed ones built. The failure's text says that the texts could not be
// read for want of descriptors, not that they are missing. In a fresh
// process, whose first initialisation and first text these are.
TEST(SessionLifecycleInFreshProcess, InitFailsForWantOfDescriptorsThenSucceedsOnceFreed) {
    EXPECT_EQ(testing_process::runDisabledTest("SessionLifecycle", "DescriptorShortageDoesNotLast"),
              0);
}

TEST_F(SessionLifecycle, DISABLED_DescriptorShortageDoesNotLast) {
#if defined(QV_UNDER_ASAN)
    GTEST_SKIP() << "UBSan, built with AddressSanitizer here, reads an object's type through a "
                    "pipe the first time it checks it, and reports every such object once no "
                    "descriptor is free";
#endif
    for (std::size_t free = 0; free <= 4; ++free) {
        SCOPED_TRACE(std::to_string(free) + " descriptors free");
        ViSession vi = 123;
        ViStatus result = 0;
        ViStatus code = 0;
        std::vector<ViChar> text(2048);
        {
            const testing_env::ScopedAllDescriptorsTaken taken(free);
            result = TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47"), VI_FALSE, VI_FALSE,
                                               kSimulatedK47, &vi);
            if (result < 0)
                TarvexK47_GetError(VI_NULL, &code, static_cast<ViInt32>(text.size()), text.data());
        }
        if (result >= 0) {
            // Made by now: a simulated session needs no descriptor of its own.
            EXPECT_NE(free, 0u);
            EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
            continue;
        }
        EXPECT_EQ(vi, 0);
        EXPECT_EQ(code, result);
        const std::string description = text.data();
        EXPECT_EQ(description.find("Install them"), std::string::npos) << description;
        if (free == 0) {
            EXPECT_NE(description.find("could not be opened: no free file descriptor (EMFILE)"),
                      std::string::npos)
                << description;
        }
    }
    ViSession vi = 0;
    ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47"), VI_FALSE, VI_FALSE,
                                        kSimulatedK47, &vi),
              VI_SUCCESS);
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}

// A simulated session reads none of the tags of the session table (the
// device session reads them when it records itself): a bad value opens it,
// on a device's resource and on a "Sim" one alike, and the same DriverSetup
// is refused on the device session.
TEST_F(DirectoryDevice, DISABLED_SimulatedSessionReadsNoTagOfTheSessionTable) {
    for (const char* setup : {"Priority:abc", "Token0:-1", "Token3:4294967296",
                              "ParentSession:1.5", "AutoCloseBehavior:Sometimes"}) {
        SCOPED_TRACE(setup);
        ViSession vi = 0;
        EXPECT_EQ(openDev1(("Simulate=1,DriverSetup=" + std::string(setup)).c_str(), vi),
                  VI_SUCCESS);
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
        EXPECT_EQ(TarvexK47_InitWithOptions(
                      const_cast<ViRsrc>("SimK47"), VI_FALSE, VI_FALSE,
                      ("Simulate=1,DriverSetup=Model:K48;" + std::string(setup)).c_str(), &vi),
                  VI_SUCCESS);
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
        EXPECT_EQ(openDev1(("DriverSetup=" + std::string(setup)).c_str(), vi),
                  static_cast<ViStatus>(0xBFFA004C));
        EXPECT_EQ(records(), 0u);
    }
}

// The README's settings and the header say so, for a caller who checks its
// option string on a simulated session first.
TEST(DriverSetupDocumentation, SaysASimulatedSessionReadsNoTagOfTheSessionTable) {
    const auto read = [](const std::string& path) {
        std::ifstream in(path);
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
    };
    // One blank for each run of blanks, line breaks and comment marks.
    const auto flat = [](std::string text) {
        std::string out;
        for (std::size_t i = 0; i < text.size(); ++i) {
            if (text.compare(i, 4, "/// ") == 0)
                i += 3;
            else if (std::isspace(static_cast<unsigned char>(text[i])) != 0) {
                if (!out.empty() && out.back() != ' ')
                    out += ' ';
            } else
                out += text[i];
        }
        return out;
    };
    const std::string source = qvtest::sourceDir();
    const std::string readme = read(source + "/README.md");
    const std::size_t settings = readme.find("\n## Settings\n");
    ASSERT_NE(settings, std::string::npos);
    EXPECT_NE(flat(readme.substr(settings, readme.find("\n## ", settings + 1) - settings))
                  .find("A simulated session (`Simulate=1`, on a `Sim…` resource or a device's "
                        "alike) does not read `Priority`, `Token0` … `Token3`, `ParentSession` "
                        "and `AutoCloseBehavior`: a bad value of these opens it without a word "
                        "and is found only when a device session is opened with it."),
              std::string::npos);
    const std::string header = read(source + "/tarvexk47/include/TarvexK47.h");
    const std::size_t init = header.find("TARVEXK47_EXPORT ViStatus TarvexK47_InitWithOptions(");
    ASSERT_NE(init, std::string::npos);
    const std::string doc = flat(header.substr(0, init));
    EXPECT_NE(doc.substr(doc.rfind("Opens a driver session"))
                  .find("A simulated session does not read Priority, Token0 to Token3, "
                        "ParentSession and AutoCloseBehavior: a bad value of these is found only "
                        "when a device session is opened with it."),
              std::string::npos);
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

// Names used whole: beside devices whose aliases have 254 and 255 characters,
// a longer name that starts with one is no device, and a logical name whose
// resource fills the engine's 256 bytes may have been cut and is refused.
// The readiness query answers as the initialisation does, code and text.
TEST_F(DirectoryDevice, DISABLED_NamesAreUsedWholeOrRefused) {
    const std::string alias254(254, 'n');
    const std::string alias255 = std::string(254, 'n') + "m";
    sysapitest::setDirectory(
        {directoryEntry(1),
         directoryEntry(2).entry({"tarvexk47", "PXI1Slot9", alias254, "x254"}).entry(
             {"tarvexk47", "PXI1Slot8", alias255, "x255"})});
    constexpr ViStatus kNoSuchAlias = static_cast<ViStatus>(0xBFFA0060);
    constexpr ViStatus kCut = static_cast<ViStatus>(0xBFFA004C);
    struct Case {
        std::size_t length; // of the name, or of the logical name's resource
        bool logical;
        ViStatus expected;
    };
    const Case cases[] = {
        {254, false, VI_SUCCESS}, {255, false, VI_SUCCESS}, {256, false, kNoSuchAlias},
        {257, false, kNoSuchAlias}, {300, false, kNoSuchAlias}, {254, true, VI_SUCCESS},
        {255, true, kCut},          {256, true, kCut},          {300, true, kCut},
    };
    for (const Case& c : cases) {
        const std::string name = c.length == 254 ? alias254 : alias255 + std::string(c.length - 255, 'x');
        SCOPED_TRACE(std::to_string(c.length) + (c.logical ? " through a logical name" : ""));
        const std::string asked = c.logical ? "LongAliasScope" : name;
        if (c.logical)
            ivi_standin_addLogicalName(asked.c_str(), name.c_str(), "");
        ViRsrc resource = const_cast<ViRsrc>(asked.c_str());

        Ivi_ClearErrorInfo(VI_NULL);
        ViBoolean ready = 99;
        EXPECT_EQ(TarvexK47_IsDeviceReady(resource, "", &ready), c.expected);
        EXPECT_EQ(ready, c.expected == VI_SUCCESS ? 16 : 0);
        const ErrorInfo readyError = errorInfo(VI_NULL);

        Ivi_ClearErrorInfo(VI_NULL);
        ViSession vi = 123;
        EXPECT_EQ(TarvexK47_InitWithOptions(resource, VI_FALSE, VI_FALSE, "", &vi), c.expected);
        if (c.expected == VI_SUCCESS) {
            EXPECT_EQ(stringAttribute(vi, VI_NULL, IVI_ATTR_RESOURCE_DESCRIPTOR), name);
            EXPECT_EQ(recordFields(kDev2Key).size(), 1u);
            EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
            continue;
        }
        EXPECT_EQ(vi, 0);
        EXPECT_EQ(ivi_standin_sessionCount(), 0);
        EXPECT_TRUE(recordFields(kDev2Key).empty());
        const ErrorInfo initError = errorInfo(VI_NULL);
        EXPECT_EQ(readyError.primary, c.expected);
        EXPECT_EQ(initError.primary, c.expected);
        EXPECT_NE(readyError.elaboration, "");
        EXPECT_EQ(readyError.elaboration, initError.elaboration);
        if (c.logical) {
            EXPECT_NE(initError.elaboration.find("Invalid value for LongAliasScope: " + alias255),
                      std::string::npos)
                << initError.elaboration;
        }
    }
}

// The system configuration framework is started once per process and kept:
// these run in a fresh process each, so other look-up tests see a clean one.
TEST(DirectoryDeviceInFreshProcess, EachCase) {
    const std::string processesFile =
        std::filesystem::temp_directory_path() / ("QvTest" + std::to_string(getpid()) + "DirectoryProcesses");
    std::remove(processesFile.c_str());
    {
        const testing_env::ScopedEnv processes(kDirectoryProcessesVariable, processesFile.c_str());
        for (const char* name : {"SimulatedDeviceSetsTheSimulateAttributeAndIsRecorded", "SessionThatNeverClosesRefusesASecond", "SameProcessSessionIsClosedByTheDefaultCloseFunction", "AnyProcessSessionMakesWayForAnotherProcess", "TokenAbove32BitsIsRefused", "PriorityAndParentSessionAreReadWhole", "CalibrationStartIsNotSupportedAndLeavesNothing", "DisabledParentAutoCloseClearsTheParent", "CloseWaitsForItsLateWatcher", "FailedCloseEndsTheSessionAndSaysWhy", "SimulatedSessionTakesTheNamedDevicesIdentity",
                                 "SimulatedSessionReadsNoTagOfTheSessionTable", "NamesAreUsedWholeOrRefused"}) {
            SCOPED_TRACE(name);
            EXPECT_EQ(testing_process::runDisabledTest("DirectoryDevice", name), 0);
        }
    }
    // What the watchers of the processes these cases started may have left
    // (their semaphores and state files name the registering process): only
    // theirs goes, never another process's or user's.
    std::vector<std::string> ours;
    {
        std::ifstream processes(processesFile);
        for (pid_t pid = 0; processes >> pid;)
            ours.push_back(std::to_string(pid));
    }
    std::remove(processesFile.c_str());
    const std::string prefix = "TarvexSessionInformationCrossProcessAutoCloseThread";
    // ..._session_process_start[SharedMemory|Mutex]: the process is the
    // second number of the three.
    auto isOurs = [&](const std::string& file) {
        if (file.find(prefix) == std::string::npos)
            return false;
        const std::size_t end = file.rfind('_');
        const std::size_t start = end == std::string::npos ? end : file.rfind('_', end - 1);
        if (start == std::string::npos)
            return false;
        const std::string process = file.substr(start + 1, end - start - 1);
        return std::find(ours.begin(), ours.end(), process) != ours.end();
    };
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm", error)) {
        const std::string file = entry.path().filename().string();
        if (file.rfind("sem." + prefix, 0) == 0 && isOurs(file))
            sem_unlink(("/" + file.substr(4)).c_str());
    }
    if (sharedstate::relocated())
        for (const char* sub : {"/lock", "/shm"})
            for (const auto& entry : std::filesystem::directory_iterator(sharedstate::folder(sub), error))
                if (isOurs(entry.path().filename().string()))
                    std::filesystem::remove(entry.path(), error);
}

// A state folder the process may not use fails every initialisation at the
// session table, simulated ones too: in the IVI form, with the reason for
// session 0 (the path at fault, which is named and not a path below it, the
// errno by number, name and text, and what a refusal found and wants), and
// no session handed out. The table is made once per process, so each case
// runs in a fresh one on a state folder of its own, which the parent
// prepares: QV_TEST_TABLE names the path at fault, QV_TEST_ERRNO the errno,
// QV_TEST_ERRNO_TEXT its name and text, QV_TEST_FOUND what was found and
// QV_TEST_CODE the code.
TEST_F(SessionLifecycle, DISABLED_UnusableSessionTableFailsEveryInitialisation) {
    const std::string path = std::getenv("QV_TEST_TABLE");
    const std::string errorNumber = std::getenv("QV_TEST_ERRNO");
    const std::string errorText = std::getenv("QV_TEST_ERRNO_TEXT");
    const std::string found = std::getenv("QV_TEST_FOUND");
    const auto code = static_cast<ViStatus>(std::stoul(std::getenv("QV_TEST_CODE"), nullptr, 16));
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
        const std::string text = description;
        const std::size_t named = text.find(path);
        EXPECT_NE(named, std::string::npos) << text;
        if (named != std::string::npos) {
            EXPECT_NE(text[named + path.size()], '/') << "a path below it is named: " << text;
        }
        EXPECT_NE(text.find("errno from system call.: " + errorNumber), std::string::npos) << text;
        EXPECT_NE(text.find("System error: " + errorText), std::string::npos) << text;
        // A refusal says so, and never that something was only not found.
        EXPECT_NE(text.find("The driver refuses this part of its shared session state: its kind, "
                            "owner, group or mode"),
                  std::string::npos)
            << text;
        EXPECT_NE(text.find("\nFound: " + found), std::string::npos) << text;
        EXPECT_NE(text.find("\nWanted: "), std::string::npos) << text;
    }
    EXPECT_TRUE(device.calls.empty());
}

// A top state folder that is a link (of this user's or root's) to a folder
// that passes the checks is used.
TEST_F(SessionLifecycle, DISABLED_StateFolderBehindALinkIsUsed) {
    ViSession vi = 0;
    ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47"), VI_FALSE, VI_FALSE,
                                        kSimulatedK47, &vi),
              VI_SUCCESS);
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    EXPECT_TRUE(std::filesystem::exists(sharedstate::folder("/lock/TarvexSessionInformationMutex")));
}

TEST(UnusableSessionTableInFreshProcess, EachCase) {
    if (!sharedstate::relocated())
        GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    // Beside the entry's state folder, not in it: making the parents of its
    // folders would otherwise make that folder, when no test made it before,
    // open to others, and the driver would keep it so.
    const std::string root =
        sharedstate::installFolder("sharedstatedir") + "/QvTest" + std::to_string(getpid()) + "Table";
    const std::string state = root + "/var/tarvex";
    const std::string target = root + "/elsewhere";
    const std::vector<std::string> relocated = {"QVRELOCATIONS_ANSWERS=sharedstatedir=" + root +
                                                "/var;sysconfdir=" + root + "/etc"};
    const uid_t otherUser = geteuid() == 65534 ? 65533 : 65534;
    const bool root_ = geteuid() == 0;
    auto makeFolders = [&](const std::vector<std::string>& folders) {
        for (const std::string& dir : folders) {
            std::filesystem::create_directories(dir);
            ASSERT_EQ(::chmod(dir.c_str(), 0700), 0);
        }
    };
    auto makeFile = [](const std::string& file, mode_t mode) {
        std::ofstream(file) << "";
        ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    };
    // The other user as the system names it.
    const passwd* other = ::getpwuid(otherUser);
    const std::string otherOwner =
        "owner " + std::string(other != nullptr ? std::string(other->pw_name) + " " : "") + "(" +
        std::to_string(otherUser) + ")";
    // Errno names and texts as the C library gives them.
    const std::string eacces = "EACCES, Permission denied";
    const std::string enotdir = "ENOTDIR, Not a directory";
    const struct {
        const char* what;
        bool needsRoot;
        std::function<void()> prepare;
        std::string path; // at fault
        int error;
        std::string errorText;
        std::string found; // its start
        unsigned code;
    } cases[] = {
        {"lock file open to others", false,
         [&] {
             makeFolders({root + "/var", state, state + "/lock"});
             makeFile(state + "/lock/TarvexSessionInformationMutex", 0644);
         },
         state + "/lock/TarvexSessionInformationMutex", EACCES, eacces, "regular file, owner ",
         0xBFFA9406},
        {"shared file open to others", false,
         [&] {
             makeFolders({root + "/var", state, state + "/shm"});
             makeFile(state + "/shm/TarvexSessionInformationGrowableSharedMemorySize", 0644);
         },
         state + "/shm/TarvexSessionInformationGrowableSharedMemorySize", EACCES, eacces,
         "regular file, owner ", 0xBFFA9406},
        {"top folder is a file", false,
         [&] {
             makeFolders({root + "/var"});
             makeFile(state, 0600);
         },
         state, ENOTDIR, enotdir, "regular file, owner ", 0xBFFA9406},
        {"shared folder is a file", false,
         [&] {
             makeFolders({root + "/var", state});
             makeFile(state + "/shm", 0600);
         },
         state + "/shm", ENOTDIR, enotdir, "regular file, owner ", 0xBFFA9406},
        {"top folder a link to nothing", false,
         [&] {
             makeFolders({root + "/var"});
             ASSERT_EQ(::symlink(target.c_str(), state.c_str()), 0);
         },
         state, ENOENT, "ENOENT, No such file or directory", "symbolic link, owner ", 0xBFFA9406},
        {"top folder a link to itself", false,
         [&] {
             makeFolders({root + "/var"});
             ASSERT_EQ(::symlink(state.c_str(), state.c_str()), 0);
         },
         state, ELOOP, "ELOOP, Too many levels of symbolic links", "symbolic link, owner ",
         0xBFFA9406},
        {"top folder open to others", false,
         [&] {
             makeFolders({root + "/var", state});
             ASSERT_EQ(::chmod(state.c_str(), 0777), 0);
         },
         state, EACCES, eacces, "folder, owner ", 0xBFFA9406},
        {"top folder of another user", true,
         [&] {
             makeFolders({root + "/var", state});
             ASSERT_EQ(::chown(state.c_str(), otherUser, otherUser), 0);
         },
         state, EACCES, eacces, "folder, " + otherOwner, 0xBFFA9406},
        {"lock folder open to others", false,
         [&] {
             makeFolders({root + "/var", state, state + "/lock"});
             ASSERT_EQ(::chmod((state + "/lock").c_str(), 0777), 0);
         },
         state + "/lock", EACCES, eacces, "folder, owner ", 0xBFFA9406},
        {"shared folder of another user", true,
         [&] {
             makeFolders({root + "/var", state, state + "/shm"});
             ASSERT_EQ(::chown((state + "/shm").c_str(), otherUser, otherUser), 0);
         },
         state + "/shm", EACCES, eacces, "folder, " + otherOwner, 0xBFFA9406},
        {"top folder a link to a folder open to others", false,
         [&] {
             makeFolders({root + "/var", target});
             ASSERT_EQ(::chmod(target.c_str(), 0777), 0);
             ASSERT_EQ(::symlink(target.c_str(), state.c_str()), 0);
         },
         state, EACCES, eacces, "folder, owner ", 0xBFFA9406},
        {"top folder a link of another user", true,
         [&] {
             makeFolders({root + "/var", target});
             ASSERT_EQ(::symlink(target.c_str(), state.c_str()), 0);
             ASSERT_EQ(::lchown(state.c_str(), otherUser, otherUser), 0);
         },
         state, EACCES, eacces, "symbolic link, " + otherOwner, 0xBFFA9406},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root_)
            continue; // only root can hand a folder to another user
        c.prepare();
        std::vector<std::string> environment = relocated;
        environment.push_back("QV_TEST_TABLE=" + c.path);
        environment.push_back("QV_TEST_ERRNO=" + std::to_string(c.error));
        environment.push_back("QV_TEST_ERRNO_TEXT=" + c.errorText);
        environment.push_back("QV_TEST_FOUND=" + c.found);
        char code[16];
        std::snprintf(code, sizeof code, "%X", c.code);
        environment.push_back(std::string("QV_TEST_CODE=") + code);
        EXPECT_EQ(testing_process::runDisabledTest(
                      "SessionLifecycle", "UnusableSessionTableFailsEveryInitialisation", environment),
                  0);
        std::filesystem::remove_all(root);
    }
    // A link to a folder that passes the checks is followed.
    makeFolders({root + "/var", target});
    ASSERT_EQ(::symlink(target.c_str(), state.c_str()), 0);
    EXPECT_EQ(testing_process::runDisabledTest("SessionLifecycle", "StateFolderBehindALinkIsUsed",
                                               relocated),
              0);
    std::filesystem::remove_all(root);
}

namespace {

constexpr const char* kAsUserVariable = "QV_TEST_AS_USER";   // "uid" or "uid:gid of a group"
constexpr const char* kExpectedVariable = "QV_TEST_EXPECTED"; // "", or "code|text|text..."

/// Makes this process the user QV_TEST_AS_USER names, member of the group it
/// names only.
void becomeTheOtherUser() {
    const std::string who = std::getenv(kAsUserVariable);
    const auto uid = static_cast<uid_t>(std::stoul(who));
    std::vector<gid_t> groups;
    if (const std::size_t colon = who.find(':'); colon != std::string::npos)
        groups.push_back(static_cast<gid_t>(std::stoul(who.substr(colon + 1))));
    ASSERT_EQ(::setgroups(groups.size(), groups.data()), 0);
    ASSERT_EQ(::setgid(uid), 0);
    ASSERT_EQ(::setuid(uid), 0);
}

} // namespace

// Run by the test below, as the user QV_TEST_AS_USER when it is set: opens a
// simulated session; QV_TEST_EXPECTED empty: it opens; else the code (hex)
// and the texts the error of session 0 holds, separated by '|'.
TEST_F(SessionLifecycle, DISABLED_OpensWithTheSharedState) {
    if (std::getenv(kAsUserVariable) != nullptr) {
        becomeTheOtherUser();
    }
    std::vector<std::string> expected;
    {
        std::istringstream parts(std::getenv(kExpectedVariable));
        for (std::string part; std::getline(parts, part, '|');)
            expected.push_back(part);
    }
    ViSession vi = 0;
    const ViStatus opened = TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47"), VI_FALSE,
                                                      VI_FALSE, kSimulatedK47, &vi);
    if (expected.empty()) {
        EXPECT_EQ(opened, VI_SUCCESS);
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
        return;
    }
    EXPECT_EQ(opened, static_cast<ViStatus>(std::stoul(expected[0], nullptr, 16)));
    ViStatus primary = 0;
    char description[4096] = "";
    EXPECT_EQ(TarvexK47_GetError(VI_NULL, &primary, sizeof description, description), VI_SUCCESS);
    for (std::size_t i = 1; i < expected.size(); ++i)
        EXPECT_NE(std::string(description).find(expected[i]), std::string::npos)
            << "no \"" << expected[i] << "\" in:\n"
            << description;
}

// The state made private by root's first use (the README's first run) is
// refused to another user, saying whose it is and the two ways out. The
// README's recipe for sharing it then works on it: its folders first, which
// alone leave root's files of the first use, named with what was found and
// what is wanted; then its step for those files, after which a user of the
// group opens sessions, and root too. The state, and a copy of the texts the
// other user reads, lie in a folder of their own that others may enter: the
// build tree may lie below one they cannot (a home folder, a clone made with
// mktemp -d).
TEST(SharedStateRecipe, WorksWhereTheDriverWasUsedBefore) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to use the driver as root, apply the recipe and become another "
                        "user of the group";
    const group* users = ::getgrnam("users");
    if (users == nullptr)
        GTEST_SKIP() << "needs the group \"users\" to share the state with";
    auto run = [](const std::string& command) {
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    };
    const sharedstate::OpenState open;
    ASSERT_FALSE(open.root().empty()) << "no folder below " << std::filesystem::temp_directory_path();
    const std::string root = open.root();
    if (!sharedstate::othersReach(root + "/var/tarvex"))
        GTEST_SKIP() << "the temporary folder " << root << " keeps other users out";
    const std::string var = root + "/var";
    const std::string etc = root + "/etc";
    const std::string state = var + "/tarvex";
    const std::string texts = root + "/share";
    ASSERT_EQ(::mkdir((etc + "/tarvex").c_str(), 0755), 0);
    ASSERT_EQ(::chmod((etc + "/tarvex").c_str(), 0755), 0);
    std::filesystem::copy(plugintest::sharedDir(), texts, std::filesystem::copy_options::recursive);
    run("chmod -R a+rX " + texts);
    const std::string nobody = "65534";
    const std::string member = nobody + ":" + std::to_string(users->gr_gid);
    auto openAs = [&](const std::string& asUser, const std::string& expected) {
        std::vector<std::string> environment = {open.answers(),
                                                std::string(plugintest::kSharedDirVariable) + "=" + texts,
                                                std::string(kExpectedVariable) + "=" + expected};
        if (!asUser.empty())
            environment.push_back(std::string(kAsUserVariable) + "=" + asUser);
        return testing_process::runDisabledTest("SessionLifecycle", "OpensWithTheSharedState",
                                                environment);
    };

    EXPECT_EQ(openAs("", ""), 0) << "root's first use";
    EXPECT_EQ(openAs(member, "BFFA9408|belongs to another user|File Path: " + state + "\n" +
                               "|System error: EACCES, Permission denied" +
                               "|Found: folder, owner root (0), group root (0), mode 0700" +
                               "|Session group setting: " + etc + "/tarvex/session-group"),
              0);

    // The recipe: the group setting, then the folders.
    std::ofstream(etc + "/tarvex/session-group") << "users\n";
    ASSERT_EQ(::chmod((etc + "/tarvex/session-group").c_str(), 0644), 0);
    run("install -d -m 0755 " + state);
    run("install -d -m 2770 -g users " + state + "/lock " + state + "/shm");
    const std::string group = "users (" + std::to_string(users->gr_gid) + ")";
    EXPECT_EQ(openAs(member, "BFFA9406|File Path: " + state + "/lock/TarvexSessionInformationMutex\n" +
                               "|Found: regular file, owner root (0), group root (0), mode 0600" +
                               "|Wanted: a regular file of the group " + group +
                               ", no access for others (mode 0660)"),
              0);
    // Its step for the files the driver made before.
    run("find " + state + "/lock " + state + "/shm -type f -exec chgrp users {} + -exec chmod 0660 {} +");
    EXPECT_EQ(openAs(member, ""), 0) << "a user of the group";
    EXPECT_EQ(openAs("", ""), 0) << "root";
    EXPECT_EQ(openAs(member, ""), 0) << "a user of the group after root";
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
    const auto badName = [](const std::string& name) {
        return badOption(
            {"elaboration kSidlBitfileValues", "usage Invalid value for QVBitfile=" + name});
    };
    const auto bitfileTag = [](const std::string& value) {
        return badOption({"elaboration kSidlBitfileTag", "usage kSidlInvalidTag=Bitfile",
                          "usage kUsageTypeInvalidInput=Bitfile:" + value});
    };
    const std::string directory = bitfileDirectory("QV PXIe-K47");
    const std::string longName(256, 'b');
    const struct {
        std::string driverSetup;
        slidtest::Raised raised;
        std::string path;
    } cases[] = {
        {"QVBitfile:my.gxbitx", {}, directory + "my.gxbitx"},
        {"Model:K47", {}, directory + "default.gxbitx"},
        {"QVBitfile:" + std::string(255, 'b'), {}, directory + std::string(255, 'b')},
        // Longer than a folder entry can be.
        {"QVBitfile:" + longName, badName(longName), directory + longName},
        {"Bitfile:x", bitfileTag("x"), directory + "x"},
        {"QVBitfile:a;Bitfile:x", bitfileTag("x"), directory + "x"},
        // The name must stay inside the bitfile directory.
        {"QVBitfile:../other/evil.gxbitx", badName("../other/evil.gxbitx"),
         directory + "../other/evil.gxbitx"},
        {"QVBitfile:sub/evil.gxbitx", badName("sub/evil.gxbitx"), directory + "sub/evil.gxbitx"},
        {"QVBitfile:..", badName(".."), directory + ".."},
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

// Refused calls on an open simulated K47 (the device library itself): each
// leaves the session acquiring on the settings it had, which a read shows.
class RefusedSessionCalls : public plugintest::PluginTest {
protected:
    static constexpr ViInt32 kPoints = 2000;
    static constexpr ViAttr kVerticalRange = 1250001;

    struct Read {
        ViInt32 points = 0;
        ViReal64 xIncrement = 0.0;
        ViReal64 range = 0.0;
        ViReal64 highest = 0.0;
    };

    void SetUp() override {
        PluginTest::SetUp();
        tarvexsdi::setDeviceApiForNewSessions(nullptr);
        ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47Refused"), VI_FALSE,
                                            VI_FALSE, kSimulatedK47, &vi),
                  VI_SUCCESS);
        ASSERT_EQ(TarvexK47_ConfigureVertical(vi, "0", 4.0, 0.0, 1, 1.0, VI_TRUE), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_ConfigureHorizontalTiming(vi, 1.0e8, kPoints, 50.0, 1, VI_TRUE),
                  VI_SUCCESS);
        ASSERT_EQ(TarvexK47_ConfigureTriggerImmediate(vi), VI_SUCCESS);
        reference = read();
        ASSERT_EQ(reference.points, kPoints);
        ASSERT_DOUBLE_EQ(reference.xIncrement, 1.0e-8);
        ASSERT_EQ(reference.range, 4.0);
        // The simulated sine scales with the range: a read on the default
        // range (ten times this one) peaks ten times as high.
        ASSERT_GT(reference.highest, 0.5);
        ASSERT_LT(reference.highest, 4.0);
    }
    void TearDown() override {
        if (vi != 0) {
            EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
        }
        PluginTest::TearDown();
    }

    Read read() {
        Read r;
        std::vector<ViReal64> data(kPoints + 1, 1234.5);
        ViReal64 initialX = 0.0;
        EXPECT_EQ(TarvexK47_ReadWaveform(vi, "0", kPoints, 5000, data.data(), &r.points,
                                         &initialX, &r.xIncrement),
                  VI_SUCCESS);
        EXPECT_EQ(data[kPoints], 1234.5) << "written past the record";
        EXPECT_EQ(TarvexK47_GetAttributeViReal64(vi, "0", kVerticalRange, &r.range), VI_SUCCESS);
        if (r.points > 0)
            r.highest = *std::max_element(data.begin(), data.begin() + r.points);
        return r;
    }

    // The session acquires as it did before the refusal.
    void expectUnchanged() {
        const Read now = read();
        EXPECT_EQ(now.points, reference.points);
        EXPECT_EQ(now.xIncrement, reference.xIncrement);
        EXPECT_EQ(now.range, reference.range);
        EXPECT_NEAR(now.highest, reference.highest, 0.1 * reference.highest);
    }

    static std::string errorText(ViSession session) {
        ViStatus code = 0;
        char text[2048] = "";
        TarvexK47_GetError(session, &code, sizeof text, text);
        return text;
    }

    ViSession vi = 0;
    Read reference;
};

// A second initialisation of an open session touches nothing: the device
// session it holds stays its own.
TEST_F(RefusedSessionCalls, SecondInitialisationIsRefusedAndLeavesTheSessionOpen) {
    char bitfile[1024] = "";
    ASSERT_EQ(Ivi_GetAttributeViString(vi, VI_NULL, 1150375, 0, sizeof bitfile, bitfile),
              VI_SUCCESS);
    const struct {
        const char* what;
        std::function<ViStatus()> call;
    } calls[] = {
        {"IviInit",
         [&] { return TarvexK47_IviInit(const_cast<ViRsrc>("SimK47Refused"), VI_FALSE, VI_FALSE, vi); }},
        {"IviInitWithExtensions",
         [&] {
             return TarvexK47_IviInitWithExtensions(const_cast<ViRsrc>("SimK47Refused"), VI_FALSE,
                                                    VI_FALSE, vi, bitfile);
         }},
        {"IviInit with reset",
         [&] { return TarvexK47_IviInit(const_cast<ViRsrc>("SimK47Refused"), VI_FALSE, VI_TRUE, vi); }},
    };
    qvhtl::String open;
    ASSERT_EQ(tarvexcommon::getMessageTextStatus(vi, 3186, open), 0);
    ASSERT_FALSE(open.empty());
    for (const auto& c : calls) {
        SCOPED_TRACE(c.what);
        TarvexK47_ClearError(vi);
        EXPECT_EQ(c.call(), static_cast<ViStatus>(0xBFFA402E));
        const std::string text = errorText(vi);
        EXPECT_NE(text.find(open.c_str()), std::string::npos) << text;
        expectUnchanged();
        EXPECT_EQ(TarvexK47_reset(vi), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_ConfigureVertical(vi, "0", 4.0, 0.0, 1, 1.0, VI_TRUE), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_ConfigureHorizontalTiming(vi, 1.0e8, kPoints, 50.0, 1, VI_TRUE),
                  VI_SUCCESS);
        ASSERT_EQ(TarvexK47_ConfigureTriggerImmediate(vi), VI_SUCCESS);
        expectUnchanged();
    }
}

// Another driver's session is not this driver's to close: every close is
// refused, and the session and its attributes stay.
TEST_F(RefusedSessionCalls, AnotherDriversSessionIsRefusedAndLeftAlive) {
    ViSession other = 0;
    ASSERT_EQ(Ivi_SpecificDriverNew("Other", "", &other), VI_SUCCESS);
    ASSERT_EQ(Ivi_AddAttributeViInt32(other, 1234567, "OTHER_DRIVERS_ATTRIBUTE", 42, 0, VI_NULL,
                                      VI_NULL, VI_NULL),
              VI_SUCCESS);
    const std::int32_t sessions = ivi_standin_sessionCount();
    char message[1024] = "";
    const struct {
        const char* what;
        std::function<ViStatus()> call;
    } calls[] = {
        {"close", [&] { return TarvexK47_close(other); }},
        {"GxClose", [&] { return TarvexK47_GxClose(other, sizeof message, message); }},
        {"CalEnd", [&] { return TarvexK47_CalEnd(other, 0); }},
    };
    for (const auto& c : calls) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.call(), static_cast<ViStatus>(0xBFFA1190));
        EXPECT_EQ(Ivi_ValidateSession(other), VI_SUCCESS);
        EXPECT_EQ(ivi_standin_sessionCount(), sessions);
        EXPECT_EQ(ivi_standin_lockCount(other), 0);
        ViInt32 value = 0;
        EXPECT_EQ(Ivi_GetAttributeViInt32(other, VI_NULL, 1234567, 0, &value), VI_SUCCESS);
        EXPECT_EQ(value, 42);
        expectUnchanged();
    }
    EXPECT_EQ(Ivi_Dispose(other), VI_SUCCESS);
}

// This driver's session whose object an engine close already took is still
// disposed by close.
TEST_F(RefusedSessionCalls, SessionWithoutObjectIsStillDisposedByClose) {
    ASSERT_EQ(TarvexK47_IviClose(vi), VI_SUCCESS);
    ViAddr object = &object;
    ASSERT_EQ(Ivi_GetAttributeViAddr(vi, VI_NULL, tarvexcommon::TARVEX_ATTR_CPP_CLASS_PTR, 0,
                                     &object),
              VI_SUCCESS);
    ASSERT_EQ(object, nullptr);
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    EXPECT_EQ(Ivi_ValidateSession(vi), static_cast<ViStatus>(0xBFFA1190));
    vi = 0;
}

// The simulation's DriverSetup values are numbers as they stand: a text
// that is not one whole finite number within the field is refused, naming
// the tag and the value, and opens nothing.
TEST_F(RefusedSessionCalls, SimulationValuesThatAreNoNumbersAreRefused) {
    const std::int32_t sessions = ivi_standin_sessionCount();
    const struct {
        const char* tag;
        const char* value;
    } refused[] = {
        {"Noise", "nan"},       {"Noise", "inf"},        {"Noise", "-inf"},
        {"Noise", "abc"},       {"Noise", "5x"},         {"Noise", "1e999"},
        {"Noise", "0x10"},      {"MemorySize", "abc"},   {"MemorySize", "-1"},
        {"MemorySize", "5x"},   {"MemorySize", "1.5"},   {"MemorySize", "0x10"},
        {"MemorySize", "9223372036854775808"},           {"MemorySize", "18446744073709551616"},
    };
    for (const auto& c : refused) {
        const std::string setup = std::string(c.tag) + ":" + c.value;
        SCOPED_TRACE(setup);
        ViSession second = 123;
        const std::string options = std::string(kSimulatedK47) + ";" + setup;
        EXPECT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47Second"), VI_FALSE, VI_FALSE,
                                            options.c_str(), &second),
                  static_cast<ViStatus>(0xBFFA004C));
        EXPECT_EQ(second, 0);
        EXPECT_EQ(ivi_standin_sessionCount(), sessions);
        const std::string text = errorText(VI_NULL);
        EXPECT_NE(text.find(std::string("Invalid value for ") + c.tag + ": " + c.value),
                  std::string::npos)
            << text;
        expectUnchanged();
    }
    // Whole finite numbers within the fields open sessions that acquire.
    for (const char* setup : {"Noise:0", "Noise:2.5", "Noise:1e1", "MemorySize:268435456",
                              "Noise:0;MemorySize:9223372036854775807"}) {
        SCOPED_TRACE(setup);
        ViSession second = 0;
        const std::string options = std::string(kSimulatedK47) + ";" + setup;
        ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47Second"), VI_FALSE, VI_FALSE,
                                            options.c_str(), &second),
                  VI_SUCCESS);
        std::vector<ViReal64> data(1000);
        ViInt32 points = 0;
        ViReal64 initialX = 0.0, xIncrement = 0.0;
        EXPECT_EQ(TarvexK47_ReadWaveform(second, "0", 1000, 5000, data.data(), &points, &initialX,
                                         &xIncrement),
                  VI_SUCCESS);
        EXPECT_GT(points, 0);
        EXPECT_EQ(TarvexK47_close(second), VI_SUCCESS);
        expectUnchanged();
    }
}

} // namespace
