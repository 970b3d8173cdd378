// TarvexK47_SetAttribute* and TarvexK47_ResetAttribute of the attributes whose
// callbacks write other attributes, refused, on simulated K47, K48 and K49
// sessions (Noise:0): the start time (the initial-X switch, the trigger delay,
// the reference position), the minimum sample rate and the time per record
// (each resets the other's user setting) and the three measurement reference
// levels (a level per channel). A refused one leaves every attribute its
// callback wrote as it was, value and set-by-user mark, and the next read
// acquires as the user's settings say.
#include <cstdint>
#include <cstdio>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "TarvexK47.h"
#include "TarvexSDI/DeviceApi.h"
#include "TarvexSDI/SessionObject.h"
#include "common/PluginTest.h"
#include "support/exception.h"

namespace tarvextest {
namespace refusedattributecallbacks {
namespace {

constexpr ViStatus kInvalidValue = static_cast<ViStatus>(0xBFFA0010);
constexpr ViAttr kNumRecords = 1150001;
constexpr ViAttr kMinSampleRate = 1150009;
constexpr ViAttr kUseSpecInitialX = 1150067;
constexpr ViAttr kTimePerRecord = 1250007;
constexpr ViAttr kRefPosition = 1250011;
constexpr ViAttr kTriggerDelay = 1250015;
constexpr ViAttr kStartTime = 1250109;
constexpr ViAttr kHighRef = 1250607;
constexpr ViAttr kLowRef = 1250608;
constexpr ViAttr kMidRef = 1250609;
constexpr ViAttr kChannelLowRef = 1150038;
constexpr ViAttr kChannelMidRef = 1150039;
constexpr ViAttr kChannelHighRef = 1150040;
const char* const kModels[] = {"K47", "K48", "K49"};

// The device library, but for one real attribute whose writes it refuses
// while gRefusedWrite names it.
ViAttr gRefusedWrite = 0;

std::int32_t refusingSetAttributeDouble(std::uint64_t handle, const char* channel,
                                        std::int32_t id, double value, qverr_Status* status) {
    if (static_cast<ViAttr>(id) == gRefusedWrite && status->code >= 0) {
        qverr_Status_setCodeWithConstant(status, kInvalidValue, QVERR_SITE(kInvalidValue),
                                         nullptr);
        return status->code;
    }
    return tarvexsdi::deviceLibrary().SetAttributeDouble(handle, channel, id, value, status);
}

const tarvexsdi::DeviceApi& refusingDevice() {
    static const tarvexsdi::DeviceApi device = [] {
        tarvexsdi::DeviceApi api = tarvexsdi::deviceLibrary();
        api.SetAttributeDouble = refusingSetAttributeDouble;
        return api;
    }();
    return device;
}

struct Watched {
    ViAttr id;
    const char* channel; // "" session-wide
};

class RefusedAttributeCallbacks : public plugintest::PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        tarvexsdi::setDeviceApiForNewSessions(&refusingDevice());
    }
    void TearDown() override {
        gRefusedWrite = 0;
        tarvexsdi::setDeviceApiForNewSessions(nullptr);
        PluginTest::TearDown();
    }

    static ViSession open(const char* model) {
        ViSession vi = 0;
        const std::string options =
            std::string("Simulate=1,DriverSetup=Model:") + model + ";Noise:0";
        EXPECT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("RefusedCallbacks"), VI_FALSE,
                                            VI_TRUE, options.c_str(), &vi),
                  VI_SUCCESS);
        return vi;
    }

    /// Each attribute as the user sees it: the value asked for (as an export
    /// reads it) and the set-by-user mark.
    static std::string picture(ViSession vi, const std::vector<Watched>& watched) {
        std::string out;
        for (const Watched& w : watched) {
            ViInt32 type = 0;
            EXPECT_EQ(Ivi_GetAttributeType(vi, w.id, &type), VI_SUCCESS);
            char text[64] = "";
            ViStatus read = 0;
            if (type == IVI_VAL_BOOLEAN) {
                ViBoolean v = VI_FALSE;
                read = TarvexK47_GetAttributeWithOptionsViBoolean(vi, w.channel, w.id, 1, &v);
                std::snprintf(text, sizeof text, "%d", v);
            } else {
                ViReal64 v = 0.0;
                read = TarvexK47_GetAttributeWithOptionsViReal64(vi, w.channel, w.id, 1, &v);
                std::snprintf(text, sizeof text, "%a", v);
            }
            TarvexK47_ClearError(vi);
            ViBoolean set = VI_FALSE;
            EXPECT_EQ(TarvexK47_AttributeWasSetByUser(vi, w.channel, w.id, &set), VI_SUCCESS);
            out += std::to_string(w.id) + "@" + w.channel + " " +
                   (read < 0 ? std::string("unreadable") : text) + (set ? " set" : " not set") +
                   "\n";
        }
        return out;
    }

    /// Channel 0 read once: status, points and initial X, with the X
    /// increment in DX.
    static ViStatus readWaveform(ViSession vi, ViReal64& x0, ViReal64& dx) {
        std::vector<ViReal64> volts(4000);
        ViInt32 points = 0;
        return TarvexK47_ReadWaveform(vi, "0", static_cast<ViInt32>(volts.size()), 5000,
                                      volts.data(), &points, &x0, &dx);
    }

    static ViStatus errorCode(ViSession vi) {
        ViStatus code = 0;
        char text[4096] = "";
        EXPECT_GE(TarvexK47_GetError(vi, &code, sizeof text, text), VI_SUCCESS);
        return code;
    }
};

// The user's horizontal settings with a number of records the device refuses
// only when it verifies them: a start time before the trigger needs the time
// per record, which cannot be read then. Every such set and reset is refused;
// once the user sets one record, the read acquires as a session given the
// same settings without the refused call does (to within a sample: the
// trigger falls elsewhere between two samples each time).
TEST_F(RefusedAttributeCallbacks, ARefusedStartTimeLeavesDelayPositionAndTheNextRead) {
    const std::vector<Watched> watched = {
        {kUseSpecInitialX, ""}, {kTriggerDelay, ""}, {kRefPosition, ""}, {kStartTime, ""}};
    const std::function<ViStatus(ViSession)> refusals[] = {
        [](ViSession vi) { return TarvexK47_SetAttributeViReal64(vi, "", kStartTime, -1.0e-6); },
        [](ViSession vi) { return TarvexK47_SetAttributeViReal64(vi, "0", kStartTime, -1.0e-6); },
        [](ViSession vi) { return TarvexK47_SetAttributeViReal64(vi, "", kStartTime, 0.0); },
        [](ViSession vi) { return TarvexK47_SetAttributeViReal64(vi, "1", kStartTime, 0.0); },
        [](ViSession vi) { return TarvexK47_ResetAttribute(vi, "", kStartTime); },
    };
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        ViReal64 expectedX0 = 0.0, dx = 0.0;
        {
            const ViSession vi = open(model);
            ASSERT_EQ(TarvexK47_ConfigureHorizontalTiming(vi, 1.0e8, 1000, 50.0, 1, VI_TRUE),
                      VI_SUCCESS);
            ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "", kTriggerDelay, 1.0e-6), VI_SUCCESS);
            ASSERT_EQ(readWaveform(vi, expectedX0, dx), VI_SUCCESS);
            EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
        }
        for (const ViInt32 records : {0, -1}) {
            for (std::size_t i = 0; i < std::size(refusals); ++i) {
                SCOPED_TRACE("records " + std::to_string(records) + ", refusal " +
                             std::to_string(i));
                const ViSession vi = open(model);
                ASSERT_EQ(
                    TarvexK47_ConfigureHorizontalTiming(vi, 1.0e8, 1000, 50.0, records, VI_TRUE),
                    VI_SUCCESS);
                ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "", kTriggerDelay, 1.0e-6),
                          VI_SUCCESS);
                const std::string before = picture(vi, watched);
                const ViStatus refused = refusals[i](vi);
                EXPECT_EQ(refused, kInvalidValue);
                EXPECT_EQ(errorCode(vi), refused);
                EXPECT_EQ(picture(vi, watched), before);

                ASSERT_EQ(TarvexK47_SetAttributeViInt64(vi, "", kNumRecords, 1), VI_SUCCESS);
                ViReal64 x0 = 0.0, step = 0.0;
                EXPECT_EQ(readWaveform(vi, x0, step), VI_SUCCESS);
                EXPECT_NEAR(x0, expectedX0, dx);
                EXPECT_EQ(step, dx);
                EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
            }
        }
    }
}

// The time per record cannot be read while the delay is no number either:
// a start time before the trigger replaces the delay first and is taken, and
// the failed first read leaves no trace.
TEST_F(RefusedAttributeCallbacks, AStartTimeReplacingARefusedDelayIsTakenWithoutAnError) {
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        const ViSession vi = open(model);
        ASSERT_EQ(TarvexK47_ConfigureHorizontalTiming(vi, 1.0e8, 1000, 50.0, 1, VI_TRUE),
                  VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "", kStartTime,
                                                 std::numeric_limits<double>::quiet_NaN()),
                  VI_SUCCESS);
        EXPECT_EQ(TarvexK47_SetAttributeViReal64(vi, "", kStartTime, -2.0e-6), VI_SUCCESS);
        EXPECT_EQ(errorCode(vi), VI_SUCCESS);
        ViReal64 position = 0.0, delay = -1.0;
        EXPECT_EQ(TarvexK47_GetAttributeViReal64(vi, "", kRefPosition, &position), VI_SUCCESS);
        EXPECT_EQ(TarvexK47_GetAttributeViReal64(vi, "", kTriggerDelay, &delay), VI_SUCCESS);
        // 2 us of a record of 1000 points at 100 MS/s (10 us).
        EXPECT_NEAR(position, 20.0, 1e-9);
        EXPECT_EQ(delay, 0.0);
        ViReal64 x0 = 0.0, dx = 0.0;
        EXPECT_EQ(readWaveform(vi, x0, dx), VI_SUCCESS);
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

struct Case {
    const char* name;
    /// The user's settings before the refused call.
    std::function<void(ViSession)> settings;
    /// The call, refused by injection in the engine or the device.
    std::function<ViStatus(ViSession)> refused;
    std::vector<Watched> watched;
};

void horizontal(ViSession vi) {
    ASSERT_EQ(TarvexK47_ConfigureHorizontalTiming(vi, 1.0e8, 1000, 50.0, 1, VI_TRUE), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "", kTriggerDelay, 1.0e-6), VI_SUCCESS);
}

// The engine refuses the second real write after the call's own: the
// position of the start time's callback (which writes the switch, the delay,
// then the position), the second channel's level of a reference level's
// (which writes the level of each channel).
ViStatus refusingTheSecondRealWrite(const std::function<ViStatus()>& call) {
    ivi_standin_inject("Ivi_SetAttributeViReal64", kInvalidValue, 2, 1);
    const ViStatus status = call();
    ivi_standin_inject("Ivi_SetAttributeViReal64", VI_SUCCESS, 0, 0);
    return status;
}

// The engine refuses the real write after SKIP of them: 0 the reset's own
// write of the session-wide level's default, 1 and 2 the channel levels its
// callback writes; or the engine's reset itself.
ViStatus refusingRealWrite(int skip, const std::function<ViStatus()>& call) {
    ivi_standin_inject("Ivi_SetAttributeViReal64", kInvalidValue, skip, 1);
    const ViStatus status = call();
    ivi_standin_inject("Ivi_SetAttributeViReal64", VI_SUCCESS, 0, 0);
    return status;
}

ViStatus refusingTheEngineReset(const std::function<ViStatus()>& call) {
    ivi_standin_inject("Ivi_ResetAttribute", kInvalidValue, 0, 1);
    const ViStatus status = call();
    ivi_standin_inject("Ivi_ResetAttribute", VI_SUCCESS, 0, 0);
    return status;
}

std::function<void(ViSession)> levels(ViAttr composite, ViAttr channelLevel, ViReal64 user) {
    return [=](ViSession vi) {
        ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "", composite, user), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "0", channelLevel, user + 2.0), VI_SUCCESS);
    };
}

std::vector<Watched> levelWatch(ViAttr composite, ViAttr channelLevel) {
    return {{composite, ""}, {channelLevel, "0"}, {channelLevel, "1"}};
}

ViStatus refusedByTheDevice(ViAttr id, const std::function<ViStatus()>& call) {
    gRefusedWrite = id;
    const ViStatus status = call();
    gRefusedWrite = 0;
    return status;
}

// clang-format off
const Case kCases[] = {
    {"start time after the trigger", horizontal,
     [](ViSession vi) { return refusingTheSecondRealWrite([=] { return TarvexK47_SetAttributeViReal64(vi, "", kStartTime, 2.0e-6); }); },
     {{kUseSpecInitialX, ""}, {kTriggerDelay, ""}, {kRefPosition, ""}, {kStartTime, ""}}},
    {"start time before the trigger", horizontal,
     [](ViSession vi) { return refusingTheSecondRealWrite([=] { return TarvexK47_SetAttributeViReal64(vi, "", kStartTime, -2.0e-6); }); },
     {{kUseSpecInitialX, ""}, {kTriggerDelay, ""}, {kRefPosition, ""}, {kStartTime, ""}}},
    {"start time reset",
     [](ViSession vi) {
         horizontal(vi);
         ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "", kStartTime, -3.0e-6), VI_SUCCESS);
         ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "", kTriggerDelay, 1.0e-6), VI_SUCCESS);
     },
     [](ViSession vi) { return refusingTheSecondRealWrite([=] { return TarvexK47_ResetAttribute(vi, "", kStartTime); }); },
     {{kUseSpecInitialX, ""}, {kTriggerDelay, ""}, {kRefPosition, ""}, {kStartTime, ""}}},
    {"minimum sample rate after the user's time per record",
     [](ViSession vi) { ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "", kTimePerRecord, 2.0e-5), VI_SUCCESS); },
     [](ViSession vi) { return refusedByTheDevice(kMinSampleRate, [=] { return TarvexK47_SetAttributeViReal64(vi, "", kMinSampleRate, 5.0e7); }); },
     {{kTimePerRecord, ""}, {kMinSampleRate, ""}}},
    {"time per record after the user's minimum sample rate",
     [](ViSession vi) { ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "", kMinSampleRate, 5.0e7), VI_SUCCESS); },
     [](ViSession vi) { return refusedByTheDevice(kTimePerRecord, [=] { return TarvexK47_SetAttributeViReal64(vi, "", kTimePerRecord, 2.0e-5); }); },
     {{kMinSampleRate, ""}, {kTimePerRecord, ""}}},
    {"low reference level", levels(kLowRef, kChannelLowRef, 15.0),
     [](ViSession vi) { return refusingTheSecondRealWrite([=] { return TarvexK47_SetAttributeViReal64(vi, "", kLowRef, 20.0); }); },
     levelWatch(kLowRef, kChannelLowRef)},
    {"mid reference level", levels(kMidRef, kChannelMidRef, 45.0),
     [](ViSession vi) { return refusingTheSecondRealWrite([=] { return TarvexK47_SetAttributeViReal64(vi, "", kMidRef, 40.0); }); },
     levelWatch(kMidRef, kChannelMidRef)},
    {"high reference level", levels(kHighRef, kChannelHighRef, 85.0),
     [](ViSession vi) { return refusingTheSecondRealWrite([=] { return TarvexK47_SetAttributeViReal64(vi, "", kHighRef, 80.0); }); },
     levelWatch(kHighRef, kChannelHighRef)},
    {"low reference level reset", levels(kLowRef, kChannelLowRef, 15.0),
     [](ViSession vi) { return refusingTheSecondRealWrite([=] { return TarvexK47_ResetAttribute(vi, "", kLowRef); }); },
     levelWatch(kLowRef, kChannelLowRef)},
    {"mid reference level reset", levels(kMidRef, kChannelMidRef, 45.0),
     [](ViSession vi) { return refusingTheSecondRealWrite([=] { return TarvexK47_ResetAttribute(vi, "", kMidRef); }); },
     levelWatch(kMidRef, kChannelMidRef)},
    {"high reference level reset", levels(kHighRef, kChannelHighRef, 85.0),
     [](ViSession vi) { return refusingTheSecondRealWrite([=] { return TarvexK47_ResetAttribute(vi, "", kHighRef); }); },
     levelWatch(kHighRef, kChannelHighRef)},
    {"high reference level reset, its own write refused", levels(kHighRef, kChannelHighRef, 85.0),
     [](ViSession vi) { return refusingRealWrite(0, [=] { return TarvexK47_ResetAttribute(vi, "", kHighRef); }); },
     levelWatch(kHighRef, kChannelHighRef)},
    {"high reference level reset, channel 0's write refused", levels(kHighRef, kChannelHighRef, 85.0),
     [](ViSession vi) { return refusingRealWrite(1, [=] { return TarvexK47_ResetAttribute(vi, "", kHighRef); }); },
     levelWatch(kHighRef, kChannelHighRef)},
    {"low reference level reset, its own write refused", levels(kLowRef, kChannelLowRef, 15.0),
     [](ViSession vi) { return refusingRealWrite(0, [=] { return TarvexK47_ResetAttribute(vi, "", kLowRef); }); },
     levelWatch(kLowRef, kChannelLowRef)},
    {"high reference level reset refused by the engine", levels(kHighRef, kChannelHighRef, 85.0),
     [](ViSession vi) { return refusingTheEngineReset([=] { return TarvexK47_ResetAttribute(vi, "", kHighRef); }); },
     levelWatch(kHighRef, kChannelHighRef)},
    {"start time reset, its own write refused",
     [](ViSession vi) {
         horizontal(vi);
         ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "", kStartTime, -3.0e-6), VI_SUCCESS);
     },
     [](ViSession vi) { return refusingRealWrite(0, [=] { return TarvexK47_ResetAttribute(vi, "", kStartTime); }); },
     {{kUseSpecInitialX, ""}, {kTriggerDelay, ""}, {kRefPosition, ""}, {kStartTime, ""}}},
};
// clang-format on

TEST_F(RefusedAttributeCallbacks, ARefusedSetOrResetPutsBackWhatItsCallbackWrote) {
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        for (const Case& c : kCases) {
            SCOPED_TRACE(c.name);
            const ViSession vi = open(model);
            ViInt32 channels = 0;
            ASSERT_EQ(TarvexK47_GetAttributeViInt32(vi, "", IVI_ATTR_CHANNEL_COUNT, &channels),
                      VI_SUCCESS);
            ASSERT_GE(channels, 2);
            c.settings(vi);
            const std::string before = picture(vi, c.watched);
            TarvexK47_ClearError(vi);
            const ViStatus refused = c.refused(vi);
            EXPECT_EQ(refused, kInvalidValue);
            EXPECT_EQ(errorCode(vi), refused);
            EXPECT_EQ(picture(vi, c.watched), before);
            EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
        }
    }
}

} // namespace
} // namespace refusedattributecallbacks
} // namespace tarvextest
