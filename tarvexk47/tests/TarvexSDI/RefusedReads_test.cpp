// Reads of simulated K47, K48 and K49 sessions (Noise:0) whose acquisition
// is refused (a trigger slope accepted when set, refused when the device
// verifies its settings): the channels a read enabled for it are disabled
// again, as the user had them, mark included. A read whose acquisition ran
// keeps them: the acquisition used them. (The simulated device completes
// every acquisition it starts: a fetch that runs out of time after it is not
// shown here.) A read refused for what it is given is refused before either:
// the session keeps the acquisition it holds.
#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

#include "TarvexK47.h"
#include "TarvexK47Gx.h"
#include "TarvexSDI/DriverSessionTest.h"
#include "common/GxHostStandIn.h"

namespace tarvextest {
namespace refusedreads {
namespace {

constexpr ViAttr kChannelEnabled = 1250005;
constexpr ViStatus kRefusedSlope = static_cast<ViStatus>(0xBFFA9126);
constexpr ViStatus kSingleWaveformOnly = static_cast<ViStatus>(0xBFFA402B);
constexpr ViStatus kNullPointer = static_cast<ViStatus>(0xBFFA000F);
const char* const kModels[] = {"K47", "K48", "K49"};

class RefusedReads : public DriverSessionTest {
protected:
    void SetUp() override {
        DriverSessionTest::SetUp();
        gxhost::resetHeap();
    }
    void TearDown() override {
        EXPECT_EQ(gxhost::heapReport().live, 0u);
        gxhost::resetHeap();
        DriverSessionTest::TearDown();
    }

    static ViSession open(const char* model) {
        ViSession vi = 0;
        const std::string options =
            std::string("Simulate=1,DriverSetup=Model:") + model + ";Noise:0";
        EXPECT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("RefusedReads"), VI_FALSE, VI_TRUE,
                                            options.c_str(), &vi),
                  VI_SUCCESS);
        return vi;
    }
    /// Channel 1's enable as asked for, and its mark.
    static std::string channelOne(ViSession vi) {
        ViBoolean enabled = 2, marked = 2;
        EXPECT_EQ(TarvexK47_GetAttributeWithOptionsViBoolean(vi, "1", kChannelEnabled, 1, &enabled),
                  VI_SUCCESS);
        EXPECT_EQ(TarvexK47_AttributeWasSetByUser(vi, "1", kChannelEnabled, &marked), VI_SUCCESS);
        return std::string(enabled ? "enabled" : "disabled") + (marked ? ", set" : ", not set");
    }
};

struct Read {
    const char* name;
    std::function<ViStatus(ViSession)> call;
};

// Every read that enables its channels, on channel 1 or a list holding it.
std::vector<Read> reads() {
    static std::vector<ViReal64> samples(4096);
    static ViReal64 results[4];
    static WaveformInfo info[2];
    static ViInt32 actual[2];
    static ViReal64 scalars[2][6];
    return {
        {"ReadWaveform",
         [](ViSession vi) {
             ViInt32 points = 0;
             ViReal64 x0 = 0.0, dx = 0.0;
             return TarvexK47_ReadWaveform(vi, "1", 2048, 1000, samples.data(), &points, &x0, &dx);
         }},
        {"Read",
         [](ViSession vi) { return TarvexK47_Read(vi, "0,1", 1.0, 2048, samples.data(), info); }},
        {"ReadWaveformMeasurement",
         [](ViSession vi) {
             return TarvexK47_ReadWaveformMeasurement(vi, "1", TARVEXK47_VAL_VOLTAGE_MAX, 1000,
                                                      results);
         }},
        {"ReadMeasurement",
         [](ViSession vi) {
             return TarvexK47_ReadMeasurement(vi, "0,1", 1.0, TARVEXK47_VAL_VOLTAGE_MAX, results);
         }},
        {"GxGenericRead",
         [](ViSession vi) {
             return TarvexK47_GxGenericRead(vi, "1", 2048, 8, actual, &scalars[0][0],
                                            &scalars[0][1], &scalars[0][2], &scalars[0][3],
                                            &scalars[0][4], &scalars[0][5], &scalars[1][0],
                                            samples.data(), 1.0);
         }},
        {"GxGenericMultiRead",
         [](ViSession vi) {
             return TarvexK47_GxGenericMultiRead(
                 vi, "0,1", 2048, 8, actual, scalars[0], scalars[1], scalars[0] + 2, scalars[1] + 2,
                 scalars[0] + 4, &scalars[1][4], &scalars[1][5], samples.data(), 1.0);
         }},
        {"GxGenericReadCluster",
         [](ViSession vi) {
             GxWaveformInfo gxInfo{};
             TarvexK47_GxWaveformCluster cluster{0.0, 0.0, gxhost::newArray({0}, 8)};
             const ViStatus status =
                 TarvexK47_GxGenericReadCluster(vi, "1", 2048, 8, 0, &gxInfo, &cluster, 1.0);
             gxhost::dispose(cluster.samples);
             return status;
         }},
        {"GxGenericReadWDT",
         [](ViSession vi) {
             gxhost::TestWaveform waveform;
             return TarvexK47_GxGenericReadWDT(vi, "1", 2048, 8, actual, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, nullptr, nullptr, &waveform, 1.0);
         }},
        {"GxGenericMultiReadWDT",
         [](ViSession vi) {
             gxhost::TestWaveformArray waveforms;
             return TarvexK47_GxGenericMultiReadWDT(vi, "0,1", 2048, 8, actual, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr, nullptr, nullptr,
                                                    &waveforms, 1.0);
         }},
    };
}

TEST_F(RefusedReads, AReadRefusedAtItsAcquisitionLeavesTheChannelsAsTheyWere) {
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        const ViSession vi = open(model);
        for (const bool byUser : {false, true}) {
            SCOPED_TRACE(byUser ? "disabled by the user" : "disabled by the reset");
            ASSERT_EQ(TarvexK47_ResetAllAttributes(vi), VI_SUCCESS);
            if (byUser)
                ASSERT_EQ(TarvexK47_SetAttributeViBoolean(vi, "1", kChannelEnabled, VI_FALSE),
                          VI_SUCCESS);
            else
                ASSERT_EQ(TarvexK47_ResetAttribute(vi, "1", kChannelEnabled), VI_SUCCESS);
            const std::string before = channelOne(vi);
            ASSERT_EQ(before.rfind("disabled", 0), 0u) << before;
            ASSERT_EQ(TarvexK47_ConfigureTriggerEdge(vi, "0", 0.1, 2, 1, 0.0, 0.0), VI_SUCCESS);
            for (const Read& read : reads()) {
                SCOPED_TRACE(read.name);
                EXPECT_EQ(read.call(vi), kRefusedSlope);
                EXPECT_EQ(channelOne(vi), before);
            }
            // With a slope the device takes, the acquisition runs on channel 1
            // and channel 1 stays enabled.
            ASSERT_EQ(TarvexK47_ConfigureTriggerEdge(vi, "0", 0.1, 1, 1, 0.0, 0.0), VI_SUCCESS);
            EXPECT_EQ(reads().front().call(vi), VI_SUCCESS);
            EXPECT_EQ(channelOne(vi), "enabled, set");
        }
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

// A read refused for what it is given (two waveforms for one value; a host
// waveform or waveform array without the operations the fetch would call) is
// refused before it enables a channel or starts an acquisition: the session
// still holds the record it held, and channel 1 is as it was.
TEST_F(RefusedReads, AReadRefusedForItsArgumentsLeavesTheHeldAcquisition) {
    const auto measure = [](const char* list) {
        return [list](ViSession vi) {
            ViReal64 result = 0.0;
            return TarvexK47_ReadWaveformMeasurement(vi, list, TARVEXK47_VAL_VOLTAGE_MAX, 1000,
                                                     &result);
        };
    };
    const auto intoTableless = [](ViInt32 timestampMode) {
        return [timestampMode](ViSession vi) {
            gxhost::TestWaveform waveform;
            waveform.functions = nullptr;
            ViInt32 actual = 0;
            return timestampMode < 0
                       ? TarvexK47_GxGenericReadWDT(vi, "0", 2048, TARVEXK47_VAL_FETCH_REAL64,
                                                    &actual, nullptr, nullptr, nullptr, nullptr,
                                                    nullptr, nullptr, nullptr, &waveform, 1.0)
                       : TarvexK47_GxGenericReadWDT_TS(
                             vi, "0", 2048, TARVEXK47_VAL_FETCH_REAL64, timestampMode, &actual,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             &waveform, 1.0);
        };
    };
    // A host waveform array without its table (at MISSING < 0) or with no
    // entry at MISSING (4 element, 6 resize), into which channels 0 and 1 go.
    const auto intoArrayWithout = [](ViInt32 timestampMode, int missing) {
        return [timestampMode, missing](ViSession vi) {
            gxhost::TestWaveformArray waveforms;
            std::array<gxhost::HostFunction, 8> table{};
            std::copy_n(waveforms.functions, table.size(), table.begin());
            if (missing >= 0)
                table[static_cast<std::size_t>(missing)] = nullptr;
            waveforms.functions = missing < 0 ? nullptr : table.data();
            ViInt32 actual[2] = {};
            return timestampMode < 0
                       ? TarvexK47_GxGenericMultiReadWDT(
                             vi, "0,1", 2048, TARVEXK47_VAL_FETCH_REAL64, actual, nullptr, nullptr,
                             nullptr, nullptr, nullptr, nullptr, nullptr, &waveforms, 1.0)
                       : TarvexK47_GxGenericMultiReadWDT_TS(
                             vi, "0,1", 2048, TARVEXK47_VAL_FETCH_REAL64, timestampMode, actual,
                             nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
                             &waveforms, 1.0);
        };
    };
    const struct {
        const char* name;
        ViStatus expected;
        std::function<ViStatus(ViSession)> call;
    } calls[] = {
        {"ReadWaveformMeasurement 0,1", kSingleWaveformOnly, measure("0,1")},
        {"ReadWaveformMeasurement 1,0", kSingleWaveformOnly, measure("1,0")},
        {"GxGenericReadWDT", kNullPointer, intoTableless(-1)},
        {"GxGenericReadWDT_TS relative", kNullPointer, intoTableless(0)},
        {"GxGenericReadWDT_TS absolute", kNullPointer, intoTableless(1)},
        {"GxGenericMultiReadWDT", kNullPointer, intoArrayWithout(-1, -1)},
        {"GxGenericMultiReadWDT_TS relative", kNullPointer, intoArrayWithout(0, -1)},
        {"GxGenericMultiReadWDT_TS absolute", kNullPointer, intoArrayWithout(1, -1)},
        {"GxGenericMultiReadWDT without element", kNullPointer, intoArrayWithout(-1, 4)},
        {"GxGenericMultiReadWDT without resize", kNullPointer, intoArrayWithout(-1, 6)},
    };
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        const ViSession vi = open(model);
        acquire(vi);
        const std::string held = heldRecord(vi);
        ASSERT_EQ(held.rfind("status 0x00000000", 0), 0u) << held;
        const std::string channel = channelOne(vi);
        for (const auto& c : calls) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(c.call(vi), c.expected);
            ViStatus code = 0;
            char text[1024] = "";
            EXPECT_EQ(TarvexK47_GetError(vi, &code, sizeof text, text), VI_SUCCESS);
            EXPECT_EQ(code, c.expected) << text;
            EXPECT_EQ(heldRecord(vi), held);
            EXPECT_EQ(channelOne(vi), channel);
        }
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

} // namespace
} // namespace refusedreads
} // namespace tarvextest
