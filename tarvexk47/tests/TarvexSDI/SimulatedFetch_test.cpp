// Fetches through the exported functions over a simulated K47 and the device
// library itself: the class functions, a read, and the fetch cache.
#include <cstdint>
#include <functional>
#include <vector>

#include "TarvexK47.h"
#include "TarvexSDI/SessionObject.h"
#include "common/GxHostStandIn.h"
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

// Every fetch the device refuses (a negative sample count, a complex or an
// unlisted data type) leaves the session as able to fetch as before: the
// next plain fetch returns the same record, in this acquisition and the next.
TEST_F(SimulatedFetch, ARefusedFetchLeavesTheNextFetchesWorking) {
    acquire();
    std::vector<ViReal64> reference(kSamples);
    WaveformInfo referenceInfo{};
    ASSERT_EQ(TarvexK47_Fetch(vi, "0", 1.0, kSamples, reference.data(), &referenceInfo),
              VI_SUCCESS);

    // Room for kSamples complex doubles, the largest samples there are.
    std::vector<ViReal64> scratch(2 * kSamples);
    WaveformInfo info{};
    GxWaveformInfo gxInfo{};
    ViInt32 actual = 0;
    ViReal64 r[7] = {};
    gxhost::Handle handle = gxhost::newArray({0}, 8);
    gxhost::TestWaveform waveform;
    const struct {
        const char* what;
        std::function<ViStatus()> call;
    } refusals[] = {
        {"negative sample count",
         [&] {
             return TarvexK47_GxGenericFetch(vi, "0", -5, 8, &actual, r, r + 1, r + 2, r + 3, r + 4,
                                             r + 5, r + 6, scratch.data(), 1.0);
         }},
        {"unlisted data type",
         [&] {
             return TarvexK47_GxGenericFetch(vi, "0", kSamples, 3, &actual, r, r + 1, r + 2, r + 3,
                                             r + 4, r + 5, r + 6, scratch.data(), 1.0);
         }},
        {"complex doubles",
         [&] { return TarvexK47_FetchComplex(vi, "0", kSamples, 1.0, scratch.data(), &info); }},
        {"complex 16-bit pairs",
         [&] {
             return TarvexK47_FetchComplexBinary16(
                 vi, "0", kSamples, 1.0, reinterpret_cast<ViInt16*>(scratch.data()), &info);
         }},
        {"complex 8-bit pairs into a handle",
         [&] {
             return TarvexK47_GxGenericFetchSelfAlloc(vi, "0", kSamples, 1000, &gxInfo, handle,
                                                      1.0);
         }},
        {"complex doubles into a waveform object",
         [&] {
             return TarvexK47_GxGenericFetchWDT_Info(vi, "0", kSamples, 1003, 0, &gxInfo, &waveform,
                                                     1.0);
         }},
    };
    for (int round = 0; round < 2; ++round) {
        for (const auto& refusal : refusals) {
            SCOPED_TRACE(refusal.what);
            EXPECT_LT(refusal.call(), 0);
            Ivi_ClearErrorInfo(vi);
            ViInt32 waveforms = 0;
            EXPECT_EQ(TarvexK47_ActualNumWfms(vi, "0", &waveforms), VI_SUCCESS);
            EXPECT_EQ(waveforms, 1);
            std::vector<ViReal64> volts(kSamples);
            WaveformInfo again{};
            ASSERT_EQ(TarvexK47_Fetch(vi, "0", 1.0, kSamples, volts.data(), &again), VI_SUCCESS);
            EXPECT_EQ(again.actualSamples, kSamples);
            EXPECT_EQ(again.relativeInitialX, referenceInfo.relativeInitialX);
            EXPECT_EQ(volts, reference);
        }
        // The next acquisition fetches as well: its own record, whole.
        acquire();
        ASSERT_EQ(TarvexK47_Fetch(vi, "0", 1.0, kSamples, reference.data(), &referenceInfo),
                  VI_SUCCESS);
        EXPECT_EQ(referenceInfo.actualSamples, kSamples);
    }
    gxhost::dispose(handle);
}

} // namespace
} // namespace tarvextest
