// The fetch destinations in the graphical host's memory, driven as fetchCore
// drives them (prepare, the device filling records and samples, finish), over
// the tracked host heap and the test host's waveform objects.
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "TarvexCommon/FetchDestination.h"
#include "TarvexSDI/DriverSessionTest.h"
#include "common/GxHostStandIn.h"
#include "family/RecordingFamily.h"

namespace tarvextest {
namespace {

using tarvexcommon::GxTimestamp;
using tarvexcommon::GxWaveformCluster;

// Failure codes have the top bit set, so as an unsigned literal they don't fit the signed
// ViStatus. The cast keeps the bits, and 0xBFFA2003 becomes a negative status.
constexpr ViStatus gxCode(std::uint32_t bits) {
    return static_cast<ViStatus>(bits);
}
// The three-dimensional test registers this attribute on the session itself and gives it a new
// value for each case.
constexpr ViAttr kGxNumComponents = 1100122;

// The four words are stored least significant first. Words 2 and 3 form the signed whole seconds.
std::uint64_t gxUpper(const GxTimestamp& t) {
    return (std::uint64_t{t.words[3]} << 32) | t.words[2];
}
// Words 0 and 1 are the fraction in units of 2^-64 s, so half a second reads as 2^63.
std::uint64_t gxLower(const GxTimestamp& t) {
    return (std::uint64_t{t.words[1]} << 32) | t.words[0];
}

// A session object whose acquisition started at a given host time.
class StartStampFamily : public RecordingFamily {
public:
    GxTimestamp start{};
    ViReal64 startSeconds = 0.0;
    // Hands out the start time twice, as timestamp words in storage order and as plain seconds. A
    // test sets both members, since nothing here derives one from the other.
    ViStatus getStartTimestampInformation(ViSession, ViUInt32* w0, ViUInt32* w1, ViUInt32* w2,
                                          ViUInt32* w3, ViReal64* seconds) override {
        *w0 = start.words[0];
        *w1 = start.words[1];
        *w2 = start.words[2];
        *w3 = start.words[3];
        *seconds = startSeconds;
        return VI_SUCCESS;
    }
};

// What fetchCore holds after prepare.
struct GxPrepared {
    ViStatus status;
    // One address per waveform, where the test writes samples in place of the device.
    std::vector<void*> pointers;
    // Points at records provided by prepare. Tests write through it before finish, which takes
    // sample counts and timing from there.
    WaveformInfo* records = nullptr;
};

// Doesn't check the status, so that the failure tests can look at it. Other tests must assert on
// it before they touch pointers or records.
GxPrepared prepareGx(tarvexcommon::iFetchDestination& d, ViInt32 channels, ViInt64 samples,
                     ViInt64 waveforms) {
    GxPrepared p{};
    p.status = d.prepare(channels, samples, waveforms, 1, p.pointers, p.records);
    return p;
}

// Gives each test an empty tracked heap and an open session. Every handle a test creates has to be
// disposed of by the end of its body, either by the test or by the destination, or TearDown fails.
class GxDestinations : public DriverSessionTest {
protected:
    void SetUp() override {
        DriverSessionTest::SetUp();
        gxhost::resetHeap();
        vi = openDriverSession(&family);
    }
    // Destinations are locals of the test body, so their destructors have already run when the
    // heap is counted here.
    void TearDown() override {
        // The destinations free what they own and only the surplus sample
        // handles they were told to drop.
        const gxhost::HeapReport report = gxhost::heapReport();
        EXPECT_EQ(report.live, 0u);
        EXPECT_EQ(report.doubleDisposed, 0u);
        EXPECT_EQ(report.foreign, 0u);
        // Comes after the report has been taken, so the counts are not lost, and a handle left
        // over by one test is not charged to the next.
        gxhost::resetHeap();
        DriverSessionTest::TearDown();
    }

    // Passed to the session by address, so a test can still change the start time after SetUp has
    // opened the session.
    StartStampFamily family;
    ViSession vi = 0;
};

// The expected value is a 128-bit two's complement number. -0.5 s is -2^63, which gives an upper
// half of all ones and a lower half of 2^63.
TEST_F(GxDestinations, TimestampsAreSecondsTimesTwoToThe64TruncatedTowardZero) {
    const double inf = std::numeric_limits<double>::infinity();
    const double nan = std::numeric_limits<double>::quiet_NaN();
    // As an upper half this is the sign extension of a small negative number. Shifted right by
    // one, it is the largest positive upper half.
    const std::uint64_t ones = ~std::uint64_t{0};
    // Half a second when used as the lower half, the sign bit alone when used as the upper half.
    const std::uint64_t top = std::uint64_t{1} << 63;
    // Special values from the format; the others from an exact rational
    // computation (Python fractions: int(Fraction(x) * 2**64) mod 2**128).
    const struct {
        double seconds;
        // Infinities saturate at the largest and smallest 128-bit values, and a NaN goes the same
        // way by its sign bit. Near zero, 2^-64 s gives 1 and 2^-65 s gives 0. The value of about
        // -1.5 x 2^-64 gives -1, all ones, where rounding down would give -2.
        std::uint64_t upper, lower;
    } cases[] = {
        {-1.0, ones, 0},
        {0.5, 0, top},
        {-0.5, ones, top},
        {0.0, 0, 0},
        {inf, ones >> 1, ones},
        {nan, ones >> 1, ones},
        {-inf, top, 0},
        {-nan, top, 0},
        {2.225073858507201e-308, 0x0000000000000000ULL, 0x0000000000000000ULL},
        {5e-324, 0x0000000000000000ULL, 0x0000000000000000ULL},
        {5.421010862427522e-20, 0x0000000000000000ULL, 0x0000000000000001ULL},
        {-8.131516293641283e-20, 0xFFFFFFFFFFFFFFFFULL, 0xFFFFFFFFFFFFFFFFULL},
        {2.710505431213761e-20, 0x0000000000000000ULL, 0x0000000000000000ULL},
        {-1.1675485567132906e-12, 0xFFFFFFFFFFFFFFFFULL, 0xFFFFFFFFFEB75D43ULL},
        {-1.791485747481444e-06, 0xFFFFFFFFFFFFFFFFULL, 0xFFFFE1F1A096F340ULL},
        {-0.1990405011743202, 0xFFFFFFFFFFFFFFFFULL, 0xCD0BAE84E078EC00ULL},
        {1.872277080114299, 0x0000000000000001ULL, 0xDF4D8CFC242B5000ULL},
        {32.65928252798547, 0x0000000000000020ULL, 0xA8C6BD6085940000ULL},
        {172614.67068618073, 0x000000000002A246ULL, 0xABB216EC20000000ULL},
        {2255244256.1421375, 0x00000000866C4BE0ULL, 0x2463200000000000ULL},
        {66082079795494.41, 0x00003C19EEE46926ULL, 0x6800000000000000ULL},
        {6.23112446253364e+18, 0x567966AF4C908000ULL, 0x0000000000000000ULL},
        {0.3333333333333333, 0x0000000000000000ULL, 0x5555555555555400ULL},
        {-123456.789, 0xFFFFFFFFFFFE1DBFULL, 0x3604189370000000ULL},
    };
    for (const auto& c : cases) {
        const GxTimestamp t = tarvexcommon::toGxTimestamp(c.seconds);
        EXPECT_EQ(gxUpper(t), c.upper) << c.seconds;
        EXPECT_EQ(gxLower(t), c.lower) << c.seconds;
    }
}

TEST_F(GxDestinations, MissingHostFunctionsAreNamed) {
    const tarvexcommon::GxHandleFunctions& program = tarvexcommon::gxHandleFunctions();
    ASSERT_NE(program.newHandle, nullptr);
    ASSERT_NE(program.setHandleSize, nullptr);
    ASSERT_NE(program.getHandleSize, nullptr);
    ASSERT_NE(program.disposeHandle, nullptr);
    EXPECT_EQ(tarvexcommon::requireGxHandleFunctions(vi, tarvexcommon::kGxAllHandleFunctions),
              VI_SUCCESS);
    // A copy, so clearing an entry leaves the table shared by the whole program intact for later
    // tests.
    tarvexcommon::GxHandleFunctions partial = program;
    partial.getHandleSize = nullptr;
    // The check covers just the functions in the requested set. Creating a handle doesn't need
    // getHandleSize, so its absence passes here and fails in the resize set below.
    EXPECT_EQ(tarvexcommon::requireGxHandleFunctions(vi, tarvexcommon::kGxNewHandle, partial),
              VI_SUCCESS);
    EXPECT_EQ(tarvexcommon::requireGxHandleFunctions(vi, tarvexcommon::kGxResizeHandles, partial),
              -52005);
    // The elaboration carries the host's own name of the missing function, not the name of the
    // table member.
    const ivitest::IviEngineTest::Error error = takeError(vi);
    EXPECT_EQ(error.primary, -52005);
    EXPECT_EQ(error.elaboration, "DSGetHandleSize");
}

TEST_F(GxDestinations, OneDimensionalHandleGrowsOnlyWhenTooSmall) {
    const struct {
        // Chooses the element type of the buffer. That type, not the fetch type, decides where
        // data starts: byte 8 for double, byte 4 for signed char, even with 16-byte complex
        // samples.
        bool doubles;
        FetchDataType type;
        std::size_t initialBytes;
        std::size_t header;
        std::size_t bytesAfter;
        std::size_t resizes;
    } cases[] = {
        {true, 8, 2000, 8, 2000, 0},  // room for 100 doubles already
        {true, 8, 8, 8, 808, 1},      // 100 x 8 + 8
        {false, 2, 4, 4, 204, 1},     // 100 x 2 + 4
        {false, 1003, 4, 4, 1604, 1}, // complex doubles, 16 bytes each
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bytesAfter);
        // Restarts the resize counter, which would otherwise add up over the cases.
        gxhost::resetHeap();
        gxhost::Handle samples = gxhost::newArray({0}, c.initialBytes);
        GxWaveformInfo info{};
        // A marker in a field that carries no result. It must survive both calls of finish, so the
        // info has to be written member by member and not cleared as a block.
        info.padding = 77;
        std::unique_ptr<tarvexcommon::iFetchDestination> d;
        if (c.doubles)
            d.reset(new tarvexcommon::tGx1DBuffer<double>(vi, c.type, samples, &info));
        else
            d.reset(new tarvexcommon::tGx1DBuffer<signed char>(vi, c.type, samples, &info));
        GxPrepared p = prepareGx(*d, 1, 100, 1);
        ASSERT_EQ(p.status, VI_SUCCESS);
        EXPECT_EQ(gxhost::heapReport().resizes, c.resizes);
        EXPECT_EQ(gxhost::blockSize(samples), c.bytesAfter);
        ASSERT_EQ(p.pointers.size(), 1u);
        // The handle is dereferenced after prepare because growing it may move the block. An
        // address taken earlier could be stale.
        EXPECT_EQ(p.pointers[0], static_cast<char*>(*samples) + c.header);
        // The device delivers 60 of the 100 samples asked for, so the count checked below must
        // come from the record and not from the request.
        p.records[0] = WaveformInfo{1.5, -0.25, 1e-9, 60, 0, 0.125, 0.01, 3.0, 4.0};
        d->finish(VI_SUCCESS);
        EXPECT_EQ(gxhost::count(samples), 60);
        EXPECT_EQ(info.actualSamples, 60);
        EXPECT_EQ(info.padding, 77);
        EXPECT_EQ(info.absoluteInitialX, 1.5);
        EXPECT_EQ(info.relativeInitialX, -0.25);
        EXPECT_EQ(info.xIncrement, 1e-9);
        EXPECT_EQ(info.offset, 0.125);
        EXPECT_EQ(info.gain, 0.01);
        EXPECT_EQ(info.reserved1, 3.0);
        EXPECT_EQ(info.reserved2, 4.0);
        // A failed fetch leaves nothing behind.
        d->finish(gxCode(0xBFFA2003));
        EXPECT_EQ(gxhost::count(samples), 0);
        EXPECT_EQ(info.actualSamples, 0);
        EXPECT_EQ(info.gain, 0.0);
        EXPECT_EQ(info.padding, 77);
        // The destination borrows the caller's handle and never frees it, so the test has to.
        gxhost::dispose(samples);
    }
}

TEST_F(GxDestinations, FailuresOfPrepareAreReportedAndReturned) {
    gxhost::Handle samples = gxhost::newArray({0}, 4);
    GxWaveformInfo info{};
    // Shares its sample handle with the one-dimensional buffer, hence the single dispose at the
    // end of the test.
    GxWaveformCluster cluster{0.0, 0.0, samples};
    gxhost::TestWaveform waveform;
    tarvexcommon::tGx1DBuffer<double> oneD(vi, 8, samples, &info);
    tarvexcommon::tClusterBuffer clusterBuffer(vi, 8, &cluster, &info);
    tarvexcommon::tWDTBuffer wdt(vi, 8, 0, gxhost::hostObject(waveform), &info);
    for (tarvexcommon::iFetchDestination* d :
         std::initializer_list<tarvexcommon::iFetchDestination*>{&oneD, &clusterBuffer, &wdt}) {
        // These three destinations hold one waveform each, so a request for two is refused. The
        // error is also left on the session, where takeError finds it.
        EXPECT_EQ(prepareGx(*d, 2, 10, 2).status, gxCode(0xBFFA402B));
        EXPECT_EQ(takeError(vi).primary, gxCode(0xBFFA402B));
    }
    // A host that cannot grow the handle.
    gxhost::failSetHandleSize(1);
    EXPECT_EQ(prepareGx(oneD, 1, 10, 1).status, gxCode(0xBFFF003C));
    EXPECT_EQ(takeError(vi).primary, gxCode(0xBFFF003C));
    EXPECT_EQ(gxhost::count(samples), 0);
    // Waveform objects hold doubles only.
    for (FetchDataType type : {1, 2, 4, 1000, 1001, 1002}) {
        tarvexcommon::tWDTBuffer single(vi, type, 0, gxhost::hostObject(waveform), &info);
        EXPECT_EQ(prepareGx(single, 1, 10, 1).status, gxCode(0xBFFA4027)) << type;
        gxhost::TestWaveformArray array;
        tarvexcommon::tWDCBuffer multi(vi, type, 0, gxhost::hostObject(array), nullptr);
        EXPECT_EQ(prepareGx(multi, 1, 10, 1).status, gxCode(0xBFFA4027)) << type;
        EXPECT_EQ(takeError(vi).primary, gxCode(0xBFFA4027));
    }
    // An object without its table of functions is refused, not called.
    gxhost::TestWaveform tableless;
    tableless.functions = nullptr;
    tarvexcommon::tWDTBuffer refused(vi, 8, 0, gxhost::hostObject(tableless), &info);
    EXPECT_EQ(prepareGx(refused, 1, 10, 1).status, gxCode(0xBFFA000F));
    EXPECT_EQ(takeError(vi).primary, gxCode(0xBFFA000F));
    // A warning of the host is reported and becomes prepare's answer.
    waveform.resizeAnswer = 0x3FFA0001;
    tarvexcommon::tWDTBuffer warned(vi, 8, 0, gxhost::hostObject(waveform), &info);
    EXPECT_EQ(prepareGx(warned, 1, 10, 1).status, 0x3FFA0001);
    EXPECT_EQ(takeError(vi).primary, 0x3FFA0001);
    gxhost::dispose(samples);
}

// Rows run up to the last waveform that counts, and gaps before it are kept. With 10 samples
// requested, a waveform counts if it has samples: 10, 7 and 0 give 2 rows of 10 columns. With 0
// requested, it counts if its xIncrement is not zero: 1e-9, 0 and 1e-9 give 3 rows, the empty
// middle one included.
TEST_F(GxDestinations, TwoDimensionsEndAtTheLastWaveformThatCounts) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const struct {
        ViInt64 requested;
        ViInt32 actual[3];
        double xIncrement[3];
        std::int32_t rows, columns;
    } cases[] = {
        {10, {10, 7, 0}, {1e-9, 1e-9, 1e-9}, 2, 10},
        {10, {0, 0, 0}, {1e-9, 1e-9, 1e-9}, 0, 0},
        // Nothing asked for: a time base is enough, a NaN one too.
        {0, {0, 0, 0}, {1e-9, 0.0, 1e-9}, 3, 0},
        {0, {0, 0, 0}, {0.0, nan, 0.0}, 2, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.rows);
        // Two 4-byte counts and no elements, the smallest valid two-dimensional array.
        gxhost::Handle samples = gxhost::newArray({0, 0}, 8);
        gxhost::Handle infos = gxhost::newArray({0}, 8);
        tarvexcommon::tGxMultiBuffer<2, double> d(vi, 8, samples, infos);
        GxPrepared p = prepareGx(d, 3, c.requested, 3);
        ASSERT_EQ(p.status, VI_SUCCESS);
        for (int i = 0; i < 3; ++i) {
            p.records[i].actualSamples = c.actual[i];
            p.records[i].xIncrement = c.xIncrement[i];
        }
        d.finish(VI_SUCCESS);
        EXPECT_EQ(gxhost::count(samples, 0), c.rows);
        EXPECT_EQ(gxhost::count(samples, 1), c.columns);
        EXPECT_EQ(gxhost::count(infos), c.rows);
        EXPECT_EQ(gxhost::elements<GxWaveformInfo>(infos, 8)[1].actualSamples, c.actual[1]);
        gxhost::dispose(samples);
        gxhost::dispose(infos);
    }
}

// Finish closes the gaps between rows. Row 1 moves from element 1000 to element 600, so its source
// and target overlap and a plain forward-only memcpy would not do. Row 2 lands on elements 1200 to
// 1799, over the old place of row 1, so rows must move in ascending order.
TEST_F(GxDestinations, ShorterRowsMoveBackToBack) {
    gxhost::Handle samples = gxhost::newArray({0, 0}, 8);
    gxhost::Handle infos = gxhost::newArray({0}, 8);
    tarvexcommon::tGxMultiBuffer<2, double> d(vi, 8, samples, infos);
    GxPrepared p = prepareGx(d, 3, 1000, 3);
    ASSERT_EQ(p.status, VI_SUCCESS);
    // Prepare reserves the full 1000 samples for each row, since the real lengths are not known
    // until the device has answered.
    EXPECT_EQ(gxhost::blockSize(samples), 3u * 1000 * 8 + 8);
    for (int w = 0; w < 3; ++w) {
        p.records[w].actualSamples = 600;
        auto* row = static_cast<double*>(p.pointers[w]);
        // Each value encodes its row and column, so a sample that ends up in the wrong place shows
        // where it came from.
        for (int i = 0; i < 600; ++i)
            row[i] = w * 1000 + i;
    }
    d.finish(VI_SUCCESS);
    ASSERT_EQ(gxhost::count(samples, 0), 3);
    ASSERT_EQ(gxhost::count(samples, 1), 600);
    // Looked up after finish, because the rows now start 600 elements apart and the addresses in
    // p.pointers no longer match them.
    const double* data = gxhost::elements<double>(samples, 8);
    for (int w = 0; w < 3; ++w)
        for (int i = 0; i < 600; ++i)
            ASSERT_EQ(data[w * 600 + i], w * 1000 + i) << w << " " << i;
    gxhost::dispose(samples);
    gxhost::dispose(infos);
}

// With 2 channels and 1 component, a record takes 2 waveforms, so 8 waveforms make 4 records.
// Three waveforms round up to 2 records, which would need 4, so one record is kept and the third
// waveform is dropped from the counts.
TEST_F(GxDestinations, ThreeDimensionsSplitWaveformsIntoRecords) {
    ASSERT_EQ(Ivi_AddAttributeViInt32(vi, kGxNumComponents, "COMPONENTS", 1, 0, VI_NULL, VI_NULL,
                                      VI_NULL),
              VI_SUCCESS);
    const struct {
        ViInt32 components;
        int waveforms;
        std::int32_t data[3];
        std::int32_t info[2];
    } cases[] = {
        {1, 8, {4, 2, 5}, {4, 2}},
        // 3 waveforms of 2 per record round to 2 records, more than were fetched.
        {1, 3, {1, 2, 5}, {1, 2}},
        // No components: no way to split, no records.
        {0, 8, {0, 0, 0}, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.waveforms);
        ASSERT_EQ(Ivi_SetAttributeViInt32(vi, VI_NULL, kGxNumComponents, 0, c.components),
                  VI_SUCCESS);
        gxhost::Handle samples = gxhost::newArray({0, 0, 0}, 16);
        gxhost::Handle infos = gxhost::newArray({0, 0}, 8);
        tarvexcommon::tGxMultiBuffer<3, signed char> d(vi, 2, samples, infos);
        GxPrepared p = prepareGx(d, 2, 5, c.waveforms);
        ASSERT_EQ(p.status, VI_SUCCESS);
        // Data follows the three 4-byte counts directly at byte 12, and waveform 1 starts after
        // five 2-byte samples, at byte 22.
        EXPECT_EQ(p.pointers[1], static_cast<char*>(*samples) + 12 + 5 * 2);
        for (int w = 0; w < c.waveforms; ++w)
            p.records[w].actualSamples = 5;
        d.finish(VI_SUCCESS);
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(gxhost::count(samples, i), c.data[i]) << i;
        // The info array has the same records and waveforms as the sample array but no dimension
        // for samples.
        for (int i = 0; i < 2; ++i)
            EXPECT_EQ(gxhost::count(infos, i), c.info[i]) << i;
        gxhost::dispose(samples);
        gxhost::dispose(infos);
    }
}

TEST_F(GxDestinations, ClusterArrayKeepsTheFetchedClustersAndDropsTheRest) {
    gxhost::Handle clusters = gxhost::newArray({5}, 8 + 5 * sizeof(GxWaveformCluster));
    GxWaveformCluster* c = gxhost::elements<GxWaveformCluster>(clusters, 8);
    for (int i = 0; i < 5; ++i)
        c[i].samples = gxhost::newArray({0}, 8);
    gxhost::Handle infos = gxhost::newArray({0}, 8);
    tarvexcommon::tClusterArrayBuffer d(vi, 8, clusters, infos);
    GxPrepared p = prepareGx(d, 3, 4, 3);
    ASSERT_EQ(p.status, VI_SUCCESS);
    // Fetched again because prepare may resize the cluster array and move it, which would leave
    // the earlier pointer dangling.
    c = gxhost::elements<GxWaveformCluster>(clusters, 8);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(p.pointers[i], static_cast<char*>(*c[i].samples) + 8);
        p.records[i] = WaveformInfo{0.0, 0.5 * i, 1e-9, 4, 0, 0.0, 1.0, 0.0, 0.0};
    }
    d.finish(VI_SUCCESS);
    // The outcome of finish is read through completionStatus, so a failure while storing results
    // would show up here.
    EXPECT_EQ(d.completionStatus(), VI_SUCCESS);
    EXPECT_EQ(gxhost::count(clusters), 3);
    EXPECT_EQ(gxhost::count(infos), 3);
    // Arrays, three kept sample handles: two disposed of.
    EXPECT_EQ(gxhost::heapReport().live, 2u + 3u);
    for (int i = 0; i < 3; ++i) {
        // x0 comes from the relative initial X. The absolute one is 0.0 in all three records, so a
        // mix-up would show from the second cluster on.
        EXPECT_EQ(c[i].x0, 0.5 * i);
        EXPECT_EQ(c[i].dx, 1e-9);
        EXPECT_EQ(gxhost::count(c[i].samples), 4);
        gxhost::dispose(c[i].samples);
    }
    // Goes last, because c points into this block and the sample handles are read from it.
    gxhost::dispose(clusters);
    gxhost::dispose(infos);
}

// Prepare extends the array from one cluster to two and needs a new sample handle for the second.
// That waveform brings no samples, so finish cuts the count back to 1, and the heap check in
// TearDown shows whether the extra handle was dropped.
TEST_F(GxDestinations, ClusterArrayTooShortGetsNewSampleHandles) {
    gxhost::Handle clusters = gxhost::newArray({1}, 8 + sizeof(GxWaveformCluster));
    gxhost::elements<GxWaveformCluster>(clusters, 8)[0].samples = gxhost::newArray({0}, 8);
    gxhost::Handle infos = gxhost::newArray({0}, 8);
    tarvexcommon::tClusterArrayBuffer d(vi, 2, clusters, infos);
    GxPrepared p = prepareGx(d, 2, 10, 2);
    ASSERT_EQ(p.status, VI_SUCCESS);
    p.records[0].actualSamples = 10;
    d.finish(VI_SUCCESS);
    EXPECT_EQ(gxhost::count(clusters), 1);
    GxWaveformCluster* c = gxhost::elements<GxWaveformCluster>(clusters, 8);
    EXPECT_EQ(gxhost::count(c[0].samples), 10);
    // Sample data in a cluster starts at byte 8 even for 2-byte samples, giving 28 bytes. The
    // one-dimensional signed char buffer starts at byte 4 instead.
    EXPECT_EQ(gxhost::blockSize(c[0].samples), 10u * 2 + 8);
    gxhost::dispose(c[0].samples);
    gxhost::dispose(clusters);
    gxhost::dispose(infos);
}

TEST_F(GxDestinations, WaveformObjectsGetTheirTimingByMode) {
    GxTimestamp oneSecond{};
    // Word 2 is the lowest word of the whole seconds, so this is exactly 1 s with no fraction.
    oneSecond.words[2] = 1;
    const std::uint64_t top = std::uint64_t{1} << 63;
    const struct {
        // The mode picks the source of t0. With mode 1 the fraction 0.5 is added to the start
        // stamp, giving an upper half of 1 and a lower half of 2^63. Mode 7 leaves t0 at zero, yet
        // dt is still set.
        ViInt32 mode;
        std::uint64_t upper, lower;
    } cases[] = {
        {0, 0, top}, // relative initial X 0.5 s
        {1, 1, top}, // 1 s + (0.5 s - 0 s)
        {7, 0, 0},   // left as the host described it
    };
    family.start = oneSecond;
    family.startSeconds = 0.0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        gxhost::TestWaveform waveform;
        GxWaveformInfo info{};
        tarvexcommon::tWDTBuffer d(vi, 8, c.mode, gxhost::hostObject(waveform), &info);
        GxPrepared p = prepareGx(d, 1, 10, 1);
        ASSERT_EQ(p.status, VI_SUCCESS);
        // Samples go straight into the storage of the waveform object, so there is no copy step in
        // finish.
        EXPECT_EQ(p.pointers[0], waveform.samples.data());
        p.records[0] = WaveformInfo{0.5, 0.5, 2e-9, 8, 0, 0.0, 1.0, 0.0, 0.0};
        d.finish(VI_SUCCESS);
        EXPECT_EQ(gxUpper(waveform.t0), c.upper);
        EXPECT_EQ(gxLower(waveform.t0), c.lower);
        EXPECT_EQ(waveform.dt, 2e-9);
        EXPECT_EQ(info.actualSamples, 8);
        // The order matters: room for the 10 samples requested comes before the device writes, the
        // cut to the 8 delivered after it, and the timing last.
        const std::vector<std::string> calls{"resizeSamples(10)", "describeSamples(2)",
                                             "resizeSamples(8)", "setTiming"};
        EXPECT_EQ(waveform.calls, calls);
    }
}

TEST_F(GxDestinations, WaveformArrayCompletesEveryElementOrEmptiesItself) {
    gxhost::TestWaveformArray array;
    gxhost::Handle infos = gxhost::newArray({0}, 8);
    tarvexcommon::tWDCBuffer d(vi, 1003, 0, gxhost::hostObject(array), infos);
    GxPrepared p = prepareGx(d, 2, 4, 2);
    ASSERT_EQ(p.status, VI_SUCCESS);
    // Prepare has sized the array to one object per waveform, so the elements exist before the
    // device writes into them.
    ASSERT_EQ(array.waveforms.size(), 2u);
    EXPECT_EQ(p.pointers[1], array.waveforms[1]->samples.data());
    for (int i = 0; i < 2; ++i)
        p.records[i] = WaveformInfo{0.0, 0.25, 1e-9, 4, 0, 0.0, 1.0, 0.0, 0.0};
    d.finish(VI_SUCCESS);
    EXPECT_EQ(gxhost::count(infos), 2);
    for (const auto& w : array.waveforms) {
        // All 4 requested samples arrive, so there is no second resize as in the single-object
        // test. Elements of an array get a closing complete call after their timing.
        const std::vector<std::string> calls{"resizeSamples(4)", "describeSamples(2)", "setTiming",
                                             "complete"};
        EXPECT_EQ(w->calls, calls);
        // A quarter of a second is 2^64 / 4 = 2^62 in the lower half.
        EXPECT_EQ(gxLower(w->t0), std::uint64_t{1} << 62);
    }
    // A failed fetch after a good one must empty the array object and set the info count to 0, so
    // no results of the earlier fetch remain visible.
    d.finish(gxCode(0xBFFA2003));
    EXPECT_EQ(array.calls.back(), "resize(19, 0, 0)");
    EXPECT_EQ(gxhost::count(infos), 0);
    gxhost::dispose(infos);
}

} // namespace
} // namespace tarvextest
