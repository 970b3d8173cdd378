// The fetch core of the family's session object over a fake device: the
// channel checks, the device's channel selection, the flat layout and the
// fetch cache.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "TarvexK47.h"
#include "TarvexSDI/DriverSessionTest.h"
#include "TarvexSDI/FakeDevice.h"
#include "TarvexSDI/SessionObject.h"
#include "common/GxHostStandIn.h"
#include "helpers/FreshProcess.h"

namespace tarvextest {
namespace {

// The codes are spelled as unsigned hex with the top bit set, which a signed 32-bit status cannot
// hold as a literal. The cast gives the negative value that the calls return: 0xBFFA0010 becomes
// -1074135024.
constexpr ViStatus fetchCoreCode(std::uint32_t bits) {
    return static_cast<ViStatus>(bits);
}

// The fake device keeps its attributes in `numbers` under a pair of channel name and id. The
// enabled flag is kept per channel; the waveform count and the invalid flag are kept under the
// empty name.
constexpr ViAttr kFetchCoreChannelEnabled = 1250005;
constexpr ViAttr kFetchCacheInvalid = 1100148;
constexpr ViAttr kFetchCoreFetchChannelSelected = 1150501;
constexpr ViAttr kWaveformCount = 1150503;

// Each test gets a simulated session whose object reaches the fake device through `api`. A test
// prepares `device.numbers`, `device.failures` or `device.onFetch`, calls the object directly or
// through the exported functions, and then judges the returned status, the caller's arrays and the
// text log in `device.calls`.
class FetchCore : public DriverSessionTest {
protected:
    // The order matters: the device functions are registered for new sessions, so they must be in
    // place before the session is opened. The object pointer can be read only once the session
    // exists.
    void SetUp() override {
        DriverSessionTest::SetUp();
        api = device.api();
        // Four channels for the tests, which is why a full selection in the log has four entries,
        // for channels 0 to 3.
        device.numbers[{"", IVI_ATTR_CHANNEL_COUNT}] = 4;
        tarvexsdi::setDeviceApiForNewSessions(&api);
        ASSERT_EQ(TarvexK47_InitWithOptions(const_cast<ViRsrc>("SimK47"), VI_FALSE, VI_FALSE,
                                            "Simulate=1,DriverSetup=Model:K47", &vi),
                  VI_SUCCESS);
        ViAddr address = nullptr;
        ASSERT_EQ(Ivi_GetAttributeViAddr(vi, VI_NULL, tarvexcommon::TARVEX_ATTR_CPP_CLASS_PTR, 0,
                                         &address),
                  VI_SUCCESS);
        // The attribute hands the pointer back untyped, so it is first cast to the class it is
        // read as and only then to the class the tests use. A direct cast from the untyped address
        // would skip any pointer adjustment between the two classes.
        object = static_cast<tarvexsdi::tSDIBaseImpl*>(
            static_cast<tarvexcommon::cTarvexBasicImpl*>(address));
        // A fetch refuses a list with a disabled channel, so all four start enabled and a test
        // turns off the one it needs off.
        for (const char* channel : {"0", "1", "2", "3"})
            device.numbers[{channel, kFetchCoreChannelEnabled}] = 1;
        // Drops what opening the session logged, so that a test sees only the calls it caused
        // itself.
        device.calls.clear();
    }
    // The session closes while the fake device is still registered. The registration is withdrawn
    // afterwards because it points into this fixture, which is destroyed after the test.
    void TearDown() override {
        EXPECT_EQ(TarvexK47_close(vi), VI_SUCCESS);
        tarvexsdi::setDeviceApiForNewSessions(nullptr);
        DriverSessionTest::TearDown();
    }

    // A log entry starts with the name of the device function. Searching backwards from position 0
    // matches only at the start, so a name that merely contains "Fetch(" does not count.
    bool deviceFetched() const {
        return std::any_of(device.calls.begin(), device.calls.end(),
                           [](const std::string& c) { return c.rfind("Fetch(", 0) == 0; });
    }
    // The channel selection of the fetch: 1150501 per channel, in call order.
    std::vector<std::string> selections() const {
        std::vector<std::string> out;
        // The tag includes the closing bracket and the equals sign, so it finds writes such as
        // "SetAttributeBoolean(0, 1150501)=1". Reads are logged without a value and do not match.
        const std::string tag = ", " + std::to_string(kFetchCoreFetchChannelSelected) + ")=";
        for (const std::string& c : device.calls)
            if (c.find(tag) != std::string::npos)
                out.push_back(c);
        return out;
    }
    // Compares the whole elaboration with the message text, so it suits errors without an added
    // detail. The tests of huge counts compare the text plus its detail themselves.
    void expectError(ViStatus status, std::int32_t message) {
        const ivitest::IviEngineTest::Error error = takeError(vi);
        EXPECT_EQ(error.primary, status);
        EXPECT_EQ(error.elaboration, messageText(vi, message));
    }
    // Plays the device: waveform i gets codes base + i, base + i + 1, ... and
    // gain 0.5, offset 0.25.
    void fillInt8Waveforms(std::int32_t samples) {
        // The callback runs later, during a fetch, so it takes `samples` by value. Sample memory
        // arrives as 64-bit integers holding addresses, and records as untyped pointers; both need
        // a cast before writing.
        device.onFetch = [samples](const std::uint64_t* data, void** info, std::size_t count) {
            for (std::size_t i = 0; i < count; ++i) {
                auto* codes = reinterpret_cast<std::int8_t*>(static_cast<std::uintptr_t>(data[i]));
                // The base is ten per waveform, so with four samples waveform 0 gets 0 to 3 and
                // waveform 1 gets 10 to 13. The sums must stay within 127 to fit the 8-bit code.
                for (std::int32_t k = 0; k < samples; ++k)
                    codes[k] = static_cast<std::int8_t>(10 * i + k);
                auto* record = static_cast<WaveformInfo*>(info[i]);
                record->actualSamples = samples;
                record->gain = 0.5;
                record->offset = 0.25;
                record->xIncrement = 1e-8;
            }
        };
    }

    FakeDevice device;
    // Registered by address, so it has to live as long as sessions may use it. As a member it
    // outlasts the close in TearDown.
    tarvexsdi::DeviceApi api{};
    ViSession vi = 0;
    // Belongs to the open session: it is never deleted here and must not be used after the close.
    tarvexsdi::tSDIBaseImpl* object = nullptr;
};

TEST_F(FetchCore, FlatFetchLaysWaveformsAndRecordsOneAfterAnother) {
    device.numbers[{"", kWaveformCount}] = 2;
    // Room for 2 waveforms of 1000 samples each, in the 2-byte type that the call asks for.
    std::vector<std::int16_t> samples(2000);
    WaveformInfo info[2] = {};
    ASSERT_EQ(object->fetchCore(vi, "0,1", 1000, 2, samples.data(), 1.0, info, nullptr),
              VI_SUCCESS);
    ASSERT_EQ(device.fetchedData.size(), 2u);
    // The distance is in bytes: 1000 samples of 2 bytes put the second waveform 2000 bytes after
    // the first, with no gap.
    EXPECT_EQ(device.fetchedData[1] - device.fetchedData[0], 2000u);
    EXPECT_EQ(device.fetchedData[0], reinterpret_cast<std::uintptr_t>(samples.data()));
    // The pointers are untyped, so they are cast to char to measure the distance in bytes. Records
    // lie 64 bytes apart, starting at the caller's first one.
    EXPECT_EQ(static_cast<char*>(device.fetchedInfo[1]) - static_cast<char*>(device.fetchedInfo[0]),
              64);
    EXPECT_EQ(device.fetchedInfo[0], static_cast<void*>(&info[0]));
    // The pair is spelled out in parentheses because the macro would otherwise split its argument
    // at the comma inside the braces.
    EXPECT_EQ(device.numbers[(std::pair<std::string, ViAttr>{"", 1150502})], 2.0);
}

// The first fetch leaves channels 0 and 1 selected. The second lists only channel 1, so channel 0
// has to be switched off explicitly; writing only the listed channels would leave it in the fetch.
TEST_F(FetchCore, TheDeviceFetchesExactlyTheListedChannels) {
    device.numbers[{"", kWaveformCount}] = 2;
    std::vector<double> samples(20);
    WaveformInfo info[2] = {};
    ASSERT_EQ(object->fetchCore(vi, "0,1", 10, 8, samples.data(), 1.0, info, nullptr), VI_SUCCESS);
    device.calls.clear();
    // The fake device does not work out its waveform count from the selection, so the test lowers
    // it by hand to match the single channel.
    device.numbers[{"", kWaveformCount}] = 1;
    ASSERT_EQ(object->fetchCore(vi, "1", 10, 8, samples.data(), 1.0, info, nullptr), VI_SUCCESS);
    const std::string id = std::to_string(kFetchCoreFetchChannelSelected);
    EXPECT_EQ(selections(), (std::vector<std::string>{
                                "SetAttributeBoolean(0, " + id + ")=0",
                                "SetAttributeBoolean(1, " + id + ")=1",
                                "SetAttributeBoolean(2, " + id + ")=0",
                                "SetAttributeBoolean(3, " + id + ")=0",
                            }));
    // The selection comes before the device's fetch.
    const auto fetch = std::find_if(device.calls.begin(), device.calls.end(),
                                    [](const std::string& c) { return c.rfind("Fetch(", 0) == 0; });
    // `selections()` returns copies, so the last one is looked up in the log again to get a
    // position that can be compared with that of the fetch.
    const auto last = std::find(device.calls.begin(), device.calls.end(), selections().back());
    EXPECT_LT(last, fetch);
}

TEST_F(FetchCore, ADisabledChannelFailsBeforeTheDevice) {
    // Only one of the two listed channels is disabled, yet the whole call fails. The check runs
    // before any selection is written, so not even the enabled channel 0 is touched.
    device.numbers[{"1", kFetchCoreChannelEnabled}] = 0;
    std::vector<double> samples(20);
    WaveformInfo info[2] = {};
    EXPECT_EQ(object->fetchCore(vi, "0,1", 10, 8, samples.data(), 1.0, info, nullptr),
              fetchCoreCode(0xBFFA2001));
    expectError(fetchCoreCode(0xBFFA2001), 3067);
    EXPECT_FALSE(deviceFetched());
    EXPECT_TRUE(selections().empty());
}

TEST_F(FetchCore, ABlankListNamesNoChannel) {
    double sample = 0;
    WaveformInfo info{};
    for (const char* list : {static_cast<const char*>(nullptr), "", "  \t"}) {
        SCOPED_TRACE(list ? list : "null");
        // Starts at 7 so that the 0 expected below proves the refused call wrote the count.
        ViInt32 count = 7;
        // The braces run the four calls in the order written. The cached fetch reports the blank
        // list too, although this test never requests the privilege that serving from the cache
        // needs.
        const ViStatus results[] = {
            object->fetchCore(vi, list, 1, 8, &sample, 0.0, &info, nullptr),
            object->fetchComplex(vi, list, 0.0, 1, 1003, &sample, &info),
            object->actualNumWfms(vi, list, &count),
            object->cachedFetch(vi, list, 1, 8, &sample, &info),
        };
        for (const ViStatus result : results)
            EXPECT_EQ(result, fetchCoreCode(0xBFFA0020));
        EXPECT_EQ(count, 0);
        expectError(fetchCoreCode(0xBFFA0020), 3066);
    }
    EXPECT_FALSE(deviceFetched());
}

TEST_F(FetchCore, WaveformCountSelectsTheChannelsAndReadsTheDevice) {
    // A null count pointer is refused before the device is touched: the log is not cleared
    // afterwards, yet only the four selections of the second call are found in it.
    EXPECT_EQ(object->actualNumWfms(vi, "0,1", nullptr), fetchCoreCode(0xBFFA0010));
    expectError(fetchCoreCode(0xBFFA0010), 3071);

    device.numbers[{"", kWaveformCount}] = 6;
    ViInt32 count = 0;
    EXPECT_EQ(object->actualNumWfms(vi, "2,0", &count), VI_SUCCESS);
    EXPECT_EQ(count, 6);
    const std::string id = std::to_string(kFetchCoreFetchChannelSelected);
    // The list "2,0" is written in channel order, not list order, with a 0 for each channel that
    // is not listed.
    EXPECT_EQ(selections(), (std::vector<std::string>{
                                "SetAttributeBoolean(0, " + id + ")=1",
                                "SetAttributeBoolean(1, " + id + ")=0",
                                "SetAttributeBoolean(2, " + id + ")=1",
                                "SetAttributeBoolean(3, " + id + ")=0",
                            }));
}

// The device counts waveforms (records x channels) in 64 bits; a count no
// ViInt32 holds is refused with the records, channels and largest count, not
// cut (2^31 would read -2147483648, 2^32 + 1 would read 1, 2 x (2^31 - 1)
// would read -2).
struct HugeCount {
    // The detail shows records × channels, where the records are the count divided by the number
    // of listed channels: 4294967294 over "0,1" gives 2147483647.
    const char* list;
    std::int64_t count;
    const char* detail;
};
// In the last row the records alone still fit 32 bits and only the product does not, so a check of
// the records alone would let it through.
constexpr HugeCount kHugeCounts[] = {
    {"0", std::int64_t{1} << 31, " 2147483648 \u00D7 1 = 2147483648 > 2147483647"},
    {"0", (std::int64_t{1} << 32) + 1, " 4294967297 \u00D7 1 = 4294967297 > 2147483647"},
    {"0,1", 2 * ((std::int64_t{1} << 31) - 1), " 2147483647 \u00D7 2 = 4294967294 > 2147483647"},
};

TEST_F(FetchCore, AWaveformCountBeyondThirtyTwoBitsIsRefusedNotCut) {
    for (const HugeCount& c : kHugeCounts) {
        SCOPED_TRACE(c.count);
        // The fake device stores numbers as doubles. These counts lie far below 2^53, so the
        // conversion is exact.
        device.numbers[{"", kWaveformCount}] = static_cast<double>(c.count);
        // Both ways in, the object's method and the exported function, must give the same status,
        // count and text.
        for (const bool exported : {false, true}) {
            ViInt32 count = 7;
            EXPECT_EQ(exported ? TarvexK47_ActualNumWfms(vi, c.list, &count)
                               : object->actualNumWfms(vi, c.list, &count),
                      fetchCoreCode(0xBFFA0010));
            EXPECT_EQ(count, 0);
            const ivitest::IviEngineTest::Error error = takeError(vi);
            EXPECT_EQ(error.primary, fetchCoreCode(0xBFFA0010));
            EXPECT_EQ(error.elaboration, messageText(vi, 3232) + c.detail);
        }
    }
    // A count that fits is the count.
    device.numbers[{"", kWaveformCount}] = 2147483647.0;
    // The largest value that still fits must pass, so the limit itself is allowed and the refusal
    // starts one above it.
    ViInt32 count = 0;
    EXPECT_EQ(TarvexK47_ActualNumWfms(vi, "0", &count), VI_SUCCESS);
    EXPECT_EQ(count, 2147483647);
}

// Every fetch path sizes its records by that count: each refuses before the
// device fetches and writes nothing into the caller's arrays. In a process of
// its own with little memory: a path that took the count would ask for
// records of billions of waveforms.
TEST_F(FetchCore, EveryFetchPathRefusesAWaveformCountBeyondThirtyTwoBits) {
    // The body is the test with the DISABLED_ prefix below, which an ordinary run skips. It is
    // named here without the prefix, and a result of 0 means it passed in its own process.
    EXPECT_EQ(testing_process::runDisabledTest(
                  "FetchCore", "EveryFetchPathRefusesAWaveformCountBeyondThirtyTwoBits",
                  testing_process::memoryBound(1024)),
              0);
}

TEST_F(FetchCore, DISABLED_EveryFetchPathRefusesAWaveformCountBeyondThirtyTwoBits) {
    // The bound comes before any allocation of the test, and without it the test stops here
    // instead of risking a huge request.
    ASSERT_TRUE(testing_process::applyMemoryBound());
    // Starts the count of live handles afresh, so that the check at the end concerns only the
    // handles made here.
    gxhost::resetHeap();
    constexpr ViInt32 kSamples = 4;
    // The fill value 0.5 serves as a marker: any sample written by a refused path would break the
    // comparison in the loop.
    std::vector<double> samples(8 * kSamples, 0.5);
    WaveformInfo records[4] = {};
    ViInt32 actual[4] = {-3, -3, -3, -3};
    ViReal64 x0[4] = {}, dx[4] = {};
    // Both arrays start empty. If the path that allocates for itself resized one before refusing,
    // its count would no longer be 0.
    gxhost::Handle infos = gxhost::newArray({0}, 8);
    gxhost::Handle handle = gxhost::newArray({0, 0}, 8);
    // The calls capture the arrays by reference and share them. That works because no path may
    // write, so the markers hold from one path to the next.
    const struct {
        const char* what;
        std::function<ViStatus(const char*)> call;
    } paths[] = {
        {"fetch core",
         [&](const char* list) {
             return object->fetchCore(vi, list, kSamples, 8, samples.data(), 1.0, records,
                                      nullptr);
         }},
        {"Fetch",
         [&](const char* list) {
             return TarvexK47_Fetch(vi, list, 1.0, kSamples, samples.data(), records);
         }},
        {"FetchWaveform",
         [&](const char* list) {
             return TarvexK47_FetchWaveform(vi, list, kSamples, samples.data(), actual, x0, dx);
         }},
        {"FetchMultiWaveform",
         [&](const char* list) {
             return TarvexK47_FetchMultiWaveform(vi, list, 0, 0, kSamples, samples.data(), actual,
                                                 x0, dx);
         }},
        {"GxGenericMultiFetchSelfAlloc",
         [&](const char* list) {
             return TarvexK47_GxGenericMultiFetchSelfAlloc(vi, list, kSamples, 8, infos, handle,
                                                           1.0);
         }},
    };
    // Three counts through five paths make 15 refused calls, each with the same status and the
    // detail of its count.
    for (const HugeCount& c : kHugeCounts) {
        device.numbers[{"", kWaveformCount}] = static_cast<double>(c.count);
        for (const auto& path : paths) {
            SCOPED_TRACE(std::string(path.what) + " " + std::to_string(c.count));
            // Cleared for each path, so that a device fetch is blamed on the path that made it.
            device.calls.clear();
            EXPECT_EQ(path.call(c.list), fetchCoreCode(0xBFFA0010));
            EXPECT_EQ(takeError(vi).elaboration, messageText(vi, 3232) + c.detail);
            EXPECT_FALSE(deviceFetched());
            EXPECT_EQ(samples, std::vector<double>(8 * kSamples, 0.5));
            EXPECT_EQ(records[1].actualSamples, 0);
            EXPECT_EQ(gxhost::count(handle, 0), 0);
            EXPECT_EQ(gxhost::count(infos), 0);
        }
    }
    // Both handles are released first, so the live count of 0 shows that no refused path left an
    // allocation behind.
    gxhost::dispose(infos);
    gxhost::dispose(handle);
    EXPECT_EQ(gxhost::heapReport().live, 0u);
}

TEST_F(FetchCore, NullArraysWithWaveformsDueAreRefusedBeforeTheDevice) {
    device.numbers[{"", kWaveformCount}] = 1;
    double sample = 0;
    WaveformInfo info{};
    // With one waveform due, a missing record array and a missing sample array are refused alike.
    // The zero sample count further down lifts the need for sample memory, but the device is still
    // called.
    EXPECT_EQ(object->fetchCore(vi, "0", 1, 8, &sample, 0.0, nullptr, nullptr), fetchCoreCode(0xBFFA000F));
    EXPECT_EQ(object->fetchCore(vi, "0", 1, 8, nullptr, 0.0, &info, nullptr), fetchCoreCode(0xBFFA000F));
    EXPECT_FALSE(deviceFetched());
    // Nothing to write: no sample memory needed.
    EXPECT_EQ(object->fetchCore(vi, "0", 0, 8, nullptr, 0.0, &info, nullptr), VI_SUCCESS);
    EXPECT_TRUE(deviceFetched());
}

TEST_F(FetchCore, CachedFetchServesTheLastFetchWithoutTheDevice) {
    // The cache serves only a privileged session, so the privilege is requested ahead of the
    // fetch; the end of this test shows the refusal without it.
    EXPECT_EQ(TarvexK47_RequestPrivilege(vi, 1), VI_SUCCESS);
    device.numbers[{"", kWaveformCount}] = 2;
    fillInt8Waveforms(4);
    std::vector<std::int8_t> codes(8);
    WaveformInfo info[2] = {};
    ASSERT_EQ(object->fetchCore(vi, "0,1", 4, 1, codes.data(), 1.0, info, nullptr), VI_SUCCESS);

    // The fetch that filled the cache is itself in the log and would make the later check for no
    // device fetch fail.
    device.calls.clear();
    std::vector<double> volts(4);
    WaveformInfo cached{};
    ASSERT_EQ(TarvexK47_CachedFetch(vi, "1", 4, 8, volts.data(), &cached), VI_SUCCESS);
    // Channel 1 got codes 10..13: volts = code x 0.5 + 0.25.
    EXPECT_EQ(volts, (std::vector<double>{5.25, 5.75, 6.25, 6.75}));
    // The samples are already scaled, so the record says gain 1 and offset 0. Returning the
    // device's 0.5 and 0.25 would make a caller scale twice.
    EXPECT_EQ(cached.gain, 1.0);
    EXPECT_EQ(cached.offset, 0.0);
    EXPECT_EQ(cached.actualSamples, 4);
    EXPECT_EQ(cached.xIncrement, 1e-8);
    EXPECT_FALSE(deviceFetched());

    // Without the privilege the cache serves nothing: the call fails as a
    // device fetch without a record does, with 0 samples.
    EXPECT_EQ(TarvexK47_RequestPrivilege(vi, 0), VI_SUCCESS);
    WaveformInfo none{};
    // Preset to 4 so that the 0 expected afterwards shows the failing call wrote it.
    none.actualSamples = 4;
    EXPECT_EQ(TarvexK47_CachedFetch(vi, "1", 4, 8, volts.data(), &none),
              static_cast<ViStatus>(0xBFFA4016));
    EXPECT_EQ(none.actualSamples, 0);
}

TEST_F(FetchCore, ACachedFetchOfACodeThatIsNoDataTypeIsRefusedWithATextAndWritesNothing) {
    EXPECT_EQ(TarvexK47_RequestPrivilege(vi, 1), VI_SUCCESS);
    device.numbers[{"", kWaveformCount}] = 1;
    fillInt8Waveforms(4);
    std::vector<std::int8_t> codes(4);
    WaveformInfo info{};
    ASSERT_EQ(object->fetchCore(vi, "0", 4, 1, codes.data(), 1.0, &info, nullptr), VI_SUCCESS);
    // Codes outside 1, 2, 4, 8 and 1000 to 1003; the memory holds 4 doubles and a guard.
    for (FetchDataType type : {0, 3, 9, 999, 1004, -1, 0x7FFFFFFF}) {
        SCOPED_TRACE(type);
        // 4 doubles and 16 guard bytes make 48 bytes, all 0xA5, so that a write of any size inside
        // or just past the samples shows.
        std::vector<unsigned char> memory(4 * 8 + 16, 0xA5);
        WaveformInfo cached{};
        cached.actualSamples = 7;
        cached.gain = 42.0;
        EXPECT_EQ(TarvexK47_CachedFetch(vi, "0", 4, type, memory.data(), &cached),
                  static_cast<ViStatus>(0xBFFA4027));
        EXPECT_EQ(memory, std::vector<unsigned char>(4 * 8 + 16, 0xA5));
        // A refused type leaves the whole record alone, unlike a channel missing from the cache,
        // where the number of samples is set to 0.
        EXPECT_EQ(cached.actualSamples, 7);
        EXPECT_EQ(cached.gain, 42.0);
        ViStatus code = 0;
        char text[512] = "";
        // The status alone is not enough: the session must also keep the code together with a text
        // that is not empty.
        EXPECT_EQ(TarvexK47_GetError(vi, &code, sizeof text, text), VI_SUCCESS);
        EXPECT_EQ(code, static_cast<ViStatus>(0xBFFA4027));
        EXPECT_STRNE(text, "");
    }
    // The same channel as real samples is still served.
    std::vector<std::int8_t> again(4);
    EXPECT_EQ(TarvexK47_CachedFetch(vi, "0", 4, 1, again.data(), &info), VI_SUCCESS);
    EXPECT_EQ(again, codes);
}

TEST_F(FetchCore, AnInitiateOrAnInvalidFlagEmptiesTheCache) {
    EXPECT_EQ(TarvexK47_RequestPrivilege(vi, 1), VI_SUCCESS);
    device.numbers[{"", kWaveformCount}] = 1;
    fillInt8Waveforms(2);
    std::vector<std::int8_t> codes(2);
    WaveformInfo info{};
    ASSERT_EQ(object->fetchCore(vi, "0", 2, 1, codes.data(), 1.0, &info, nullptr), VI_SUCCESS);
    ASSERT_TRUE(object->fetchCache().holds(0));
    // A new acquisition makes the kept samples stale, so a successful initiate must drop them.
    EXPECT_EQ(TarvexK47_InitiateAcquisition(vi), VI_SUCCESS);
    EXPECT_FALSE(object->fetchCache().holds(0));

    // The initiate emptied the cache, so a second fetch fills it again for the case of the invalid
    // flag.
    ASSERT_EQ(object->fetchCore(vi, "0", 2, 1, codes.data(), 1.0, &info, nullptr), VI_SUCCESS);
    ASSERT_TRUE(object->fetchCache().holds(0));
    // The flag is set behind the object's back, in the device. The cached fetch has to notice it,
    // refuse to serve the channel and drop it from the cache.
    device.numbers[{"", kFetchCacheInvalid}] = 1;
    WaveformInfo cached{};
    cached.gain = 42.0;
    cached.actualSamples = 2;
    EXPECT_EQ(object->cachedFetch(vi, "0", 2, 1, codes.data(), &cached),
              static_cast<ViStatus>(0xBFFA4016));
    // Only the number of samples is reset on this failure; the rest of the record keeps what the
    // caller had in it.
    EXPECT_EQ(cached.gain, 42.0);
    EXPECT_EQ(cached.actualSamples, 0);
    EXPECT_FALSE(object->fetchCache().holds(0));
}

// A measurement's fetch of one record: the number of records goes to the
// device for that fetch alone (never through the engine's attribute) and is
// back after it, also after a refused fetch; the channel selection of the
// measurement's waveform count serves the fetch of the same channel.
TEST_F(FetchCore, AMeasurementHandsItsRecordCountToTheFetchAndSelectsOnce) {
    constexpr ViAttr kNumRecords = 1150080;
    constexpr ViAttr kHorzNumRecords = 1150001;
    // No equals sign here, so that reads and writes of the attribute are both found.
    const std::string records = ", " + std::to_string(kNumRecords) + ")";
    ASSERT_EQ(TarvexK47_SetAttributeViInt64(vi, "", 1150081, 8), VI_SUCCESS);
    // The value the device holds beforehand. The fetch replaces it with 1 and must restore exactly
    // this -1.
    device.numbers[{"", kNumRecords}] = -1;
    device.numbers[{"", kHorzNumRecords}] = 1;
    device.numbers[{"", kWaveformCount}] = 1;
    device.onFetch = [](const std::uint64_t* data, void** info, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i) {
            auto* samples = reinterpret_cast<double*>(static_cast<std::uintptr_t>(data[i]));
            for (int k = 0; k < 8; ++k)
                samples[k] = k % 2 ? 1.0 : -1.0;
            auto* record = static_cast<WaveformInfo*>(info[i]);
            record->actualSamples = 8;
            record->xIncrement = 1e-6;
        }
    };
    // Two logs are cleared: the device's calls, and the engine's, which `writes()` is checked
    // against below.
    device.calls.clear();
    ivi_standin_clearLog();
    std::vector<double> lines(4);
    WaveformInfo info{};
    ASSERT_EQ(TarvexK47_FetchArrayMeasurement(vi, "0", 1.0, TARVEXK47_VAL_AMPLITUDE_SPECTRUM, 4,
                                              lines.data(), &info),
              VI_SUCCESS);
    EXPECT_EQ(info.actualSamples, 4);
    // The waveform count and the fetch share one selection. Selecting for each of them would log
    // eight entries.
    EXPECT_EQ(selections().size(), 4u) << "one selection of the four channels";
    std::vector<std::string> recordCalls;
    for (const std::string& c : device.calls)
        if (c.find(records) != std::string::npos)
            recordCalls.push_back(c);
    // The plan's read, then the fetch's read, write and put-back.
    const std::string tag = "(" + records;
    EXPECT_EQ(recordCalls, (std::vector<std::string>{"GetAttributeWithOptionsInt64" + tag,
                                                     "GetAttributeWithOptionsInt64" + tag,
                                                     "SetAttributeInt64" + tag + "=1",
                                                     "SetAttributeInt64" + tag + "=-1"}));
    // An engine write would show the temporary record count as a setting of the session, so none
    // may name this attribute.
    for (const std::string& w : writes())
        EXPECT_EQ(w.find(records), std::string::npos) << w;

    // A refused device fetch: the number of records is back all the same.
    device.failures["Fetch"] = static_cast<std::int32_t>(0xBFFA4016);
    ASSERT_EQ(TarvexK47_SetAttributeViInt64(vi, "", 1150078, 1), VI_SUCCESS);
    EXPECT_EQ(TarvexK47_FetchArrayMeasurement(vi, "0", 1.0, TARVEXK47_VAL_AMPLITUDE_SPECTRUM, 4,
                                              lines.data(), &info),
              static_cast<ViStatus>(0xBFFA4016));
    EXPECT_EQ(device.numbers[(std::pair<std::string, ViAttr>{"", kNumRecords})], -1.0);
}

// A measurement's fetch of another channel (its reference) selects that
// channel: the next fetch of the listed channel selects it again, though the
// call's waveform count had selected it at the start.
TEST_F(FetchCore, AMeasurementFetchOfAnotherChannelMakesTheNextFetchSelectAgain) {
    device.numbers[{"", kWaveformCount}] = 1;
    device.onFetch = [](const std::uint64_t*, void** info, std::size_t count) {
        for (std::size_t i = 0; i < count; ++i)
            static_cast<WaveformInfo*>(info[i])->actualSamples = 4;
    };
    const std::vector<std::uint32_t> listed{0};
    tarvexcommon::cTarvexBasicImpl::MeasurementFetchState state;
    // The state only points to the list, so `listed` has to outlive the fetches. It names channel
    // 0, and one state is passed through all three calls to carry the current selection along.
    state.listed = &listed;
    const std::string id = std::to_string(kFetchCoreFetchChannelSelected);
    // Builds the four writes of a full selection: 1 for the given channel and 0 for the others.
    const auto selecting = [&](int channel) {
        std::vector<std::string> calls;
        for (int c = 0; c < 4; ++c)
            calls.push_back("SetAttributeBoolean(" + std::to_string(c) + ", " + id +
                            ")=" + (c == channel ? "1" : "0"));
        return calls;
    };
    std::vector<double> samples(4);
    WaveformInfo info{};
    // The first fetch finds channel 0 selected already and logs nothing. The move to 1 and the
    // return to 0 each log a full selection, eight entries in all.
    for (const std::uint32_t channel : {0u, 1u, 0u}) {
        ASSERT_EQ(object->fetchMeasurementRecord(vi, channel, 4, samples.data(), 1.0, &info, state),
                  VI_SUCCESS);
    }
    std::vector<std::string> expected = selecting(1);
    for (const std::string& call : selecting(0))
        expected.push_back(call);
    EXPECT_EQ(selections(), expected) << "channel 0 as listed, then 1, then 0 again";
}

} // namespace
} // namespace tarvextest
