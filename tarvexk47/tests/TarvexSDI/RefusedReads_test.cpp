// Reads of simulated K47, K48 and K49 sessions (Noise:0) refused at their
// acquisition (a trigger slope accepted when set, refused when the device
// verifies its settings) or by what their fetch asks for (a fetch record
// number the one record does not hold; a fetch offset past the record, which
// the device's fetch refuses): the channels a read enabled for it are disabled
// again, as the user had them, mark included. A read that succeeds keeps
// them. (The simulated device completes every acquisition it starts: a fetch
// that runs out of time after it is not shown here.) A read refused for what
// it is given or for a setting its fetch or measurement refuses is refused
// before either: the session keeps the acquisition it holds.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "TarvexK47.h"
#include "TarvexK47Attributes.h"
#include "TarvexK47Gx.h"
#include "TarvexSDI/DriverSessionTest.h"
#include "common/GxHostStandIn.h"
#include "ivi_standin.h"

namespace tarvextest {
namespace refusedreads {
namespace {

constexpr ViAttr kChannelEnabled = 1250005;
constexpr ViStatus kRefusedSlope = static_cast<ViStatus>(0xBFFA9126);
constexpr ViStatus kSingleWaveformOnly = static_cast<ViStatus>(0xBFFA402B);
constexpr ViStatus kNullPointer = static_cast<ViStatus>(0xBFFA000F);
constexpr ViStatus kInvalidValue = static_cast<ViStatus>(0xBFFA0010);
constexpr ViStatus kFunctionOutOfRange = static_cast<ViStatus>(0xBFFA4014);
constexpr ViStatus kMeasurementFailed = static_cast<ViStatus>(0xBFFA2002);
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
        {"GxGenericMultiReadCluster",
         [](ViSession vi) {
             gxhost::Handle clusters = gxhost::newArray({0}, 8);
             gxhost::Handle infos = gxhost::newArray({0}, 8);
             const ViStatus status =
                 TarvexK47_GxGenericMultiReadCluster(vi, "0,1", 2048, 8, 0, infos, clusters, 1.0);
             for (ViInt32 i = 0; i < gxhost::count(clusters); ++i)
                 if (gxhost::Handle samples = gxhost::elements<TarvexK47_GxWaveformCluster>(clusters, 8)[i].samples)
                     gxhost::dispose(samples);
             gxhost::dispose(clusters);
             gxhost::dispose(infos);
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

// The same for a read refused by what its fetch asks for: a fetch record
// number that names a record the one acquired record does not hold
// (0xBFFA0010, which the reads meet as they count the waveforms), or a fetch
// offset past the record, which only the device's fetch refuses, after the
// acquisition ran (0xBFFA810E).
TEST_F(RefusedReads, AReadRefusedAtItsFetchLeavesTheChannelsAsTheyWere) {
    const struct {
        const char* name;
        ViAttr id;
        ViInt64 value;
        ViStatus expected;
    } refusals[] = {
        {"record number", TARVEXK47_ATTR_FETCH_RECORD_NUMBER, 5, kInvalidValue},
        {"offset", TARVEXK47_ATTR_FETCH_OFFSET, 1 << 20, static_cast<ViStatus>(0xBFFA810E)},
    };
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        const ViSession vi = open(model);
        for (const auto& refusal : refusals) {
            SCOPED_TRACE(refusal.name);
            for (const bool byUser : {false, true}) {
                SCOPED_TRACE(byUser ? "disabled by the user" : "disabled by the reset");
                ASSERT_EQ(TarvexK47_ResetAllAttributes(vi), VI_SUCCESS);
                if (byUser) {
                    ASSERT_EQ(TarvexK47_SetAttributeViBoolean(vi, "1", kChannelEnabled, VI_FALSE),
                              VI_SUCCESS);
                }
                const std::string before = channelOne(vi);
                ASSERT_EQ(before.rfind("disabled", 0), 0u) << before;
                ASSERT_EQ(TarvexK47_SetAttributeViInt64(vi, "", refusal.id, refusal.value),
                          VI_SUCCESS);
                for (const Read& read : reads()) {
                    SCOPED_TRACE(read.name);
                    EXPECT_EQ(read.call(vi), refusal.expected);
                    if (const std::string now = channelOne(vi); now != before) {
                        ADD_FAILURE() << "channel 1 " << now << ", was " << before;
                        // As it was, for the next read.
                        ASSERT_EQ(byUser ? TarvexK47_SetAttributeViBoolean(vi, "1", kChannelEnabled,
                                                                           VI_FALSE)
                                         : TarvexK47_ResetAttribute(vi, "1", kChannelEnabled),
                                  VI_SUCCESS);
                    }
                }
                // Without it, the read succeeds and channel 1 stays enabled.
                ASSERT_EQ(TarvexK47_ResetAttribute(vi, "", refusal.id), VI_SUCCESS);
                EXPECT_EQ(reads().front().call(vi), VI_SUCCESS);
                EXPECT_EQ(channelOne(vi), "enabled, set");
            }
        }
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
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

// The measurement reads against every function number from -5 to 4100. The
// measurement fetch takes a scalar function of 0 to 4000 and measures it
// when the library files a measurement under it: 0-19, 500, 1000-1018,
// 2000-2011, 3000-3011 and 4000. Every other number is refused before the
// read enables channel 1 or acquires (out of range: 0xBFFA4014; between the
// ranges: 0xBFFA2002 naming an unsupported function, as the fetch says it):
// channel 1 stays disabled and unmarked, and the session still holds the
// acquisition it held.
TEST_F(RefusedReads, AMeasurementReadRefusesEveryFunctionItsFetchRefusesFirst) {
    const auto measured = [](ViInt32 f) {
        return (f >= 0 && f <= 19) || f == 500 || (f >= 1000 && f <= 1018) ||
               (f >= 2000 && f <= 2011) || (f >= 3000 && f <= 3011) || f == 4000;
    };
    const struct {
        const char* name;
        ViStatus (*call)(ViSession, ViInt32, ViReal64*);
    } calls[] = {
        {"ReadMeasurement",
         [](ViSession vi, ViInt32 f, ViReal64* r) {
             return TarvexK47_ReadMeasurement(vi, "1", 2.0, f, r);
         }},
        {"ReadWaveformMeasurement",
         [](ViSession vi, ViInt32 f, ViReal64* r) {
             return TarvexK47_ReadWaveformMeasurement(vi, "1", f, 2000, r);
         }},
        {"GxSingleReadMeasurement",
         [](ViSession vi, ViInt32 f, ViReal64* r) {
             return TarvexK47_GxSingleReadMeasurement(vi, "1", f, r, 2.0);
         }},
    };
    // Which acquisition the session holds: a new one starts elsewhere between
    // two samples, which the initial X shows.
    const auto held = [](ViSession vi) {
        ViReal64 samples[16], x0 = 0.0, dx = 0.0;
        ViInt32 points = 0;
        const ViStatus status = TarvexK47_FetchWaveform(vi, "0", 16, samples, &points, &x0, &dx);
        char text[64];
        std::snprintf(text, sizeof text, "0x%08X %a", static_cast<unsigned>(status), x0);
        return std::string(text);
    };
    // The engine stand-in's call log is its own cost, most of this test's:
    // off for the test, on again after it.
    struct LogOff {
        LogOff() { ivi_standin_setLogging(0); }
        ~LogOff() { ivi_standin_setLogging(1); }
    } logOff;
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        const ViSession vi = open(model);
        acquire(vi);
        std::string record = held(vi);
        ASSERT_EQ(record.rfind("0x00000000", 0), 0u) << record;
        const std::string unsupported = messageText(vi, 3008);
        int refused = 0;
        for (ViInt32 f = -5; f <= 4100; ++f) {
            if (measured(f)) {
                for (const auto& c : calls) {
                    ViReal64 result = 0.0;
                    c.call(vi, f, &result);
                    // Measured on a new acquisition: back to channel 0 alone.
                    ASSERT_EQ(TarvexK47_ResetAttribute(vi, "1", kChannelEnabled), VI_SUCCESS);
                    acquire(vi);
                }
                record = held(vi);
                continue;
            }
            const ViStatus expected = f < 0 || f > 4000 ? kFunctionOutOfRange : kMeasurementFailed;
            // The text once per gap.
            const bool gapStart =
                f == -5 || f == 20 || f == 501 || f == 1019 || f == 2012 || f == 3012 || f == 4001;
            bool changed = false;
            for (const auto& c : calls) {
                if (gapStart)
                    TarvexK47_ClearError(vi);
                ViReal64 result = 0.0;
                const ViStatus status = c.call(vi, f, &result);
                ++refused;
                const std::string channel = channelOne(vi);
                if (status != expected || channel != "disabled, not set") {
                    ADD_FAILURE() << c.name << " " << f << ": " << std::hex << status
                                  << ", channel 1 " << channel;
                    changed = true;
                    ASSERT_EQ(TarvexK47_ResetAttribute(vi, "1", kChannelEnabled), VI_SUCCESS);
                    continue;
                }
                if (gapStart) {
                    ViStatus code = 0;
                    char text[1024] = "";
                    EXPECT_EQ(TarvexK47_GetError(vi, &code, sizeof text, text), VI_SUCCESS);
                    EXPECT_EQ(code, expected) << c.name << " " << f;
                    if (expected == kMeasurementFailed) {
                        EXPECT_NE(std::string(text).find(unsupported), std::string::npos) << text;
                    }
                }
            }
            // A read that acquired shows in the acquisition the session holds.
            if (const std::string now = held(vi); changed || now != record) {
                EXPECT_EQ(now, record) << f;
                acquire(vi);
                record = held(vi);
            }
        }
        EXPECT_EQ(refused, 3 * (4106 - 65));
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

// Settings of the session that the fetch or the measurement refuses are
// refused before the read enables channel 1 or acquires: reference levels
// out of order (high 10 %, low 90 %) for the measurement reads, and
// interleaved data (or interleaved I/Q data) for every read.
TEST_F(RefusedReads, AReadRefusesTheSettingsItsFetchRefusesFirst) {
    const struct {
        const char* name;
        ViStatus (*call)(ViSession);
    } measurements[] = {
        {"ReadMeasurement",
         [](ViSession vi) {
             ViReal64 r = 0.0;
             return TarvexK47_ReadMeasurement(vi, "1", 2.0, TARVEXK47_VAL_VOLTAGE_MAX, &r);
         }},
        {"ReadWaveformMeasurement",
         [](ViSession vi) {
             ViReal64 r = 0.0;
             return TarvexK47_ReadWaveformMeasurement(vi, "1", TARVEXK47_VAL_RISE_TIME, 2000, &r);
         }},
        {"GxSingleReadMeasurement",
         [](ViSession vi) {
             ViReal64 r = 0.0;
             return TarvexK47_GxSingleReadMeasurement(vi, "1", TARVEXK47_VAL_FREQUENCY, &r, 2.0);
         }},
    };
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        const ViSession vi = open(model);
        acquire(vi);
        const std::string record = heldRecord(vi);
        ASSERT_EQ(record.rfind("status 0x00000000", 0), 0u) << record;
        {
            SCOPED_TRACE("reference levels out of order");
            ASSERT_EQ(TarvexK47_ConfigureRefLevels(vi, 90.0, 50.0, 10.0), VI_SUCCESS);
            const std::string message = messageText(vi, 3007);
            for (const auto& m : measurements) {
                SCOPED_TRACE(m.name);
                EXPECT_EQ(m.call(vi), kMeasurementFailed);
                ViStatus code = 0;
                char text[1024] = "";
                EXPECT_EQ(TarvexK47_GetError(vi, &code, sizeof text, text), VI_SUCCESS);
                EXPECT_NE(std::string(text).find(message), std::string::npos) << text;
                EXPECT_EQ(channelOne(vi), "disabled, not set");
                EXPECT_EQ(heldRecord(vi), record);
            }
            ASSERT_EQ(TarvexK47_ConfigureRefLevels(vi, 10.0, 50.0, 90.0), VI_SUCCESS);
        }
        for (const ViAttr interleaving :
             {TARVEXK47_ATTR_FETCH_INTERLEAVED_DATA, TARVEXK47_ATTR_FETCH_INTERLEAVED_IQ_DATA}) {
            SCOPED_TRACE(interleaving);
            ASSERT_EQ(TarvexK47_SetAttributeViBoolean(vi, "", interleaving, VI_TRUE), VI_SUCCESS);
            for (const auto& m : measurements) {
                SCOPED_TRACE(m.name);
                EXPECT_EQ(m.call(vi), kInvalidValue);
                EXPECT_EQ(channelOne(vi), "disabled, not set");
                EXPECT_EQ(heldRecord(vi).substr(0, 17), "status 0xBFFA0010");
            }
            for (const Read& read : reads()) {
                SCOPED_TRACE(read.name);
                EXPECT_EQ(read.call(vi), kInvalidValue);
                EXPECT_EQ(channelOne(vi), "disabled, not set");
            }
            ASSERT_EQ(TarvexK47_SetAttributeViBoolean(vi, "", interleaving, VI_FALSE), VI_SUCCESS);
            EXPECT_EQ(heldRecord(vi), record);
        }
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

} // namespace
} // namespace refusedreads
} // namespace tarvextest
