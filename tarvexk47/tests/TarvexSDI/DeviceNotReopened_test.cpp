// A call that closes the device and opens it again (a reset, ResetWithDefaults,
// a self-calibration, Disable) whose open fails: it returns that failure, and
// every later call that needs the device is refused with 0xBFFA1190 and a text
// that says what happened and what brings the device back. Another reset opens
// it again; a close succeeds. On simulated sessions with the device library,
// whose open is made to fail.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "TarvexK47.h"
#include "TarvexK47Attributes.h"
#include "TarvexSDI/DeviceApi.h"
#include "TarvexSDI/SessionObject.h"
#include "common/PluginTest.h"
#include "common/TextTables.h"

namespace {

constexpr ViStatus kDnrNoSession = static_cast<ViStatus>(0xBFFA1190);
constexpr ViStatus kDnrOpenFailed = -52001;
constexpr ViAttr kDnrVerticalRange = 1250001;

// Read at every simulated open, so a test can let the first open pass and make a later one fail
// without changing the table.
bool gDnrOpenFails = false;
tarvexsdi::DeviceApi gDnrDevice{};

// A failing open sets the same code in the status and in the return value and leaves the handle
// alone. Otherwise the call goes to the device library, so sessions behave normally until the flag
// is set.
tarvexsdi::DeviceStatus dnrOpenSimulated(const char* resourceName, const char* deviceResourceName,
                                         std::int32_t productCode, std::uint64_t* handle,
                                         ViSession vi, qverr_Status* status) {
    if (gDnrOpenFails) {
        qverr_Status_setCode(status, kDnrOpenFailed);
        return kDnrOpenFailed;
    }
    return tarvexsdi::deviceLibrary().OpenSimulatedSession(resourceName, deviceResourceName,
                                                           productCode, handle, vi, status);
}

struct DnrReopening {
    const char* name;
    std::function<ViStatus(ViSession)> call;
};
// Each entry is a public call that closes and opens the device on its way. A new call of that kind
// belongs in this table to get the same checks.
const DnrReopening kDnrReopenings[] = {
    {"reset", [](ViSession vi) { return TarvexK47_reset(vi); }},
    {"ResetWithDefaults", [](ViSession vi) { return TarvexK47_ResetWithDefaults(vi); }},
    {"CalSelfCalibrate", [](ViSession vi) { return TarvexK47_CalSelfCalibrate(vi, "", 0); }},
    {"Disable", [](ViSession vi) { return TarvexK47_Disable(vi); }},
};

class DeviceNotReopened : public plugintest::PluginTest {
protected:
    // The table is a full copy of the library's with one entry replaced, and it is complete before
    // new sessions are pointed at it. It is a global because its address is handed over.
    void SetUp() override {
        PluginTest::SetUp();
        gDnrDevice = tarvexsdi::deviceLibrary();
        gDnrDevice.OpenSimulatedSession = &dnrOpenSimulated;
        gDnrOpenFails = false;
        tarvexsdi::setDeviceApiForNewSessions(&gDnrDevice);
    }
    // Takes the table away again, so that sessions of later tests do not open through it.
    void TearDown() override {
        tarvexsdi::setDeviceApiForNewSessions(nullptr);
        gDnrOpenFails = false;
        PluginTest::TearDown();
    }

    /// The session's error: its code and description, cleared.
    static std::pair<ViStatus, std::string> error(ViSession vi) {
        ViStatus code = 0;
        char text[1024] = "";
        EXPECT_EQ(TarvexK47_GetError(vi, &code, sizeof text, text), VI_SUCCESS);
        return {code, text};
    }
};

} // namespace

TEST_F(DeviceNotReopened, LaterCallsSayTheDeviceCouldNotBeOpenedAgainUntilAReset) {
    // The text comes from the plug-in's own message table, so a new wording there does not break
    // the search below. The check that follows also catches an empty entry, which would be found
    // in any text.
    const std::string why = texttables::englishText(texttables::kPluginMessages, "3236");
    ASSERT_NE(why.find("could not be opened again"), std::string::npos) << why;
    for (const DnrReopening& reopening : kDnrReopenings) {
        SCOPED_TRACE(reopening.name);
        ViSession vi = 0;
        ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimNotReopened"), VI_FALSE,
                                            VI_FALSE, "Simulate=1,DriverSetup=Model:K47", &vi),
                  VI_SUCCESS);
        // Set after the session exists, since its initialization goes through the same open.
        gDnrOpenFails = true;
        EXPECT_LT(reopening.call(vi), 0);
        // From here an open would succeed. The calls below must be refused all the same: they do
        // not try to open the device on their own.
        gDnrOpenFails = false;
        // Removes the error of the failed reopening, so the codes read below come from the later
        // calls.
        TarvexK47_ClearError(vi);

        // A read, a write and a status query, so that the refusal is seen on different ways to the
        // device.
        const std::function<ViStatus()> later[] = {
            [&] {
                ViReal64 range = 0.0;
                return TarvexK47_GetAttributeViReal64(vi, "0", kDnrVerticalRange, &range);
            },
            [&] { return TarvexK47_SetAttributeViReal64(vi, "0", kDnrVerticalRange, 2.0); },
            [&] {
                ViInt32 state = 0;
                return TarvexK47_AcquisitionStatus(vi, &state);
            },
        };
        for (const auto& call : later) {
            EXPECT_EQ(call(), kDnrNoSession);
            // Taking the error clears it, so each call has to set the code and the text anew.
            const auto [code, text] = error(vi);
            EXPECT_EQ(code, kDnrNoSession);
            EXPECT_NE(text.find(why), std::string::npos) << text;
        }

        EXPECT_EQ(TarvexK47_reset(vi), VI_SUCCESS);
        ViReal64 range = 0.0;
        EXPECT_EQ(TarvexK47_GetAttributeViReal64(vi, "0", kDnrVerticalRange, &range),
                  VI_SUCCESS);
        // The range started at 0.0, so a positive value shows that the read reached an open
        // device.
        EXPECT_GT(range, 0.0);
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

TEST_F(DeviceNotReopened, ASessionWithoutItsDeviceCloses) {
    ViSession vi = 0;
    ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimNotReopened"), VI_FALSE, VI_FALSE,
                                        "Simulate=1,DriverSetup=Model:K47", &vi),
              VI_SUCCESS);
    // The flag stays set through the close, which must succeed without a device session and
    // without opening one.
    gDnrOpenFails = true;
    EXPECT_LT(TarvexK47_reset(vi), 0);
    EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
}
