// The measurement operations of the generic driver over the recording family:
// what they fetch and when, the settings they hand to the measurement
// libraries, the records they walk and how they report what goes wrong.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "TarvexCommon/APIAttributeValues.h"
#include "TarvexCommon/RepCapParser.h"
#include "TarvexCommon/driverErrors.h"
#include "TarvexCommon/measurementAttributes.h"
#include "TarvexSDI/DriverSessionTest.h"
#include "family/RecordingFamily.h"
#include "measurement/measArray.h"
#include "measurement/measLib.h"

namespace tarvextest {
namespace {

// A test fixture opens a session over a recording family object and answers its fetches with sines
// computed from the channel and the record number. The tests call the family's measurement
// operations and compare statuses, results, the list of channel/record pairs served, and the
// session's attributes and error information afterwards. The record number does not travel in the
// fetch call: the fixture's callback reads it from attribute 1150079, so an operation over several
// records has to move that attribute and put it back. Data held by the family, attributes and the
// fetch list all persist within a test, so the order of its steps matters.
constexpr ViStatus opsCode(std::uint32_t bits) {
    return static_cast<ViStatus>(bits);
}

// Numbers of scalar measurements, checked below against the synthetic sine: for channel 0, record
// 0, peak to peak gives 2, the maximum 1 and the average 0, and 2 gives 125 kHz.
constexpr ViInt32 kOpsFrequency = 2;
constexpr ViInt32 kOpsPeakToPeak = 5;
constexpr ViInt32 kOpsMaximum = 6;
constexpr ViInt32 kOpsAverage = 10;
// Numbers from 4000 on serve the array measurements and the processing steps. 4000 returns the
// waveform after the channel's steps, so without steps it equals the fetched samples bit for bit.
constexpr ViInt32 kOpsProcessed = 4000;
constexpr ViInt32 kArrayOffset = 4025;
constexpr ViInt32 kMultiplyChannels = 4012;

// Sample i of channel c, record k: a sine of 8 periods per 64 samples whose
// amplitude and offset name the channel and record.
double sample(ViInt32 c, ViInt64 k, ViInt32 i) {
    // One period takes 8 samples, so the peaks fall exactly on samples: i = 2 gives the maximum
    // and i = 6 the minimum. Channel 1, record 1 therefore has the maximum 2 + 10 = 12. Over 64
    // samples the sine averages out and leaves 10 * k.
    return (1.0 + c) * std::sin(2.0 * M_PI * i / 8.0) + 10.0 * static_cast<double>(k);
}

// The read operations enable their channels through the generic driver; here
// that step is only recorded.
struct OpsMeasuringFamily : RecordingFamily {
    // Success lets the read go on to initiate and fetch, and the entry in calls lets a test check
    // that this step came first.
    ViStatus enableReadChannels(ViSession, ViConstString list) override {
        calls.push_back(std::string("enableReadChannels(\"") + list + "\")");
        return VI_SUCCESS;
    }
};

// Session, channel table, attributes and sine-producing device shared by the tests. The family
// holds a plain pointer to the parser that the fixture owns, so whoever replaces or destroys the
// parser must reset that pointer first.
class MeasurementOperations : public DriverSessionTest {
protected:
    void SetUp() override {
        DriverSessionTest::SetUp();
        vi = openDriverSession(&family);
        buildChannels(channelNames());
        ASSERT_EQ(family.addMeasurementAttributes(vi), VI_SUCCESS);
        // These attributes get a default and no callbacks, so reading one gives back what the test
        // or the operation under test last wrote.
        for (ViAttr id : {1150077u, 1250101u})
            ASSERT_EQ(Ivi_AddAttributeViInt32(vi, id, "I", 0, 0, VI_NULL, VI_NULL, VI_NULL),
                      VI_SUCCESS);
        for (ViAttr id : {1150078u, 1150079u, 1150080u, 1150081u, 1150001u, 1250008u})
            ASSERT_EQ(Ivi_AddAttributeViInt64(vi, id, "L", 0, 0, VI_NULL, VI_NULL, VI_NULL),
                      VI_SUCCESS);
        ASSERT_EQ(
            Ivi_AddAttributeViReal64(vi, 1250010, "RATE", 1.0e6, 0, VI_NULL, VI_NULL, VI_NULL, 0),
            VI_SUCCESS);
        // The range is per channel because the hysteresis setting is computed from the range of
        // its own channel.
        ASSERT_EQ(Ivi_AddRepeatedAttributeViReal64(vi, "Channel", 1250001, "RANGE", 10.0, 0x400,
                                                   VI_NULL, VI_NULL, VI_NULL, 0),
                  VI_SUCCESS);
        ASSERT_EQ(Ivi_AddAttributeViBoolean(vi, 1100148, "STALE", VI_FALSE, 0, VI_NULL, VI_NULL),
                  VI_SUCCESS);
        ASSERT_EQ(Ivi_AddRepeatedAttributeViBoolean(vi, "Channel", 1250005, "ENABLED", VI_TRUE, 0,
                                                    VI_NULL, VI_NULL),
                  VI_SUCCESS);
        // With -1 here the sample count is taken from 1250008, which is why the tests see 64
        // samples until they write a count of their own.
        set64(1150081, -1);  // samples: the record length
        set64(1250008, 64);  // record length
        set64(1150080, 1);   // one record per fetch
        set64(1150001, 10);  // acquired records
        set32(1150077, 477); // relative to the pretrigger
        // The callback captures the fixture and reads vi and the attributes at the time of each
        // fetch, so it sees the values the operation has just written.
        family.onFetchCore = [this](const RecordingFamily::FetchCall& call) {
            ViInt64 record = 0;
            EXPECT_EQ(Ivi_GetAttributeViInt64(vi, VI_NULL, 1150079, 0, &record), VI_SUCCESS);
            // The device fetches one record, whatever the session's number of records.
            ViInt64 records = 0;
            EXPECT_EQ(Ivi_GetAttributeViInt64(vi, VI_NULL, 1150080, 0, &records), VI_SUCCESS);
            EXPECT_EQ(records, 1);
            // An operation over several channels has to fetch them one at a time. std::stoi would
            // read "0,1" as 0, but the entry made below would then show the whole list.
            const ViInt32 c = std::stoi(call.channelList);
            // An entry such as "1/2" stands for channel 1, record 2. The tests compare the whole
            // list, so order and repeated fetches count too.
            fetched.push_back(std::string(call.channelList) + "/" + std::to_string(record));
            auto* data = static_cast<double*>(call.data);
            for (ViInt32 i = 0; i < call.numSamples; ++i)
                data[i] = sample(c, record, i);
            // The time axis that the measurements work from: at 1 us per sample a period of 8
            // samples lasts 8 us, which is 125 kHz. Fields not written here keep what the caller
            // put in them.
            call.waveformInfo->actualSamples = call.numSamples;
            call.waveformInfo->relativeInitialX = -1.0e-6;
            call.waveformInfo->xIncrement = 1.0e-6;
            return VI_SUCCESS;
        };
        // Last, so that the calls made by the setup itself are not in the log when a test begins.
        ivi_standin_clearLog();
    }
    void TearDown() override {
        // The family lets go of the parser before it is destroyed, and both steps come before the
        // base teardown because the parser was built on this session.
        family.channelParser = nullptr;
        parser.reset();
        DriverSessionTest::TearDown();
    }

    // Called from SetUp rather than from a constructor, so the override of a derived fixture takes
    // effect.
    virtual const char* channelNames() const { return "0,1"; }

    // Rebuilds table, count and parser together, since the three have to agree about the channels.
    void buildChannels(const char* names) {
        ASSERT_EQ(Ivi_BuildChannelTable(vi, names, VI_FALSE, VI_NULL), VI_SUCCESS);
        // Channels are counted as commas plus one: "0,1,2" has two commas and gives 3. An empty
        // string would also count as one channel.
        family.channelCount =
            static_cast<std::uint32_t>(std::count(names, names + std::strlen(names), ',') + 1);
        qverr::ScopedStatus construction;
        // Reset before the assignment below destroys any earlier parser. If the construction check
        // then ends this function, the family has no parser instead of a dangling pointer.
        family.channelParser = nullptr;
        parser = std::make_unique<tarvexcommon::tScopeChannelParser>(vi, "", construction.get());
        ASSERT_EQ(construction.code(), 0);
        family.channelParser = parser.get();
    }
    // A failing ASSERT leaves only this helper. The test is marked as failed but continues with
    // the old attribute value.
    void set64(ViAttr id, ViInt64 value) {
        ASSERT_EQ(Ivi_SetAttributeViInt64(vi, VI_NULL, id, 0, value), VI_SUCCESS);
    }
    void set32(ViAttr id, ViInt32 value) {
        ASSERT_EQ(Ivi_SetAttributeViInt32(vi, VI_NULL, id, 0, value), VI_SUCCESS);
    }
    // EXPECT is used because ASSERT needs a function returning void. After a failed read the
    // result is 0.
    ViInt64 get64(ViAttr id) {
        ViInt64 value = 0;
        EXPECT_EQ(Ivi_GetAttributeViInt64(vi, VI_NULL, id, 0, &value), VI_SUCCESS);
        return value;
    }
    // The session's error information, then cleared.
    ErrorInfo takeError() {
        // Copied before clearing. An error that is not cleared can hide a later one, so a test
        // that checks several in a row takes each before provoking the next.
        const ErrorInfo info = errorInfo(vi);
        Ivi_ClearErrorInfo(vi);
        return info;
    }

    OpsMeasuringFamily family;
    std::unique_ptr<tarvexcommon::tScopeChannelParser> parser;
    ViSession vi = 0;
    // Fetches served, in order. A callback that fails before it reaches the fixture's own one adds
    // no entry.
    std::vector<std::string> fetched;
};

// The first call fills the channel's data and the cases then build on one another: each change
// stays in force for the next case, so they cannot be reordered freely.
TEST_F(MeasurementOperations, SameRecordIsMeasuredFromTheDataItHolds) {
    double result = 0.0;
    ASSERT_EQ(family.fetchMeasurement(vi, "0", 1.0, kOpsPeakToPeak, &result), VI_SUCCESS);
    // The sine of channel 0 runs from -1 to 1, hence 2.
    EXPECT_NEAR(result, 2.0, 1e-12);
    // What changes the data asks for them again; nothing else does.
    const struct {
        const char* change;
        std::function<void()> apply;
        std::size_t fetches;
    } cases[] = {
        {"nothing", [] {}, 0},
        {"other offset", [this] { set64(1150078, 5); }, 1},
        // The key keeps 64 bits: 2^32 samples further is other data.
        {"offset 2^32 further", [this] { set64(1150078, 5 + (ViInt64{1} << 32)); }, 1},
        {"other sample count", [this] { set64(1150081, 32); }, 1},
        {"other relative-to", [this] { set32(1150077, 482); }, 1},
        {"library asks for new data", [this] { family.measLibs[0]->markNewData(); }, 1},
        {"device cache stale",
         [this] {
             ASSERT_EQ(Ivi_SetAttributeViBoolean(vi, VI_NULL, 1100148, 0, VI_TRUE), VI_SUCCESS);
         },
         1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // Emptied before the change is applied, so the count covers this case alone.
        fetched.clear();
        c.apply();
        ASSERT_EQ(family.fetchMeasurement(vi, "0", 1.0, kOpsPeakToPeak, &result), VI_SUCCESS);
        EXPECT_EQ(fetched.size(), c.fetches);
        // Lowered after each case; left raised, it would make later cases fetch whatever their own
        // change was.
        ASSERT_EQ(Ivi_SetAttributeViBoolean(vi, VI_NULL, 1100148, 0, VI_FALSE), VI_SUCCESS);
    }
    // The fetch asked for the key's sample count as doubles.
    std::string lastFetch;
    // Keeps the last match. rfind with position 0 tests whether the entry starts with the name.
    for (const std::string& call : family.calls)
        if (call.rfind("fetchCore", 0) == 0)
            lastFetch = call;
    // 32 is the count written by the sample count case, which no later case changed.
    EXPECT_EQ(lastFetch.rfind(
                  "fetchCore(" + std::to_string(vi) + ", \"0\", 32, 8, ptr, 1, ptr, null)", 0),
              0u)
        << lastFetch;
}

TEST_F(MeasurementOperations, AllRecordsFromTheFetchRecordNumberOn) {
    // -1 asks for all records from the fetch record number on: 10 acquired records starting at 3
    // leave records 3 to 9, which is 7 waveforms.
    set64(1150080, -1);
    set64(1150079, 3);
    family.numWfms = 7;
    std::vector<double> results(7, 0.0);
    ASSERT_EQ(family.fetchMeasurement(vi, "0", 1.0, kOpsAverage, results.data()), VI_SUCCESS);
    // The list ends at record 9: the operation stops at the last acquired record and fetches none
    // twice.
    EXPECT_EQ(fetched, (std::vector<std::string>{"0/3", "0/4", "0/5", "0/6", "0/7", "0/8", "0/9"}));
    for (int k = 3; k <= 9; ++k)
        EXPECT_NEAR(results[k - 3], 10.0 * k, 1e-12) << k;
    // Both fetch attributes are as they were.
    EXPECT_EQ(get64(1150079), 3);
    EXPECT_EQ(get64(1150080), -1);
}

TEST_F(MeasurementOperations, ChannelsAndRecordsFillTheResultsInOrder) {
    set64(1150080, 2);
    set64(1150079, 1);
    family.numWfms = 4;
    std::vector<double> results(4, 0.0);
    ASSERT_EQ(family.fetchMeasurement(vi, "1,0", 1.0, kOpsMaximum, results.data()), VI_SUCCESS);
    // Records form the outer loop and channels the inner one, in the order of the list "1,0" and
    // not in numerical order.
    EXPECT_EQ(fetched, (std::vector<std::string>{"1/1", "0/1", "1/2", "0/2"}));
    // Results follow the fetch order. results[2] is channel 1 of record 2, so 2 + 20 = 22, and
    // results[3] is channel 0 of the same record, 1 + 20 = 21.
    EXPECT_NEAR(results[0], 12.0, 1e-12);
    EXPECT_NEAR(results[1], 11.0, 1e-12);
    EXPECT_NEAR(results[2], 22.0, 1e-12);
    EXPECT_NEAR(results[3], 21.0, 1e-12);
}

TEST_F(MeasurementOperations, OnTwoChannelsAChannelThatNamesItselfUsesTheOther) {
    ASSERT_EQ(family.createMeasurementObjects(), VI_SUCCESS);
    ASSERT_EQ(family.loadMeasurementSettings(vi, "0"), VI_SUCCESS);
    char other[16] = "";
    ASSERT_EQ(Ivi_GetAttributeViString(vi, "0", 1150018, 0, sizeof other, other), VI_SUCCESS);
    // The attribute itself reads back as the other channel, so a caller sees the channel that is
    // really used.
    EXPECT_STREQ(other, "1");
    ASSERT_EQ(Ivi_GetAttributeViString(vi, "1", 1150018, 0, sizeof other, other), VI_SUCCESS);
    EXPECT_STREQ(other, "0");
    // Each channel has two libraries: channel c uses index c and index c + channelCount. Libraries
    // 0 and 2 both belong to channel 0, and both refer to channel 1's first library.
    EXPECT_EQ(family.measLibs[0]->settings.otherChannel, family.measLibs[1]);
    EXPECT_EQ(family.measLibs[2]->settings.otherChannel, family.measLibs[1]);
}

TEST_F(MeasurementOperations, LibrarySettingsComeFromTheChannelsAttributes) {
    ASSERT_EQ(family.createMeasurementObjects(), VI_SUCCESS);
    // A channel's settings reach its libraries through loadMeasurementSettings, so the attributes
    // are written first. The values differ from the defaults, so a setting that was not carried
    // over shows.
    ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "1", 1150019, 0, 2.0), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "1", 1250001, 0, 10.0), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "1", 1150034, 0, 35.0), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, "1", 1150042, 0, 420), VI_SUCCESS);
    ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "1", 1150043, 0, 3.0), VI_SUCCESS);
    ASSERT_EQ(family.loadMeasurementSettings(vi, "1"), VI_SUCCESS);
    // Indexes 1 and 3 are the two libraries of channel 1, and both must receive the same settings.
    for (measLib* lib : {family.measLibs[1], family.measLibs[3]}) {
        const measSettings& s = lib->settings;
        // The attribute is a percentage of the channel's range: 2.0 percent of 10.0 is 0.2.
        EXPECT_DOUBLE_EQ(s.hysteresis, 0.2);
        // This test does not write the reference levels, so these are the defaults with which the
        // attributes were registered.
        EXPECT_EQ(s.lowRef, 10.0);
        EXPECT_EQ(s.midRef, 50.0);
        EXPECT_EQ(s.highRef, 90.0);
        EXPECT_EQ(s.percentageMethod, 2);
        EXPECT_EQ(s.refLevelUnits, 1);
        EXPECT_EQ(s.voltageHistogramSize, 256);
        EXPECT_EQ(s.timeHistogramLowTime, -0.0005);
        EXPECT_EQ(s.filterTransientWaveformPercent, 35.0);
        EXPECT_EQ(s.firFilterWindow, 420);
        EXPECT_EQ(s.arrayGain, 3.0);
        EXPECT_EQ(s.arrayOffset, 0.0);
        EXPECT_EQ(s.filterTaps, 25);
        EXPECT_EQ(s.otherChannel, family.measLibs[0]);
    }
    // The channel's first library untouched.
    EXPECT_EQ(family.measLibs[0]->settings.arrayGain, 1.0);

    // A fresh object on which createMeasurementObjects was not called has no libraries to fill,
    // and the call reports that instead of succeeding.
    EXPECT_EQ(RecordingFamily().loadMeasurementSettings(vi, "0"), opsCode(0xBFFA4001));
}

// Checks both edges of each range. The three operations share one status, but a refused processing
// step leaves no elaboration, where the fetches explain themselves with message 3219.
TEST_F(MeasurementOperations, FunctionsOutsideTheirRangeAreRefused) {
    double result = 0.0;
    WaveformInfo info{};
    std::vector<double> buffer(64);
    EXPECT_EQ(family.fetchMeasurement(vi, "0", 1.0, 4001, &result), opsCode(0xBFFA4014));
    EXPECT_EQ(takeError().elaboration, messageText(vi, 3219));
    EXPECT_EQ(family.fetchMeasurement(vi, "0", 1.0, -1, &result), opsCode(0xBFFA4014));
    takeError();
    EXPECT_EQ(family.fetchArrayMeasurement(vi, "0", 1.0, 3999, 64, buffer.data(), &info),
              opsCode(0xBFFA4014));
    EXPECT_EQ(takeError().elaboration, messageText(vi, 3219));
    EXPECT_EQ(family.addWaveformProcessing(vi, "0", 5000), opsCode(0xBFFA4014));
    EXPECT_EQ(takeError().elaboration, "");
    EXPECT_TRUE(fetched.empty());

    // 4000, the processed waveform, is both a scalar and an array function's
    // edge: the scalar path does not refuse it, the array path measures it.
    EXPECT_NE(family.fetchMeasurement(vi, "0", 1.0, kOpsProcessed, &result), opsCode(0xBFFA4014));
    // The call above may set an error of another kind. It is dropped here so that it cannot colour
    // the checks that follow.
    takeError();
    ASSERT_EQ(family.fetchArrayMeasurement(vi, "0", 1.0, kOpsProcessed, 64, buffer.data(), &info),
              VI_SUCCESS);
    EXPECT_EQ(info.actualSamples, 64);
    EXPECT_DOUBLE_EQ(info.relativeInitialX, -1.0e-6);
    EXPECT_DOUBLE_EQ(info.xIncrement, 1.0e-6);
    // The device callback writes neither of these two fields, so they keep the zeros of info's
    // initialisation.
    EXPECT_EQ(info.absoluteInitialX, 0.0);
    EXPECT_EQ(info.gain, 0.0);
    for (int i = 0; i < 64; ++i)
        EXPECT_EQ(buffer[i], sample(0, 0, i)) << i;

    // Two-channel functions need two channels.
    RecordingFamily single;
    // Nothing but the channel count is set up on this object, so the count alone has to bring
    // about the refusal.
    single.channelCount = 1;
    EXPECT_EQ(single.fetchMeasurement(vi, "0", 1.0, 1014, &result), opsCode(0xBFFA4014));
    EXPECT_EQ(single.addWaveformProcessing(vi, "0", kMultiplyChannels), opsCode(0xBFFA4014));

    // Array functions are 4000 to 4027; a step numbered above them, inside
    // the array range, names no measurement and is refused as a read refuses
    // such a number. The channel then measures as before (max of sin: 1).
    const struct {
        ViInt32 step;
        ViStatus expected;
    } steps[] = {{4027, VI_SUCCESS},          {4028, opsCode(0xBFFA2002)},
                 {4029, opsCode(0xBFFA2002)}, {4500, opsCode(0xBFFA2002)},
                 {4999, opsCode(0xBFFA2002)}, {5000, opsCode(0xBFFA4014)}};
    // Each step ends with a plain measurement of channel 0, which shows that a refused step left
    // nothing behind in the channel's processing.
    for (const auto& s : steps) {
        SCOPED_TRACE(s.step);
        EXPECT_EQ(family.addWaveformProcessing(vi, "0", s.step), s.expected);
        const ErrorInfo error = takeError();
        if (s.expected == opsCode(0xBFFA2002)) {
            EXPECT_EQ(error.primary, s.expected);
            EXPECT_EQ(error.elaboration, messageText(vi, 3008));
        }
        // 4027 was accepted and is now part of the channel's processing. Without the clearing, the
        // maximum below would be taken from a processed waveform.
        if (s.expected == VI_SUCCESS) {
            ASSERT_EQ(family.clearWaveformProcessing(vi, "0"), VI_SUCCESS);
        }
        ASSERT_EQ(family.fetchMeasurement(vi, "0", 1.0, kOpsMaximum, &result), VI_SUCCESS);
        EXPECT_NEAR(result, 1.0, 1e-12);
    }
}

TEST_F(MeasurementOperations, MeasurementsRefuseMovingFetchPlacesAndDDC) {
    double result = 0.0;
    // Both places are refused before the device is asked, so fetched stays empty through the whole
    // test.
    for (ViInt32 relativeTo : {388, 481}) {
        set32(1150077, relativeTo);
        EXPECT_EQ(family.fetchMeasurement(vi, "0", 1.0, kOpsAverage, &result), opsCode(0xBFFA4017));
        EXPECT_EQ(takeError().primary, opsCode(0xBFFA4017));
        EXPECT_EQ(get64(1150080), 1) << "number of records written back";
    }
    // Back to a permitted place, so that the next refusal can only come from 1250101.
    set32(1150077, 477);
    set32(1250101, 1002);
    EXPECT_EQ(family.fetchMeasurement(vi, "0", 1.0, kOpsAverage, &result), opsCode(0xBFFA0011));
    EXPECT_EQ(takeError().elaboration, messageText(vi, 3198));
    EXPECT_TRUE(fetched.empty());
}

TEST_F(MeasurementOperations, LibraryCodesBecomeDriverErrorsWithTheirMessage) {
    // Result codes and the message the driver reports for them.
    const std::pair<std::uint32_t, std::int32_t> messages[] = {
        {0, 3000},  {6, 3008},  {7, 3006},  {12, 3012}, {15, 3013}, {16, 3014},
        {20, 3016}, {39, 3027}, {48, 3036}, {49, 3015}, {50, 3038}, {51, 3039}, {13, 3037}, {52, 3037}};
    // The mapping is not one to one: codes 13 and 52 both lead to message 3037.
    for (const auto& [result, message] : messages)
        EXPECT_EQ(tarvexcommon::measurementMessage(result), message) << result;

    // An id no measurement is filed under: code 6.
    Ivi_SetErrorInfo(vi, VI_FALSE, opsCode(0xBFFA0010), 0, "earlier");
    double result = 0.0;
    // The session already holds the error "earlier". The measurement error has to replace both its
    // status and its text, otherwise the caller would read the reason for something else. 999 is
    // within the scalar range but unknown, so it gives code 6 and with it message 3008.
    EXPECT_EQ(family.fetchMeasurement(vi, "0", 1.0, 999, &result), opsCode(0xBFFA2002));
    const ErrorInfo info = takeError();
    EXPECT_EQ(info.primary, opsCode(0xBFFA2002));
    EXPECT_EQ(info.elaboration, messageText(vi, 3008));
}

TEST_F(MeasurementOperations, ReferenceCompositesWriteEveryChannel) {
    const struct {
        ViAttr composite, level;
    } cases[] = {{1250608, 1150038}, {1250609, 1150039}, {1250607, 1150040}};
    // 40.0 differs from the defaults 10, 50 and 90, so a channel the composite did not reach would
    // show. The composite is written without a channel name, the level is read back per channel.
    for (const auto& c : cases) {
        ASSERT_EQ(Ivi_SetAttributeViReal64(vi, VI_NULL, c.composite, 0, 40.0), VI_SUCCESS);
        for (const char* channel : {"0", "1"}) {
            ViReal64 level = 0.0;
            ASSERT_EQ(Ivi_GetAttributeViReal64(vi, channel, c.level, 0, &level), VI_SUCCESS);
            EXPECT_EQ(level, 40.0) << c.composite << " " << channel;
        }
    }
}

TEST_F(MeasurementOperations, ReferenceCompositeNeedsARealValuedLevelObject) {
    // A session object without the level's object, and one whose object of
    // the level is of another type.
    RecordingFamily bare, wrongType;
    // The map gets an object under the right id but of the 32-bit integer type, so the lookup
    // succeeds and the type check is what refuses it.
    ASSERT_EQ(wrongType.attributeObjectMap().add(
                  new tarvexcommon::tAPIAttributeI32(vi, 1150039, "Channel")),
              VI_SUCCESS);
    const struct {
        RecordingFamily* object;
        ViStatus status;
    } cases[] = {{&bare, opsCode(0xBFFA000C)}, {&wrongType, opsCode(0xBFFA4001)}};
    for (const auto& c : cases) {
        // 1100111 holds the address of the session's object. Swapping it sends the composite's
        // write to another family without opening a second session.
        ASSERT_EQ(Ivi_SetAttributeViAddr(vi, VI_NULL, 1100111, 0, c.object), VI_SUCCESS);
        EXPECT_EQ(Ivi_SetAttributeViReal64(vi, VI_NULL, 1250609, 0, 40.0), c.status);
        EXPECT_EQ(takeError().primary, c.status);
    }
    // The fixture's family goes back before the two local objects go out of scope; otherwise the
    // session would keep the address of a destroyed object.
    ASSERT_EQ(Ivi_SetAttributeViAddr(vi, VI_NULL, 1100111, 0, &family), VI_SUCCESS);
    ViReal64 level = 0.0;
    ASSERT_EQ(Ivi_GetAttributeViReal64(vi, "1", 1150039, 0, &level), VI_SUCCESS);
    // Still the default 50.0, so neither refused write reached the real channels.
    EXPECT_EQ(level, 50.0);
}

TEST_F(MeasurementOperations, FailedRegistrationEndsTheMeasurementAttributes) {
    RecordingFamily other;
    // A session of its own, because the fixture's session already has the measurement attributes.
    const ViSession session = openDriverSession(&other);
    ASSERT_EQ(Ivi_BuildChannelTable(session, "0,1", VI_FALSE, VI_NULL), VI_SUCCESS);
    // The first 32-bit one is the seventh, the percentage method.
    ivi_standin_inject("Ivi_AddRepeatedAttributeViInt32", opsCode(0xBFFA0056), 0, 1);
    EXPECT_EQ(other.addMeasurementAttributes(session), opsCode(0xBFFA0056));
    // Six registered objects and the one whose registration failed: an object is already counted
    // when the engine refuses its attribute.
    EXPECT_EQ(other.attributeObjects.size(), 7u);
    ViInt32 type = 0;
    // An attribute registered before the failure stays usable, while the two queried below were
    // never added and give a negative status.
    EXPECT_EQ(Ivi_GetAttributeType(session, 1250607, &type), VI_SUCCESS);
    EXPECT_LT(Ivi_GetAttributeType(session, 1150045, &type), 0);
    EXPECT_LT(Ivi_GetAttributeType(session, 1150016, &type), 0);
}

TEST_F(MeasurementOperations, ReferenceUnitsAreVoltageOrPercentage) {
    // The engine applies its range checks only while this attribute is true; without it the values
    // 2 and -1 would not be refused.
    ASSERT_EQ(Ivi_SetAttributeViBoolean(vi, VI_NULL, IVI_ATTR_RANGE_CHECK, 0, VI_TRUE), VI_SUCCESS);
    const std::pair<ViInt32, ViStatus> cases[] = {
        {0, VI_SUCCESS}, {1, VI_SUCCESS}, {2, opsCode(0xBFFA0010)}, {-1, opsCode(0xBFFA0010)}};
    for (const auto& [units, status] : cases)
        EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "0", 1150016, 0, units), status) << units;
}

// A failing record: the number of records and the record number come back,
// so that a refused fetch leaves the session's next fetch as it was.
TEST_F(MeasurementOperations, RecordNumberAfterAFailingRecord) {
    // A copy of the fixture's callback, taken before it is replaced. Calling family.onFetchCore
    // from the new callback would call itself without end.
    auto fetch = family.onFetchCore;
    family.onFetchCore = [this, fetch](const RecordingFamily::FetchCall& call) {
        ViInt64 record = 0;
        Ivi_GetAttributeViInt64(vi, VI_NULL, 1150079, 0, &record);
        // Record 3 fails before the inner callback runs, so it leaves no entry in fetched.
        return record == 3 ? opsCode(0xBFFA2003) : fetch(call);
    };
    family.numWfms = 3;
    double v[3];
    ViInt32 n[3];
    WaveformInfo info[3];
    // Room for three records of 64 samples each, as many as the operation would fill if none
    // failed.
    double buffer[3 * 64];
    const struct {
        const char* operation;
        std::function<ViStatus()> run;
    } cases[] = {
        {"fetchMeasurement", [&] { return family.fetchMeasurement(vi, "0", 1.0, kOpsAverage, v); }},
        {"fetchMeasurementStats",
         [&] { return family.fetchMeasurementStats(vi, "0", 1.0, kOpsAverage, v, v, v, v, v, n); }},
        {"fetchArrayMeasurement",
         [&] {
             return family.fetchArrayMeasurement(vi, "0", 1.0, kArrayOffset, 64, buffer, info);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        // Three records from 2 on: record 2 is served, record 3 fails and record 4 must not be
        // tried. The record attribute stands at 3 when the failure occurs and has to return to 2.
        // Both values are written anew for each operation.
        set64(1150079, 2);
        set64(1150080, 3);
        fetched.clear();
        EXPECT_EQ(c.run(), opsCode(0xBFFA2003));
        EXPECT_EQ(fetched, std::vector<std::string>{"0/2"});
        EXPECT_EQ(get64(1150079), 2);
        EXPECT_EQ(get64(1150080), 3);
    }
}

TEST_F(MeasurementOperations, SizeQueryFetchesNothingAndRestoresTheRecordCount) {
    // 7 differs from the single record that a fetch works with, so a count that is not restored
    // shows.
    set64(1150080, 7);
    ViInt32 size = -1;
    ASSERT_EQ(family.actualMeasWfmSize(vi, kArrayOffset, &size), VI_SUCCESS);
    // Adding an offset does not change the length, so 64 samples in give 64 out.
    EXPECT_EQ(size, 64);
    EXPECT_TRUE(fetched.empty());
    EXPECT_EQ(get64(1150080), 7);
    EXPECT_EQ(family.actualMeasWfmSize(vi, kArrayOffset, nullptr), opsCode(0xBFFA000F));
}

// An interpolated size of 2^31 samples or more has no 32-bit count: refused
// as other sizes beyond 32 bits are, never answered as a negative size.
TEST_F(MeasurementOperations, SizeQueryBeyondThirtyTwoBitsIsRefused) {
    constexpr ViInt32 kInterpolation = 4011;
    // The size is samples times factor. 2^21 * 1023.5 = 2146435072 still fits, while 2^21 * 1024 =
    // 2^31 is one more than the largest 32-bit count. 2^22 * 1000 = 4194304000 would turn negative
    // if it were cut to 32 bits.
    const struct {
        ViInt64 samples;
        double factor;
        ViStatus status;
        ViInt32 size;
    } cases[] = {
        {1 << 21, 1023.5, VI_SUCCESS, 2146435072},
        {1 << 21, 1024.0, opsCode(0xBFFA0010), 0},
        {1 << 22, 1000.0, opsCode(0xBFFA0010), 0},
        {1 << 22, 1.0e9, opsCode(0xBFFA0010), 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.samples << " x " << c.factor);
        set64(1150081, c.samples);
        // The size query takes no channel, so both channels get the factor and the answer does not
        // depend on which one it uses.
        ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "0", 1150030, 0, c.factor), VI_SUCCESS);
        ASSERT_EQ(Ivi_SetAttributeViReal64(vi, "1", 1150030, 0, c.factor), VI_SUCCESS);
        // Starts at -1, so the 0 expected after a refusal shows that the output was written.
        ViInt32 size = -1;
        EXPECT_EQ(family.actualMeasWfmSize(vi, kInterpolation, &size), c.status);
        EXPECT_EQ(size, c.size);
        if (c.status < 0) {
            EXPECT_EQ(takeError().primary, c.status);
        }
    }
    EXPECT_TRUE(fetched.empty());
}

// The histogram sizes range from 0 to 2^20 bins; larger ones are refused when
// they are set, before anything is allocated.
TEST_F(MeasurementOperations, HistogramSizesStopAtTwoToTheTwenty) {
    // Needed for the refusals below, because the engine does not check ranges while this is off.
    ASSERT_EQ(Ivi_SetAttributeViBoolean(vi, VI_NULL, IVI_ATTR_RANGE_CHECK, 0, VI_TRUE), VI_SUCCESS);
    // 2^20 = 1048576 is the last accepted size and 1048577 the first refused one. The largest
    // 32-bit value and -1 cover the far ends.
    const std::pair<ViInt32, ViStatus> cases[] = {{1 << 20, VI_SUCCESS},
                                                  {(1 << 20) + 1, opsCode(0xBFFA0010)},
                                                  {std::numeric_limits<ViInt32>::max(), opsCode(0xBFFA0010)},
                                                  {-1, opsCode(0xBFFA0010)}};
    for (ViAttr id : {1150020u, 1150021u, 1150024u})
        for (const auto& [bins, status] : cases)
            EXPECT_EQ(Ivi_SetAttributeViInt32(vi, "0", id, 0, bins), status) << id << ": " << bins;
}

// The placeholder of a size query replaces the array's samples: a later
// measurement of the key that was there fetches again.
TEST_F(MeasurementOperations, PlaceholderDataAreNeverMeasured) {
    std::vector<double> buffer(64);
    WaveformInfo info{};
    ASSERT_EQ(family.fetchArrayMeasurement(vi, "0", 1.0, kArrayOffset, 64, buffer.data(), &info),
              VI_SUCCESS);
    // Another sample count gives the query a key of its own, and its placeholder overwrites the 64
    // samples just measured.
    set64(1150081, 32);
    ViInt32 size = 0;
    ASSERT_EQ(family.actualMeasWfmSize(vi, kArrayOffset, &size), VI_SUCCESS);
    EXPECT_EQ(size, 32);
    // Back to the key of the first fetch. If the array were still filed under that key, the next
    // call would find nothing to fetch and would measure the placeholder.
    set64(1150081, -1);
    fetched.clear();
    ASSERT_EQ(family.fetchArrayMeasurement(vi, "0", 1.0, kArrayOffset, 64, buffer.data(), &info),
              VI_SUCCESS);
    EXPECT_EQ(fetched, std::vector<std::string>{"0/0"});
    // Sample 2 is the peak, 1.0. The offset is at its default 0, so the fetched value comes
    // through unchanged.
    EXPECT_EQ(buffer[2], sample(0, 0, 2));
}

// A size query runs the processing chain over a placeholder of NaN samples,
// which is no record: what a step carries from one record to the next (the
// average, the running histograms) is as the query found it, and a FIR added
// after the impulse step was cleared filters the record. Channel 1 gets
// channel 0's samples and the same steps but no query: the twin of a session
// that did not ask.
struct CarriedStepCase {
    const char* name;
    std::vector<ViInt32> before; // steps of both channels before the query
    bool clearAfter;             // both channels' steps cleared after it
    std::vector<ViInt32> after;  // steps of both channels after it
};

// googletest finds this overload by argument lookup and prints the case's name where it would
// otherwise dump the bytes of the struct.
void PrintTo(const CarriedStepCase& c, std::ostream* os) {
    *os << c.name;
}

// Brings the whole fixture into a parameterised suite, so each case starts with a new session and
// steps that have carried nothing yet.
class SizeQueryOfCarriedSteps : public MeasurementOperations,
                                public testing::WithParamInterface<CarriedStepCase> {};

TEST_P(SizeQueryOfCarriedSteps, LeavesWhatTheStepsCarryAsASessionThatDidNotAsk) {
    const CarriedStepCase& c = GetParam();
    const auto perChannel = family.onFetchCore;
    family.onFetchCore = [this, perChannel](const RecordingFamily::FetchCall& call) {
        // The inner callback still logs the fetch and fills the time axis. Only the samples are
        // replaced, so that both channels see the same sine and any difference between them comes
        // from the query.
        const ViStatus status = perChannel(call);
        auto* data = static_cast<double*>(call.data);
        const ViInt64 record = get64(1150079);
        for (ViInt32 i = 0; i < call.numSamples; ++i)
            data[i] = sample(0, record, i);
        return status;
    };
    // A FIR cutoff below half of the 1 MHz sample rate.
    for (const char* channel : {"0", "1"}) {
        ASSERT_EQ(Ivi_SetAttributeViReal64(vi, channel, 1150031, 0, 1.0e5), VI_SUCCESS);
    }
    for (const ViInt32 step : c.before) {
        ASSERT_EQ(family.addWaveformProcessing(vi, "0,1", step), VI_SUCCESS) << step;
    }
    ViInt32 size = -1;
    // Asked before any record is fetched, when the steps have nothing to carry. A NaN taken into
    // an average here would stay in it and spoil each record after it.
    ASSERT_EQ(family.actualMeasWfmSize(vi, kOpsProcessed, &size), VI_SUCCESS);
    EXPECT_TRUE(fetched.empty());
    if (c.clearAfter) {
        ASSERT_EQ(family.clearWaveformProcessing(vi, "0,1"), VI_SUCCESS);
    }
    for (const ViInt32 step : c.after) {
        ASSERT_EQ(family.addWaveformProcessing(vi, "0,1", step), VI_SUCCESS) << step;
    }
    // Two records, so that what one leaves shows in the next.
    for (ViInt64 record = 0; record < 2; ++record) {
        SCOPED_TRACE(testing::Message() << "record " << record);
        set64(1150079, record);
        std::vector<double> processed[2];
        WaveformInfo info[2]{};
        ViStatus status[2];
        double maximum[2] = {0.0, 0.0};
        ViStatus maximumStatus[2];
        for (int ch = 0; ch < 2; ++ch) {
            const char* name = ch == 0 ? "0" : "1";
            // 512 values leave room for outputs longer than the 64 fetched samples. The fill of -1
            // makes unwritten tails equal, so a difference in length shows as well.
            processed[ch].assign(512, -1.0);
            status[ch] = family.fetchArrayMeasurement(vi, name, 1.0, kOpsProcessed, 512,
                                                      processed[ch].data(), &info[ch]);
            // Statuses are compared, not error texts. Clearing keeps an error of one channel out
            // of the calls for the other.
            Ivi_ClearErrorInfo(vi);
            maximumStatus[ch] = family.fetchMeasurement(vi, name, 1.0, kOpsMaximum, &maximum[ch]);
            Ivi_ClearErrorInfo(vi);
        }
        // The twin has to succeed by itself, otherwise two identical failures would pass the
        // comparison.
        EXPECT_EQ(status[1], VI_SUCCESS);
        EXPECT_EQ(status[0], status[1]);
        EXPECT_EQ(info[0].actualSamples, info[1].actualSamples);
        EXPECT_EQ(info[0].relativeInitialX, info[1].relativeInitialX);
        // Exact comparison is intended, since both channels run the same arithmetic on the same
        // input. A NaN in either vector fails it too, because NaN is not equal to itself.
        EXPECT_EQ(processed[0], processed[1]);
        EXPECT_EQ(maximumStatus[1], VI_SUCCESS);
        EXPECT_EQ(maximumStatus[0], maximumStatus[1]);
        EXPECT_EQ(maximum[0], maximum[1]);
    }
}

// The last argument turns each case's name into the suffix of its test name, so the names must be
// unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(
    EveryStepThatCarries, SizeQueryOfCarriedSteps,
    testing::Values(
        CarriedStepCase{"AverageOverRecords", {4016}, false, {}},
        CarriedStepCase{"AverageAfterAGain", {4026, 4016}, false, {}},
        // The impulse turns the placeholder into a record the histograms count.
        CarriedStepCase{"VoltageHistogram", {4027, 4004}, false, {}},
        CarriedStepCase{"TimeHistogram", {4027, 4005}, false, {}},
        // The impulse marks only the chain it is a step of: a FIR added after the
        // impulse step was cleared filters the record.
        CarriedStepCase{"FirAfterTheImpulseStepWasCleared", {4027}, true, {4021}}),
    [](const testing::TestParamInfo<CarriedStepCase>& info) { return info.param.name; });

TEST_F(MeasurementOperations, ReferenceChannelIsFetchedWhenAProcessingStepReadsIt) {
    // Channel 0 names itself as reference, which on two channels means channel 1, so no reference
    // has to be set first.
    ASSERT_EQ(family.addWaveformProcessing(vi, "0", kMultiplyChannels), VI_SUCCESS);
    double result = 0.0;
    ASSERT_EQ(family.fetchMeasurement(vi, "0", 1.0, kOpsMaximum, &result), VI_SUCCESS);
    // The measured channel is fetched first and its reference after it, both for the same record.
    EXPECT_EQ(fetched, (std::vector<std::string>{"0/0", "1/0"}));
    // max of sin * 2 sin = 2 at the peaks.
    EXPECT_NEAR(result, 2.0, 1e-12);
    // Cleared, channel 0 is measured alone.
    ASSERT_EQ(family.clearWaveformProcessing(vi, "0"), VI_SUCCESS);
    // Emptied so that the next list shows the measurement after clearing. Channel 0 is fetched
    // again although its record and sample count are the same.
    fetched.clear();
    ASSERT_EQ(family.fetchMeasurement(vi, "0", 1.0, kOpsMaximum, &result), VI_SUCCESS);
    EXPECT_EQ(fetched, std::vector<std::string>{"0/0"});
    EXPECT_NEAR(result, 1.0, 1e-12);
}

// With three channels there is no single other channel, so one that names itself as reference
// keeps itself.
class ThreeChannelMeasurements : public MeasurementOperations {
protected:
    const char* channelNames() const override { return "0,1,2"; }
};

TEST_F(ThreeChannelMeasurements, ProcessingRefusedOnAnyListedChannelIsReportedAndTakenBack) {
    // Gives channel 1 a valid reference, so its step is accepted and there is something to take
    // back when channel 0 is refused.
    ASSERT_EQ(Ivi_SetAttributeViString(vi, "1", 1150018, 0, "2"), VI_SUCCESS);
    // Channel 0 keeps itself as reference (three channels): refused with 46;
    // the step channel 1 took is taken back.
    EXPECT_EQ(family.addWaveformProcessing(vi, "0,1", kMultiplyChannels), opsCode(0xBFFA2002));
    EXPECT_EQ(takeError().elaboration, messageText(vi, 3034));
    // Three channels with two libraries each make six, and none may be left busy by the refused
    // call.
    for (std::uint32_t lib = 0; lib < 6; ++lib)
        EXPECT_FALSE(family.measLibs[lib]->isBusy()) << lib;
    // Channel 1 is measured alone.
    fetched.clear();
    double result = 0.0;
    ASSERT_EQ(family.fetchMeasurement(vi, "1", 1.0, kOpsMaximum, &result), VI_SUCCESS);
    // Had the step stayed, channel 2 would be fetched as well and the maximum would be 2 * 3 = 6.
    EXPECT_EQ(fetched, std::vector<std::string>{"1/0"});
    // max of 2 sin.
    EXPECT_NEAR(result, 2.0, 1e-12);
}

TEST_F(MeasurementOperations, StatisticsAccumulateUntilCleared) {
    set64(1150080, 3);
    family.numWfms = 3;
    double results[3], means[3], stdevs[3], mins[3], maxs[3];
    ViInt32 counts[3];
    ASSERT_EQ(family.fetchMeasurementStats(vi, "0", 1.0, kOpsAverage, results, means, stdevs, mins,
                                           maxs, counts),
              VI_SUCCESS);
    // Averages 0, 10, 20 of records 0 to 2.
    EXPECT_EQ(counts[2], 3);
    EXPECT_NEAR(means[2], 10.0, 1e-9);
    EXPECT_NEAR(mins[2], 0.0, 1e-9);
    EXPECT_NEAR(maxs[2], 20.0, 1e-9);
    // The deviation divides by n - 1: (100 + 0 + 100) / 2 = 100, whose root is 10. Division by 3
    // would give about 8.16.
    EXPECT_NEAR(stdevs[2], 10.0, 1e-9);
    ASSERT_EQ(family.clearWaveformMeasurementStats(vi, "0", 10000), VI_SUCCESS);
    set64(1150080, 1);
    ASSERT_EQ(family.fetchMeasurementStats(vi, "0", 1.0, kOpsAverage, results, means, stdevs, mins,
                                           maxs, counts),
              VI_SUCCESS);
    // Without the clearing this fourth value would give a count of 4.
    EXPECT_EQ(counts[0], 1);
}

TEST_F(MeasurementOperations, SingleValueOperationsRefuseSeveralWaveforms) {
    family.numWfms = 2;
    double value = 0.0;
    ViInt32 count = 0, actual = 0;
    double buffer[8];
    // The operations run while this table is initialised, in the order written. They can share the
    // outputs because no value is expected from any of them.
    const struct {
        const char* operation;
        ViStatus status;
    } cases[] = {
        {"fetchWaveformMeasurement", family.fetchWaveformMeasurement(vi, "0,1", kOpsAverage, &value)},
        {"readWaveformMeasurement",
         family.readWaveformMeasurement(vi, "0,1", kOpsAverage, 1000, &value)},
        {"fetchWaveformMeasurementStats",
         family.fetchWaveformMeasurementStats(vi, "0,1", 0, kOpsAverage, &value, &value, &value,
                                              &value, &value, &count)},
        {"fetchWaveformMeasurementArray",
         family.fetchWaveformMeasurementArray(vi, "0,1", 0, kArrayOffset, 8, buffer, &actual,
                                              &value, &value)},
        {"gxSingleFetchMeasurement",
         family.gxSingleFetchMeasurement(vi, "0,1", 1.0, kOpsAverage, &value)},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.status, opsCode(0xBFFA402B)) << c.operation;
    // The refusal comes before the first fetch, so no waveform is taken from the device and then
    // dropped.
    EXPECT_TRUE(fetched.empty());
}

TEST_F(MeasurementOperations, NullOutputsAreNamedInArgumentOrder) {
    double v = 0.0;
    ViInt32 n = 0;
    double buffer[8];
    // The calls run in the order written while the table is initialised, and the error information
    // is not cleared between them. The message number labels a status that does not match.
    const struct {
        ViStatus status;
        std::int32_t message;
    } cases[] = {
        {family.gxSingleFetchMeasurement(vi, "0", 1.0, kOpsAverage, nullptr), 3204},
        {family.gxSingleFetchMeasurementStats(vi, "0", 1.0, kOpsAverage, &v, nullptr, nullptr, nullptr,
                                              nullptr, nullptr),
         3203},
        {family.gxSingleFetchMeasurementStats(vi, "0", 1.0, kOpsAverage, &v, &v, &v, &v, nullptr, &n),
         3200},
        {family.gxGenericFetchArrayMeasurement(vi, "0", 1.0, kArrayOffset, 8, &n, &v, nullptr,
                                               nullptr, &v, &v, buffer),
         3061},
        {family.gxGenericMultiFetchArrayMeasurement(vi, "0", 1.0, kArrayOffset, 8, &n, &v, &v, &v,
                                                    &v, nullptr, buffer),
         3064},
        {family.gxGenericMultiFetchArrayMeasurement(vi, "0", 1.0, kArrayOffset, -1, &n, &v, &v, &v,
                                                    &v, &v, buffer),
         3175},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(c.status, opsCode(0xBFFA000F)) << c.message;
    }
    // Each call left its own message (the first one kept when not cleared).
    EXPECT_EQ(takeError().elaboration, messageText(vi, 3204));

    WaveformInfo info{};
    EXPECT_EQ(family.fetchArrayMeasurement(vi, "0", 1.0, kArrayOffset, 8, buffer, nullptr),
              opsCode(0xBFFA000F));
    // A negative buffer size is refused with the same status as a null output.
    EXPECT_EQ(family.fetchArrayMeasurement(vi, "0", 1.0, kArrayOffset, -8, buffer, &info),
              opsCode(0xBFFA000F));
    EXPECT_TRUE(fetched.empty());
}

TEST_F(MeasurementOperations, ReadsEnableInitiateAndWaitInSeconds) {
    double value = 0.0;
    ASSERT_EQ(family.readWaveformMeasurement(vi, "0", kOpsFrequency, 1500, &value), VI_SUCCESS);
    std::vector<std::string> steps;
    // The family records other calls too; only the three whose order matters are kept, cut at the
    // parenthesis so that arguments play no part.
    for (const std::string& call : family.calls)
        if (call.rfind("enableReadChannels", 0) == 0 || call.rfind("initiateAcquisition", 0) == 0 ||
            call.rfind("fetchCore", 0) == 0)
            steps.push_back(call.substr(0, call.find('(')));
    EXPECT_EQ(steps,
              (std::vector<std::string>{"enableReadChannels", "initiateAcquisition", "fetchCore"}));
    // 1500 ms wait 1.5 s.
    EXPECT_NE(family.calls.back().find(", 1.5, ptr, null)"), std::string::npos)
        << family.calls.back();
    // 8 periods in 64 samples of 1 us: 125 kHz.
    EXPECT_NEAR(value, 125000.0, 1e-6);
    // The class's "wait for ever" (-1 ms) reaches the fetch as its infinite
    // value. (The data are fetched again: the device no longer runs the
    // acquisition they came from.)
    family.sessionState = 4;
    // Emptied so that the search below can only find the fetch of the second read.
    family.calls.clear();
    ASSERT_EQ(family.readWaveformMeasurement(vi, "0", kOpsFrequency, -1, &value), VI_SUCCESS);
    std::string fetch;
    for (const std::string& call : family.calls)
        if (call.rfind("fetchCore", 0) == 0)
            fetch = call;
    // -1 must pass through unscaled. Divided by 1000 like the other times it would arrive as
    // -0.001, which is not the infinite value.
    EXPECT_NE(fetch.find(", -1, ptr, null)"), std::string::npos) << fetch;
}

} // namespace
} // namespace tarvextest
