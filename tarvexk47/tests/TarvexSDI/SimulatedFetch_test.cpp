// Fetches through the exported functions over a simulated K47 and the device
// library itself: the class functions, a read, and the fetch cache.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "TarvexCommon/messageText.h"
#include "TarvexK47.h"
#include "TarvexSDI/SessionObject.h"
#include "common/GxHostStandIn.h"
#include "common/PluginTest.h"

namespace tarvextest {
namespace {

// Record length that SetUp asks for, and so the length of every whole fetch of one waveform.
// Buffers are sized from it, so changing it changes both the acquisition and the arrays.
constexpr ViInt32 kSamples = 1000;

// Gives each test its own simulated session with channel 0 set up for one record of 1000 samples.
// SetUp only configures; a test calls acquire() before its first fetch. Channel 1 is not
// configured here, so a test that lists "0,1" does that itself.
class SimulatedFetch : public plugintest::PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        // Comes before the session is opened, because the choice is for sessions made after it.
        tarvexsdi::setDeviceApiForNewSessions(nullptr);
        // The resource name matters beyond this call: a later test addresses the channel as
        // "SimFetchK47/0", so the two spellings have to stay in step.
        ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimFetchK47"), VI_FALSE, VI_TRUE,
                                            "Simulate=1,DriverSetup=Model:K47", &vi),
                  VI_SUCCESS);
        ASSERT_EQ(TarvexK47_ConfigureVertical(vi, "0", 2.0, 0.0, 1, 1.0, VI_TRUE), VI_SUCCESS);
        // A rate of 1.0e8 gives the time step of 1e-8 that a test checks, and the single record
        // makes one waveform per channel, which the waveform counts further down rely on.
        ASSERT_EQ(TarvexK47_ConfigureHorizontalTiming(vi, 1.0e8, kSamples, 50.0, 1, VI_TRUE),
                  VI_SUCCESS);
        ASSERT_EQ(TarvexK47_ConfigureTriggerEdge(vi, "0", 0.0, 1, 1, 0.0, 0.0), VI_SUCCESS);
    }
    // Closes the session before the base fixture is torn down. The check is an EXPECT, not an
    // ASSERT, so that the base TearDown runs even when the close reports an error.
    void TearDown() override {
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
        PluginTest::TearDown();
    }
    // Starts one acquisition and waits for its end, so that a fetch after it finds a complete
    // record. The ASSERT macros need a void function; a failed one ends this helper, not the test
    // that called it.
    void acquire() {
        ASSERT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_WaitForAcquisitionToFinish(vi, 5000), VI_SUCCESS);
    }

    // Filled by the open in SetUp and used by every call of the test until TearDown closes it.
    ViSession vi = 0;
};

// Fetches one acquisition twice, through Fetch and through FetchWaveform, and expects the same
// sample count and time axis from both. Only the counts and the axis are compared here, not the
// samples.
TEST_F(SimulatedFetch, ClassFunctionsReturnTheRecordOfTheFetch) {
    acquire();
    std::vector<ViReal64> volts(kSamples);
    WaveformInfo info{};
    ASSERT_EQ(TarvexK47_Fetch(vi, "0", 1.0, kSamples, volts.data(), &info), VI_SUCCESS);
    EXPECT_EQ(info.actualSamples, kSamples);
    // The step is the inverse of the configured rate: 1 / 1.0e8 = 1e-8.
    EXPECT_DOUBLE_EQ(info.xIncrement, 1e-8);

    std::vector<ViReal64> waveform(kSamples);
    ViInt32 points = 0;
    // The start values help to show an output that was never written: an xIncrement left at 0.0
    // cannot pass for the 1e-8 of the fetch.
    ViReal64 initialX = 1.0, xIncrement = 0.0;
    ASSERT_EQ(TarvexK47_FetchWaveform(vi, "0", kSamples, waveform.data(), &points, &initialX,
                                      &xIncrement),
              VI_SUCCESS);
    EXPECT_EQ(points, kSamples);
    EXPECT_EQ(initialX, info.relativeInitialX);
    EXPECT_EQ(xIncrement, info.xIncrement);

    // A read acquires again by itself.
    points = 0;
    // The count was put back to 0 just before, since the 1000 left by FetchWaveform would satisfy
    // the check below even if the read wrote nothing.
    ASSERT_EQ(TarvexK47_ReadWaveform(vi, "0", kSamples, 2500, waveform.data(), &points, &initialX,
                                     &xIncrement),
              VI_SUCCESS);
    EXPECT_EQ(points, kSamples);
}

// Checks the cached fetch against codes fetched from the same acquisition: the order is acquire,
// fetch the 8-bit codes, then ask the cache for doubles. The second half acquires again without a
// fetch and expects the cache to have nothing.
TEST_F(SimulatedFetch, CachedDoublesAreTheFetchedCodesScaled) {
    ASSERT_EQ(TarvexK47_RequestPrivilege(vi, 1), VI_SUCCESS);
    acquire();
    std::vector<ViInt8> codes(kSamples);
    WaveformInfo info{};
    // This fetch has to stand between the acquisition and the cached fetch. It supplies the codes,
    // gain and offset for the comparison, and without it the session would be as at the end of the
    // test, acquired but not fetched, where CachedFetch fails.
    ASSERT_EQ(TarvexK47_FetchBinary8(vi, "0", 1.0, kSamples, codes.data(), &info), VI_SUCCESS);
    ASSERT_EQ(info.actualSamples, kSamples);

    std::vector<ViReal64> volts(kSamples);
    WaveformInfo cached{};
    ASSERT_EQ(TarvexK47_CachedFetch(vi, "0", kSamples, 8, volts.data(), &cached), VI_SUCCESS);
    EXPECT_EQ(cached.actualSamples, kSamples);
    // The cached data are already volts, so their own scaling must change nothing: volts * 1.0 +
    // 0.0. The gain and offset that turn codes into volts are those of the binary fetch. With a
    // gain of 0.01 and an offset of 0.5, for example, code 10 would have to arrive as 0.6.
    EXPECT_EQ(cached.gain, 1.0);
    EXPECT_EQ(cached.offset, 0.0);
    EXPECT_EQ(cached.relativeInitialX, info.relativeInitialX);
    // Stops at the first sample that differs and prints its index. The comparison allows the few
    // units of rounding of ASSERT_DOUBLE_EQ, because the test computes the product and sum itself.
    for (ViInt32 i = 0; i < kSamples; ++i)
        ASSERT_DOUBLE_EQ(volts[i], codes[i] * info.gain + info.offset) << i;

    // A new acquisition empties the cache: the cached fetch fails with the
    // device's "no record" code and delivers 0 samples.
    acquire();
    // Starts at 1000 so that the 0 expected below must have been written by the failing call.
    WaveformInfo empty{};
    empty.actualSamples = kSamples;
    // The literal is unsigned and ViStatus is signed, so the cast gives the negative number that
    // an error status has.
    EXPECT_EQ(TarvexK47_CachedFetch(vi, "0", kSamples, 8, volts.data(), &empty),
              static_cast<ViStatus>(0xBFFA4016));
    EXPECT_EQ(empty.actualSamples, 0);
}

// With more records than memory allowed, records x channels can pass what a
// ViInt32 holds: the count is refused, and the session counts again once the
// records fit.
TEST_F(SimulatedFetch, AWaveformCountBeyondThirtyTwoBitsIsRefusedAndTheSessionCountsAgain) {
    // The last case and the final count list both channels, and SetUp configured only channel 0.
    ASSERT_EQ(TarvexK47_ConfigureVertical(vi, "1", 2.0, 0.0, 1, 1.0, VI_TRUE), VI_SUCCESS);
    // Set before the record counts below, which ask for billions of records of 1000 samples each.
    ASSERT_EQ(TarvexK47_SetAttributeViBoolean(vi, "", TARVEXK47_ATTR_ALLOW_MORE_RECORDS_THAN_MEMORY,
                                              VI_TRUE),
              VI_SUCCESS);
    // Each case passes the limit 2147483647 differently. 2^31 is one too many. 2^32 + 1 would be a
    // believable 1 if cut to 32 bits. 2^31 - 1 still fits, but two channels make it 4294967294,
    // which would read as -2 in a signed 32-bit integer. The detail text spells out the
    // multiplication, starting with the blank that separates it from the message.
    const struct {
        ViInt64 records;
        const char* list;
        const char* detail;
    } cases[] = {
        {ViInt64{1} << 31, "0", " 2147483648 \u00D7 1 = 2147483648 > 2147483647"},
        {(ViInt64{1} << 32) + 1, "0", " 4294967297 \u00D7 1 = 4294967297 > 2147483647"},
        {(ViInt64{1} << 31) - 1, "0,1", " 2147483647 \u00D7 2 = 4294967294 > 2147483647"},
    };
    qvhtl::String message;
    // The wording is looked up by its number, so the test follows the message table and fixes only
    // the detail that is added to it.
    ASSERT_EQ(tarvexcommon::getMessageTextStatus(vi, 3232, message), 0);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.records);
        ASSERT_EQ(TarvexK47_SetAttributeViInt64(vi, "", TARVEXK47_ATTR_HORZ_NUM_RECORDS, c.records),
                  VI_SUCCESS);
        // Neither 0 nor a right answer for any case, so the 0 expected after the refusal must have
        // been written by the call.
        ViInt32 count = 7;
        EXPECT_EQ(TarvexK47_ActualNumWfms(vi, c.list, &count), static_cast<ViStatus>(0xBFFA0010));
        EXPECT_EQ(count, 0);
        ViStatus code = 0;
        char text[1024] = "";
        // Reads the error back as a caller would, as a code and a text. The text is searched, not
        // compared whole, so other words may stand around the message and its detail.
        EXPECT_EQ(TarvexK47_GetError(vi, &code, sizeof text, text), VI_SUCCESS);
        EXPECT_EQ(code, static_cast<ViStatus>(0xBFFA0010));
        EXPECT_NE(std::string(text).find(plugintest::text(message) + c.detail),
                  std::string::npos)
            << text;
    }
    // The same session, neither reopened nor reset, has to count correctly after the refusals: 3
    // records x 2 channels = 6 waveforms.
    ASSERT_EQ(TarvexK47_SetAttributeViInt64(vi, "", TARVEXK47_ATTR_HORZ_NUM_RECORDS, 3),
              VI_SUCCESS);
    ViInt32 count = 0;
    EXPECT_EQ(TarvexK47_ActualNumWfms(vi, "0,1", &count), VI_SUCCESS);
    EXPECT_EQ(count, 6);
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
    // Room for the seven separate results that the generic fetch writes through pointers r to r +
    // 6.
    ViReal64 r[7] = {};
    // Made once and used by the handle refusal in both rounds, so it is disposed only after the
    // loops.
    gxhost::Handle handle = gxhost::newArray({0}, 8);
    gxhost::TestWaveform waveform;
    // The calls capture the buffers above by reference and run later, inside the loops, so those
    // variables have to outlive the table. All of them share the same scratch space, whose content
    // is not checked.
    const struct {
        const char* what;
        std::function<ViStatus()> call;
    } refusals[] = {
        {"negative sample count",
         [&] {
             // The count is -5 and not -1, because -1 asks this export for the whole record and
             // would succeed.
             return TarvexK47_GxGenericFetch(vi, "0", -5, 8, &actual, r, r + 1, r + 2, r + 3, r + 4,
                                             r + 5, r + 6, scratch.data(), 1.0);
         }},
        {"unlisted data type",
         [&] {
             // Type 3 falls between 1, 2, 4 and 8, the plain data types used elsewhere in these
             // tests.
             return TarvexK47_GxGenericFetch(vi, "0", kSamples, 3, &actual, r, r + 1, r + 2, r + 3,
                                             r + 4, r + 5, r + 6, scratch.data(), 1.0);
         }},
        {"complex doubles",
         [&] { return TarvexK47_FetchComplex(vi, "0", kSamples, 1.0, scratch.data(), &info); }},
        {"complex 16-bit pairs",
         [&] {
             // The scratch of 2000 doubles is 16000 bytes, and 1000 pairs of 16-bit values need
             // 4000.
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
    // The second round repeats all refusals on a later acquisition, which shows that nothing left
    // over from the first round builds up.
    for (int round = 0; round < 2; ++round) {
        for (const auto& refusal : refusals) {
            SCOPED_TRACE(refusal.what);
            // Any negative status counts as a refusal; which code each call gives is not fixed
            // here.
            EXPECT_LT(refusal.call(), 0);
            // Drops the error details of the refusal before the calls that have to succeed.
            Ivi_ClearErrorInfo(vi);
            ViInt32 waveforms = 0;
            // One channel with one record is one waveform, so a refusal that changed the session's
            // idea of its records would show here before the samples are compared.
            EXPECT_EQ(TarvexK47_ActualNumWfms(vi, "0", &waveforms), VI_SUCCESS);
            EXPECT_EQ(waveforms, 1);
            std::vector<ViReal64> volts(kSamples);
            WaveformInfo again{};
            ASSERT_EQ(TarvexK47_Fetch(vi, "0", 1.0, kSamples, volts.data(), &again), VI_SUCCESS);
            EXPECT_EQ(again.actualSamples, kSamples);
            EXPECT_EQ(again.relativeInitialX, referenceInfo.relativeInitialX);
            // Compares every sample exactly. No tolerance is needed, since both fetches read the
            // same acquisition with the same scaling.
            EXPECT_EQ(volts, reference);
        }
        // The next acquisition fetches as well: its own record, whole.
        acquire();
        // Replaces the reference with the new record. Without this the next round would compare
        // against an acquisition that is gone.
        ASSERT_EQ(TarvexK47_Fetch(vi, "0", 1.0, kSamples, reference.data(), &referenceInfo),
                  VI_SUCCESS);
        EXPECT_EQ(referenceInfo.actualSamples, kSamples);
    }
    gxhost::dispose(handle);
}

// A read takes every channel name the fetches and the setters take.
TEST_F(SimulatedFetch, ReadWaveformTakesTheChannelNamesOfTheFetches) {
    acquire();
    std::vector<ViReal64> waveform(kSamples);
    ViInt32 points = 0;
    ViReal64 initialX = 0.0, xIncrement = 0.0;
    // Four spellings of channel 0: plain, with a trailing comma, qualified by the resource name
    // from SetUp, and with blanks around it.
    for (const char* name : {"0", "0,", "SimFetchK47/0", " 0 "}) {
        SCOPED_TRACE(name);
        // The name as the fetch and a setter take it...
        ASSERT_EQ(TarvexK47_FetchWaveform(vi, name, kSamples, waveform.data(), &points, &initialX,
                                          &xIncrement),
                  VI_SUCCESS);
        // The setter runs before the read, so the read acquires with these values already in
        // place, and the fetch that checks it sees the same record.
        ASSERT_EQ(TarvexK47_ConfigureChanCharacteristics(vi, name, 1000000.0, 0.0), VI_SUCCESS);
        // ...and as a read takes it: its data are the record it acquired.
        points = 0;
        ASSERT_EQ(TarvexK47_ReadWaveform(vi, name, kSamples, 2500, waveform.data(), &points,
                                         &initialX, &xIncrement),
                  VI_SUCCESS);
        EXPECT_EQ(points, kSamples);
        std::vector<ViReal64> record(kSamples);
        WaveformInfo info{};
        // Fetches by the plain name what the read has just acquired. Equal samples show that the
        // other spelling reached channel 0 and that the read delivered its own acquisition.
        ASSERT_EQ(TarvexK47_Fetch(vi, "0", 1.0, kSamples, record.data(), &info), VI_SUCCESS);
        EXPECT_EQ(waveform, record);
    }
}

// A host waveform object that fails, or lacks an entry the plug-in calls, is
// the fetch's failure (its status, or 0xBFFA000F for the entry); a warning of
// the host is the fetch's warning. The next fetch into sound objects works.
TEST_F(SimulatedFetch, HostWaveformObjectsThatFailAreTheFetchsFailure) {
    // Both channels are needed because the array cases fetch "0,1" into two waveform objects.
    ASSERT_EQ(TarvexK47_ConfigureVertical(vi, "0,1", 2.0, 0.0, 1, 1.0, VI_TRUE), VI_SUCCESS);
    acquire();
    // Holds the reference for both channels one after the other: channel 0 in samples 0 to 999,
    // channel 1 in 1000 to 1999.
    std::vector<ViReal64> record(2 * kSamples);
    std::vector<WaveformInfo> infos(2);
    ASSERT_EQ(TarvexK47_Fetch(vi, "0,1", 1.0, kSamples, record.data(), infos.data()), VI_SUCCESS);
    // A table of the test host's entries without entry `missing`.
    const auto withoutEntry = [](const gxhost::HostFunction* functions, std::size_t missing) {
        // Works on a copy of the 24 entries, so the test host's own table stays whole for the
        // other cases. An object is given only a pointer to the copy, so the returned vector has
        // to live until the fetch is over.
        std::vector<gxhost::HostFunction> table(functions, functions + 24);
        table[missing] = nullptr;
        return table;
    };
    enum Fault { kTimingFails, kTimingWarns, kNoTimingEntry, kNoCompleteEntry, kNone };
    // The sound cases come last on purpose: they run in the session that has just seen every
    // failure, and so show that it still works.
    const struct {
        const char* what;
        bool array;
        Fault fault;
        ViStatus expected;
    } cases[] = {
        {"setTiming answers -9", false, kTimingFails, -9},
        {"setTiming answers a warning", false, kTimingWarns, 7},
        {"a table without setTiming", false, kNoTimingEntry, static_cast<ViStatus>(0xBFFA000F)},
        {"an element's setTiming answers -9", true, kTimingFails, -9},
        {"elements without complete", true, kNoCompleteEntry, static_cast<ViStatus>(0xBFFA000F)},
        {"sound objects", false, kNone, VI_SUCCESS},
        {"sound elements", true, kNone, VI_SUCCESS},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        GxWaveformInfo info{};
        Ivi_ClearErrorInfo(vi);
        if (!c.array) {
            gxhost::TestWaveform waveform;
            std::vector<gxhost::HostFunction> table;
            if (c.fault == kNoTimingEntry) {
                table = withoutEntry(waveform.functions, 19);
                waveform.functions = table.data();
            }
            // In the case without the entry the answer stays 0, so the failure can come only from
            // the missing entry.
            waveform.timingAnswer = c.fault == kTimingFails ? -9 : c.fault == kTimingWarns ? 7 : 0;
            EXPECT_EQ(TarvexK47_GxGenericFetchWDT_Info(vi, "0", kSamples, 8, 0, &info,
                                                       gxhost::hostObject(waveform), 1.0),
                      c.expected);
            // Errors must also be recorded in the session. The warning 7 is positive and is
            // checked only as the returned status.
            if (c.expected < 0) {
                EXPECT_EQ(errorInfo(vi).primary, c.expected);
            }
            // The samples arrived whatever the host answered afterwards.
            ASSERT_EQ(waveform.samples.size(), static_cast<std::size_t>(2 * kSamples));
            // Only channel 0 was fetched, so the first 1000 samples are compared with the first
            // half of the reference.
            EXPECT_TRUE(std::equal(record.begin(), record.begin() + kSamples,
                                   waveform.samples.begin()));
            continue;
        }
        gxhost::TestWaveformArray array;
        gxhost::Handle handle = gxhost::newArray({0}, 8);
        // The elements exist once the plug-in has sized the array: a first
        // fetch makes them, the faulty ones are fitted, the second fetch is checked.
        ASSERT_EQ(TarvexK47_GxGenericMultiFetchWDT_Info(vi, "0,1", kSamples, 8, 0, handle,
                                                        gxhost::hostObject(array), 1.0),
                  VI_SUCCESS);
        // The code below indexes elements 0 and 1, so the test stops here if the first fetch did
        // not make both.
        ASSERT_EQ(array.waveforms.size(), 2u);
        std::vector<gxhost::HostFunction> table;
        if (c.fault == kNoCompleteEntry)
            table = withoutEntry(array.waveforms[0]->functions, 2);
        // Both elements share the one faulty table. Their call lists are emptied so that the last
        // call checked below belongs to the second fetch, not to the one that made them.
        for (auto& w : array.waveforms) {
            w->calls.clear();
            if (!table.empty())
                w->functions = table.data();
        }
        // Only the second element fails, so the status has to come through although the first
        // element was filled without trouble.
        array.waveforms[1]->timingAnswer = c.fault == kTimingFails ? -9 : 0;
        EXPECT_EQ(TarvexK47_GxGenericMultiFetchWDT_Info(vi, "0,1", kSamples, 8, 0, handle,
                                                        gxhost::hostObject(array), 1.0),
                  c.expected);
        if (c.expected < 0) {
            EXPECT_EQ(errorInfo(vi).primary, c.expected);
        } else {
            ASSERT_EQ(array.waveforms.size(), 2u);
            for (std::size_t w = 0; w < 2; ++w) {
                // complete has to be the last call on an element, after its samples and timing
                // were delivered.
                EXPECT_EQ(array.waveforms[w]->calls.back(), "complete");
                EXPECT_TRUE(std::equal(record.begin() + w * kSamples,
                                       record.begin() + (w + 1) * kSamples,
                                       array.waveforms[w]->samples.begin()));
            }
        }
        gxhost::dispose(handle);
    }
}

// Every fetch and read export, for every size a caller may pass: the waveform
// exports take the number of elements of the caller's array and refuse any
// negative one; the count exports read -1 as the whole record (and lay the
// waveforms out by it) and refuse every other negative count. Nothing is ever
// written past the caller's array, whose tail is guarded, and a refused call
// leaves the acquisition and the next fetch as they were.
class SimulatedFetchSizes : public SimulatedFetch {
protected:
    // Tells what the number passed to an export means: the size of the caller's whole array, or
    // the samples wanted for each waveform. The expected array size, the treatment of -1 and the
    // error text all follow from it.
    enum Kind { kWaveformSize, kSampleCount };
    // Describes one exported function in a common form, so that a single test can drive them all.
    // A new export joins the test by adding an entry in exports().
    struct Export {
        const char* name;
        Kind kind;
        std::size_t elementSize;
        ViInt32 dataType; // of the whole-record fetch the data are compared with
        bool single;      // one waveform only
        bool reads;       // acquires again
        // (channel list, size or count, array) -> status; actual samples per waveform out.
        std::function<ViStatus(const char*, ViInt32, void*, std::vector<ViInt64>&)> call;
    };

    // Counted in bytes, not elements, and placed behind the part of the array that a call may
    // fill.
    static constexpr std::size_t kGuard = 256;
    static constexpr unsigned char kCanary = 0xA5;

    // The whole record of every listed channel in the data type's elements.
    std::vector<unsigned char> wholeRecord(const char* list, ViInt32 waveforms,
                                           ViInt32 dataType) {
        // For the four types used here the type number is also the element size in bytes. Type 2
        // with two waveforms, for example, needs 2 * 1000 * 2 = 4000 bytes.
        const std::size_t size = dataType == 8 ? 8 : static_cast<std::size_t>(dataType);
        std::vector<unsigned char> bytes(size * kSamples * waveforms);
        std::vector<WaveformInfo> info(waveforms);
        ViStatus status = VI_SUCCESS;
        switch (dataType) {
        case 1:
            status = TarvexK47_FetchBinary8(vi, list, 1.0, kSamples,
                                            reinterpret_cast<ViInt8*>(bytes.data()), info.data());
            break;
        case 2:
            status = TarvexK47_FetchBinary16(vi, list, 1.0, kSamples,
                                             reinterpret_cast<ViInt16*>(bytes.data()), info.data());
            break;
        case 4:
            status = TarvexK47_FetchBinary32(vi, list, 1.0, kSamples,
                                             reinterpret_cast<ViInt32*>(bytes.data()), info.data());
            break;
        default:
            status = TarvexK47_Fetch(vi, list, 1.0, kSamples,
                                     reinterpret_cast<ViReal64*>(bytes.data()), info.data());
        }
        // EXPECT is used because the function returns a value, which the ASSERT macros do not
        // allow.
        EXPECT_EQ(status, VI_SUCCESS);
        for (const WaveformInfo& i : info)
            EXPECT_EQ(i.actualSamples, kSamples);
        return bytes;
    }

    // Each entry wraps its function in a lambda that supplies the fixed arguments and passes on
    // the status and the sample counts. The lambdas keep the fixture pointer to reach the session,
    // so the table is for use within the running test.
    std::vector<Export> exports() {
        std::vector<Export> e;
        // Waveform-size exports.
        e.push_back({"ReadWaveform", kWaveformSize, 8, 8, true, true,
                     [this](const char* list, ViInt32 n, void* data, std::vector<ViInt64>& a) {
                         // -7 is no count the test ever expects, so an output that the export
                         // leaves untouched fails the comparison.
                         ViInt32 points = -7;
                         ViReal64 x0 = 0, dx = 0;
                         const ViStatus s = TarvexK47_ReadWaveform(
                             vi, list, n, 2500, static_cast<ViReal64*>(data), &points, &x0, &dx);
                         a = {points};
                         return s;
                     }});
        e.push_back({"FetchWaveform", kWaveformSize, 8, 8, true, false,
                     [this](const char* list, ViInt32 n, void* data, std::vector<ViInt64>& a) {
                         ViInt32 points = -7;
                         ViReal64 x0 = 0, dx = 0;
                         const ViStatus s = TarvexK47_FetchWaveform(
                             vi, list, n, static_cast<ViReal64*>(data), &points, &x0, &dx);
                         a = {points};
                         return s;
                     }});
        e.push_back({"FetchWaveformFromOffset", kWaveformSize, 8, 8, true, false,
                     [this](const char* list, ViInt32 n, void* data, std::vector<ViInt64>& a) {
                         ViInt32 points = -7;
                         ViReal64 x0 = 0, dx = 0;
                         // The offset is 0, so the data can be compared from the start of the
                         // whole record.
                         const ViStatus s = TarvexK47_FetchWaveformFromOffset(
                             vi, list, 0, n, static_cast<ViReal64*>(data), &points, &x0, &dx);
                         a = {points};
                         return s;
                     }});
// Makes the entry for one integer width. BINARY_WAVEFORM(16, ViInt16) calls FetchBinary16Waveform
// with element size 2, and that size serves as the data type of the comparison too.
#define BINARY_WAVEFORM(bits, type)                                                                \
    e.push_back({"FetchBinary" #bits "Waveform", kWaveformSize, sizeof(type), sizeof(type), true,  \
                 false, [this](const char* list, ViInt32 n, void* data, std::vector<ViInt64>& a) { \
                     ViInt32 points = -7;                                                          \
                     ViReal64 x0 = 0, dx = 0, gain = 0, offset = 0;                                \
                     const ViStatus s = TarvexK47_FetchBinary##bits##Waveform(                     \
                         vi, list, 0, n, static_cast<type*>(data), &points, &x0, &dx, &gain,       \
                         &offset);                                                                 \
                     a = {points};                                                                 \
                     return s;                                                                     \
                 }});
        BINARY_WAVEFORM(8, ViInt8)
        BINARY_WAVEFORM(16, ViInt16)
        BINARY_WAVEFORM(32, ViInt32)
#undef BINARY_WAVEFORM
        // Sample-count exports.
        const auto infos = [](std::vector<WaveformInfo>& info, std::vector<ViInt64>& a) {
            a.clear();
            for (const WaveformInfo& i : info)
                a.push_back(i.actualSamples);
        };
// The entry copies the infos helper instead of referring to it, because exports() has returned by
// the time the lambda runs.
#define PLAIN(name, type, dt, rd)                                                                  \
    e.push_back({#name, kSampleCount, sizeof(type), dt, false, rd,                                 \
                 [this, infos](const char* list, ViInt32 n, void* data, std::vector<ViInt64>& a) { \
                     std::vector<WaveformInfo> info(waveformsOf(list));                            \
                     const ViStatus s =                                                            \
                         TarvexK47_##name(vi, list, 5.0, n, static_cast<type*>(data), info.data()); \
                     infos(info, a);                                                               \
                     return s;                                                                     \
                 }});
        PLAIN(Fetch, ViReal64, 8, false)
        PLAIN(Read, ViReal64, 8, true)
        PLAIN(FetchBinary8, ViInt8, 1, false)
        PLAIN(FetchBinary16, ViInt16, 2, false)
        PLAIN(FetchBinary32, ViInt32, 4, false)
#undef PLAIN
        e.push_back({"FetchMultiWaveform", kSampleCount, 8, 8, false, false,
                     [this](const char* list, ViInt32 n, void* data, std::vector<ViInt64>& a) {
                         // Sizes every result array by the number of waveforms, since the export
                         // writes one entry for each.
                         const std::size_t w = waveformsOf(list);
                         std::vector<ViInt32> actual(w, -7);
                         std::vector<ViReal64> x0(w), dx(w);
                         const ViStatus s = TarvexK47_FetchMultiWaveform(
                             vi, list, 0, 0, n, static_cast<ViReal64*>(data), actual.data(),
                             x0.data(), dx.data());
                         a.assign(actual.begin(), actual.end());
                         return s;
                     }});
#define MULTI_BINARY(bits, type)                                                                   \
    e.push_back({"FetchMultiBinary" #bits "Waveform", kSampleCount, sizeof(type), sizeof(type),    \
                 false, false,                                                                     \
                 [this](const char* list, ViInt32 n, void* data, std::vector<ViInt64>& a) {        \
                     const std::size_t w = waveformsOf(list);                                      \
                     std::vector<ViInt32> actual(w, -7);                                           \
                     std::vector<ViReal64> x0(w), dx(w), gain(w), offset(w);                       \
                     const ViStatus s = TarvexK47_FetchMultiBinary##bits##Waveform(                \
                         vi, list, 0, 0, n, static_cast<type*>(data), actual.data(), x0.data(),    \
                         dx.data(), gain.data(), offset.data());                                   \
                     a.assign(actual.begin(), actual.end());                                       \
                     return s;                                                                     \
                 }});
        MULTI_BINARY(8, ViInt8)
        MULTI_BINARY(16, ViInt16)
        MULTI_BINARY(32, ViInt32)
#undef MULTI_BINARY
#define GX_SINGLE(name, rd)                                                                        \
    e.push_back({#name, kSampleCount, 8, 8, true, rd,                                              \
                 [this](const char* list, ViInt32 n, void* data, std::vector<ViInt64>& a) {        \
                     ViInt32 actual = -7;                                                          \
                     ViReal64 r[7] = {};                                                           \
                     const ViStatus s = TarvexK47_##name(vi, list, n, 8, &actual, r, r + 1, r + 2, \
                                                         r + 3, r + 4, r + 5, r + 6, data, 5.0);   \
                     a = {actual};                                                                 \
                     return s;                                                                     \
                 }});
        GX_SINGLE(GxGenericFetch, false)
        GX_SINGLE(GxGenericRead, true)
#undef GX_SINGLE
#define GX_MULTI(name, rd)                                                                         \
    e.push_back({#name, kSampleCount, 8, 8, false, rd,                                             \
                 [this](const char* list, ViInt32 n, void* data, std::vector<ViInt64>& a) {        \
                     const std::size_t w = waveformsOf(list);                                      \
                     std::vector<ViInt32> actual(w, -7);                                           \
                     std::vector<ViReal64> r(5 * w);                                               \
                     ViReal64 reserved[2] = {};                                                    \
                     const ViStatus s = TarvexK47_##name(                                          \
                         vi, list, n, 8, actual.data(), &r[0], &r[w], &r[2 * w], &r[3 * w],        \
                         &r[4 * w], reserved, reserved + 1, data, 5.0);                            \
                     a.assign(actual.begin(), actual.end());                                       \
                     return s;                                                                     \
                 }});
        GX_MULTI(GxGenericMultiFetch, false)
        GX_MULTI(GxGenericMultiRead, true)
#undef GX_MULTI
        return e;
    }

    // With one record per channel, waveforms equal channels. Looking for a comma is enough for the
    // lists "0" and "0,1" that the test uses; a name such as "0," would be counted as two.
    static std::size_t waveformsOf(const char* list) { return std::strchr(list, ',') ? 2 : 1; }

    std::string text(std::int32_t message) {
        qvhtl::String t;
        EXPECT_EQ(tarvexcommon::getMessageTextStatus(vi, message, t), 0);
        return plugintest::text(t);
    }
};

// Runs each export with both channel lists and six sizes around the edges 0 and 1000. Each round
// fills an array with the guard byte, makes the call, checks the tail first, and then checks
// either the refusal or the data.
TEST_F(SimulatedFetchSizes, NoSizeWritesPastTheCallersArrayAndMinusOneIsTheWholeRecordOfACount) {
    ASSERT_EQ(TarvexK47_ConfigureVertical(vi, "0,1", 2.0, 0.0, 1, 1.0, VI_TRUE), VI_SUCCESS);
    acquire();
    const std::string sizeText = text(3228);
    const std::string countText = text(3175);
    // If the two texts were equal, the check of the error text could not tell the two kinds of
    // export apart.
    ASSERT_NE(sizeText, countText);
    for (const Export& x : exports()) {
        for (const char* list : {"0", "0,1"}) {
            const ViInt32 waveforms = static_cast<ViInt32>(waveformsOf(list));
            for (ViInt32 n : {-1, -2, 0, 1, kSamples - 1, kSamples}) {
                SCOPED_TRACE(std::string(x.name) + " \"" + list + "\" " + std::to_string(n));
                // What the call may fill: the array its size names, or count x
                // waveforms (-1: the record); a refused call gets 16 elements.
                const bool refused = n < -1 || (n == -1 && x.kind == kWaveformSize);
                // With n = -1 a count export may fill 1000 samples per waveform, while a waveform
                // export refuses it and gets the 16 spare elements. With n = 999 the value is 999
                // for either kind.
                const ViInt32 perWaveform = refused ? 16 : n == -1 ? kSamples : n;
                // For a count export with "0,1", n = 999 and doubles this gives 1998 elements, or
                // 15984 bytes before the guard. With n = 0 the array is the guard alone, so a
                // single byte written is noticed.
                const std::size_t elements =
                    static_cast<std::size_t>(perWaveform) *
                    (x.kind == kWaveformSize ? 1 : static_cast<std::size_t>(waveforms));
                std::vector<unsigned char> array(elements * x.elementSize + kGuard, kCanary);
                // Taken before the call for comparison after a refusal. Reads are left out, since
                // a successful one replaces the acquisition.
                const std::vector<unsigned char> before =
                    x.reads ? std::vector<unsigned char>() : wholeRecord(list, waveforms, x.dataType);
                std::vector<ViInt64> actual;
                Ivi_ClearErrorInfo(vi);
                const ViStatus status = x.call(list, n, array.data(), actual);

                // Runs for every outcome, before any branch leaves the round, so refused calls are
                // held to the guard as well.
                for (std::size_t i = elements * x.elementSize; i < array.size(); ++i)
                    ASSERT_EQ(array[i], kCanary) << "written past the array at byte " << i;
                if (refused) {
                    EXPECT_EQ(status, static_cast<ViStatus>(0xBFFA000F));
                    const ErrorInfo error = errorInfo(vi);
                    EXPECT_EQ(error.primary, static_cast<ViStatus>(0xBFFA000F));
                    EXPECT_EQ(error.elaboration,
                              x.kind == kWaveformSize ? sizeText : countText);
                    // Nothing was acquired or fetched: the record is as it was.
                    if (!x.reads) {
                        EXPECT_EQ(wholeRecord(list, waveforms, x.dataType), before);
                    }
                    continue;
                }
                // An export for one waveform must fail on two channels whatever the size, even 0.
                // Which code it gives is left open.
                if (x.single && waveforms > 1) {
                    EXPECT_LT(status, 0);
                    continue;
                }
                ASSERT_EQ(status, VI_SUCCESS);
                ASSERT_EQ(actual.size(), static_cast<std::size_t>(waveforms));
                // The data are the matching part of the whole record of the
                // acquisition they came from (a read's own).
                const std::vector<unsigned char> record = wholeRecord(list, waveforms, x.dataType);
                // The caller's waveforms lie as close together as the count says, but those of the
                // whole record are always 1000 samples apart. For 999 doubles the second waveform
                // starts at byte 7992 of the array and at byte 8000 of the record.
                const std::size_t stride = static_cast<std::size_t>(perWaveform) * x.elementSize;
                for (ViInt32 w = 0; w < waveforms; ++w) {
                    // For -1 the reported count must be the real 1000, not the -1 that was passed.
                    EXPECT_EQ(actual[w], perWaveform) << "waveform " << w;
                    const std::size_t bytes = static_cast<std::size_t>(perWaveform) * x.elementSize;
                    const auto got = array.begin() + static_cast<std::ptrdiff_t>(w * stride);
                    const auto want = record.begin() + static_cast<std::ptrdiff_t>(
                                                           w * kSamples * x.elementSize);
                    EXPECT_TRUE(std::equal(got, got + static_cast<std::ptrdiff_t>(bytes), want))
                        << "waveform " << w;
                }
            }
        }
    }
}

} // namespace
} // namespace tarvextest
