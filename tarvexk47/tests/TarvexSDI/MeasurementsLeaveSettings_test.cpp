// Measurement calls through the exported functions of simulated K47, K48 and
// K49 sessions (Noise:0) leave the session's settings as they were: a refused
// processing step on a channel list is taken back from every channel that
// took it and leaves the statistics as they were, and no measurement marks a
// setting as the user's (the fetch settings a measurement fetch leaves set
// included: an export holds none of them).
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "TarvexK47.h"
#include "TarvexK47Attributes.h"
#include "TarvexSDI/DriverSessionTest.h"

namespace tarvextest {
namespace measurementsleavesettings {
namespace {

constexpr ViStatus kMeasurementFailed = static_cast<ViStatus>(0xBFFA2002);
const char* const kModels[] = {"K47", "K48", "K49"};

class MeasurementsLeaveSettings : public DriverSessionTest {
protected:
    /// A session with both channels enabled and one acquisition made.
    static ViSession acquired(const char* model) {
        ViSession vi = 0;
        const std::string options =
            std::string("Simulate=1,DriverSetup=Model:") + model + ";Noise:0";
        EXPECT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("MeasurementsLeave"), VI_FALSE,
                                            VI_TRUE, options.c_str(), &vi),
                  VI_SUCCESS);
        EXPECT_EQ(TarvexK47_ConfigureVertical(vi, "0,1", 2.0, 0.0, 1, 1.0, VI_TRUE), VI_SUCCESS);
        EXPECT_EQ(TarvexK47_ConfigureTriggerImmediate(vi), VI_SUCCESS);
        EXPECT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS);
        return vi;
    }
    static double maximum(ViSession vi, const char* channel) {
        double result = std::nan("");
        EXPECT_EQ(
            TarvexK47_FetchWaveformMeasurement(vi, channel, TARVEXK47_VAL_VOLTAGE_MAX, &result),
            VI_SUCCESS)
            << channel;
        return result;
    }
    /// The largest sample of the channel's record, as fetched: what the
    /// maximum of a channel without processing steps measures.
    static double sampleMaximum(ViSession vi, const char* channel) {
        ViInt32 length = 0;
        EXPECT_EQ(TarvexK47_ActualRecordLength(vi, &length), VI_SUCCESS);
        std::vector<ViReal64> samples(static_cast<std::size_t>(std::max<ViInt32>(length, 1)));
        ViInt32 points = 0;
        ViReal64 x0 = 0.0, dx = 0.0;
        EXPECT_EQ(TarvexK47_FetchWaveform(vi, channel, length, samples.data(), &points, &x0, &dx),
                  VI_SUCCESS)
            << channel;
        if (points <= 0 || points > length)
            return std::nan("");
        return *std::max_element(samples.begin(), samples.begin() + points);
    }
    /// The maximum's statistics of the channel's first record.
    static std::string statistics(ViSession vi, const char* channel) {
        ViReal64 result = 0.0, mean = 0.0, stdev = 0.0, least = 0.0, most = 0.0;
        ViInt32 count = 0;
        const ViStatus status = TarvexK47_FetchWaveformMeasurementStats(
            vi, channel, 0, TARVEXK47_VAL_VOLTAGE_MAX, &result, &mean, &stdev, &least, &most,
            &count);
        char text[200];
        std::snprintf(text, sizeof text, "0x%08X %a mean %a stdev %a min %a max %a count %d",
                      static_cast<unsigned>(status), result, mean, stdev, least, most,
                      static_cast<int>(count));
        return text;
    }
    /// How many array offset steps the channel takes before one is refused
    /// (a chain holds at most 100 steps); cleared again after. Each channel
    /// keeps its chain in two measurement objects, and the first refusal of
    /// either is the call's.
    static int stepsTaken(ViSession vi, const char* channel) {
        int taken = 0;
        while (taken <= 100 && TarvexK47_AddWaveformProcessing(vi, channel, 4025) == VI_SUCCESS)
            ++taken;
        EXPECT_EQ(TarvexK47_ClearWaveformProcessing(vi, channel), VI_SUCCESS);
        return taken;
    }
};

// Channel 1 refuses a channel-arithmetic step only because channel 0 has just
// taken one (its reference is channel 1): the call is refused, channel 0
// measures itself alone again and each channel still has room for a whole
// chain of steps. The results of an acquisition already measured
// are kept, so each channel is measured on a new acquisition, against its own
// samples.
TEST_F(MeasurementsLeaveSettings, ARefusedProcessingStepIsTakenBackFromEveryChannel) {
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        const ViSession vi = acquired(model);
        double max0 = maximum(vi, "0");
        for (const ViInt32 step : {4012, 4013, 4014, 4015}) {
            SCOPED_TRACE(step);
            EXPECT_EQ(TarvexK47_AddWaveformProcessing(vi, "0,1", step), kMeasurementFailed);
            EXPECT_EQ(maximum(vi, "0"), max0);
            // Taken back from both of each channel's objects: every channel
            // takes a whole chain.
            for (const char* channel : {"0", "1"})
                EXPECT_EQ(stepsTaken(vi, channel), 100) << channel;
            ASSERT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS);
            for (const char* channel : {"0", "1"})
                EXPECT_EQ(maximum(vi, channel), sampleMaximum(vi, channel)) << channel;
            // The channel is as able as before to take the step alone.
            max0 = maximum(vi, "0");
            EXPECT_EQ(TarvexK47_AddWaveformProcessing(vi, "0", step), VI_SUCCESS);
            EXPECT_EQ(TarvexK47_ClearWaveformProcessing(vi, "0"), VI_SUCCESS);
            EXPECT_EQ(maximum(vi, "0"), max0);
        }
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

// The same refusal leaves the statistics as a session that never made the
// call has them: measured again, the acquisition already counted is not
// counted once more (lists that name both channels: null and empty name
// every channel).
TEST_F(MeasurementsLeaveSettings, ARefusedProcessingStepCountsNoAcquisitionTwice) {
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        const ViSession vi = acquired(model);
        const std::string first0 = statistics(vi, "0");
        const std::string first1 = statistics(vi, "1");
        ASSERT_NE(first0.find(" count 1"), std::string::npos) << first0;
        ASSERT_NE(first1.find(" count 1"), std::string::npos) << first1;
        for (const char* list : {static_cast<const char*>(nullptr), "", "0,1"}) {
            SCOPED_TRACE(list ? list : "null");
            EXPECT_EQ(TarvexK47_AddWaveformProcessing(vi, list, 4013), kMeasurementFailed);
            EXPECT_EQ(statistics(vi, "0"), first0);
            EXPECT_EQ(statistics(vi, "1"), first1);
        }
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

// On two channels a measurement makes the other channel of a channel that
// names itself the other one: the driver's choice, which no measurement
// call, taken or refused, marks as the user's (an export would hold it).
TEST_F(MeasurementsLeaveSettings, NoMeasurementMarksTheOtherChannelAsTheUsers) {
    constexpr ViAttr kOtherChannel = TARVEXK47_ATTR_MEAS_OTHER_CHANNEL;
    constexpr ViInt32 kMaximum = TARVEXK47_VAL_VOLTAGE_MAX;
    double result = 0.0;
    const struct {
        const char* name;
        ViStatus expected;
        ViStatus (*call)(ViSession, double*);
    } calls[] = {
        {"FetchWaveformMeasurement", VI_SUCCESS,
         [](ViSession vi, double* r) {
             return TarvexK47_FetchWaveformMeasurement(vi, "0", kMaximum, r);
         }},
        {"FetchWaveformMeasurement without result", kMeasurementFailed,
         [](ViSession vi, double*) {
             return TarvexK47_FetchWaveformMeasurement(vi, "0", kMaximum, nullptr);
         }},
        {"FetchMeasurement", VI_SUCCESS,
         [](ViSession vi, double* r) {
             return TarvexK47_FetchMeasurement(vi, "0", 5.0, kMaximum, r);
         }},
        {"FetchMeasurement without results", kMeasurementFailed,
         [](ViSession vi, double*) {
             return TarvexK47_FetchMeasurement(vi, "0", 5.0, kMaximum, nullptr);
         }},
        {"FetchMultiWaveformMeasurement", VI_SUCCESS,
         [](ViSession vi, double* r) {
             return TarvexK47_FetchMultiWaveformMeasurement(vi, "0", 0, kMaximum, r);
         }},
        {"FetchMultiWaveformMeasurement without results", kMeasurementFailed,
         [](ViSession vi, double*) {
             return TarvexK47_FetchMultiWaveformMeasurement(vi, "0", 0, 1002, nullptr);
         }},
    };
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        const ViSession vi = acquired(model);
        for (const auto& c : calls) {
            SCOPED_TRACE(c.name);
            // The other channel of channel 0 names channel 0 again.
            ASSERT_EQ(TarvexK47_ResetAttribute(vi, "0", kOtherChannel), VI_SUCCESS);
            EXPECT_EQ(c.call(vi, &result), c.expected);
            for (const char* channel : {"0", "1"}) {
                ViBoolean marked = VI_TRUE;
                EXPECT_EQ(TarvexK47_AttributeWasSetByUser(vi, channel, kOtherChannel, &marked),
                          VI_SUCCESS);
                EXPECT_EQ(marked, VI_FALSE) << channel;
            }
            // Still the reference of two-channel measurements.
            char other[16] = "";
            EXPECT_EQ(TarvexK47_GetAttributeViString(vi, "0", kOtherChannel, sizeof other, other),
                      VI_SUCCESS);
            EXPECT_STREQ(other, "1");
        }
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

// A measurement read refused before it acquires (a function no measurement
// is filed under; reference levels out of order) or at its fetch (an offset
// past the record) leaves channel 0's other channel as it was: "0" and
// unmarked, though the settings the refusal read take channel 1 for it.
TEST_F(MeasurementsLeaveSettings, ARefusedMeasurementReadLeavesTheOtherChannel) {
    constexpr ViAttr kOtherChannel = TARVEXK47_ATTR_MEAS_OTHER_CHANNEL;
    constexpr ViStatus kInvalidFetchRequest = static_cast<ViStatus>(0xBFFA810E);
    const struct {
        const char* name;
        ViStatus (*call)(ViSession, ViInt32);
    } reads[] = {
        {"ReadMeasurement",
         [](ViSession vi, ViInt32 f) {
             ViReal64 r = 0.0;
             return TarvexK47_ReadMeasurement(vi, "0", 2.0, f, &r);
         }},
        {"ReadWaveformMeasurement",
         [](ViSession vi, ViInt32 f) {
             ViReal64 r = 0.0;
             return TarvexK47_ReadWaveformMeasurement(vi, "0", f, 2000, &r);
         }},
        {"GxSingleReadMeasurement",
         [](ViSession vi, ViInt32 f) {
             ViReal64 r = 0.0;
             return TarvexK47_GxSingleReadMeasurement(vi, "0", f, &r, 2.0);
         }},
    };
    const struct {
        const char* name;
        ViInt32 function;
        ViStatus expected;
        ViStatus (*refuse)(ViSession);
        ViStatus (*undo)(ViSession);
    } refusals[] = {
        {"function 25", 25, kMeasurementFailed, nullptr, nullptr},
        {"reference levels", TARVEXK47_VAL_VOLTAGE_MAX, kMeasurementFailed,
         [](ViSession vi) { return TarvexK47_ConfigureRefLevels(vi, 90.0, 50.0, 10.0); },
         [](ViSession vi) { return TarvexK47_ConfigureRefLevels(vi, 10.0, 50.0, 90.0); }},
        {"fetch offset", TARVEXK47_VAL_VOLTAGE_MAX, kInvalidFetchRequest,
         [](ViSession vi) {
             return TarvexK47_SetAttributeViInt64(vi, "", TARVEXK47_ATTR_FETCH_OFFSET, 1 << 20);
         },
         [](ViSession vi) {
             return TarvexK47_ResetAttribute(vi, "", TARVEXK47_ATTR_FETCH_OFFSET);
         }},
    };
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        const ViSession vi = acquired(model);
        for (const auto& refusal : refusals) {
            SCOPED_TRACE(refusal.name);
            if (refusal.refuse) {
                ASSERT_EQ(refusal.refuse(vi), VI_SUCCESS);
            }
            for (const auto& read : reads) {
                SCOPED_TRACE(read.name);
                ASSERT_EQ(TarvexK47_ResetAttribute(vi, "0", kOtherChannel), VI_SUCCESS);
                EXPECT_EQ(read.call(vi, refusal.function), refusal.expected);
                char other[16] = "";
                ViBoolean marked = VI_TRUE;
                EXPECT_EQ(
                    TarvexK47_GetAttributeViString(vi, "0", kOtherChannel, sizeof other, other),
                    VI_SUCCESS);
                EXPECT_EQ(TarvexK47_AttributeWasSetByUser(vi, "0", kOtherChannel, &marked),
                          VI_SUCCESS);
                EXPECT_STREQ(other, "0");
                EXPECT_EQ(marked, VI_FALSE);
            }
            if (refusal.undo) {
                ASSERT_EQ(refusal.undo(vi), VI_SUCCESS);
            }
        }
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

// The fetches of one record's measurement leave the fetch record number and
// the number of records 1 set, as the measurement's own values: unmarked (an
// export holds them only when the user set them), and a mark the user made
// stays.
TEST_F(MeasurementsLeaveSettings, MeasurementFetchesLeaveTheFetchSettingsUnmarked) {
    constexpr ViAttr kRecordNumber = TARVEXK47_ATTR_FETCH_RECORD_NUMBER;
    constexpr ViAttr kNumRecords = TARVEXK47_ATTR_FETCH_NUM_RECORDS;
    const struct {
        const char* name;
        ViStatus (*call)(ViSession);
    } calls[] = {
        {"FetchMultiWaveformMeasurement",
         [](ViSession vi) {
             ViReal64 r = 0.0;
             return TarvexK47_FetchMultiWaveformMeasurement(vi, "0", 1, TARVEXK47_VAL_VOLTAGE_MAX,
                                                            &r);
         }},
        {"FetchWaveformMeasurementStats",
         [](ViSession vi) {
             ViReal64 r = 0.0, mean = 0.0, stdev = 0.0, least = 0.0, most = 0.0;
             ViInt32 count = 0;
             return TarvexK47_FetchWaveformMeasurementStats(
                 vi, "0", 1, TARVEXK47_VAL_VOLTAGE_MAX, &r, &mean, &stdev, &least, &most, &count);
         }},
        {"FetchWaveformMeasurementArray",
         [](ViSession vi) {
             std::vector<ViReal64> buffer(4096);
             ViInt32 actual = 0;
             ViReal64 x0 = 0.0, dx = 0.0;
             return TarvexK47_FetchWaveformMeasurementArray(vi, "0", 1, 4000, 4096, buffer.data(),
                                                            &actual, &x0, &dx);
         }},
    };
    const auto fetchSettings = [](ViSession vi) {
        std::string text;
        for (const ViAttr id : {kRecordNumber, kNumRecords}) {
            ViInt64 value = 0;
            ViBoolean marked = VI_TRUE;
            EXPECT_EQ(TarvexK47_GetAttributeViInt64(vi, "", id, &value), VI_SUCCESS);
            EXPECT_EQ(TarvexK47_AttributeWasSetByUser(vi, "", id, &marked), VI_SUCCESS);
            text += std::to_string(value) + (marked ? " set; " : " not set; ");
        }
        return text;
    };
    for (const char* model : kModels) {
        SCOPED_TRACE(model);
        const ViSession vi = acquired(model);
        // Two records, so that record 1 is there to measure.
        ASSERT_EQ(TarvexK47_ConfigureHorizontalTiming(vi, 1e8, 1000, 50.0, 2, VI_TRUE), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS);
        for (const auto& c : calls) {
            SCOPED_TRACE(c.name);
            ASSERT_EQ(TarvexK47_ResetAttribute(vi, "", kRecordNumber), VI_SUCCESS);
            ASSERT_EQ(TarvexK47_ResetAttribute(vi, "", kNumRecords), VI_SUCCESS);
            ASSERT_EQ(fetchSettings(vi), "0 not set; -1 not set; ");
            EXPECT_EQ(c.call(vi), VI_SUCCESS);
            EXPECT_EQ(fetchSettings(vi), "1 not set; 1 not set; ");
            // The user's marks stay.
            ASSERT_EQ(TarvexK47_SetAttributeViInt64(vi, "", kRecordNumber, 0), VI_SUCCESS);
            ASSERT_EQ(TarvexK47_SetAttributeViInt64(vi, "", kNumRecords, -1), VI_SUCCESS);
            EXPECT_EQ(c.call(vi), VI_SUCCESS);
            EXPECT_EQ(fetchSettings(vi), "1 set; 1 set; ");
        }
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
    }
}

} // namespace
} // namespace measurementsleavesettings
} // namespace tarvextest
