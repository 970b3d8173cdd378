// The graphical-environment entry points: over a recording session object
// (argument order, outputs after failures, lock balance, host handles), and
// over a simulated K47.
#include <functional>
#include <vector>

#include "TarvexCommon/FetchDestination.h"
#include "TarvexCommon/RepCapParser.h"
#include "TarvexK47.h"
#include "TarvexSDI/DriverSessionTest.h"
#include "TarvexSDI/SessionObject.h"
#include "common/GxHostStandIn.h"
#include "family/RecordingFamily.h"

namespace tarvextest {
namespace {

using tarvexcommon::GxWaveformCluster;

// Takes the status as its 32-bit pattern. Each code used here has the top bit set, so the cast
// yields a negative ViStatus: 0xBFFA000F fails a "< 0" test just as a status returned by the
// driver does.
constexpr ViStatus gxStatus(std::uint32_t bits) {
    return static_cast<ViStatus>(bits);
}
// The fixture registers these two attributes itself, so their values come from this code alone:
// the record length in SetUp, the channel switch in addChannels.
constexpr ViAttr kGxRecordLength = 1250008;
constexpr ViAttr kGxChannelEnabled = 1250005;

// Records the generic operations' arguments; fetches into the destination
// the waveforms of `actual`, sample k of waveform w being w * 1000 + k.
class GxFamily : public RecordingFamily {
public:
    // One recorded call of a generic operation. The pointers are kept as bare addresses for
    // comparison and are not read through, so a test may pass buffers of a type that does not
    // match.
    struct Generic {
        std::string name;
        std::string channel;
        ViReal64 timeout;
        ViInt32 first, second;
        std::vector<const void*> pointers;
    };
    std::vector<Generic> generic;
    // One entry per waveform: the size is the number of waveforms delivered and each value the
    // samples in that one. The braces make a list, so {5} is a single waveform of five samples,
    // not five waveforms.
    std::vector<ViInt32> actual{5};
    // Passed to prepare as it stands and not derived from the channel list or from `actual`, so a
    // test that depends on the channel count has to set it along with `actual`.
    ViInt32 channels = 1;
    // The sample count after the entry point has resolved it, which is how a test sees what -1
    // became.
    ViInt32 lastNumSamples = 0;
    // Returned only after the waveforms and records are written, so a failing value here stands
    // for a fetch that breaks off with its outputs already filled.
    ViStatus fetchAnswer = VI_SUCCESS;

// Generates one override per generic operation. #name stores the operation's own name, and `first`
// and `second` are replaced by the parameter names given, so the integers are recorded in the
// order of arrival. The last type varies because sample operations take a ViAddr and measurement
// operations a ViReal64*. Success is returned with the outputs untouched, so whatever a test finds
// in them was put there by the entry point.
#define GX_FAMILY_GENERIC(name, first, second, actualType, realType, dataType)                     \
    ViStatus name(ViSession, ViConstString channel, ViReal64 timeout, ViInt32 first,               \
                  ViInt32 second, actualType a, realType b, realType c, realType d, realType e,    \
                  realType f, dataType g) override {                                               \
        generic.push_back({#name, channel, timeout, first, second, {a, b, c, d, e, f, g}});        \
        return VI_SUCCESS;                                                                         \
    }
    GX_FAMILY_GENERIC(gxGenericFetch, n, t, ViInt32*, ViReal64*, ViAddr)
    GX_FAMILY_GENERIC(gxGenericRead, n, t, ViInt32*, ViReal64*, ViAddr)
    GX_FAMILY_GENERIC(gxGenericMultiFetch, n, t, ViInt32*, ViReal64*, ViAddr)
    GX_FAMILY_GENERIC(gxGenericMultiRead, n, t, ViInt32*, ViReal64*, ViAddr)
    GX_FAMILY_GENERIC(gxGenericFetchArrayMeasurement, function, capacity, ViInt32*, ViReal64*,
                      ViReal64*)
    GX_FAMILY_GENERIC(gxGenericMultiFetchArrayMeasurement, function, capacity, ViInt32*, ViReal64*,
                      ViReal64*)
#undef GX_FAMILY_GENERIC

    ViStatus fetchInto(const FetchCall& call) {
        // Stored before the destination is looked at, so the count is known even when there is no
        // destination or prepare refuses.
        lastNumSamples = call.numSamples;
        if (call.destination == nullptr)
            return VI_SUCCESS;
        std::vector<void*> pointers;
        WaveformInfo* records = nullptr;
        // The destination sizes its own memory here and hands back one pointer per waveform and
        // the array of records, so nothing can be written before this call. It is told the
        // requested count, while the loop below writes the actual one, which has to be no larger.
        const ViStatus prepared = call.destination->prepare(
            channels, call.numSamples, static_cast<ViInt64>(actual.size()), 1, pointers, records);
        // Only negative statuses stop the fetch. The pointers and records are not used after a
        // failure.
        if (prepared < 0)
            return prepared;
        for (std::size_t w = 0; w < actual.size(); ++w) {
            // The tests look for three of these values by position: 0.5 comes out as the relative
            // initial x, 1e-9 as the x increment and actual[w] as the sample count.
            records[w] = WaveformInfo{2.0, 0.5, 1e-9, actual[w], 0, 0.0, 1.0, 0.0, 0.0};
            // Samples are written for doubles only. For any other type the record is filled but
            // the sample memory stays as prepare left it, so tests of those types can check counts
            // and not contents.
            if (call.dataType == TARVEXK47_VAL_FETCH_REAL64)
                for (ViInt32 k = 0; k < actual[w]; ++k)
                    static_cast<double*>(pointers[w])[k] = static_cast<double>(w * 1000 + k);
        }
        return fetchAnswer;
    }
};

// Runs the entry points against a family that records calls and delivers made-up waveforms.
// TearDown applies the lock and heap checks to each test, so a test has to dispose of every handle
// it made, including the sample handles inside clusters.
class GxFunctions : public DriverSessionTest {
protected:
    void SetUp() override {
        DriverSessionTest::SetUp();
        // Starts the heap's tallies from zero, so the live count in TearDown covers this test's
        // handles only.
        gxhost::resetHeap();
        vi = openDriverSession(&family);
        // A record length of 7 differs from the counts of 4, 5 and 8 used elsewhere, so a fetch of
        // 7 samples after asking for -1 must have taken its count from this attribute.
        ASSERT_EQ(Ivi_AddAttributeViInt64(vi, kGxRecordLength, "RECORD_LENGTH", 7, 0, VI_NULL,
                                          VI_NULL, VI_NULL),
                  VI_SUCCESS);
        // Routes the recorded core fetch to fetchInto, which reads `actual`, `channels` and
        // `fetchAnswer` at call time. Tests can therefore change them between fetches without
        // setting the hook again.
        family.onFetchCore = [this](const RecordingFamily::FetchCall& call) {
            return family.fetchInto(call);
        };
    }
    void TearDown() override {
        // The family holds a plain pointer to the parser, so it is cleared before the parser is
        // destroyed.
        family.channelParser = nullptr;
        parser.reset();
        // Checked before the base class tears down, while the session handle is still in use.
        EXPECT_EQ(ivi_standin_lockCount(vi), 0);
        const gxhost::HeapReport report = gxhost::heapReport();
        // Nothing may be left over: a handle the driver failed to dispose of and one the test
        // forgot both show up here.
        EXPECT_EQ(report.live, 0u);
        EXPECT_EQ(report.doubleDisposed, 0u);
        EXPECT_EQ(report.foreign, 0u);
        gxhost::resetHeap();
        DriverSessionTest::TearDown();
    }

    // Four channels the reads can enable.
    void addChannels() {
        // The channel table comes first, because a multi-channel attribute holds a value for each
        // channel in it and the parser is built over the same session.
        ASSERT_EQ(Ivi_BuildChannelTable(vi, "0,1,2,3", VI_FALSE, VI_NULL), VI_SUCCESS);
        // Starts as VI_FALSE on every channel, so a channel found enabled later was switched on by
        // the read under test.
        ASSERT_EQ(Ivi_AddAttributeViBoolean(vi, kGxChannelEnabled, "ENABLED", VI_FALSE,
                                            IVI_VAL_MULTI_CHANNEL, VI_NULL, VI_NULL),
                  VI_SUCCESS);
        // The parser's constructor reports through this record and not through a return value, so
        // the code has to be checked before the parser is handed to the family.
        qverr::ScopedStatus status;
        parser = std::make_unique<tarvexcommon::tScopeChannelParser>(vi, "", &status.record);
        ASSERT_EQ(status.record.code, 0);
        family.channelParser = parser.get();
    }
    // A failed attribute read fails the test and returns false, since the value starts as
    // VI_FALSE.
    bool enabled(ViConstString channel) {
        ViBoolean value = VI_FALSE;
        EXPECT_EQ(Ivi_GetAttributeViBoolean(vi, channel, kGxChannelEnabled, 0, &value), VI_SUCCESS);
        return value == VI_TRUE;
    }
    // The family's calls named NAME, in order.
    std::vector<std::string> callsOf(std::initializer_list<const char*> names) const {
        // Recorded calls have the form name(arguments. Matching the name plus its opening
        // parenthesis at position 0 keeps a name from matching a longer one that starts the same
        // way. The result follows the order of the calls, not the order of the names passed in.
        std::vector<std::string> out;
        for (const std::string& c : family.calls)
            for (const char* name : names)
                if (c.rfind(std::string(name) + "(", 0) == 0)
                    out.push_back(name);
        return out;
    }

    GxFamily family;
    std::unique_ptr<tarvexcommon::tScopeChannelParser> parser;
    ViSession vi = 0;
};

// Each of the three reads uses a channel of its own, so a channel enabled by an earlier read
// cannot hide a later one that enables nothing.
TEST_F(GxFunctions, ReadsEnableTheChannelsAndStartAnAcquisitionBeforeFetching) {
    addChannels();
    const std::vector<std::string> order{"initiateAcquisition", "fetchCore"};
    GxWaveformInfo info{};
    // An empty host array takes 8 bytes here: a 4-byte count, then padding so that 8-byte elements
    // begin at offset 8. The same 8 is the offset given to gxhost::elements.
    GxWaveformCluster cluster{0.0, 0.0, gxhost::newArray({0}, 8)};
    family.actual = {7};
    // The count of -1 becomes the record length, 7. Data type 8 is the one whose samples the tests
    // read back as doubles.
    ASSERT_EQ(TarvexK47_GxGenericReadCluster(vi, "1", -1, 8, 0, &info, &cluster, 1.0), VI_SUCCESS);
    EXPECT_TRUE(enabled("1"));
    EXPECT_EQ(family.lastNumSamples, 7);
    EXPECT_EQ(callsOf({"initiateAcquisition", "fetchCore"}), order);
    EXPECT_EQ(gxhost::count(cluster.samples), 7);
    // The sample handle stays the caller's after the read, even though the read resized it.
    gxhost::dispose(cluster.samples);

    // Forgets the previous read's calls, so the comparison of order below covers one read only.
    family.calls.clear();
    gxhost::TestWaveform waveform;
    ViInt32 actual = -1;
    ASSERT_EQ(TarvexK47_GxGenericReadWDT(vi, "2", 7, 8, &actual, nullptr, nullptr, nullptr, nullptr,
                                         nullptr, nullptr, nullptr, &waveform, 1.0),
              VI_SUCCESS);
    EXPECT_TRUE(enabled("2"));
    EXPECT_EQ(actual, 7);
    EXPECT_EQ(callsOf({"initiateAcquisition", "fetchCore"}), order);

    family.calls.clear();
    gxhost::Handle clusters = gxhost::newArray({0}, 8);
    gxhost::Handle infos = gxhost::newArray({0}, 8);
    ASSERT_EQ(TarvexK47_GxGenericMultiReadCluster(vi, "3", 7, 8, 0, infos, clusters, 1.0),
              VI_SUCCESS);
    EXPECT_TRUE(enabled("3"));
    EXPECT_EQ(callsOf({"initiateAcquisition", "fetchCore"}), order);
    ASSERT_EQ(gxhost::count(clusters), 1);
    // The sample handle goes first, because the only copy of it lies inside the block of the
    // cluster array.
    gxhost::dispose(gxhost::elements<GxWaveformCluster>(clusters, 8)[0].samples);
    gxhost::dispose(clusters);
    gxhost::dispose(infos);
}

// Each operation is called twice, with and without the two reserved outputs. The recorded call
// must carry the same addresses and integers that the host passed, with gain and offset exchanged.
TEST_F(GxFunctions, GenericEntryPointsPassTheValuesInTheOperationsOrder) {
    ViInt32 actual = 0;
    ViReal64 v[8] = {};
    char data[8];
    using Call = std::function<ViStatus(ViSession, ViReal64*, ViReal64*)>;
    // A second view of the same buffer for the measurement operations, which take a ViReal64*.
    // With one address for both kinds, a single expected list serves all six cases.
    auto* buffer = reinterpret_cast<ViReal64*>(data);
    // The reserved pointers are the lambda's parameters because they are what changes between the
    // two calls of a case. Everything else is captured and stays the same.
    const struct {
        const char* operation;
        Call call;
    } cases[] = {
        {"gxGenericFetch",
         [&](ViSession s, ViReal64* r1, ViReal64* r2) {
             return TarvexK47_GxGenericFetch(s, "0", 4, 8, &actual, &v[0], &v[1], &v[2], &v[3],
                                             &v[4], r1, r2, data, 2.5);
         }},
        {"gxGenericRead",
         [&](ViSession s, ViReal64* r1, ViReal64* r2) {
             return TarvexK47_GxGenericRead(s, "0", 4, 8, &actual, &v[0], &v[1], &v[2], &v[3],
                                            &v[4], r1, r2, data, 2.5);
         }},
        {"gxGenericMultiFetch",
         [&](ViSession s, ViReal64* r1, ViReal64* r2) {
             return TarvexK47_GxGenericMultiFetch(s, "0", 4, 8, &actual, &v[0], &v[1], &v[2], &v[3],
                                                  &v[4], r1, r2, data, 2.5);
         }},
        {"gxGenericMultiRead",
         [&](ViSession s, ViReal64* r1, ViReal64* r2) {
             return TarvexK47_GxGenericMultiRead(s, "0", 4, 8, &actual, &v[0], &v[1], &v[2], &v[3],
                                                 &v[4], r1, r2, data, 2.5);
         }},
        {"gxGenericFetchArrayMeasurement",
         [&](ViSession s, ViReal64* r1, ViReal64* r2) {
             return TarvexK47_GxGenericFetchArrayMeasurement(
                 s, "0", 4, 8, &actual, &v[0], &v[1], &v[2], &v[3], &v[4], r1, r2, buffer, 2.5);
         }},
        {"gxGenericMultiFetchArrayMeasurement",
         [&](ViSession s, ViReal64* r1, ViReal64* r2) {
             return TarvexK47_GxGenericMultiFetchArrayMeasurement(
                 s, "0", 4, 8, &actual, &v[0], &v[1], &v[2], &v[3], &v[4], r1, r2, buffer, 2.5);
         }},
    };
    // The host's offset (v[3]) and gain (v[4]) arrive as gain, offset.
    const std::vector<const void*> expected{&actual, &v[0], &v[1], &v[2], &v[4], &v[3], data};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.operation);
        family.generic.clear();
        // Nonzero to begin with, so the zeros found afterwards must have been written. The
        // recording family does not touch its outputs, which leaves the entry point as the writer.
        ViReal64 reserved1 = 5.0, reserved2 = 6.0;
        ASSERT_EQ(c.call(vi, &reserved1, &reserved2), VI_SUCCESS);
        EXPECT_EQ(reserved1, 0.0);
        EXPECT_EQ(reserved2, 0.0);
        // Null reserved outputs are allowed and must not change what is forwarded.
        ASSERT_EQ(c.call(vi, nullptr, nullptr), VI_SUCCESS);
        // One record per call. Entry 1 is the call with null reserved outputs, and its arguments
        // are the ones compared.
        ASSERT_EQ(family.generic.size(), 2u);
        const GxFamily::Generic& g = family.generic[1];
        EXPECT_EQ(g.name, c.operation);
        EXPECT_EQ(g.channel, "0");
        EXPECT_EQ(g.timeout, 2.5);
        EXPECT_EQ(g.first, 4);
        EXPECT_EQ(g.second, 8);
        EXPECT_EQ(g.pointers, expected);
    }
}

TEST_F(GxFunctions, SelfAllocatingFetchResolvesRefusesAndAlwaysCompletes) {
    // The handle claims 99 samples before the first fetch, so a count of 7 or 0 later on can only
    // have been written by the call.
    gxhost::Handle samples = gxhost::newArray({99}, 8 + 99 * 8);
    GxWaveformInfo info{};
    // -1 fetches the record length (7 here).
    family.actual = {7};
    EXPECT_EQ(TarvexK47_GxGenericFetchSelfAlloc(vi, "0", -1, 8, &info, samples, 1.0), VI_SUCCESS);
    EXPECT_EQ(family.lastNumSamples, 7);
    EXPECT_EQ(gxhost::count(samples), 7);
    // Sample 6 of waveform 0 is 0 * 1000 + 6, the last of the seven.
    EXPECT_EQ(gxhost::elements<double>(samples, 8)[6], 6.0);
    EXPECT_EQ(info.actualSamples, 7);
    EXPECT_EQ(info.relativeInitialX, 0.5);

    // Other negative counts are refused; the handle is left empty.
    EXPECT_EQ(TarvexK47_GxGenericFetchSelfAlloc(vi, "0", -2, 8, &info, samples, 1.0),
              gxStatus(0xBFFA000F));
    const ivitest::IviEngineTest::Error error = takeError(vi);
    EXPECT_EQ(error.primary, gxStatus(0xBFFA000F));
    EXPECT_EQ(error.elaboration, messageText(vi, 3175));
    EXPECT_EQ(gxhost::count(samples), 0);
    // The successful fetch above left 7 and 0.5 in the structure. A refusal that cleared only the
    // handle would still show the host those values.
    EXPECT_EQ(info.actualSamples, 0);
    EXPECT_EQ(info.relativeInitialX, 0.0);

    // A failed fetch clears what an earlier one wrote.
    gxhost::Handle infos = gxhost::newArray({0}, 8);
    family.actual = {4, 4};
    // The handle that held one-dimensional data now serves as a two-dimensional array, with a
    // second count after the first. The fetch has to lay it out anew whatever it held before.
    ASSERT_EQ(TarvexK47_GxGenericMultiFetchSelfAlloc(vi, "0,1", 4, 8, infos, samples, 1.0),
              VI_SUCCESS);
    EXPECT_EQ(gxhost::count(samples, 0), 2);
    EXPECT_EQ(gxhost::count(infos), 2);
    // The family still fills both waveforms and then reports failure, so the counts of 2 from the
    // earlier fetch have to be cleared after the data has been written.
    family.fetchAnswer = gxStatus(0xBFFA2003);
    EXPECT_EQ(TarvexK47_GxGenericMultiFetchSelfAlloc(vi, "0,1", 4, 8, infos, samples, 1.0),
              gxStatus(0xBFFA2003));
    EXPECT_EQ(gxhost::count(samples, 0), 0);
    EXPECT_EQ(gxhost::count(samples, 1), 0);
    EXPECT_EQ(gxhost::count(infos), 0);
    gxhost::dispose(samples);
    gxhost::dispose(infos);
}

// The order of the checks shows in the two statuses. On a session without an object, data type 3
// is refused with 0xBFFA4001, while type 8 passes that check and fails on the missing object with
// 0xBFFA1190.
TEST_F(GxFunctions, UnlistedDataTypeIsRefusedBeforeTheSessionObjectIsRead) {
    const ViSession empty = openDriverSession(nullptr);
    gxhost::Handle samples = gxhost::newArray({0}, 8);
    GxWaveformInfo info{};
    EXPECT_EQ(TarvexK47_GxGenericFetchSelfAlloc(empty, "0", 4, 3, &info, samples, 1.0),
              gxStatus(0xBFFA4001));
    EXPECT_EQ(takeError(empty).primary, gxStatus(0xBFFA4001));
    EXPECT_EQ(TarvexK47_GxGenericFetchSelfAlloc(empty, "0", 4, 8, &info, samples, 1.0),
              gxStatus(0xBFFA1190));
    // TearDown checks the lock of `vi` only, so this second session is checked here, after both of
    // its failures.
    EXPECT_EQ(ivi_standin_lockCount(empty), 0);
    gxhost::dispose(samples);
}

// Covers who owns the sample handles inside clusters: those of delivered waveforms stay with the
// caller, and the others are disposed of by the driver, which the live count makes visible.
TEST_F(GxFunctions, ClusterFetchesKeepOnlyPresentWaveforms) {
    GxWaveformInfo info{};
    // Starts with stale values, 9.0 twice and a count of 3, so each field checked below must have
    // been replaced.
    GxWaveformCluster cluster{9.0, 9.0, gxhost::newArray({3}, 8 + 3 * 8)};
    family.actual = {5};
    ASSERT_EQ(TarvexK47_GxGenericFetchCluster(vi, "0", 5, 8, 0, &info, &cluster, 1.0), VI_SUCCESS);
    EXPECT_EQ(gxhost::count(cluster.samples), 5);
    EXPECT_EQ(cluster.x0, 0.5);
    EXPECT_EQ(cluster.dx, 1e-9);
    // A type with bit 0x10000 cannot be fetched: -1, outputs cleared.
    EXPECT_EQ(TarvexK47_GxGenericFetchCluster(vi, "0", 5, 0x10008, 0, &info, &cluster, 1.0), -1);
    // 0x10008 is type 8 with bit 0x10000 added. The count falls from the 5 of the fetch before to
    // 0, but the handle itself lives on and is disposed of below.
    EXPECT_EQ(gxhost::count(cluster.samples), 0);
    EXPECT_EQ(cluster.x0, 0.0);
    EXPECT_EQ(cluster.dx, 0.0);
    EXPECT_EQ(info.xIncrement, 0.0);
    // Has to come before the second half, whose live counts include only the cluster array, the
    // information array and the sample handles.
    gxhost::dispose(cluster.samples);

    // Four channels, two of which delivered: clusters 2 and 3 lose their samples.
    gxhost::Handle clusters = gxhost::newArray({4}, 8 + 4 * sizeof(GxWaveformCluster));
    // Each cluster gets a handle of its own. Together with the two arrays that makes six live
    // handles before the fetch.
    for (int i = 0; i < 4; ++i)
        gxhost::elements<GxWaveformCluster>(clusters, 8)[i].samples = gxhost::newArray({0}, 8);
    gxhost::Handle infos = gxhost::newArray({0}, 8);
    family.channels = 4;
    family.actual = {5, 5, 0, 0};
    ASSERT_EQ(TarvexK47_GxGenericMultiFetchCluster(vi, "0-3", 5, 8, 0, infos, clusters, 1.0),
              VI_SUCCESS);
    EXPECT_EQ(gxhost::count(clusters), 2);
    EXPECT_EQ(gxhost::count(infos), 2);
    // The cluster array, the information array and the samples of clusters 0 and 1. The count went
    // from six to four because the two clusters without data had their handles disposed of.
    EXPECT_EQ(gxhost::heapReport().live, 2u + 2u);
    EXPECT_EQ(TarvexK47_GxGenericMultiFetchCluster(vi, "0-3", 5, 0x10008, 0, infos, clusters, 1.0),
              -1);
    EXPECT_EQ(gxhost::count(clusters), 0);
    EXPECT_EQ(gxhost::count(infos), 0);
    // The refusal drops the last two clusters as well, and their sample handles with them. Only
    // the two outer arrays remain for the test to dispose of.
    EXPECT_EQ(gxhost::heapReport().live, 2u);
    gxhost::dispose(clusters);
    gxhost::dispose(infos);
}

TEST_F(GxFunctions, InformationArrayThatCannotGrowFailsAFetchThatSucceeded) {
    // Every other handle is large enough: the information array's growth is
    // the only resize, and the host refuses it.
    gxhost::Handle clusters = gxhost::newArray({1}, 8 + sizeof(GxWaveformCluster));
    // 8 + 5 * 8 = 48 bytes, exactly the header and the five doubles that the default `actual`
    // delivers, so the samples fit without a resize.
    gxhost::elements<GxWaveformCluster>(clusters, 8)[0].samples = gxhost::newArray({0}, 8 + 5 * 8);
    gxhost::Handle infos = gxhost::newArray({0}, 8);
    // Makes the host refuse one resize. It is set again before the second fetch, as the first one
    // uses it up.
    gxhost::failSetHandleSize(1);
    EXPECT_EQ(TarvexK47_GxGenericMultiFetchCluster(vi, "0", 5, 8, 0, infos, clusters, 1.0),
              gxStatus(0xBFFF003C));
    EXPECT_EQ(takeError(vi).primary, gxStatus(0xBFFF003C));
    // The samples did arrive, but without their information the fetch counts as failed, so the
    // clusters are emptied too.
    EXPECT_EQ(gxhost::count(clusters), 0);
    EXPECT_EQ(gxhost::count(infos), 0);
    // The two arrays only: the sample handle went with its cluster, which is why the test does not
    // dispose of it.
    EXPECT_EQ(gxhost::heapReport().live, 2u);

    gxhost::TestWaveformArray array;
    // The waveforms go into an object and not into a handle here, so the information array is
    // again the only thing to resize.
    gxhost::failSetHandleSize(1);
    EXPECT_EQ(TarvexK47_GxGenericMultiFetchWDT_Info(vi, "0", 5, 8, 0, infos, &array, 1.0),
              gxStatus(0xBFFF003C));
    EXPECT_EQ(takeError(vi).primary, gxStatus(0xBFFF003C));
    // The array object's last recorded call is a resize with zeros, so the waveforms already
    // fetched are dropped once the information cannot be stored.
    EXPECT_EQ(array.calls.back(), "resize(6, 0, 0)");
    EXPECT_EQ(gxhost::count(infos), 0);
    gxhost::dispose(clusters);
    gxhost::dispose(infos);
}

// The single-waveform call checks the number of waveforms before it reports that the operation is
// unsupported: two give 0xBFFA402B, and one gets as far as 0xBFFA0011. The multi-waveform call
// accepts two and gives 0xBFFA0011 directly.
TEST_F(GxFunctions, DirectMemoryFetchesAreNotSupported) {
    GxWaveformInfo info{};
    family.numWfms = 2;
    EXPECT_EQ(TarvexK47_GxDirectDMAFetchBinary(vi, "0,1", 4, 0, nullptr, &info, 0, 1.0),
              gxStatus(0xBFFA402B));
    EXPECT_EQ(takeError(vi).primary, gxStatus(0xBFFA402B));
    family.numWfms = 1;
    EXPECT_EQ(TarvexK47_GxDirectDMAFetchBinary(vi, "0", 4, 0, nullptr, &info, 0, 1.0),
              gxStatus(0xBFFA0011));
    gxhost::Handle infos = gxhost::newArray({9}, 8);
    // Four bytes hold the count and no values, although the count claims nine.
    gxhost::Handle values = gxhost::newArray({9}, 4);
    family.numWfms = 2;
    EXPECT_EQ(TarvexK47_GxDirectDMAMultiFetchBinary(vi, "0,1", 4, 0, nullptr, infos, values, 1.0),
              gxStatus(0xBFFA0011));
    EXPECT_EQ(gxhost::count(infos), 0);
    EXPECT_EQ(gxhost::count(values), 0);
    // Two 4-byte values plus the 4-byte count make 12 bytes. The handle was sized for both
    // waveforms before the refusal, and only its count says that it is empty.
    EXPECT_EQ(gxhost::blockSize(values), 2u * 4 + 4);
    gxhost::dispose(infos);
    gxhost::dispose(values);
}

TEST_F(GxFunctions, WaveformObjectFetchesTakeDoublesAndNullOutputs) {
    gxhost::TestWaveform waveform;
    GxWaveformInfo info{};
    EXPECT_EQ(TarvexK47_GxGenericFetchWDT_Info(vi, "0", 5, 2, 0, &info, &waveform, 1.0),
              gxStatus(0xBFFA4027));
    EXPECT_EQ(takeError(vi).primary, gxStatus(0xBFFA4027));
    // A refused data type must also empty the waveform object, so the host does not take older
    // samples for new ones.
    EXPECT_EQ(waveform.calls.back(), "resizeSamples(0)");
    // Outputs may be null, each of them.
    family.actual = {5};
    EXPECT_EQ(TarvexK47_GxGenericFetchWDT_TS(vi, "0", 5, 8, 0, nullptr, nullptr, nullptr, nullptr,
                                             nullptr, nullptr, nullptr, nullptr, &waveform, 1.0),
              VI_SUCCESS);
    EXPECT_EQ(waveform.samples[4], 4.0);
    gxhost::TestWaveformArray array;
    // Unequal lengths, so a count copied from the first waveform to the second would be noticed.
    family.actual = {5, 3};
    EXPECT_EQ(TarvexK47_GxGenericMultiFetchWDT(vi, "0,1", 5, 1003, nullptr, nullptr, nullptr,
                                               nullptr, nullptr, nullptr, nullptr, nullptr, &array,
                                               1.0),
              VI_SUCCESS);
    ViInt32 actual[2] = {};
    // The multi-waveform outputs are arrays with one element per waveform. The reserved one starts
    // at 7.0 to show that it is zeroed.
    ViReal64 relative[2] = {}, reserved[2] = {7.0, 7.0};
    // Kept equal to the number of entries in `actual` and to the length of the output arrays, two
    // each.
    family.numWfms = 2;
    EXPECT_EQ(TarvexK47_GxGenericMultiFetchWDT_TS(vi, "0,1", 5, 8, 0, actual, nullptr, relative,
                                                  nullptr, nullptr, nullptr, reserved, nullptr,
                                                  &array, 1.0),
              VI_SUCCESS);
    EXPECT_EQ(actual[0], 5);
    EXPECT_EQ(actual[1], 3);
    // The second element is the one to look at: an entry point that filled only the first would
    // leave 0.0 here.
    EXPECT_EQ(relative[1], 0.5);
    EXPECT_EQ(reserved[1], 0.0);
    EXPECT_EQ(array.waveforms[1]->calls.back(), "complete");
}

// Calls each entry point once for its side effects. The handles and buffers are shared and pass
// from call to call in whatever shape the last one left them.
TEST_F(GxFunctions, EveryEntryPointLeavesTheLockBalancedAndTheHeapClean) {
    // Three 4-byte counts take 12 bytes, rounded up to 16 so that 8-byte elements are aligned.
    // This is enough for the three-dimensional fetch, and the two counts of the next handle do for
    // its information.
    gxhost::Handle a = gxhost::newArray({0, 0, 0}, 16);
    gxhost::Handle b = gxhost::newArray({0, 0}, 8);
    gxhost::Handle clusters = gxhost::newArray({0}, 8);
    ViInt32 n[2] = {};
    // The first eight doubles take the scalar outputs, most of them sharing r[0]. The data goes to
    // r + 8, so the two samples do not overlap them.
    ViReal64 r[16] = {};
    GxWaveformInfo info{};
    GxWaveformCluster cluster{0.0, 0.0, gxhost::newArray({0}, 8)};
    gxhost::TestWaveform waveform;
    gxhost::TestWaveformArray array;
    family.actual = {2};
    const std::vector<std::function<ViStatus()>> calls{
        [&] { return TarvexK47_GxSingleReadMeasurement(vi, "0", 1, r, 1.0); },
        [&] { return TarvexK47_GxSingleFetchMeasurement(vi, "0", 1, r, 1.0); },
        [&] {
            return TarvexK47_GxSingleFetchMeasurementStats(vi, "0", 1, r, r + 1, r + 2, r + 3,
                                                           r + 4, n, 1.0);
        },
        [&] { return TarvexK47_GxGenericFetch(vi, "0", 2, 8, n, r, r, r, r, r, r, r, r + 8, 1.0); },
        [&] { return TarvexK47_GxGenericRead(vi, "0", 2, 8, n, r, r, r, r, r, r, r, r + 8, 1.0); },
        [&] {
            return TarvexK47_GxGenericMultiFetch(vi, "0", 2, 8, n, r, r, r, r, r, r, r, r + 8, 1.0);
        },
        [&] {
            return TarvexK47_GxGenericMultiRead(vi, "0", 2, 8, n, r, r, r, r, r, r, r, r + 8, 1.0);
        },
        [&] {
            return TarvexK47_GxGenericFetchArrayMeasurement(vi, "0", 1, 2, n, r, r, r, r, r, r, r,
                                                            r + 8, 1.0);
        },
        [&] {
            return TarvexK47_GxGenericMultiFetchArrayMeasurement(vi, "0", 1, 2, n, r, r, r, r, r, r,
                                                                 r, r + 8, 1.0);
        },
        [&] {
            // Uses the cluster's own sample handle as a plain array, so the cluster calls further
            // down receive a block last laid out for another data type.
            return TarvexK47_GxGenericFetchSelfAlloc(vi, "0", 2, 1, &info, cluster.samples, 1.0);
        },
        [&] { return TarvexK47_GxGenericMultiFetchSelfAlloc(vi, "0", 2, 2, b, a, 1.0); },
        [&] { return TarvexK47_GxGenericMultiFetchSelfAlloc3D(vi, "0", 2, 4, b, a, 1.0); },
        [&] { return TarvexK47_GxGenericFetchCluster(vi, "0", 2, 8, 0, &info, &cluster, 1.0); },
        [&] { return TarvexK47_GxGenericMultiFetchCluster(vi, "0", 2, 8, 0, b, clusters, 1.0); },
        [&] { return TarvexK47_GxGenericReadCluster(vi, "0", 2, 8, 0, &info, &cluster, 1.0); },
        [&] { return TarvexK47_GxGenericMultiReadCluster(vi, "0", 2, 8, 0, b, clusters, 1.0); },
        [&] { return TarvexK47_GxDirectDMAFetchBinary(vi, "0", 2, 0, r, &info, 0, 1.0); },
        [&] { return TarvexK47_GxDirectDMAMultiFetchBinary(vi, "0", 2, 0, r, b, a, 1.0); },
        [&] { return TarvexK47_GxGenericFetchWDT_Info(vi, "0", 2, 8, 1, &info, &waveform, 1.0); },
        [&] {
            return TarvexK47_GxGenericFetchWDT_TS(vi, "0", 2, 8, 1, n, r, r, r, r, r, r, r,
                                                  &waveform, 1.0);
        },
        [&] {
            return TarvexK47_GxGenericReadWDT_TS(vi, "0", 2, 8, 1, n, r, r, r, r, r, r, r,
                                                 &waveform, 1.0);
        },
        [&] { return TarvexK47_GxGenericMultiFetchWDT_Info(vi, "0", 2, 8, 1, b, &array, 1.0); },
        [&] {
            return TarvexK47_GxGenericMultiFetchWDT_TS(vi, "0", 2, 8, 1, n, r, r, r, r, r, r, r,
                                                       &array, 1.0);
        },
        [&] {
            return TarvexK47_GxGenericMultiReadWDT_TS(vi, "0", 2, 8, 1, n, r, r, r, r, r, r, r,
                                                      &array, 1.0);
        },
        [&] {
            return TarvexK47_GxGenericFetchWDT(vi, "0", 2, 8, n, r, r, r, r, r, r, r, &waveform,
                                               1.0);
        },
        [&] {
            return TarvexK47_GxGenericReadWDT(vi, "0", 2, 8, n, r, r, r, r, r, r, r, &waveform,
                                              1.0);
        },
        [&] {
            return TarvexK47_GxGenericMultiFetchWDT(vi, "0", 2, 8, n, r, r, r, r, r, r, r, &array,
                                                    1.0);
        },
        [&] {
            return TarvexK47_GxGenericMultiReadWDT(vi, "0", 2, 8, n, r, r, r, r, r, r, r, &array,
                                                   1.0);
        },
    };
    // Guards the list itself: an entry lost in an edit fails here and does not quietly go
    // untested.
    ASSERT_EQ(calls.size(), 28u);
    for (std::size_t i = 0; i < calls.size(); ++i) {
        // The status is dropped because some entries, such as the direct memory ones, are expected
        // to fail. Lock and heap have to come out right whether a call succeeds or not.
        calls[i]();
        // Keeps an error left by one entry from reaching the next.
        Ivi_ClearErrorInfo(vi);
        EXPECT_EQ(ivi_standin_lockCount(vi), 0) << i;
        EXPECT_EQ(gxhost::heapReport().doubleDisposed, 0u) << i;
        EXPECT_EQ(gxhost::heapReport().foreign, 0u) << i;
    }
    // Taken after the last call, since a resize may move the block. The clusters' own sample
    // handles are disposed of first, while the array that holds them still exists.
    GxWaveformCluster* c = gxhost::elements<GxWaveformCluster>(clusters, 8);
    for (std::int32_t i = 0; i < gxhost::count(clusters); ++i)
        gxhost::dispose(c[i].samples);
    for (gxhost::Handle h : {a, b, clusters, cluster.samples})
        gxhost::dispose(h);
}

// A self-allocating fetch over a simulated K47 returns the samples of the
// plain export for the same record.
class GxSimulatedFetch : public plugintest::PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        gxhost::resetHeap();
        // Comes before the session is opened, because the setting applies to sessions created
        // after it.
        tarvexsdi::setDeviceApiForNewSessions(nullptr);
        ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("GxSimK47"), VI_FALSE, VI_TRUE,
                                            "Simulate=1,DriverSetup=Model:K47", &vi),
                  VI_SUCCESS);
        // Only channel 0 is set up here. A test that needs channel 1 configures it itself.
        ASSERT_EQ(TarvexK47_ConfigureVertical(vi, "0", 2.0, 0.0, 1, 1.0, VI_TRUE), VI_SUCCESS);
        // One record of 500 points. The 500 used throughout these tests, and the length that a
        // count of -1 resolves to, come from this call.
        ASSERT_EQ(TarvexK47_ConfigureHorizontalTiming(vi, 1.0e8, 500, 50.0, 1, VI_TRUE),
                  VI_SUCCESS);
    }
    void TearDown() override {
        // The session is closed first, so the live count also covers any handle it might have
        // kept.
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
        EXPECT_EQ(gxhost::heapReport().live, 0u);
        gxhost::resetHeap();
        PluginTest::TearDown();
    }
    ViSession vi = 0;
};

TEST_F(GxSimulatedFetch, SelfAllocatingFetchMatchesThePlainFetch) {
    ASSERT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_WaitForAcquisitionToFinish(vi, 5000), VI_SUCCESS);
    std::vector<ViReal64> plain(500);
    ViInt32 points = 0;
    ViReal64 initialX = 0.0, xIncrement = 0.0;
    // The reference copy. Both fetches read the same finished acquisition, so the samples and the
    // timing can be compared for exact equality.
    ASSERT_EQ(TarvexK47_FetchWaveform(vi, "0", 500, plain.data(), &points, &initialX, &xIncrement),
              VI_SUCCESS);
    ASSERT_EQ(points, 500);

    // Holds the count only. The fetch has to grow it to at least 8 + 500 * 8 = 4008 bytes.
    gxhost::Handle samples = gxhost::newArray({0}, 8);
    GxWaveformInfo info{};
    ASSERT_EQ(TarvexK47_GxGenericFetchSelfAlloc(vi, "0", -1, 8, &info, samples, 1.0), VI_SUCCESS);
    ASSERT_EQ(gxhost::count(samples), 500);
    EXPECT_EQ(info.actualSamples, 500);
    EXPECT_EQ(info.relativeInitialX, initialX);
    EXPECT_EQ(info.xIncrement, xIncrement);
    // Read from the handle after the fetch, because growing the block can change its address.
    const ViReal64* fetched = gxhost::elements<ViReal64>(samples, 8);
    EXPECT_EQ(std::vector<ViReal64>(fetched, fetched + 500), plain);
    gxhost::dispose(samples);
}

// A refused fetch (a count of -2, a channel the session lacks) tells the
// host there is nothing through the handles' counts: into handles of every
// size below their counts, the block is grown first, never written past, and
// the next fetch into them works.
TEST_F(GxSimulatedFetch, ARefusedFetchWritesCountsOnlyIntoAHandleThatHoldsThem) {
    using Fetch = std::function<ViStatus(const char*, ViInt32, gxhost::Handle, gxhost::Handle)>;
    GxWaveformInfo info{};
    gxhost::TestWaveformArray waveforms;
    const struct {
        const char* what;
        // How many 4-byte counts stand at the front of the block. It also sets the sizes tried:
        // three counts mean every size from 0 to 11 bytes.
        int dataCounts; // 0: no data handle
        int infoCounts; // 0: no information handle
        Fetch fetch;
    } entries[] = {
        {"1-D", 1, 0,
         [&](const char* list, ViInt32 n, gxhost::Handle data, gxhost::Handle) {
             return TarvexK47_GxGenericFetchSelfAlloc(vi, list, n, 8, &info, data, 1.0);
         }},
        {"2-D", 2, 1,
         [&](const char* list, ViInt32 n, gxhost::Handle data, gxhost::Handle infos) {
             return TarvexK47_GxGenericMultiFetchSelfAlloc(vi, list, n, 8, infos, data, 1.0);
         }},
        {"3-D", 3, 2,
         [&](const char* list, ViInt32 n, gxhost::Handle data, gxhost::Handle infos) {
             return TarvexK47_GxGenericMultiFetchSelfAlloc3D(vi, list, n, 8, infos, data, 1.0);
         }},
        {"waveform objects", 0, 1,
         [&](const char* list, ViInt32 n, gxhost::Handle, gxhost::Handle infos) {
             return TarvexK47_GxGenericMultiFetchWDT_Info(vi, list, n, 8, 1, infos,
                                                          gxhost::hostObject(waveforms), 1.0);
         }},
        {"direct memory", 1, 1,
         [&](const char* list, ViInt32 n, gxhost::Handle values, gxhost::Handle infos) {
             return TarvexK47_GxDirectDMAMultiFetchBinary(vi, list, n, 0, nullptr, infos, values,
                                                          1.0);
         }},
    };
    // The size is asserted before any count is read. A failed assertion leaves the lambda, so a
    // block that is still too small is reported and not read past its end.
    const auto expectEmpty = [](gxhost::Handle handle, int counts) {
        ASSERT_GE(gxhost::blockSize(handle), 4u * counts);
        for (int d = 0; d < counts; ++d)
            EXPECT_EQ(gxhost::count(handle, d), 0) << d;
    };
    // 64 + 500 * 8 = 4064 bytes, enough for the counts and a full record, so the roomy handle
    // never needs to grow for the channel under test.
    constexpr std::size_t kRoom = 64 + 500 * sizeof(ViReal64);
    for (const auto& entry : entries) {
        for (const auto& [list, n] : {std::pair<const char*, ViInt32>{"0", -2}, {"9", 500}}) {
            // Every size below the counts of one handle, the other one roomy.
            for (const bool small : {true, false}) {
                // With a count of zero the loop below does not run, which skips the side an entry
                // has no handle for, such as the information of the 1-D fetch.
                const int counts = small ? entry.dataCounts : entry.infoCounts;
                for (std::size_t bytes = 0; bytes < 4u * counts; ++bytes) {
                    SCOPED_TRACE(testing::Message() << entry.what << " " << list << " " << n
                                                    << (small ? " data " : " information ")
                                                    << bytes << " bytes");
                    // The empty list writes no counts, so the block has exactly the given size,
                    // even 0 or an odd number of bytes.
                    gxhost::Handle data = gxhost::newArray({}, small ? bytes : kRoom);
                    gxhost::Handle infos = gxhost::newArray({}, small ? kRoom : bytes);
                    // Only the sign is checked, as the entries and the two kinds of refusal need
                    // not share a status.
                    EXPECT_LT(entry.fetch(list, n, data, infos), 0);
                    if (entry.dataCounts > 0)
                        expectEmpty(data, entry.dataCounts);
                    if (entry.infoCounts > 0)
                        expectEmpty(infos, entry.infoCounts);
                    gxhost::dispose(data);
                    gxhost::dispose(infos);
                }
            }
        }
    }
    EXPECT_EQ(gxhost::heapReport().foreign, 0u);

    // After the refusals, a fetch into handles that started empty of bytes.
    ASSERT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_WaitForAcquisitionToFinish(vi, 5000), VI_SUCCESS);
    // Neither block has room even for its counts, so the fetch must create the header as well as
    // the elements.
    gxhost::Handle data = gxhost::newArray({}, 0);
    gxhost::Handle infos = gxhost::newArray({}, 0);
    ASSERT_EQ(TarvexK47_GxGenericMultiFetchSelfAlloc(vi, "0", -1, 8, infos, data, 1.0), VI_SUCCESS);
    // One waveform of 500 samples: the first count is the number of waveforms, the second the
    // samples in each.
    EXPECT_EQ(gxhost::count(data, 0), 1);
    EXPECT_EQ(gxhost::count(data, 1), 500);
    EXPECT_EQ(gxhost::count(infos), 1);
    gxhost::dispose(data);
    gxhost::dispose(infos);
}

// A cluster array whose count claims more clusters than its block holds is
// taken for what the block holds: never read past its end, nothing foreign
// disposed of, and the fetch fills it as it fills an empty one.
TEST_F(GxSimulatedFetch, ClusterArrayIsReadNoFurtherThanItsBlock) {
    ASSERT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_WaitForAcquisitionToFinish(vi, 5000), VI_SUCCESS);
    std::vector<ViReal64> plain(500);
    WaveformInfo plainInfo{};
    // This plain fetch also returns the waveform information, which supplies the expected x0
    // below.
    ASSERT_EQ(TarvexK47_Fetch(vi, "0", 1.0, 500, plain.data(), &plainInfo), VI_SUCCESS);

    gxhost::Handle infos = gxhost::newArray({0}, 8);
    // Refused before anything is prepared: the claimed clusters are not disposed of.
    gxhost::Handle clusters = gxhost::newArray({50}, 8);
    EXPECT_EQ(TarvexK47_GxGenericMultiFetchCluster(vi, "0", 500, 0x10008, 0, infos, clusters, 1.0),
              -1);
    // Reset to 0 although it claimed 50. There are no sample handles to dispose of, since the
    // 8-byte block never held a cluster.
    EXPECT_EQ(gxhost::count(clusters), 0);
    gxhost::dispose(clusters);

    // Again 50 claimed in a block with room for none, this time with a data type the driver
    // accepts.
    clusters = gxhost::newArray({50}, 8);
    ASSERT_EQ(TarvexK47_GxGenericMultiFetchCluster(vi, "0", 500, 8, 0, infos, clusters, 1.0),
              VI_SUCCESS);
    ASSERT_EQ(gxhost::count(clusters), 1);
    EXPECT_EQ(gxhost::count(infos), 1);
    const GxWaveformCluster& cluster = gxhost::elements<GxWaveformCluster>(clusters, 8)[0];
    ASSERT_EQ(gxhost::count(cluster.samples), 500);
    const ViReal64* fetched = gxhost::elements<ViReal64>(cluster.samples, 8);
    EXPECT_EQ(std::vector<ViReal64>(fetched, fetched + 500), plain);
    EXPECT_EQ(cluster.x0, plainInfo.relativeInitialX);
    const gxhost::HeapReport report = gxhost::heapReport();
    // Had any of the 50 claimed clusters been read from beyond the block, disposing of its samples
    // would count as foreign here.
    EXPECT_EQ(report.foreign, 0u);
    EXPECT_EQ(report.doubleDisposed, 0u);
    gxhost::dispose(cluster.samples);
    gxhost::dispose(clusters);
    gxhost::dispose(infos);
}

// A multi-waveform fetch whose information handle cannot grow fails, and
// neither its data counts nor the information show an earlier fetch's.
TEST_F(GxSimulatedFetch, InformationThatCannotGrowFailsTheFetchAndLeavesNothingStale) {
    // SetUp configured channel 0 only. The later fetches of "0,1" need both.
    ASSERT_EQ(TarvexK47_ConfigureVertical(vi, "0,1", 2.0, 0.0, 1, 1.0, VI_TRUE), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_WaitForAcquisitionToFinish(vi, 5000), VI_SUCCESS);
    // Room for the samples of three records of two channels: the information
    // handles are the only ones to grow.
    constexpr std::size_t kRoom = 3 * 2 * 500 * sizeof(ViReal64);
    const struct {
        const char* what;
        // The 2-D and 3-D entry points share one signature, so a single pointer type covers both.
        decltype(&TarvexK47_GxGenericMultiFetchSelfAlloc) fetch;
        std::initializer_list<std::int32_t> dataCounts;
        std::initializer_list<std::int32_t> infoCounts;
        // Where the samples begin: two counts fill 8 bytes, and three take 12, padded to 16 to
        // align the doubles.
        std::size_t dataHeader;
    } cases[] = {
        {"2-D", &TarvexK47_GxGenericMultiFetchSelfAlloc, {0, 0}, {0}, 8},
        {"3-D", &TarvexK47_GxGenericMultiFetchSelfAlloc3D, {0, 0, 0}, {0, 0}, 16},
    };
    // Kept as pairs, samples then information, so case i finds its handles at 2 * i and 2 * i + 1.
    std::vector<gxhost::Handle> handles;
    for (const auto& c : cases) {
        gxhost::Handle samples = gxhost::newArray(c.dataCounts, c.dataHeader + kRoom);
        gxhost::Handle infos = gxhost::newArray(c.infoCounts, 8);
        handles.insert(handles.end(), {samples, infos});
        // A first fetch of one waveform leaves counts of 1 behind and grows the information handle
        // to hold it. These are the stale values the failing fetch must not leave visible.
        ASSERT_EQ(c.fetch(vi, "0", 500, 8, infos, samples, 1.0), VI_SUCCESS) << c.what;
        ASSERT_EQ(gxhost::count(infos), 1) << c.what;
    }
    // Three records of two channels make six waveforms, more than the information handles were
    // grown for. The new setting takes effect with the acquisition started next.
    ASSERT_EQ(TarvexK47_ConfigureHorizontalTiming(vi, 1.0e8, 500, 50.0, 3, VI_TRUE), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS);
    ASSERT_EQ(TarvexK47_WaitForAcquisitionToFinish(vi, 5000), VI_SUCCESS);
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        SCOPED_TRACE(cases[i].what);
        gxhost::Handle samples = handles[2 * i], infos = handles[2 * i + 1];
        // Set separately for each case, immediately before the fetch, so the refusal falls on the
        // growth of that case's information handle.
        gxhost::failSetHandleSize(1);
        EXPECT_EQ(cases[i].fetch(vi, "0,1", 500, 8, infos, samples, 1.0), gxStatus(0xBFFF003C));
        EXPECT_EQ(takeError(vi).primary, gxStatus(0xBFFF003C));
        // The samples fitted, yet each of their counts has to return to 0, because data without
        // its information is not to be used.
        for (int d = 0; d < static_cast<int>(cases[i].dataCounts.size()); ++d)
            EXPECT_EQ(gxhost::count(samples, d), 0) << d;
        for (int d = 0; d < static_cast<int>(cases[i].infoCounts.size()); ++d)
            EXPECT_EQ(gxhost::count(infos, d), 0) << d;
        // The next fetch delivers all six waveforms.
        ASSERT_EQ(cases[i].fetch(vi, "0,1", 500, 8, infos, samples, 1.0), VI_SUCCESS);
        // The 2-D information has a single count, 6. The 3-D one has two counts whose product is
        // 6.
        EXPECT_EQ(gxhost::count(infos) * (i == 0 ? 1 : gxhost::count(infos, 1)), 6);
    }
    for (gxhost::Handle h : handles)
        gxhost::dispose(h);
}

} // namespace
} // namespace tarvextest
