// The plug-in as an IviScope class client meets it, through the exported
// functions only, on simulated sessions: time limits, results that must not
// outlive their acquisition, blank channel lists, the fetch cache, a failed
// initialisation, 32-bit class attributes, and the samples of one record in
// every sample type.
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "TarvexK47.h"
#include "TarvexSDI/DriverSessionTest.h"
#include "helpers/Sanitizers.h"

namespace tarvextest {
namespace {

// The record length configure() asks for and the size of the buffers built on it. It equals the
// 1000 that a fresh session already reports for its record length, as the 32-bit attribute test
// checks.
constexpr ViInt32 kClientSamples = 1000;
constexpr ViInt32 kClientAverage = 10;
constexpr ViAttr kClientVerticalRange = 1250001;
constexpr ViAttr kClientChannelEnabled = 1250005;
constexpr ViAttr kHorizontalRecordLength = 1250008;
constexpr ViAttr kHorizontalMinNumPoints = 1250009;
// The cast is needed because the hexadecimal constant exceeds the largest signed 32-bit value. As
// a ViStatus it is negative, and negative means failure.
constexpr ViStatus kBadChannelName = static_cast<ViStatus>(0xBFFA0054);

// Each test gets its own simulated session in vi. A test that fetches calls configure() and then
// acquire(), in that order. Both use ASSERT macros, which on failure leave only the helper, not
// the test that called it.
class ClassClient : public DriverSessionTest {
protected:
    void SetUp() override {
        DriverSessionTest::SetUp();
        // ViRsrc points to non-const characters, hence the const_cast on the literal.
        ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("ClassClientK47"), VI_FALSE,
                                            VI_FALSE, "Simulate=1,DriverSetup=Model:K47", &vi),
                  VI_SUCCESS);
    }
    void TearDown() override {
        // googletest runs TearDown even when SetUp failed fatally. vi is then still 0 and there is
        // nothing to close.
        if (vi != 0) {
            EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
        }
        // The base class is torn down last, so the session is closed while whatever the base set
        // up still exists.
        DriverSessionTest::TearDown();
    }
    // Sets up one record of kClientSamples on channel 0 with a vertical range of 2.0. The
    // immediate trigger lets an acquisition finish without waiting for any signal. Calling it
    // again restores this set-up after a test has changed it.
    void configure() {
        ASSERT_EQ(TarvexK47_ConfigureVertical(vi, "0", 2.0, 0.0, 1, 1.0, VI_TRUE), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_ConfigureHorizontalTiming(vi, 1.0e8, kClientSamples, 50.0, 1, VI_TRUE),
                  VI_SUCCESS);
        ASSERT_EQ(TarvexK47_ConfigureTriggerImmediate(vi), VI_SUCCESS);
    }
    // Returns once the acquisition has finished, so a fetch or measurement that follows finds a
    // complete record.
    void acquire() {
        ASSERT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_WaitForAcquisitionToFinish(vi, 5000), VI_SUCCESS);
    }
    // Returns the status instead of asserting it, so a test can use a refusal as its reference.
    // The samples are dropped.
    ViStatus fetchWaveform() {
        std::vector<ViReal64> volts(kClientSamples);
        ViInt32 points = 0;
        ViReal64 x0 = 0.0, dx = 0.0;
        return TarvexK47_FetchWaveform(vi, "0", kClientSamples, volts.data(), &points, &x0, &dx);
    }
    ViStatus measureAverage(ViReal64* result) {
        return TarvexK47_FetchWaveformMeasurement(vi, "0", kClientAverage, result);
    }

    ViSession vi = 0;
};

TEST_F(ClassClient, ReadWaveformWaitsForEverWithTheClassInfiniteLimit) {
    configure();
    std::vector<ViReal64> volts(kClientSamples);
    ViInt32 points = 0;
    ViReal64 x0 = 0.0, dx = 0.0;
    ASSERT_EQ(TarvexK47_ReadWaveform(vi, "0", kClientSamples, -1, volts.data(), &points, &x0, &dx),
              VI_SUCCESS);
    EXPECT_EQ(points, kClientSamples);
    ViReal64 average = 0.0;
    EXPECT_EQ(TarvexK47_ReadWaveformMeasurement(vi, "0", kClientAverage, -1, &average), VI_SUCCESS);
}

// Every change is applied after a measurement has succeeded, so an average from the old
// acquisition exists that could wrongly be handed out again.
TEST_F(ClassClient, AMeasurementRefusesWhereTheFetchRefuses) {
    const struct {
        const char* change;
        ViStatus (*apply)(ViSession);
    } cases[] = {
        {"reset", [](ViSession s) { return TarvexK47_reset(s); }},
        {"configuration change",
         [](ViSession s) { return TarvexK47_ConfigureChannel(s, "0", 4.0, 0.0, 1, 1.0, VI_TRUE); }},
        {"channel disabled",
         [](ViSession s) {
             return TarvexK47_SetAttributeViBoolean(s, "0", kClientChannelEnabled, VI_FALSE);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.change);
        // The previous case left the session reset or reconfigured, so each pass configures and
        // acquires afresh.
        configure();
        acquire();
        ViReal64 before = 0.0;
        // Success here shows that a refusal further down comes from the change and not from the
        // set-up.
        ASSERT_EQ(measureAverage(&before), VI_SUCCESS);
        ASSERT_EQ(c.apply(vi), VI_SUCCESS);
        // The fetch supplies the expected code. The measurement must fail with the very same
        // status, whatever that is for the given change.
        const ViStatus fetched = fetchWaveform();
        EXPECT_LT(fetched, 0);
        ViReal64 after = 12345.0;
        EXPECT_EQ(measureAverage(&after), fetched);
    }
}

// A list of white space only is an error, while an empty string addresses all channels; the two
// must not be treated alike.
TEST_F(ClassClient, ABlankChannelListIsRefusedAndTheEmptyListReadsEveryChannel) {
    configure();
    // A range of -1.0 cannot come from a successful read here, so finding it unchanged shows that
    // the refused get left the output alone.
    ViReal64 range = -1.0;
    EXPECT_EQ(TarvexK47_GetAttributeViReal64(vi, " ", kClientVerticalRange, &range), kBadChannelName);
    EXPECT_EQ(range, -1.0);
    ViStatus code = 0;
    std::vector<ViChar> description(1024);
    ASSERT_EQ(
        TarvexK47_GetError(vi, &code, static_cast<ViInt32>(description.size()), description.data()),
        VI_SUCCESS);
    EXPECT_EQ(code, kBadChannelName);

    // Every channel has the same range: "" answers it.
    ASSERT_EQ(TarvexK47_SetAttributeViReal64(vi, "", kClientVerticalRange, 2.0), VI_SUCCESS);
    EXPECT_EQ(TarvexK47_GetAttributeViReal64(vi, "", kClientVerticalRange, &range), VI_SUCCESS);
    EXPECT_EQ(range, 2.0);

    // Sets and configuration functions write nothing.
    const std::string blanks(1000000, ' ');
    EXPECT_EQ(TarvexK47_ConfigureChannel(vi, blanks.c_str(), 4.0, 0.0, 1, 1.0, VI_TRUE),
              kBadChannelName);
    // A tab counts as blank just as a space does.
    EXPECT_EQ(TarvexK47_SetAttributeViReal64(vi, "\t ", kClientVerticalRange, 4.0), kBadChannelName);
    // Both refused calls asked for 4.0, so reading 2.0 shows that neither took effect.
    EXPECT_EQ(TarvexK47_GetAttributeViReal64(vi, "0", kClientVerticalRange, &range), VI_SUCCESS);
    EXPECT_EQ(range, 2.0);
}

TEST_F(ClassClient, ACachedFetchWithNothingCachedFailsWithNoSamples) {
    configure();
    acquire();
    // The 7.0 marks samples the driver has not touched.
    std::vector<ViReal64> volts(kClientSamples, 7.0);
    WaveformInfo info{};
    // Preset to 1000 so that the 0 expected after the first call must have been written by that
    // call.
    info.actualSamples = kClientSamples;
    // The cache is off without the privilege, and empty with it before a fetch.
    for (ViInt32 privilege : {0, 1}) {
        SCOPED_TRACE(privilege);
        ASSERT_EQ(TarvexK47_RequestPrivilege(vi, privilege), VI_SUCCESS);
        EXPECT_EQ(TarvexK47_CachedFetch(vi, "0", kClientSamples, 8, volts.data(), &info),
                  static_cast<ViStatus>(0xBFFA4016));
        EXPECT_EQ(info.actualSamples, 0);
        EXPECT_EQ(volts.front(), 7.0);
    }
}

TEST_F(ClassClient, AFailedInitialisationLeavesItsReasonWithSessionZero) {
    ViSession other = 0;
    EXPECT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("ClassClientK99"), VI_FALSE, VI_FALSE,
                                        "Simulate=1,DriverSetup=Model:K99", &other),
              static_cast<ViStatus>(0xBFFA402F));
    EXPECT_EQ(other, 0);
    // The failed call yields no session to ask, so the error is read with VI_NULL in place of a
    // handle.
    ViStatus code = 0;
    std::vector<ViChar> description(1024);
    ASSERT_EQ(TarvexK47_GetError(VI_NULL, &code, static_cast<ViInt32>(description.size()),
                                 description.data()),
              VI_SUCCESS);
    EXPECT_EQ(code, static_cast<ViStatus>(0xBFFA402F));
    // The text must name the model that was refused, not just repeat a general message.
    EXPECT_NE(std::string(description.data()).find("K99"), std::string::npos) << description.data();

    // The graphical form answers the same text.
    std::vector<ViChar> message(1024);
    EXPECT_EQ(TarvexK47_GxInitWithOptions(const_cast<ViRsrc>("ClassClientK99"), VI_FALSE, VI_FALSE,
                                          "Simulate=1,DriverSetup=Model:K99", &other,
                                          static_cast<ViInt32>(message.size()), message.data()),
              static_cast<ViStatus>(0xBFFA402F));
    EXPECT_NE(std::string(message.data()).find("K99"), std::string::npos) << message.data();
}

// The family takes no accessory gain but its default 1.0: a scope that asks
// for an accessory is refused at once with the device's code (its text:
// ErrorTexts), and nothing of it stays open; the next session reads a
// waveform.
TEST_F(ClassClient, AScopeWhoseDeviceRefusesTheAccessoryGainIsNotOpened) {
    for (const char* model : {"K47", "K48", "K49"}) {
        SCOPED_TRACE(model);
        const std::string options =
            std::string("Simulate=1,DriverSetup=Model:") + model + ";Accessory:ClassClientAcc";
        // Starts at a non-zero value, so the 0 checked below proves that the failing call cleared
        // the handle.
        ViSession scope = 123;
        EXPECT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("ClassClientScope"), VI_FALSE,
                                            VI_FALSE, options.c_str(), &scope),
                  static_cast<ViStatus>(0xBFFA0010));
        EXPECT_EQ(scope, 0);
        // Neither the scope nor its accessory: only the fixture's session is left.
        EXPECT_EQ(ivi_standin_sessionCount(), 1);
        ViStatus code = 0;
        std::vector<ViChar> description(1024);
        ASSERT_EQ(TarvexK47_GetError(VI_NULL, &code, static_cast<ViInt32>(description.size()),
                                     description.data()),
                  VI_SUCCESS);
        EXPECT_EQ(code, static_cast<ViStatus>(0xBFFA0010));
    }
    // This reads through vi, which SetUp opened before the refusals, so an already open session
    // must still work after them.
    configure();
    std::vector<ViReal64> volts(kClientSamples);
    ViInt32 points = 0;
    ViReal64 x0 = 0.0, dx = 0.0;
    ASSERT_EQ(TarvexK47_ReadWaveform(vi, "0", kClientSamples, -1, volts.data(), &points, &x0, &dx),
              VI_SUCCESS);
    EXPECT_EQ(points, kClientSamples);
}

TEST_F(ClassClient, ThirtyTwoBitExportsServeTheSixtyFourBitClassAttributes) {
    // configure() is not called here, so 1000 is the length a newly opened session reports.
    ViInt32 length = 0;
    ASSERT_EQ(TarvexK47_GetAttributeViInt32(vi, "", kHorizontalRecordLength, &length), VI_SUCCESS);
    EXPECT_EQ(length, 1000);
    // The check only validates the value; the set that follows is what stores it.
    EXPECT_EQ(TarvexK47_CheckAttributeViInt32(vi, "", kHorizontalMinNumPoints, 2000), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_SetAttributeViInt32(vi, "", kHorizontalMinNumPoints, 2000), VI_SUCCESS);
    // The value set through the 32-bit export is read back through both widths. 2000 differs from
    // the initial record length of 1000, so an ignored set would not go unnoticed.
    ViInt64 wide = 0;
    ASSERT_EQ(TarvexK47_GetAttributeViInt64(vi, "", kHorizontalMinNumPoints, &wide), VI_SUCCESS);
    EXPECT_EQ(wide, 2000);
    ViInt32 narrow = 0;
    EXPECT_EQ(TarvexK47_GetAttributeViInt32(vi, "", kHorizontalMinNumPoints, &narrow), VI_SUCCESS);
    EXPECT_EQ(narrow, 2000);
}

TEST_F(ClassClient, FetchComplexTakesTheSampleCountThird) {
    configure();
    acquire();
    // A complex sample takes two values, hence 2 * 1000 elements.
    std::vector<ViReal64> pairs(2 * kClientSamples);
    WaveformInfo info{};
    const ViStatus complex = TarvexK47_FetchComplex(vi, "0", kClientSamples, 5.0, pairs.data(), &info);
    // A normal acquisition holds no complex data: the device says so, after
    // the export handed it the count and the time-out in their places.
    std::vector<ViInt16> codes(2 * kClientSamples);
    EXPECT_EQ(TarvexK47_FetchComplexBinary16(vi, "0", kClientSamples, 5.0, codes.data(), &info), complex);
    // Zero and positive statuses are successes, the positive ones being warnings. The count is
    // checked only then, and it is the one left by the 16-bit call, the last to receive info.
    if (complex >= 0) {
        EXPECT_EQ(info.actualSamples, kClientSamples);
    }
}

TEST_F(ClassClient, OneRecordGivesTheSameVoltsInEverySampleType) {
    configure();
    acquire();
    // Asked for more than the record holds: the record's 1000 samples.
    std::vector<ViReal64> volts(5 * kClientSamples);
    ViInt32 points = 0;
    ViReal64 x0 = 0.0, dx = 0.0;
    ASSERT_EQ(TarvexK47_FetchWaveform(vi, "0", 5 * kClientSamples, volts.data(), &points, &x0, &dx),
              VI_SUCCESS);
    ASSERT_EQ(points, kClientSamples);

    // Scales each code to volts and allows half a code step of difference. With a gain of 0.01 and
    // an offset of 0, code 50 gives 0.5, so the fetched voltage must lie between 0.495 and 0.505.
    // This holds only while all fetches read the same record, so no new acquisition may start
    // between them.
    const auto compare = [&](const auto& codes, ViInt32 actual, ViReal64 gain, ViReal64 offset) {
        ASSERT_EQ(actual, kClientSamples);
        // A gain of zero or less would make the tolerance below meaningless.
        ASSERT_GT(gain, 0.0);
        for (ViInt32 i = 0; i < kClientSamples; ++i)
            ASSERT_NEAR(volts[i], codes[i] * gain + offset, 0.5 * gain) << i;
    };
    ViReal64 gain = 0.0, offset = 0.0;
    std::vector<ViInt8> b8(kClientSamples);
    ASSERT_EQ(TarvexK47_FetchBinary8Waveform(vi, "0", 0, kClientSamples, b8.data(), &points, &x0, &dx,
                                             &gain, &offset),
              VI_SUCCESS);
    compare(b8, points, gain, offset);
    // Kept aside because the wider fetches overwrite gain, while the average further down is
    // judged in 8-bit steps. If the 2 V range is spread over 256 codes, a step is about 0.0078 V
    // and the limit about 0.023 V.
    const ViReal64 lsb8 = gain;
    std::vector<ViInt16> b16(kClientSamples);
    ASSERT_EQ(TarvexK47_FetchBinary16Waveform(vi, "0", 0, kClientSamples, b16.data(), &points, &x0, &dx,
                                              &gain, &offset),
              VI_SUCCESS);
    compare(b16, points, gain, offset);
    std::vector<ViInt32> b32(kClientSamples);
    ASSERT_EQ(TarvexK47_FetchBinary32Waveform(vi, "0", 0, kClientSamples, b32.data(), &points, &x0, &dx,
                                              &gain, &offset),
              VI_SUCCESS);
    compare(b32, points, gain, offset);

    // Ten whole periods of a sine with centred noise average to the
    // vertical offset (0 V), within 3 codes of the module's 8 bits.
    ViReal64 average = 1.0;
    ASSERT_EQ(measureAverage(&average), VI_SUCCESS);
    EXPECT_LT(std::fabs(average), 3 * lsb8);

    // A fetch far past the record's end is refused, as the module's engine refuses it, and
    // the record is fetched whole again after it.
    EXPECT_EQ(static_cast<uint32_t>(TarvexK47_FetchBinary16Waveform(
                  vi, "0", 2147483647, kClientSamples, b16.data(), &points, &x0, &dx, &gain,
                  &offset)),
              0xBFFA810Eu);
    // Compared with the volts fetched at the start, so the refusal must have left the record
    // itself unchanged.
    ASSERT_EQ(TarvexK47_FetchBinary16Waveform(vi, "0", 0, kClientSamples, b16.data(), &points, &x0,
                                              &dx, &gain, &offset),
              VI_SUCCESS);
    compare(b16, points, gain, offset);
}

// Resident memory of this process in bytes.
std::int64_t residentBytes() {
    // The first two fields are the total and the resident size, both counted in pages, hence the
    // multiplication by the page size.
    std::ifstream statm("/proc/self/statm");
    std::int64_t size = 0, resident = 0;
    statm >> size >> resident;
    return resident * sysconf(_SC_PAGESIZE);
}

TEST_F(ClassClient, ALongClientRunStaysInFlatMemory) {
#if defined(QV_UNDER_ASAN)
    GTEST_SKIP() << "the address sanitizer keeps freed memory: resident size says nothing";
#endif
    configure();
    // Allocated once outside the cycle, so the test's own buffer adds nothing to the growth being
    // measured.
    std::vector<ViReal64> volts(kClientSamples);
    const auto cycle = [&] {
        ViInt32 points = 0;
        ViReal64 x0 = 0.0, dx = 0.0, range = 0.0;
        ASSERT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS);
        // There is no separate wait after the start, so the fetch itself must deliver the finished
        // record.
        ASSERT_EQ(TarvexK47_FetchWaveform(vi, "0", kClientSamples, volts.data(), &points, &x0, &dx),
                  VI_SUCCESS);
        ASSERT_EQ(TarvexK47_GetAttributeViReal64(vi, "0", kClientVerticalRange, &range), VI_SUCCESS);
    };
    // The first 1000 cycles let allocators and lazily built state settle before the baseline is
    // taken. The macro ends the test at the first failing cycle, since an ASSERT inside the lambda
    // leaves only the lambda.
    for (int i = 0; i < 1000; ++i)
        ASSERT_NO_FATAL_FAILURE(cycle());
    const std::int64_t settled = residentBytes();
    for (int i = 1000; i < 20000; ++i)
        ASSERT_NO_FATAL_FAILURE(cycle());
    // The limit of 1048576 bytes over 19000 cycles is about 55 bytes a cycle, so even a small
    // block lost each time would exceed it.
    EXPECT_LT(residentBytes() - settled, 1 << 20);
}

} // namespace
} // namespace tarvextest
