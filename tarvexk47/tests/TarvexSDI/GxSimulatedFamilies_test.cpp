// Every family of graphical-environment fetches over a simulated K47, through
// the exports: samples, layouts and waveform information equal the plain
// fetch of the same records, for each integer type and doubles, and the
// waveform objects' time stamps equal an independent conversion.
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "TarvexK47.h"
#include "TarvexSDI/SessionObject.h"
#include "common/GxHostStandIn.h"
#include "common/PluginTest.h"

namespace tarvextest {
namespace {

using tarvexcommon::GxTimestamp;
using GxWaveformCluster = TarvexK47_GxWaveformCluster;

// This is both the record length configured in SetUp and the size asked of the fetches, so a full
// fetch leaves no gap between the waveforms of a block.
constexpr ViInt32 kFamilySamples = 500;
constexpr ViInt32 kFamilyRecords = 3;
// Each code is also the width of one sample in bytes: 1, 2 and 4 are the integer fetches, 8 is
// doubles. bytesPerSample relies on this, so a code that is not its own width would need a table
// there.
constexpr FetchDataType kFamilyTypes[] = {1, 2, 4, 8};

std::size_t bytesPerSample(FetchDataType type) {
    return static_cast<std::size_t>(type); // 1, 2, 4 and 8 bytes
}

// x seconds as host time, x x 2^64 truncated toward zero, by the compiler's
// own conversion rather than the plug-in's bit shifts.
unsigned __int128 hostTime(double seconds) {
    // ldexp changes only the exponent, so the sole rounding is the cast's truncation. The signed
    // step is needed for times before zero, because converting a negative double straight to an
    // unsigned type is undefined. Thus -0.5 s becomes -2^63, then 2^128 - 2^63, which still adds
    // correctly modulo 2^128. The input must stay below 2^63 seconds in magnitude.
    return static_cast<unsigned __int128>(static_cast<__int128>(std::ldexp(seconds, 64)));
}
unsigned __int128 wordsOf(const GxTimestamp& t) {
    unsigned __int128 v = 0;
    // words[0] is the least significant, so the loop starts at the top word and shifts it up by 32
    // bits each turn. The words {1, 2, 0, 0} give 2 x 2^32 + 1.
    for (int i = 3; i >= 0; --i)
        v = (v << 32) | t.words[i];
    return v;
}

// The fields are compared one by one, so the two structures need not share a layout. Doubles are
// compared exactly, because both fetches describe the same acquired records and no rounding is
// allowed between them.
void expectSameRecord(const GxWaveformInfo& gx, const WaveformInfo& plain) {
    EXPECT_EQ(gx.actualSamples, plain.actualSamples);
    EXPECT_EQ(gx.absoluteInitialX, plain.absoluteInitialX);
    EXPECT_EQ(gx.relativeInitialX, plain.relativeInitialX);
    EXPECT_EQ(gx.xIncrement, plain.xIncrement);
    EXPECT_EQ(gx.offset, plain.offset);
    EXPECT_EQ(gx.gain, plain.gain);
    EXPECT_EQ(gx.reserved1, plain.reserved1);
    EXPECT_EQ(gx.reserved2, plain.reserved2);
}

// The plain exports' result: one block of samples per waveform, its records.
struct PlainFetch {
    // Distance in bytes between the starts of two waveforms in samples: 500 for type 1, 4000 for
    // doubles.
    std::size_t waveformBytes = 0;
    // Raw bytes let one buffer serve all four sample types; plainFetch casts its start to the type
    // of the export it calls.
    std::vector<unsigned char> samples;
    std::vector<WaveformInfo> records;

    // The index is not checked and must be below records.size(). The pointer lasts only until
    // samples is resized.
    const unsigned char* waveform(std::size_t i) const {
        return samples.data() + i * waveformBytes;
    }
    // A copy of one waveform, so that whole blocks compare with ==. The comparison is of bits, not
    // values: for doubles, 0.0 and -0.0 would count as different.
    std::vector<unsigned char> bytes(std::size_t i) const {
        return {waveform(i), waveform(i) + waveformBytes};
    }
};

// Fixture with one finished acquisition of two channels and three records. Tests fetch from it
// repeatedly, never acquiring again, which is what makes the plain and the Gx results comparable.
// TearDown closes the session and then checks that no host handle is left over.
class GxFamilies : public plugintest::PluginTest {
protected:
    void SetUp() override {
        PluginTest::SetUp();
        // Clears the handle counts, so that the report in TearDown speaks of this test alone.
        gxhost::resetHeap();
        // This has to precede InitWithOptions, as the setting applies to sessions opened after it.
        tarvexsdi::setDeviceApiForNewSessions(nullptr);
        ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("GxFamiliesK47"), VI_FALSE, VI_TRUE,
                                            "Simulate=1,DriverSetup=Model:K47", &vi),
                  VI_SUCCESS);
        // Both channels are set up, since the multi-waveform tests fetch "1,0".
        ASSERT_EQ(TarvexK47_ConfigureVertical(vi, "0,1", 2.0, 0.0, 1, 1.0, VI_TRUE), VI_SUCCESS);
        ASSERT_EQ(TarvexK47_ConfigureHorizontalTiming(vi, 1.0e8, kFamilySamples, 50.0,
                                                      kFamilyRecords, VI_TRUE),
                  VI_SUCCESS);
        ASSERT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS);
        // The fetches compare complete records, so the test body must not start before the
        // acquisition has finished.
        ASSERT_EQ(TarvexK47_WaitForAcquisitionToFinish(vi, 5000), VI_SUCCESS);
    }
    void TearDown() override {
        // The session is closed before the report is taken, so a handle that outlives it is
        // counted as live.
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
        const gxhost::HeapReport report = gxhost::heapReport();
        EXPECT_EQ(report.live, 0u);
        EXPECT_EQ(report.foreign, 0u);
        EXPECT_EQ(report.doubleDisposed, 0u);
        gxhost::resetHeap();
        PluginTest::TearDown();
    }

    // Fetches the reference data through the plain export for the type. The buffers are sized from
    // the number of waveforms the driver reports: "1,0" with three records gives 6, hence 6 x 500
    // x 8 = 24,000 bytes of doubles. The checks are EXPECT because ASSERT cannot be used in a
    // function that returns a value.
    PlainFetch plainFetch(const char* list, FetchDataType type) {
        PlainFetch plain;
        ViInt32 waveforms = 0;
        EXPECT_EQ(TarvexK47_ActualNumWfms(vi, list, &waveforms), VI_SUCCESS);
        plain.waveformBytes = kFamilySamples * bytesPerSample(type);
        plain.samples.resize(static_cast<std::size_t>(waveforms) * plain.waveformBytes);
        plain.records.resize(static_cast<std::size_t>(waveforms));
        void* data = plain.samples.data();
        WaveformInfo* records = plain.records.data();
        ViStatus status = -1;
        switch (type) {
        case 1:
            status = TarvexK47_FetchBinary8(vi, list, 1.0, kFamilySamples,
                                            static_cast<ViInt8*>(data), records);
            break;
        case 2:
            status = TarvexK47_FetchBinary16(vi, list, 1.0, kFamilySamples,
                                             static_cast<ViInt16*>(data), records);
            break;
        case 4:
            status = TarvexK47_FetchBinary32(vi, list, 1.0, kFamilySamples,
                                             static_cast<ViInt32*>(data), records);
            break;
        // Of the codes in kFamilyTypes only 8, doubles, arrives here.
        default:
            status = TarvexK47_Fetch(vi, list, 1.0, kFamilySamples, static_cast<ViReal64*>(data),
                                     records);
        }
        EXPECT_EQ(status, VI_SUCCESS);
        // resize filled the buffer with zeros, so a short record would leave zeros at its end that
        // could pass for samples. Every record must therefore be full.
        for (const WaveformInfo& record : plain.records)
            EXPECT_EQ(record.actualSamples, kFamilySamples);
        return plain;
    }

    // t0 of a waveform object by time-stamp mode 0 (relative) or 1 (absolute).
    unsigned __int128 expectedT0(ViInt32 mode, const WaveformInfo& record) {
        // The relative time may be negative when the record starts before its reference point;
        // hostTime then gives the two's complement value.
        if (mode == 0)
            return hostTime(record.relativeInitialX);
        GxTimestamp start{};
        ViReal64 startSeconds = 0.0;
        EXPECT_EQ(TarvexK47_GetStartTimestampInformation(vi, &start.words[0], &start.words[1],
                                                         &start.words[2], &start.words[3],
                                                         &startSeconds),
                  VI_SUCCESS);
        // Only the difference from the start passes through a double; the start itself is taken in
        // full 128-bit precision. Large absolute seconds would lose their low bits in a double.
        // With a start of 10 s and a record at 10.25 s, the sum is 10 x 2^64 + 2^62. A negative
        // difference wraps and moves the result back.
        return wordsOf(start) + hostTime(record.absoluteInitialX - startSeconds);
    }

    // Opened by SetUp and closed by TearDown; the attributes a test sets on it also govern
    // plainFetch.
    ViSession vi = 0;
};

// Two channels named in reverse, three records: six waveforms, in the plain
// fetch's order, in every multi-waveform family.
TEST_F(GxFamilies, MultiWaveformFamiliesHoldThePlainFetchOfTheSameRecords) {
    const char* list = "1,0";
    for (FetchDataType type : kFamilyTypes) {
        SCOPED_TRACE(type);
        const PlainFetch plain = plainFetch(list, type);
        const std::size_t count = plain.records.size();
        // Fatal, because the counts below are written out for two channels and three records.
        ASSERT_EQ(count, 2u * kFamilyRecords);

        // Caller's arrays.
        std::vector<unsigned char> data(plain.samples.size());
        std::vector<ViInt32> actual(count);
        std::vector<ViReal64> absolute(count), relative(count), increment(count), offset(count),
            gain(count);
        // This family returns one pair of reserved values for the whole fetch, not one per
        // waveform. Starting them at 7.0 shows that the call really writes the zeros checked
        // below.
        ViReal64 reserved[2] = {7.0, 7.0};
        ASSERT_EQ(TarvexK47_GxGenericMultiFetch(vi, list, kFamilySamples, type, actual.data(),
                                                absolute.data(), relative.data(), increment.data(),
                                                offset.data(), gain.data(), &reserved[0],
                                                &reserved[1], data.data(), 1.0),
                  VI_SUCCESS);
        EXPECT_EQ(data, plain.samples);
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(actual[i], plain.records[i].actualSamples);
            EXPECT_EQ(absolute[i], plain.records[i].absoluteInitialX);
            EXPECT_EQ(relative[i], plain.records[i].relativeInitialX);
            EXPECT_EQ(increment[i], plain.records[i].xIncrement);
            EXPECT_EQ(offset[i], plain.records[i].offset);
            EXPECT_EQ(gain[i], plain.records[i].gain);
        }
        EXPECT_EQ(reserved[0], 0.0);
        EXPECT_EQ(reserved[1], 0.0);

        // Self-allocating, waveforms x samples and records x waveforms x
        // samples; the elements after the counts, aligned for doubles or not.
        const std::size_t header2D = 8, header3D = type == 8 ? 16 : 12;
        // The arrays start with zero counts, so the fetches have to size them. Counts take 4 bytes
        // each: two end at byte 8, which suits doubles, while three end at 12, so doubles move on
        // to 16 and the other types stay at 12.
        gxhost::Handle samples2D = gxhost::newArray({0, 0}, 8);
        gxhost::Handle samples3D = gxhost::newArray({0, 0, 0}, 12);
        gxhost::Handle infos = gxhost::newArray({0}, 8);
        gxhost::Handle infos2D = gxhost::newArray({0, 0}, 8);
        ASSERT_EQ(TarvexK47_GxGenericMultiFetchSelfAlloc(vi, list, kFamilySamples, type, infos,
                                                         samples2D, 1.0),
                  VI_SUCCESS);
        ASSERT_EQ(TarvexK47_GxGenericMultiFetchSelfAlloc3D(vi, list, kFamilySamples, type, infos2D,
                                                           samples3D, 1.0),
                  VI_SUCCESS);
        EXPECT_EQ(gxhost::count(samples2D, 0), 6);
        EXPECT_EQ(gxhost::count(samples2D, 1), kFamilySamples);
        // Records are the outer dimension and channels the next, which is the order of the plain
        // fetch read flat: waveform 3 is element [1][1], as 1 x 2 + 1 = 3. That is why both arrays
        // can be compared with plain.samples as a single run of bytes.
        EXPECT_EQ(gxhost::count(samples3D, 0), kFamilyRecords);
        EXPECT_EQ(gxhost::count(samples3D, 1), 2);
        EXPECT_EQ(gxhost::count(samples3D, 2), kFamilySamples);
        EXPECT_EQ(gxhost::count(infos), 6);
        EXPECT_EQ(gxhost::count(infos2D, 0), kFamilyRecords);
        EXPECT_EQ(gxhost::count(infos2D, 1), 2);
        const unsigned char* rows2D = gxhost::elements<unsigned char>(samples2D, header2D);
        const unsigned char* rows3D = gxhost::elements<unsigned char>(samples3D, header3D);
        EXPECT_EQ(std::vector<unsigned char>(rows2D, rows2D + plain.samples.size()), plain.samples);
        EXPECT_EQ(std::vector<unsigned char>(rows3D, rows3D + plain.samples.size()), plain.samples);
        for (std::size_t i = 0; i < count; ++i) {
            expectSameRecord(gxhost::elements<GxWaveformInfo>(infos, 8)[i], plain.records[i]);
            expectSameRecord(gxhost::elements<GxWaveformInfo>(infos2D, 8)[i], plain.records[i]);
        }

        // Clusters: one sample handle each.
        gxhost::Handle clusters = gxhost::newArray({0}, 8);
        // The 0 selects relative time, hence the comparison of x0 with relativeInitialX below.
        // infos is passed again with the six elements of the earlier call, so the fetch also meets
        // an array that is already filled.
        ASSERT_EQ(TarvexK47_GxGenericMultiFetchCluster(vi, list, kFamilySamples, type, 0, infos,
                                                       clusters, 1.0),
                  VI_SUCCESS);
        ASSERT_EQ(gxhost::count(clusters), 6);
        EXPECT_EQ(gxhost::count(infos), 6);
        for (std::size_t i = 0; i < count; ++i) {
            const GxWaveformCluster& c = gxhost::elements<GxWaveformCluster>(clusters, 8)[i];
            ASSERT_EQ(gxhost::count(c.samples), kFamilySamples);
            // In a cluster the samples are read from byte 8 for every type, unlike the
            // self-allocated single waveform, where only doubles start there.
            const unsigned char* bytes = gxhost::elements<unsigned char>(c.samples, 8);
            EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + plain.waveformBytes),
                      plain.bytes(i));
            EXPECT_EQ(c.x0, plain.records[i].relativeInitialX);
            EXPECT_EQ(c.dx, plain.records[i].xIncrement);
            expectSameRecord(gxhost::elements<GxWaveformInfo>(infos, 8)[i], plain.records[i]);
            // The sample handle is stored inside the clusters array, so it has to be disposed of
            // before that array is.
            gxhost::dispose(c.samples);
        }
        // Done for each type, as the next turn makes new arrays; any handle left here would be
        // live in TearDown.
        for (gxhost::Handle h : {samples2D, samples3D, infos, infos2D, clusters})
            gxhost::dispose(h);
    }
}

// Waveform objects hold doubles: the samples of the plain fetch, t0 by the
// mode, dt the increment.
TEST_F(GxFamilies, WaveformArraysHoldThePlainSamplesAndTimeStamps) {
    const char* list = "1,0";
    // One reference serves both modes, since the mode changes only t0 and the acquisition stays
    // the same.
    const PlainFetch plain = plainFetch(list, 8);
    const std::size_t count = plain.records.size();
    for (ViInt32 mode : {0, 1}) {
        SCOPED_TRACE(mode);
        gxhost::TestWaveformArray array;
        gxhost::Handle infos = gxhost::newArray({0}, 8);
        ASSERT_EQ(TarvexK47_GxGenericMultiFetchWDT_Info(vi, list, kFamilySamples, 8, mode, infos,
                                                        &array, 1.0),
                  VI_SUCCESS);
        ASSERT_EQ(array.waveforms.size(), count);
        ASSERT_EQ(gxhost::count(infos), static_cast<std::int32_t>(count));
        for (std::size_t i = 0; i < count; ++i) {
            const gxhost::TestWaveform& w = *array.waveforms[i];
            // Fatal, as the copy below takes 500 doubles, 4000 bytes, from the object.
            ASSERT_EQ(w.sampleCount, kFamilySamples);
            std::vector<unsigned char> bytes(plain.waveformBytes);
            std::memcpy(bytes.data(), w.samples.data(), bytes.size());
            EXPECT_EQ(bytes, plain.bytes(i)) << i;
            // Equality to the last of the 64 fractional bits, with no tolerance.
            EXPECT_TRUE(wordsOf(w.t0) == expectedT0(mode, plain.records[i])) << i;
            EXPECT_EQ(w.dt, plain.records[i].xIncrement);
            // The completing call must be the last one the object received, so nothing is set on
            // it afterwards.
            EXPECT_EQ(w.calls.back(), "complete");
            expectSameRecord(gxhost::elements<GxWaveformInfo>(infos, 8)[i], plain.records[i]);
        }
        gxhost::dispose(infos);

        std::vector<ViInt32> actual(count);
        // Here the reserved values are arrays with one element per waveform. The 7.0 would show
        // any element the call left unwritten.
        std::vector<ViReal64> absolute(count), relative(count), increment(count), offset(count),
            gain(count), reserved1(count, 7.0), reserved2(count, 7.0);
        // The array object still holds the waveforms of the previous call when it is passed again.
        // The loop below looks at the separate value arrays.
        ASSERT_EQ(TarvexK47_GxGenericMultiFetchWDT_TS(
                      vi, list, kFamilySamples, 8, mode, actual.data(), absolute.data(),
                      relative.data(), increment.data(), offset.data(), gain.data(),
                      reserved1.data(), reserved2.data(), &array, 1.0),
                  VI_SUCCESS);
        for (std::size_t i = 0; i < count; ++i) {
            EXPECT_EQ(actual[i], plain.records[i].actualSamples);
            EXPECT_EQ(absolute[i], plain.records[i].absoluteInitialX);
            EXPECT_EQ(relative[i], plain.records[i].relativeInitialX);
            EXPECT_EQ(increment[i], plain.records[i].xIncrement);
            EXPECT_EQ(offset[i], plain.records[i].offset);
            EXPECT_EQ(gain[i], plain.records[i].gain);
            EXPECT_EQ(reserved1[i], plain.records[i].reserved1);
            EXPECT_EQ(reserved2[i], plain.records[i].reserved2);
        }
    }
}

// One waveform (the last record of channel 1): the single-waveform families.
TEST_F(GxFamilies, SingleWaveformFamiliesHoldThePlainFetchOfTheSameRecord) {
    // These two attributes narrow the fetch to one record, numbered from 0, so kFamilyRecords - 1
    // = 2 is the last. They belong to the session, so the plain fetch and the Gx fetches pick the
    // same record.
    ASSERT_EQ(TarvexK47_SetAttributeViInt64(vi, "", TARVEXK47_ATTR_FETCH_NUM_RECORDS, 1),
              VI_SUCCESS);
    ASSERT_EQ(TarvexK47_SetAttributeViInt64(vi, "", TARVEXK47_ATTR_FETCH_RECORD_NUMBER,
                                            kFamilyRecords - 1),
              VI_SUCCESS);
    const char* list = "1";
    for (FetchDataType type : kFamilyTypes) {
        SCOPED_TRACE(type);
        const PlainFetch plain = plainFetch(list, type);
        ASSERT_EQ(plain.records.size(), 1u);
        const WaveformInfo& record = plain.records[0];

        std::vector<unsigned char> data(plain.waveformBytes);
        ViInt32 actual = 0;
        ViReal64 v[8] = {};
        ASSERT_EQ(TarvexK47_GxGenericFetch(vi, list, kFamilySamples, type, &actual, &v[0], &v[1],
                                           &v[2], &v[3], &v[4], &v[5], &v[6], data.data(), 1.0),
                  VI_SUCCESS);
        EXPECT_EQ(data, plain.bytes(0));
        EXPECT_EQ(actual, record.actualSamples);
        // In the order in which v is handed to the call: v[0] is the absolute time, v[4] the gain,
        // v[5] and v[6] the reserved pair.
        const ViReal64 expected[] = {record.absoluteInitialX,
                                     record.relativeInitialX,
                                     record.xIncrement,
                                     record.offset,
                                     record.gain,
                                     0.0,
                                     0.0};
        EXPECT_EQ(std::vector<ViReal64>(v, v + 7), std::vector<ViReal64>(expected, expected + 7));

        GxWaveformInfo info{};
        gxhost::Handle samples = gxhost::newArray({0}, 4);
        ASSERT_EQ(
            TarvexK47_GxGenericFetchSelfAlloc(vi, list, kFamilySamples, type, &info, samples, 1.0),
            VI_SUCCESS);
        ASSERT_EQ(gxhost::count(samples), kFamilySamples);
        // One 4-byte count comes first. Doubles need 8-byte alignment and so skip four more bytes;
        // the integer types follow the count directly.
        const unsigned char* bytes = gxhost::elements<unsigned char>(samples, type == 8 ? 8 : 4);
        EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + plain.waveformBytes), plain.bytes(0));
        expectSameRecord(info, record);
        gxhost::dispose(samples);

        // The caller makes the sample handle before the call and disposes of it afterwards; the
        // fetch gives it its size.
        GxWaveformCluster cluster{0.0, 0.0, gxhost::newArray({0}, 8)};
        // Cleared, so that values left by the self-allocating fetch cannot satisfy the check of
        // this one.
        info = GxWaveformInfo{};
        ASSERT_EQ(TarvexK47_GxGenericFetchCluster(vi, list, kFamilySamples, type, 0, &info,
                                                  &cluster, 1.0),
                  VI_SUCCESS);
        ASSERT_EQ(gxhost::count(cluster.samples), kFamilySamples);
        bytes = gxhost::elements<unsigned char>(cluster.samples, 8);
        EXPECT_EQ(std::vector<unsigned char>(bytes, bytes + plain.waveformBytes), plain.bytes(0));
        EXPECT_EQ(cluster.x0, record.relativeInitialX);
        EXPECT_EQ(cluster.dx, record.xIncrement);
        expectSameRecord(info, record);
        gxhost::dispose(cluster.samples);
    }

    // The record attributes are still in force, so this is again the last record of channel 1, now
    // as doubles only.
    const PlainFetch plain = plainFetch(list, 8);
    for (ViInt32 mode : {0, 1}) {
        SCOPED_TRACE(mode);
        // A new object for each mode, so that no time stamp from mode 0 can be mistaken for that
        // of mode 1.
        gxhost::TestWaveform waveform;
        GxWaveformInfo info{};
        ASSERT_EQ(TarvexK47_GxGenericFetchWDT_Info(vi, list, kFamilySamples, 8, mode, &info,
                                                   &waveform, 1.0),
                  VI_SUCCESS);
        ASSERT_EQ(waveform.sampleCount, kFamilySamples);
        std::vector<unsigned char> bytes(plain.waveformBytes);
        std::memcpy(bytes.data(), waveform.samples.data(), bytes.size());
        EXPECT_EQ(bytes, plain.bytes(0));
        EXPECT_TRUE(wordsOf(waveform.t0) == expectedT0(mode, plain.records[0]));
        EXPECT_EQ(waveform.dt, plain.records[0].xIncrement);
        expectSameRecord(info, plain.records[0]);
    }
}

} // namespace
} // namespace tarvextest
