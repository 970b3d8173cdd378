// The device bridge over the device library itself: a simulated K47 opened,
// configured, acquired, fetched and closed through the production table.
#include <cstdint>
#include <memory>
#include <vector>

#include "TarvexSDI/BridgeErrors.h"
#include "TarvexSDI/DeviceBridge.h"
#include "common/PluginTest.h"
#include "qvK47API.h"
#include "qvK47ProductIds.h"

namespace tarvextest {
namespace {

// The status codes have their top bit set, so as hex literals they are unsigned; the cast gives
// the negative ViStatus that the calls return, and the comparisons below stay between equal types.
constexpr ViStatus code(std::uint32_t bits) {
    return static_cast<ViStatus>(bits);
}

// Device attributes used here.
constexpr ViAttr kNumberOfRecords = 1150001;
constexpr ViAttr kMinNumberOfPoints = 1250009;
constexpr ViAttr kMinSampleRate = 1150009;
constexpr ViAttr kChannelEnabled = 1250005;
constexpr ViAttr kFetchChannelSelected = 1150501;
constexpr ViAttr kVerticalRange = 1250001;
constexpr ViAttr kActualRecordLength = 1250008;
constexpr ViAttr kActualSampleRate = 1250010;
constexpr ViInt32 kFetchVolts = 8;
constexpr ViInt32 kDesiredValue = 1;
constexpr ViInt32 kCommitted = 4;

// Builds a bare IVI session by hand instead of calling the driver's exported init, so the bridge
// is driven directly. SetUp leaves the bridge unopened; each test opens it under its own resource
// name.
class SimulatedDeviceTest : public plugintest::PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        ASSERT_EQ(Ivi_SpecificDriverNew("Tarvex", "Simulate=1", &vi), VI_SUCCESS);
        ASSERT_EQ(Ivi_AddAttributeViInt32(vi, 1199999, "SECM_ATTR_LANGUAGE", 0, 0x18, VI_NULL,
                                          VI_NULL, VI_NULL),
                  VI_SUCCESS);
        ASSERT_EQ(Ivi_AddAttributeViInt32(vi, tarvexsdi::TARVEX_ATTR_PRODUCT_CODE, "PRODUCT",
                                          QVK47_PRODUCT_ID_K47, IVI_VAL_HIDDEN, VI_NULL, VI_NULL,
                                          VI_NULL),
                  VI_SUCCESS);
        // The tests address channels "0" and "1" by these names.
        ASSERT_EQ(Ivi_BuildChannelTable(vi, "0,1", VI_FALSE, VI_NULL), VI_SUCCESS);
    }
    void TearDown() override {
        // The bridge goes before the base fixture is torn down. Left to the member's destructor,
        // it would outlive PluginTest::TearDown, and the refusal test never closes it itself.
        bridge.reset();
        PluginTest::TearDown();
    }

    ViSession vi = 0;
    std::unique_ptr<tarvexsdi::tSDI> bridge = std::make_unique<tarvexsdi::tSDI>();
};

TEST_F(SimulatedDeviceTest, OpenConfigureAcquireFetchAndClose) {
    ASSERT_EQ(bridge->open(vi, "SimBridge", "SimBridge", "SimBridge", ""), VI_SUCCESS);
    // Kept because the bridge reports 0 once closed, while the last check needs the old value.
    const std::uint64_t handle = bridge->handle();
    ASSERT_NE(handle, 0u);

    ASSERT_EQ(bridge->setAttributeViInt64("", kNumberOfRecords, 1), VI_SUCCESS);
    // At least 1000 points at 1.0e8 samples per second, so about 10 microseconds of signal.
    ASSERT_EQ(bridge->setAttributeViInt64("", kMinNumberOfPoints, 1000), VI_SUCCESS);
    ASSERT_EQ(bridge->setAttributeViReal64("", kMinSampleRate, 1.0e8), VI_SUCCESS);
    for (const char* channel : {"0", "1"}) {
        ASSERT_EQ(bridge->setAttributeViBoolean(channel, kChannelEnabled, VI_TRUE), VI_SUCCESS);
        ASSERT_EQ(bridge->setAttributeViBoolean(channel, kFetchChannelSelected, VI_TRUE),
                  VI_SUCCESS);
        ASSERT_EQ(bridge->setAttributeViReal64(channel, kVerticalRange, 2.0), VI_SUCCESS);
    }
    ViReal64 range = 0;
    // Read before the commit: the value just set must come back for the named channel.
    EXPECT_EQ(bridge->getAttributeWithOptionsViReal64("1", kVerticalRange, kDesiredValue, &range),
              VI_SUCCESS);
    EXPECT_EQ(range, 2.0);

    ASSERT_EQ(bridge->commit(), VI_SUCCESS);
    ViInt32 state = 0;
    // Asked between commit and initiate, so that the state seen is the one the commit alone
    // produced.
    EXPECT_EQ(bridge->getSessionState(&state), VI_SUCCESS);
    EXPECT_EQ(state, kCommitted);
    ASSERT_EQ(bridge->initiate(), VI_SUCCESS);

    ViInt64 samples = 0;
    ViReal64 rate = 0;
    // The settings above are minimums, so the buffers and the expected sample spacing are taken
    // from what the device reports, not from the requested 1000 and 1.0e8.
    ASSERT_EQ(bridge->getAttributeViInt64("", kActualRecordLength, &samples), VI_SUCCESS);
    ASSERT_EQ(bridge->getAttributeViReal64("", kActualSampleRate, &rate), VI_SUCCESS);
    ASSERT_GE(samples, 1000);
    ASSERT_GT(rate, 0.0);

    // One record of two channels, the list in reverse: the caller's first
    // entries belong to channel 1.
    std::vector<std::vector<double>> volts(2,
                                           std::vector<double>(static_cast<std::size_t>(samples)));
    // One pointer for each channel in the list, each to room for `samples` doubles, the count
    // passed to the fetch.
    void* data[2] = {volts[0].data(), volts[1].data()};
    qvK47API_WaveformInfo info[2] = {};
    ASSERT_EQ(bridge->fetch("1,0", static_cast<ViInt32>(samples), kFetchVolts, data, info, 5.0),
              VI_SUCCESS);
    for (const qvK47API_WaveformInfo& waveform : info) {
        EXPECT_EQ(waveform.actualSamples, samples);
        // At a rate of exactly 1.0e8 this would be 1.0e-8 seconds.
        EXPECT_DOUBLE_EQ(waveform.xIncrement, 1.0 / rate);
    }

    EXPECT_EQ(bridge->close(), VI_SUCCESS);
    EXPECT_EQ(bridge->handle(), 0u);
    // The device library no longer knows the handle.
    std::int32_t after = 0;
    // Goes straight to the library, since the closed bridge no longer holds the handle.
    EXPECT_EQ(qvK47API_GetSessionState(handle, &after, nullptr), code(0xBFFA1190));
    qvK47API_clearLastError(0);
}

TEST_F(SimulatedDeviceTest, ADeviceRefusalBecomesThePluginsError) {
    ASSERT_EQ(bridge->open(vi, "SimBridgeRefusal", "SimBridgeRefusal", "SimBridgeRefusal", ""),
              VI_SUCCESS);
    // Software trigger edges are 0 to 3.
    EXPECT_EQ(bridge->sendSoftwareTriggerEdge(4), code(0xBFFA0010));
    // The refusal must also be recorded on the IVI session, not just returned.
    EXPECT_EQ(takeError(vi).primary, code(0xBFFA0010));
    // The highest valid edge passes, which pins the limit and shows that the refusal left the
    // bridge usable.
    EXPECT_EQ(bridge->sendSoftwareTriggerEdge(3), VI_SUCCESS);
}

} // namespace
} // namespace tarvextest
