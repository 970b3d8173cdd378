// Fetches through the exported functions over a simulated K47 and the device
// library itself: the class functions, a read, and the fetch cache.
#include <cstdint>
#include <vector>

#include "TarvexK47.h"
#include "TarvexSDI/SessionObject.h"
#include "common/PluginTest.h"

namespace tarvextest {
namespace {

constexpr ViInt32 kSamples = 1000;

class SimulatedFetch : public plugintest::PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        tarvexsdi::setDeviceApiForNewSessions(nullptr);
        ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimFetchK47"), VI_FALSE, VI_TRUE,
                                            "Simulate=1,DriverSetup=Model:K47", &vi),
                  VI_SUCCESS);
        ASSERT_EQ(TarvexK47_ConfigureVertical(vi, "0", 2.0, 0.0, 1, 1.0, VI_TRUE), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_ConfigureHorizontalTiming(vi, 1.0e8, kSamples, 50.0, 1, VI_TRUE),
                  VI_SUCCESS);
        ASSERT_EQ(TarvexK47_ConfigureTriggerEdge(vi, "0", 0.0, 1, 1, 0.0, 0.0), VI_SUCCESS);
    }
    void TearDown() override {
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
        PluginTest::TearDown();
    }
    void acquire() {
        ASSERT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_WaitForAcquisitionToFinish(vi, 5000), VI_SUCCESS);
    }

    ViSession vi = 0;
};

TEST_F(SimulatedFetch, ClassFunctionsReturnTheRecordOfTheFetch) {
    acquire();
    std::vector<ViReal64> volts(kSamples);
    WaveformInfo info{};
    ASSERT_EQ(TarvexK47_Fetch(vi, "0", 1.0, kSamples, volts.data(), &info), VI_SUCCESS);
    EXPECT_EQ(info.actualSamples, kSamples);
    EXPECT_DOUBLE_EQ(info.xIncrement, 1e-8);

    std::vector<ViReal64> waveform(kSamples);
    ViInt32 points = 0;
    ViReal64 initialX = 1.0, xIncrement = 0.0;
    ASSERT_EQ(TarvexK47_FetchWaveform(vi, "0", kSamples, waveform.data(), &points, &initialX,
                                      &xIncrement),
              VI_SUCCESS);
    EXPECT_EQ(points, kSamples);
    EXPECT_EQ(initialX, info.relativeInitialX);
    EXPECT_EQ(xIncrement, info.xIncrement);

    // A read acquires again by itself.
    points = 0;
    ASSERT_EQ(TarvexK47_ReadWaveform(vi, "0", kSamples, 2500, waveform.data(), &points, &initialX,
                                     &xIncrement),
              VI_SUCCESS);
    EXPECT_EQ(points, kSamples);
}

TEST_F(SimulatedFetch, CachedDoublesAreTheFetchedCodesScaled) {
    ASSERT_EQ(TarvexK47_RequestPrivilege(vi, 1), VI_SUCCESS);
    acquire();
    std::vector<ViInt8> codes(kSamples);
    WaveformInfo info{};
    ASSERT_EQ(TarvexK47_FetchBinary8(vi, "0", 1.0, kSamples, codes.data(), &info), VI_SUCCESS);
    ASSERT_EQ(info.actualSamples, kSamples);

    std::vector<ViReal64> volts(kSamples);
    WaveformInfo cached{};
    ASSERT_EQ(TarvexK47_CachedFetch(vi, "0", kSamples, 8, volts.data(), &cached), VI_SUCCESS);
    EXPECT_EQ(cached.actualSamples, kSamples);
    EXPECT_EQ(cached.gain, 1.0);
    EXPECT_EQ(cached.offset, 0.0);
    EXPECT_EQ(cached.relativeInitialX, info.relativeInitialX);
    for (ViInt32 i = 0; i < kSamples; ++i)
        ASSERT_DOUBLE_EQ(volts[i], codes[i] * info.gain + info.offset) << i;

    // A new acquisition empties the cache: the cached fetch fails with the
    // device's "no record" code and delivers 0 samples.
    acquire();
    WaveformInfo empty{};
    empty.actualSamples = kSamples;
    EXPECT_EQ(TarvexK47_CachedFetch(vi, "0", kSamples, 8, volts.data(), &empty),
              static_cast<ViStatus>(0xBFFA4016));
    EXPECT_EQ(empty.actualSamples, 0);
}

} // namespace
} // namespace tarvextest
