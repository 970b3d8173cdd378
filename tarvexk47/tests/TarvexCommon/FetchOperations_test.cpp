// The generic fetch and read operations over a recording family object: how
// each one presents its arguments to fetchCore, the output checks, the
// single-waveform rules, the waits and the read sequence.
#include <chrono>
#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <thread>
#include <vector>

#include "TarvexCommon/FetchDestination.h"
#include "TarvexCommon/RepCapParser.h"
#include "TarvexK47.h"
#include "TarvexSDI/DriverSessionTest.h"
#include "family/RecordingFamily.h"

namespace tarvextest {
namespace {

using Lines = std::vector<std::string>;

// The codes used here have the top bit set and do not fit a signed literal, so the conversion is
// written once.
constexpr ViStatus fetchCode(std::uint32_t bits) {
    return static_cast<ViStatus>(bits);
}
constexpr ViAttr kChannelEnabled = 1250005;
constexpr ViAttr kAcquisitionType = 1250101;
constexpr ViAttr kFetchOffset = 1150078;
constexpr ViAttr kFetchRecordNumber = 1150079;
constexpr ViAttr kFetchNumRecords = 1150080;

// Fills every record fetchCore is handed (one per waveform the family counts).
ViStatus fillRecords(const RecordingFamily::FetchCall& call, ViInt32 count) {
    for (ViInt32 i = 0; i < count; ++i) {
        WaveformInfo& r = call.waveformInfo[i];
        r.actualSamples = 100 + i;
        r.absoluteInitialX = 1.0 + i;
        r.relativeInitialX = -0.5 - i;
        r.xIncrement = 1e-9 * (i + 1);
        r.gain = 0.01 * (i + 1);
        r.offset = 0.25 + i;
    }
    return VI_SUCCESS;
}

class FetchOperations : public DriverSessionTest {
protected:
    // The channel table comes before the parser, which resolves channel names for this session.
    // The log is cleared last, so the tests see their own writes.
    void SetUp() override {
        DriverSessionTest::SetUp();
        vi = openDriverSession(&family);
        ASSERT_EQ(Ivi_BuildChannelTable(vi, "0,1", VI_FALSE, VI_NULL), VI_SUCCESS);
        // Enabling is kept per channel, so a read can switch on the listed channels one by one.
        ASSERT_EQ(Ivi_AddAttributeViBoolean(vi, kChannelEnabled, "ENABLED", VI_FALSE,
                                            IVI_VAL_MULTI_CHANNEL, VI_NULL, VI_NULL),
                  VI_SUCCESS);
        ASSERT_EQ(
            Ivi_AddAttributeViInt32(vi, kAcquisitionType, "TYPE", 0, 0, VI_NULL, VI_NULL, VI_NULL),
            VI_SUCCESS);
        // These three carry the fetch position from one call to the next. They start at 0 and are
        // not marked as set by the user.
        for (ViAttr id : {kFetchOffset, kFetchRecordNumber, kFetchNumRecords})
            ASSERT_EQ(Ivi_AddAttributeViInt64(vi, id, "FETCH", 0, 0, VI_NULL, VI_NULL, VI_NULL),
                      VI_SUCCESS);
        qverr::ScopedStatus status;
        // The fixture owns the parser, and the family gets a plain pointer to it. Construction
        // errors arrive in the status, which is checked first.
        parser = std::make_unique<tarvexcommon::tScopeChannelParser>(vi, "", &status.record);
        ASSERT_EQ(status.record.code, 0);
        family.channelParser = parser.get();
        ivi_standin_clearLog();
    }
    void TearDown() override {
        // The parser belongs to the session, so it is released before the base class tears the
        // fixture down.
        parser.reset();
        DriverSessionTest::TearDown();
    }

    // The family's calls without the parser and hooks that only answer.
    Lines calls() const {
        // How often an operation asks for the parser is a detail, so those entries are left out
        // and the expected call lists stay stable.
        Lines out;
        for (const std::string& c : family.calls)
            if (c.rfind("getChannelParser", 0) != 0)
                out.push_back(c);
        return out;
    }
    // Tells whether the operation got as far as the device fetch. Refusal tests rely on this being
    // false.
    bool fetched() const {
        for (const std::string& c : family.calls)
            if (c.rfind("fetchCore", 0) == 0)
                return true;
        return false;
    }
    // Takes the held error off the session, so a later check cannot see it again. Message 0 means
    // that the elaboration must be empty.
    void expectError(ViStatus status, std::int32_t message) {
        const ivitest::IviEngineTest::Error error = takeError(vi);
        EXPECT_EQ(error.primary, status);
        EXPECT_EQ(error.elaboration, message ? messageText(vi, message) : "");
    }

    RecordingFamily family;
    std::unique_ptr<tarvexcommon::tScopeChannelParser> parser;
    ViSession vi = 0;
};

// The fourth argument in the log is the data type: 8 for doubles and 1, 2 or 4 for the integers of
// that many bytes. The last one is null because plain fetches use no destination object.
TEST_F(FetchOperations, PlainFetchesPassTheirDataType) {
    // Four doubles, the largest case, need 32 of these 64 bytes.
    char memory[64];
    WaveformInfo info{};
    const struct {
        const char* name;
        ViStatus (*call)(ViSession, char*, WaveformInfo*);
        const char* expected;
    } cases[] = {
        {"Fetch",
         [](ViSession s, char* m, WaveformInfo* i) {
             return TarvexK47_Fetch(s, "0", 1.5, 4, reinterpret_cast<ViReal64*>(m), i);
         },
         "\"0\", 4, 8, ptr, 1.5, ptr, null)"},
        {"FetchBinary8",
         [](ViSession s, char* m, WaveformInfo* i) {
             return TarvexK47_FetchBinary8(s, "0", 1.5, 4, reinterpret_cast<ViInt8*>(m), i);
         },
         "\"0\", 4, 1, ptr, 1.5, ptr, null)"},
        {"FetchBinary16",
         [](ViSession s, char* m, WaveformInfo* i) {
             return TarvexK47_FetchBinary16(s, "0", 1.5, 4, reinterpret_cast<ViInt16*>(m), i);
         },
         "\"0\", 4, 2, ptr, 1.5, ptr, null)"},
        {"FetchBinary32",
         [](ViSession s, char* m, WaveformInfo* i) {
             return TarvexK47_FetchBinary32(s, "0", 1.5, 4, reinterpret_cast<ViInt32*>(m), i);
         },
         "\"0\", 4, 4, ptr, 1.5, ptr, null)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        family.calls.clear();
        EXPECT_EQ(c.call(vi, memory, &info), VI_SUCCESS);
        EXPECT_EQ(calls(), Lines{"fetchCore(" + std::to_string(vi) + ", " + c.expected});
    }
}

// One pointer at a time is null and the others are valid, so the message must name exactly that
// argument.
TEST_F(FetchOperations, MultiFetchChecksItsOutputsInOrderBeforeFetching) {
    ViInt32 actual[1];
    ViReal64 a[1], r[1], x[1], g[1], o[1];
    double data[4];
    const struct {
        int nulled; // 0..5 an output, 6 the data
        std::int32_t message;
    } cases[] = {{0, 3059}, {1, 3060}, {2, 3061}, {3, 3062}, {4, 3063}, {5, 3064}, {6, 3065}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        family.calls.clear();
        // The pointers stand in parameter order, so the index in the table selects the argument to
        // be nulled.
        void* p[7] = {actual, a, r, x, g, o, data};
        p[c.nulled] = nullptr;
        EXPECT_EQ(family.gxGenericMultiFetch(
                      vi, "0", 0.0, 4, 8, static_cast<ViInt32*>(p[0]), static_cast<ViReal64*>(p[1]),
                      static_cast<ViReal64*>(p[2]), static_cast<ViReal64*>(p[3]),
                      static_cast<ViReal64*>(p[4]), static_cast<ViReal64*>(p[5]), p[6]),
                  fetchCode(0xBFFA000F));
        expectError(fetchCode(0xBFFA000F), c.message);
        EXPECT_FALSE(fetched());
    }
    // No samples: no data needed.
    EXPECT_EQ(family.gxGenericMultiFetch(vi, "0", 0.0, 0, 8, actual, a, r, x, g, o, nullptr),
              VI_SUCCESS);
    EXPECT_TRUE(fetched());
}

TEST_F(FetchOperations, MultiFetchCopiesEveryRecordIntoTheArrays) {
    // With two waveforms the operation first asks for the count, so that its temporary records
    // suffice, and then fetches once for the whole list.
    family.numWfms = 2;
    family.onFetchCore = [](const RecordingFamily::FetchCall& call) {
        return fillRecords(call, 2);
    };
    ViInt32 actual[2] = {};
    ViReal64 a[2], r[2], x[2], g[2], o[2];
    // Two waveforms of four samples each need eight elements.
    double data[8];
    EXPECT_EQ(family.gxGenericMultiFetch(vi, "0,1", 2.0, 4, 8, actual, a, r, x, g, o, data),
              VI_SUCCESS);
    EXPECT_EQ(calls(),
              (Lines{"actualNumWfms(" + std::to_string(vi) + ", \"0,1\", out)",
                     "fetchCore(" + std::to_string(vi) + ", \"0,1\", 4, 8, ptr, 2, ptr, null)"}));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(actual[i], 100 + i);
        EXPECT_EQ(a[i], 1.0 + i);
        EXPECT_EQ(r[i], -0.5 - i);
        EXPECT_EQ(x[i], 1e-9 * (i + 1));
        EXPECT_EQ(g[i], 0.01 * (i + 1));
        EXPECT_EQ(o[i], 0.25 + i);
    }
    // A failed fetch still hands over what the records hold (nothing).
    family.onFetchCore = nullptr;
    // The hook is gone and the fetch fails, so the records stay at zero. The 100 and 101 from the
    // first call must be overwritten with 0.
    family.results["fetchCore"] = fetchCode(0xBFFA2003);
    EXPECT_EQ(family.gxGenericMultiFetch(vi, "0,1", 2.0, 4, 8, actual, a, r, x, g, o, data),
              fetchCode(0xBFFA2003));
    EXPECT_EQ(actual[0], 0);
    EXPECT_EQ(actual[1], 0);
}

// One set of scalar outputs can describe one waveform, so a count of two is refused before the
// fetch. The status depends on the operation and on the acquisition type.
TEST_F(FetchOperations, SingleWaveformFetchesRefuseSeveralWaveforms) {
    family.numWfms = 2;
    ViInt32 actual = 5;
    ViReal64 a, r, x, g, o;
    double data[4];
    EXPECT_EQ(family.gxGenericFetch(vi, "0,1", 0.0, 4, 8, &actual, &a, &r, &x, &g, &o, data),
              fetchCode(0xBFFA4036));
    expectError(fetchCode(0xBFFA4036), 0);
    // The output began as 5. A refusal still sets it to 0, so the caller finds no stale count.
    EXPECT_EQ(actual, 0);
    // With acquisition type 1002 the same call is refused with a different status.
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, VI_NULL, kAcquisitionType, 0, 1002), VI_SUCCESS);
    EXPECT_EQ(family.gxGenericFetch(vi, "0,1", 0.0, 4, 8, &actual, &a, &r, &x, &g, &o, data),
              fetchCode(0xBFFA402B));
    EXPECT_FALSE(fetched());

    // A read refuses before anything is enabled or initiated.
    family.calls.clear();
    ivi_standin_clearLog();
    EXPECT_EQ(family.gxGenericRead(vi, "0,1", 0.0, 4, 8, &actual, &a, &r, &x, &g, &o, data),
              fetchCode(0xBFFA402B));
    // The count is the only family call: no acquisition has been started, and the empty write log
    // shows that no channel was enabled.
    EXPECT_EQ(calls(), Lines{"actualNumWfms(" + std::to_string(vi) + ", \"0,1\", out)"});
    EXPECT_TRUE(writes().empty());

    // The class functions over one channel: a channel with several records
    // is refused instead of written past the caller's scalars and array.
    family.calls.clear();
    // Back to acquisition type 0, where the fetch gives 0xBFFA4036 and the read still 0xBFFA402B.
    ASSERT_EQ(Ivi_SetAttributeViInt32(vi, VI_NULL, kAcquisitionType, 0, 0), VI_SUCCESS);
    ViInt32 points = 0;
    EXPECT_EQ(TarvexK47_FetchWaveform(vi, "0", 4, data, &points, &r, &x), fetchCode(0xBFFA4036));
    EXPECT_EQ(TarvexK47_ReadWaveform(vi, "0", 4, 100, data, &points, &r, &x), fetchCode(0xBFFA402B));
    EXPECT_FALSE(fetched());
}

TEST_F(FetchOperations, GenericFetchChecksOutputsThenTheList) {
    ViInt32 actual = 5;
    ViReal64 a = 1, r = 1, x = 1, g = 1, o = 1;
    // Gain and data are both null here. The message is the one for the gain, so the outputs are
    // checked ahead of the data.
    EXPECT_EQ(family.gxGenericFetch(vi, "0", 0.0, 4, 8, &actual, &a, &r, &x, nullptr, &o, nullptr),
              fetchCode(0xBFFA000F));
    expectError(fetchCode(0xBFFA000F), 3063);
    // Every output still receives the (empty) record.
    EXPECT_EQ(actual, 0);
    EXPECT_EQ(o, 0.0);
    // With 0 samples the null data is allowed, so the blank channel list is what gets refused.
    EXPECT_EQ(family.gxGenericFetch(vi, " ", 0.0, 0, 8, &actual, &a, &r, &x, &g, &o, nullptr),
              fetchCode(0xBFFA0020));
    expectError(fetchCode(0xBFFA0020), 3066);
    EXPECT_FALSE(fetched());
}

TEST_F(FetchOperations, FetchWaveformFillsTheClassOutputsWithoutWaiting) {
    // A single record is filled, which is what the family counts for one channel.
    family.onFetchCore = [](const RecordingFamily::FetchCall& call) {
        return fillRecords(call, 1);
    };
    double data[4];
    ViInt32 points = 0;
    ViReal64 initialX = 0, increment = 0;
    EXPECT_EQ(TarvexK47_FetchWaveform(vi, "1", 4, data, &points, &initialX, &increment),
              VI_SUCCESS);
    EXPECT_EQ(points, 100);
    EXPECT_EQ(initialX, -0.5); // the relative initial X
    EXPECT_EQ(increment, 1e-9);
    // The 0 after the data pointer is the time-out: the class function takes none and must not
    // wait.
    EXPECT_EQ(calls().back(),
              "fetchCore(" + std::to_string(vi) + ", \"1\", 4, 8, ptr, 0, ptr, null)");
}

TEST_F(FetchOperations, ReadWaveformEnablesInitiatesAndWaitsItsLimitInSeconds) {
    // Milliseconds become seconds: 2500 / 1000 is 2.5 and -2 gives -0.002. The -1 is passed on
    // undivided, as -0.001 would lose its special meaning.
    const struct {
        ViInt32 milliseconds;
        const char* timeout;
    } cases[] = {{999, "0.999"}, {2500, "2.5"}, {0, "0"},
                 // The class's "wait for ever" reaches the fetch as its infinite
                 // value; any other negative limit keeps "no wait".
                 {-1, "-1"}, {-2, "-0.002"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.milliseconds);
        family.calls.clear();
        ivi_standin_clearLog();
        double data[4];
        ViInt32 points = 0;
        ViReal64 initialX = 0, increment = 0;
        EXPECT_EQ(TarvexK47_ReadWaveform(vi, "1", 4, c.milliseconds, data, &points, &initialX,
                                         &increment),
                  VI_SUCCESS);
        const std::string s = std::to_string(vi);
        // The waveforms are counted twice, once by the read before it starts the acquisition and
        // once by the fetch inside it.
        EXPECT_EQ(calls(),
                  (Lines{"actualNumWfms(" + s + ", \"1\", out)", "initiateAcquisition(" + s + ")",
                         "actualNumWfms(" + s + ", \"1\", out)",
                         "fetchCore(" + s + ", \"1\", 4, 8, ptr, " + c.timeout + ", ptr, null)"}));
        // The channel is enabled by the operation's own write, hence the flags 0x0.
        EXPECT_EQ(writes(), Lines{"Boolean(\"1\", 1250005, 0x0, 1)"});
    }
}

TEST_F(FetchOperations, ReadsEnableEveryListedChannelBeforeTheAcquisition) {
    // Two channels of four samples each, so the data needs eight elements and the information two
    // records.
    double data[8];
    WaveformInfo info[2];
    EXPECT_EQ(TarvexK47_Read(vi, "1,0", 3.0, 4, data, info), VI_SUCCESS);
    // The channels are enabled in the order of the list, 1 before 0, and not in that of the
    // channel table.
    EXPECT_EQ(writes(),
              (Lines{"Boolean(\"1\", 1250005, 0x0, 1)", "Boolean(\"0\", 1250005, 0x0, 1)"}));
    const std::string s = std::to_string(vi);
    // This read can take several waveforms, so it does not ask for their count and goes straight
    // from the acquisition to the fetch.
    EXPECT_EQ(calls(), (Lines{"initiateAcquisition(" + s + ")",
                              "fetchCore(" + s + ", \"1,0\", 4, 8, ptr, 3, ptr, null)"}));
    // A failed initiate ends the read.
    family.calls.clear();
    family.results["initiateAcquisition"] = fetchCode(0xBFFA4001);
    EXPECT_EQ(TarvexK47_Read(vi, "1,0", 3.0, 4, data, info), fetchCode(0xBFFA4001));
    EXPECT_FALSE(fetched());
}

// The variants write their fetch attributes first without marking them as the user's,
// and mark them once the fetch succeeded.
TEST_F(FetchOperations, OffsetAndRecordVariantsWriteTheFetchAttributesFirst) {
    family.onFetchCore = [](const RecordingFamily::FetchCall& call) {
        return fillRecords(call, 1);
    };
    double volts[4];
    ViInt8 codes[4];
    ViInt32 points = 0;
    ViReal64 r[1], x[1], g[1], o[1];
    EXPECT_EQ(TarvexK47_FetchWaveformFromOffset(vi, "0", 50, 4, volts, &points, r, x), VI_SUCCESS);
    EXPECT_EQ(writes(),
              (Lines{"Int64(null, 1150078, 0x4, 50)", "Int64(null, 1150078, 0x0, 50)"}));
    // The offset stays for the next plain fetch.
    ivi_standin_clearLog();
    WaveformInfo info{};
    EXPECT_EQ(TarvexK47_Fetch(vi, "0", 0.0, 4, volts, &info), VI_SUCCESS);
    // A plain fetch writes no fetch attributes, so it works with whatever the session holds at
    // that time.
    EXPECT_TRUE(writes().empty());
    ViInt64 offset = 0;
    EXPECT_EQ(Ivi_GetAttributeViInt64(vi, VI_NULL, kFetchOffset, 0, &offset), VI_SUCCESS);
    EXPECT_EQ(offset, 50);

    ivi_standin_clearLog();
    family.calls.clear();
    EXPECT_EQ(TarvexK47_FetchMultiBinary8Waveform(vi, "0", 3, 20, 4, codes, &points, r, x, g, o),
              VI_SUCCESS);
    // Offset 20, record 3 and a count of 1 are written in a first pass with 0x4. The second pass
    // with 0x0 repeats them in the same order once the fetch has succeeded.
    EXPECT_EQ(writes(), (Lines{"Int64(null, 1150078, 0x4, 20)", "Int64(null, 1150079, 0x4, 3)",
                               "Int64(null, 1150080, 0x4, 1)", "Int64(null, 1150078, 0x0, 20)",
                               "Int64(null, 1150079, 0x0, 3)", "Int64(null, 1150080, 0x0, 1)"}));
    // Data type 1 stands for the 8-bit codes, and the time-out is 0 as with the other class
    // fetches.
    EXPECT_EQ(calls().back(),
              "fetchCore(" + std::to_string(vi) + ", \"0\", 4, 1, ptr, 0, ptr, null)");
    EXPECT_EQ(g[0], 0.01);
    EXPECT_EQ(o[0], 0.25);
    // The gain array is the caller's here and must be given.
    EXPECT_EQ(
        TarvexK47_FetchMultiBinary8Waveform(vi, "0", 3, 20, 4, codes, &points, r, x, nullptr, o),
        fetchCode(0xBFFA000F));
    expectError(fetchCode(0xBFFA000F), 3063);
    // The double variant has no gain or offset.
    EXPECT_EQ(TarvexK47_FetchMultiWaveform(vi, "0", 3, 20, 4, volts, &points, r, x), VI_SUCCESS);

    // A failed write ends the variant before the fetch.
    family.calls.clear();
    // The first attribute write passes and the second, the record number, fails. The fetch must
    // not run on a half-written position.
    ivi_standin_inject("Ivi_SetAttributeViInt64", fetchCode(0xBFFA4001), 1, 1);
    EXPECT_EQ(TarvexK47_FetchMultiWaveform(vi, "0", 3, 20, 4, volts, &points, r, x),
              fetchCode(0xBFFA4001));
    EXPECT_FALSE(fetched());
}

// A refused variant leaves the fetch attributes as it found them, marked as before, so
// that the next fetch is the session's own.
TEST_F(FetchOperations, ARefusedOffsetOrRecordVariantWritesItsFetchAttributesBack) {
    const ViAttr ids[] = {1150078, 1150079, 1150080};
    ViInt64 before[3] = {};
    // The values are read first, so the later comparison does not depend on the defaults given at
    // registration.
    for (int i = 0; i < 3; ++i)
        ASSERT_EQ(Ivi_GetAttributeViInt64(vi, VI_NULL, ids[i], 0, &before[i]), VI_SUCCESS);
    // Makes the fetch itself fail. By then the variants have written their attributes and have
    // something to undo.
    family.results["fetchCore"] = fetchCode(0xBFFA2003);
    double volts[4];
    ViInt8 codes[4];
    ViInt32 points = 0;
    ViReal64 r[1], x[1], g[1], o[1];
    // The three calls cover an offset alone, a record number alone and both together, so each of
    // the attributes is changed at some point.
    EXPECT_EQ(TarvexK47_FetchWaveformFromOffset(vi, "0", -1, 4, volts, &points, r, x),
              fetchCode(0xBFFA2003));
    EXPECT_EQ(TarvexK47_FetchBinary8Waveform(vi, "0", 7, 4, codes, &points, r, x, g, o),
              fetchCode(0xBFFA2003));
    EXPECT_EQ(TarvexK47_FetchMultiBinary8Waveform(vi, "0", 3, 20, 4, codes, &points, r, x, g, o),
              fetchCode(0xBFFA2003));
    for (int i = 0; i < 3; ++i) {
        // A value that no call here writes, so a read that fails to deliver cannot pass as a
        // match.
        ViInt64 value = -99;
        EXPECT_EQ(Ivi_GetAttributeViInt64(vi, VI_NULL, ids[i], 0, &value), VI_SUCCESS);
        EXPECT_EQ(value, before[i]) << ids[i];
        // Writing the old number back is not enough: the attribute must not look like a choice of
        // the user either.
        EXPECT_EQ(Ivi_AttributeWasSetByUser(vi, VI_NULL, ids[i]), VI_FALSE) << ids[i];
    }
}

// A read refuses what its fetch would refuse before it enables a channel or
// starts an acquisition: the refused read leaves the acquisition, the
// channels and every attribute as they were, and says why.
TEST_F(FetchOperations, ARefusedReadNeitherEnablesNorAcquires) {
    const double nan = std::nan("");
    const double inf = std::numeric_limits<double>::infinity();
    double data[8];
    WaveformInfo info[2];
    ViInt32 n[2] = {};
    ViReal64 r[2] = {}, m = 0.0;
    ViInt8 codes[8];
    const ViStatus badValue = fetchCode(0xBFFA0010), nullPointer = fetchCode(0xBFFA000F),
                   noChannel = fetchCode(0xBFFA0020), badFunction = fetchCode(0xBFFA4014),
                   measurement = fetchCode(0xBFFA2002), badType = fetchCode(0xBFFA4027);
    // Each entry spoils one argument of a call that is otherwise in order, so the status can be
    // traced to that argument. The calls are std::function objects because the lambdas refer to
    // the local buffers.
    const struct {
        const char* name;
        std::function<ViStatus(ViSession)> call;
        ViStatus status;
    } cases[] = {
        {"Read NaN time-out",
         [&](ViSession s) { return TarvexK47_Read(s, "0", nan, 4, data, info); }, badValue},
        {"Read -inf time-out",
         [&](ViSession s) { return TarvexK47_Read(s, "0", -inf, 4, data, info); }, badValue},
        {"Read time-out beyond the device's",
         [&](ViSession s) { return TarvexK47_Read(s, "0", 3.0e6, 4, data, info); }, badValue},
        {"Read blank list", [&](ViSession s) { return TarvexK47_Read(s, " ", 1.0, 4, data, info); },
         noChannel},
        {"Read null records",
         [&](ViSession s) { return TarvexK47_Read(s, "0", 1.0, 4, data, nullptr); }, nullPointer},
        {"Read null data",
         [&](ViSession s) { return TarvexK47_Read(s, "0", 1.0, 4, nullptr, info); }, nullPointer},
        {"ReadWaveform null actual points",
         [&](ViSession s) { return TarvexK47_ReadWaveform(s, "0", 4, 1000, data, nullptr, r, r); },
         nullPointer},
        {"GxGenericRead unknown data type",
         [&](ViSession s) {
             return TarvexK47_GxGenericRead(s, "0", 4, 0, n, r, r, r, r, r, r, r, data, 1.0);
         },
         badValue},
        {"GxGenericRead null gain",
         [&](ViSession s) {
             return TarvexK47_GxGenericRead(s, "0", 4, 8, n, r, r, r, r, nullptr, r, r, data, 1.0);
         },
         nullPointer},
        {"GxGenericMultiRead +inf time-out",
         [&](ViSession s) {
             return TarvexK47_GxGenericMultiRead(s, "0", 4, 8, n, r, r, r, r, r, r, r, data, inf);
         },
         badValue},
        {"GxGenericMultiRead null data",
         [&](ViSession s) {
             return TarvexK47_GxGenericMultiRead(s, "0", 4, 8, n, r, r, r, r, r, r, r, nullptr,
                                                 1.0);
         },
         nullPointer},
        {"GxGenericReadWDT integer data type",
         [&](ViSession s) {
             return TarvexK47_GxGenericReadWDT(s, "0", 4, 1, n, r, r, r, r, r, r, r, codes, 1.0);
         },
         badType},
        {"GxGenericReadCluster null cluster",
         [&](ViSession s) {
             return TarvexK47_GxGenericReadCluster(s, "0", 4, 8, 0, nullptr, nullptr, 1.0);
         },
         nullPointer},
        {"GxGenericMultiReadCluster null clusters",
         [&](ViSession s) {
             return TarvexK47_GxGenericMultiReadCluster(s, "0", 4, 8, 0, nullptr, nullptr, 1.0);
         },
         nullPointer},
        {"ReadMeasurement unknown function",
         [&](ViSession s) { return TarvexK47_ReadMeasurement(s, "0", 1.0, -1, r); }, badFunction},
        {"ReadMeasurement null results",
         [&](ViSession s) { return TarvexK47_ReadMeasurement(s, "0", 1.0, 10, nullptr); },
         measurement},
        {"ReadMeasurement -inf time-out",
         [&](ViSession s) { return TarvexK47_ReadMeasurement(s, "0", -inf, 10, r); }, badValue},
        {"ReadWaveformMeasurement null result",
         [&](ViSession s) { return TarvexK47_ReadWaveformMeasurement(s, "0", 10, 1000, nullptr); },
         measurement},
        {"GxSingleReadMeasurement NaN time-out",
         [&](ViSession s) { return TarvexK47_GxSingleReadMeasurement(s, "0", 10, &m, nan); },
         badValue},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        family.calls.clear();
        ivi_standin_clearLog();
        EXPECT_EQ(c.call(vi), c.status);
        // The calls are searched one by one, since some reads may count waveforms before they
        // refuse. Starting an acquisition is what is ruled out.
        for (const std::string& call : calls())
            EXPECT_EQ(call.rfind("initiateAcquisition", 0), std::string::npos) << call;
        EXPECT_FALSE(fetched());
        // Comparing with an empty list, and not testing for emptiness, prints the unexpected
        // writes when this fails.
        EXPECT_EQ(writes(), Lines{});
        EXPECT_EQ(takeError(vi).primary, c.status);
    }
}

TEST_F(FetchOperations, IntoTargetPassesTheDestinationAndNoArrays) {
    WaveformInfo records[1] = {};
    // The destination object takes the place of the arrays. It is passed through its interface, as
    // the operations know it.
    tarvexcommon::tFlatBuffer flat(vi, 8, nullptr, records);
    tarvexcommon::iFetchDestination* destination = &flat;
    EXPECT_EQ(family.beforeFetchIntoTarget(vi, "0", 4, 8, 1.0), VI_SUCCESS);
    EXPECT_EQ(family.fetchIntoTarget(vi, "0", 4, 8, destination, 1.0), VI_SUCCESS);
    // Data and records are null and the last argument is set, the reverse of a plain fetch. The
    // preparing call before it leaves no entry in this list.
    EXPECT_EQ(calls(),
              Lines{"fetchCore(" + std::to_string(vi) + ", \"0\", 4, 8, null, 1, null, ptr)"});
}

// Completes after `pollsToComplete` status polls; each poll sleeps a little
// (no processor time) and gives up with a marker error after many polls, so
// that a wait that never ends fails instead of hanging.
class SlowAcquisition : public RecordingFamily {
public:
    int polls = 0;
    // The poll counter starts at 1, so -1 is never reached and the acquisition stays incomplete
    // until a test sets a number.
    int pollsToComplete = -1;
    static constexpr ViStatus kGaveUp = static_cast<ViStatus>(0xBFFA4001);
    ViStatus acquisitionStatus(ViSession, ViInt32* status) override {
        ++polls;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
        if (polls > 2000)
            return kGaveUp;
        *status = polls == pollsToComplete ? 1 : 0;
        // The first poll answers a warning and the later ones plain success. A wait that returned
        // the last status would lose it.
        return polls == 1 ? 0x3FFA2001 : VI_SUCCESS;
    }
};

TEST_F(FetchOperations, WaitingEndsOnCompletionErrorOrWallClockTimeOut) {
    // A second family with its own session keeps the poll counter apart from the fixture's family.
    SlowAcquisition slow;
    slow.channelParser = parser.get();
    const ViSession s = openDriverSession(&slow);

    // A time-out of 0 returns success without asking for the status even once.
    EXPECT_EQ(TarvexK47_WaitForAcquisitionToFinish(s, 0), VI_SUCCESS);
    EXPECT_EQ(slow.polls, 0);

    // The fifth poll reports completion. The wait has no limit here, so the count of exactly 5
    // shows that it stops at that poll.
    slow.pollsToComplete = 5;
    EXPECT_EQ(TarvexK47_WaitForAcquisitionToFinish(s, -1), 0x3FFA2001); // the first warning
    EXPECT_EQ(slow.polls, 5);

    // Never completes: 200 ms of wall-clock time end the wait, long before
    // the marker error (4 s of polls); long enough for several polls on a
    // loaded machine.
    slow.polls = 0;
    slow.pollsToComplete = -1;
    // The limit of 200 ms ends the wait with the time-out status and its message, not with the
    // marker error.
    EXPECT_EQ(TarvexK47_WaitForAcquisitionToFinish(s, 200), fetchCode(0xBFFA2003));
    const ivitest::IviEngineTest::Error error = takeError(s);
    EXPECT_EQ(error.primary, fetchCode(0xBFFA2003));
    EXPECT_EQ(error.elaboration, messageText(s, 3050));
    // More than one poll proves that the wait looked again, instead of sleeping through its whole
    // limit after the first answer.
    EXPECT_GT(slow.polls, 1);

    // An error of the status ends the wait.
    slow.polls = 2000;
    EXPECT_EQ(TarvexK47_WaitForAcquisitionToFinish(s, -1), SlowAcquisition::kGaveUp);
}

} // namespace
} // namespace tarvextest
