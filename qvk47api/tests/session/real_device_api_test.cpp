// The device C API over a real hardware object: the simulated module (libQvFpga stand-in) and
// the route controller stand-in, reached through the exported functions only.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <iterator>
#include <map>
#include <random>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "hardware/realHardware.h"
#include "hardware/simulatedModule.h"
#include "qvK47API.h"
#include "rocout/standIn.h"
#include "session/ApiSessions.h"
#include "session/DeviceApi.h"

namespace {

using qvtest::SimulatedModule;

// Attribute ids for the typed Get and Set calls. The trailing notes name the width each one needs,
// so a record count goes through the Int64 call and a rate through the Double call.
constexpr int32_t kRealNumberOfRecords = 1150001;   // int64
constexpr int32_t kRealMinNumberOfPoints = 1250009; // int64
constexpr int32_t kRealMinSampleRate = 1150009;     // double
// The "actual" ids are read back after the settings took effect. The tests size their buffers from
// the actual length, because the requested number of points is only a minimum.
constexpr int32_t kRealActualRecordLength = 1250008;
constexpr int32_t kRealActualSampleRate = 1250010;
constexpr int32_t kRealChannelEnabled = 1250005;
constexpr int32_t kRealReferencePosition = 1250011; // double, percent of the record
constexpr int32_t kRealFetchDataType = 1150502;
constexpr int32_t kRealFetchSelected = 1150501;
constexpr int32_t kRealFetchRecordNumber = 1150079; // int64
constexpr int32_t kFetchNumRecords = 1150080;   // int64
constexpr int32_t kRealFetchRelativeTo = 1150077;
// A value for kRealFetchRelativeTo, not an attribute id: fetch positions then count from the start
// of the record.
constexpr int32_t kRealRelativeToStart = 482;
constexpr int32_t kDeviceTemperature = 1150086;
constexpr const char* kDeviceName = "Dev7";
// Erasing this flash section makes an open fail after the FPGA session already exists, which is
// how the clean-up of a half-finished open is exercised.
constexpr uint32_t kRealSelfSection = 1;
// The device request whose five-byte reply the data clock test replaces to switch between unlocked
// and locked.
constexpr uint32_t kDeviceStatusRequest = 0x80200141;

// Codes written as hex literals exceed the int32_t range, while the API returns signed values:
// 0xBFFA0010 becomes -1074135024, so such a code also counts as a failure under a "less than 0"
// check.
int32_t realCode(uint32_t c) { return static_cast<int32_t>(c); }

/// Sample i of channel c of record r as the simulated module generates it.
int8_t realGenerated(int64_t i, int c, int r) {
    // The 3 * (i / 256) term is needed because 7 * i alone repeats every 256 samples and would
    // hide data shifted by that much. Channel and record add their own offsets, so swapped
    // waveforms show up. For i = 300, c = 1, r = 1 the sum is 2100 + 3 + 89 + 53 = 2245, which is
    // 197 modulo 256 and -59 as int8_t.
    return static_cast<int8_t>(static_cast<uint8_t>((7 * i + 3 * (i / 256) + 89 * c + 53 * r) % 256));
}

/// Positions of `wanted` in `log`, in order; fails when one is missing.
void expectInOrder(const std::vector<std::string>& log, const std::vector<std::string>& wanted) {
    // The search position only moves forward, which is what enforces the order. Log entries
    // between two wanted ones are skipped without complaint.
    auto from = log.begin();
    for (const std::string& line : wanted) {
        // A wanted line matches as a prefix of a log entry, so entries may carry arguments after
        // the name. The match is case sensitive and starts at the first character, so "close" does
        // not match "QvFpgaDll_Close".
        auto it = std::find_if(from, log.end(),
                               [&](const std::string& l) { return l.rfind(line, 0) == 0; });
        // A fatal assertion leaves only this helper. The calling test records the failure and
        // carries on with its next statement.
        ASSERT_NE(it, log.end()) << "missing or out of order: " << line << "\nlog:\n"
                                 << ::testing::PrintToString(log);
        // Resuming one past the match means that a line wanted twice needs two entries in the log.
        from = it + 1;
    }
}

class RealDeviceApi : public ::testing::Test {
protected:
    // Passes no status structure, so the returned code is the result, and an error text is looked
    // up afterwards through testing_api::lastError.
    int32_t open(uint64_t* handle, const std::string& bitfile, bool download = true) {
        return qvK47API_OpenSession("", module.resource(), kDeviceName, bitfile.c_str(), download,
                                    0, handle, 0, nullptr);
    }
    // Returns a value, so it cannot use a fatal assertion. After a failed open the test goes on
    // with handle 0, and its later calls fail too; the first failure printed is the one to read.
    uint64_t openOrFail() {
        uint64_t h = 0;
        EXPECT_EQ(open(&h, module.bitfile()), 0) << testing_api::lastError(0);
        return h;
    }
    // A failed open has no handle, so its error is kept under handle 0. Clearing it stops the text
    // from leaking into the next test.
    void TearDown() override { qvK47API_clearLastError(0); }

    // Members are built in this order and destroyed in reverse, so the controller exists before
    // the module and outlives it.
    rocotest::StandIn routeController;
    SimulatedModule module;
};

// The FPGA session has to come first, then the device file, then the requests through that file.
// Closing undoes this in reverse, with the device file going before the FPGA session.
TEST_F(RealDeviceApi, OpenTalksToTheModuleInOrderAndCloseShutsTheDeviceFileFirst) {
    const uint64_t h = openOrFail();
    ASSERT_NE(h, 0u);
    EXPECT_EQ(module.count("QvFpgaDll_Download"), 1);
    EXPECT_EQ(module.count("QvFpgaDll_Run"), 1);
    expectInOrder(module.log(), {"QvFpgaDll_Open", "QvFpgaDll_ClientFunctionCall(3)", "open",
                                 "ioctl getAttribute", "ioctl readWindow",
                                 "ioctl initializeCommandControl", "ioctl command16",
                                 "ioctl command29", "ioctl beginSession"});

    // Without clearing, the count of closes and the order check below would also see entries from
    // the open.
    qvsim_clearLog(module.resource());
    EXPECT_EQ(qvK47API_CloseSession(h, nullptr), 0);
    const std::vector<std::string> log = module.log();
    expectInOrder(log, {"close", "QvFpgaDll_Close"});
    EXPECT_EQ(module.count("QvFpgaDll_Close"), 1);
}

TEST_F(RealDeviceApi, DeviceTemperatureIsTheModulesSensorReading) {
    const uint64_t h = openOrFail();
    double celsius = 0;
    EXPECT_EQ(qvK47API_GetAttributeDouble(h, "", kDeviceTemperature, &celsius, nullptr), 0);
    // 4500 / 100 gives 45.0 degrees, so a missing or doubled scaling step would be visible at
    // once.
    EXPECT_DOUBLE_EQ(celsius, 4500.0 / 100.0); // the module's canned 4500 / 100
    EXPECT_EQ(qvK47API_CloseSession(h, nullptr), 0);
}

TEST_F(RealDeviceApi, FailedOpensLeaveNothingOpenAndTheNameFree) {
    // Taken before any open, so the comparison at the end shows whether a failed open left an
    // entry among the device sessions.
    const size_t sessions = qvK47API::deviceSessions().size();
    // A value no failed open should leave behind: it proves that the open writes 0 to the handle
    // instead of not touching it.
    uint64_t h = 77;
    // A missing bitfile has to be noticed early: the open must fail before the device file is
    // opened, hence the count of 0 opens below.
    EXPECT_LT(open(&h, module.imageDirectory() + "/missing.gxbitx"), 0);
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(module.count("open"), 0);

    // The second failure comes later in the open, when the FPGA session is already there, so this
    // time something has to be undone.
    ASSERT_EQ(qvsim_eraseFlashSection(module.resource(), kRealSelfSection), 0);
    qvsim_clearLog(module.resource());
    h = 77;
    EXPECT_EQ(open(&h, module.bitfile()), realCode(0xBFFA9063));
    EXPECT_EQ(h, 0u);
    EXPECT_EQ(module.count("QvFpgaDll_Open"), 1);
    EXPECT_EQ(module.count("QvFpgaDll_Close"), 1) << "no FPGA session left open";
    // Compares the two counts instead of expecting a number, so the check holds whether or not the
    // open got as far as the device file before it failed.
    EXPECT_EQ(module.count("open"), module.count("close"));
    EXPECT_EQ(qvK47API::deviceSessions().size(), sessions);
}

// One case of the fetch test: which channels take part, and the value written to
// kRealFetchDataType. The switch in the test pairs 1, 2 and 4 with int8_t, int16_t and int32_t,
// and its default branch, reached by 8, with double. A new type needs a branch there, or it would
// be read as double.
struct Road {
    std::vector<int> channels;
    int32_t dataType;
};

/// Fetches `records` records of every enabled channel as `T`, records then channels.
template <class T>
std::vector<std::vector<T>> fetch(uint64_t h, size_t waveforms, int64_t samples,
                                  std::vector<qvK47API_WaveformInfo>& infos) {
    // Every waveform gets a zero-filled buffer of its own. The addresses are collected only after
    // both vectors have their final size, since a later resize could move the elements and leave
    // the API writing to stale memory.
    std::vector<std::vector<T>> data(waveforms, std::vector<T>(static_cast<size_t>(samples)));
    infos.assign(waveforms, {});
    std::vector<uint64_t> buffers;
    std::vector<void*> records;
    for (size_t w = 0; w < waveforms; ++w) {
        buffers.push_back(reinterpret_cast<uint64_t>(data[w].data()));
        records.push_back(&infos[w]);
    }
    // Not fatal, because the function returns data. If a failed fetch leaves the buffers at zero,
    // expectGenerated stops at its check for a positive factor.
    EXPECT_EQ(qvK47API_Fetch(h, buffers.data(), records.data(), 5.0, nullptr), 0)
        << testing_api::lastError(h);
    return data;
}

/// Every sample of `data` is the generator's value times one positive factor (plus an
/// offset for scaled data): the integer types carry the 8-bit codes, the scaled type volts.
template <class T>
void expectGenerated(const std::vector<std::vector<T>>& data, const std::vector<int>& channels,
                     bool withOffset, int firstRecord = 0) {
    for (size_t w = 0; w < data.size(); ++w) {
        // Waveforms run through the channels of one record before the next record. With channels
        // {0, 1}, waveform 3 is record 3 / 2 = 1 and channel index 3 % 2 = 1; with the single
        // channel {1}, waveform 1 is record 1 of channel 1.
        const int record = firstRecord + static_cast<int>(w / channels.size());
        const int channel = channels[w % channels.size()];
        // Two samples of different codes fix the line; every other sample must lie on it.
        const double c0 = realGenerated(0, channel, record), c1 = realGenerated(1, channel, record);
        // Needs at least two samples, and two neighbouring codes that differ. For channels 0 and 1
        // and records 0 to 2, which the tests use, neither start value wraps between samples 0 and
        // 1, so the divisor is 7.
        const double factor = (static_cast<double>(data[w][1]) - static_cast<double>(data[w][0])) /
                              (c1 - c0);
        // For integer types the offset stays 0, so a constant shift of all samples is an error
        // there. Scaled data may have an offset, which is taken from sample 0.
        const double offset = withOffset ? static_cast<double>(data[w][0]) - factor * c0 : 0.0;
        // Rejects an all-zero buffer, whose factor would be 0 and would fit every sample, and also
        // inverted data.
        ASSERT_GT(factor, 0.0) << "waveform " << w;
        for (size_t i = 0; i < data[w].size(); ++i) {
            const double expected = factor * realGenerated(static_cast<int64_t>(i), channel, record) +
                                    offset;
            // The tolerance scales with the factor and the 256 codes of the range. For integer
            // data with factor 1 it is 2.56e-7, which amounts to exact equality, while scaled data
            // gets room for rounding.
            ASSERT_NEAR(static_cast<double>(data[w][i]), expected, 1e-9 * std::abs(factor) * 256)
                << "waveform " << w << " sample " << i;
        }
    }
}

TEST_F(RealDeviceApi, ConfigureCommitInitiateFetchAbortGiveTheGeneratorsSamples) {
    // Covers each data type, with one and with two channels, and channel 1 alone, where a mix-up
    // between a channel's number and its position among the waveforms would show.
    const Road roads[] = {{{0}, 1}, {{0}, 2}, {{0, 1}, 4}, {{0, 1}, 8}, {{1}, 2}, {{0, 1}, 1}};
    constexpr int64_t kRecords = 2;
    for (const Road& road : roads) {
        SCOPED_TRACE(std::to_string(road.channels.size()) + " channels, type " +
                     std::to_string(road.dataType));
        // A session of its own for every case.
        const uint64_t h = openOrFail();
        ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kRealNumberOfRecords, kRecords, nullptr), 0);
        // 600 is a lower limit. The device may choose a longer record, so the length is read back
        // below before buffers are allocated.
        ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kRealMinNumberOfPoints, 600, nullptr), 0);
        ASSERT_EQ(qvK47API_SetAttributeDouble(h, "", kRealMinSampleRate, 1.0e8, nullptr), 0);
        // Both channels are written explicitly, on or off, so the case does not depend on
        // defaults. Enabling a channel and selecting it for the fetch are separate settings and
        // have to agree here, because the waveform count below assumes that they do.
        for (const char* channel : {"0", "1"}) {
            const bool on = std::count(road.channels.begin(), road.channels.end(),
                                       channel[0] - '0') != 0;
            ASSERT_EQ(qvK47API_SetAttributeBoolean(h, channel, kRealChannelEnabled, on, nullptr), 0);
            ASSERT_EQ(qvK47API_SetAttributeBoolean(h, channel, kRealFetchSelected, on, nullptr), 0);
        }
        ASSERT_EQ(qvK47API_SetAttributeInt32(h, "", kRealFetchDataType, road.dataType, nullptr), 0);
        // The commit is made on its own so that a refused setting is told apart from an
        // acquisition that fails to start.
        ASSERT_EQ(qvK47API_Commit(h, nullptr), 0) << testing_api::lastError(h);
        ASSERT_EQ(qvK47API_Initiate(h, nullptr), 0) << testing_api::lastError(h);
        int64_t length = 0;
        double rate = 0;
        ASSERT_EQ(qvK47API_GetAttributeInt64(h, "", kRealActualRecordLength, &length, nullptr), 0);
        ASSERT_EQ(qvK47API_GetAttributeDouble(h, "", kRealActualSampleRate, &rate, nullptr), 0);
        // Must match what the API will write: two records of two channels make four buffers, two
        // records of one channel make two.
        const size_t waveforms = kRecords * road.channels.size();
        std::vector<qvK47API_WaveformInfo> infos;
        // The buffer's element type has to match the data type set above. A narrower one would let
        // the fetch write past the end of the vector.
        switch (road.dataType) {
        case 1:
            expectGenerated(fetch<int8_t>(h, waveforms, length, infos), road.channels, false);
            break;
        case 2:
            expectGenerated(fetch<int16_t>(h, waveforms, length, infos), road.channels, false);
            break;
        case 4:
            expectGenerated(fetch<int32_t>(h, waveforms, length, infos), road.channels, false);
            break;
        default:
            expectGenerated(fetch<double>(h, waveforms, length, infos), road.channels, true);
        }
        // Each waveform carries its own description, so every one is checked, not just the first.
        for (size_t w = 0; w < infos.size(); ++w) {
            EXPECT_EQ(infos[w].actualSamples, length) << w;
            EXPECT_DOUBLE_EQ(infos[w].xIncrement, 1.0 / rate) << w;
        }
        // The second record started later than the first, by its module timestamps.
        EXPECT_GT(infos.back().absoluteInitialX, infos.front().absoluteInitialX);
        // Aborting an acquisition that has already delivered its records is no error.
        EXPECT_EQ(qvK47API_Abort(h, nullptr), 0);
        EXPECT_EQ(qvK47API_CloseSession(h, nullptr), 0);
    }
}

// A record's times come from the module's timestamps, which count ticks of the converters'
// clock (500 MHz on the K47, 1 GHz interleaved) whatever the decimation: the first sample of a
// record with 400 of its 1000 samples before the trigger lies 400 sample intervals before it,
// the first record starts 0x1000 ticks after the acquisition, and the next one a record later.
// With no channel enabled the device acquires channel 0, interleaved above 500 MS/s too.
TEST_F(RealDeviceApi, InitialXCountsSampleIntervalsAtEveryRate) {
    // The pretrigger count follows from the reference position set below: 40.0 percent of 1000
    // samples is 400.
    constexpr int64_t kLength = 1000, kPretrigger = 400;
    // The tick rate is kept apart from the sample rate because the two differ in the first case:
    // at 1 MS/s the timestamps still count at 500 MHz, so one sample interval is 500 ticks.
    const struct {
        double rate;
        const char* enabled; // nullptr: no channel enabled
        double tickRate;
    } cases[] = {
        {1.0e6, nullptr, 5.0e8}, // decimated by 500
        {5.0e8, nullptr, 5.0e8},
        {1.0e9, nullptr, 1.0e9}, // interleaved
        {1.0e9, "1", 1.0e9},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.rate) + " S/s, " +
                     (c.enabled ? std::string("channel ") + c.enabled : "no channel") + " enabled");
        const uint64_t h = openOrFail();
        // With no channel enabled, channel 0 is the one acquired, so it is the one to fetch.
        const char* fetched = c.enabled ? c.enabled : "0";
        ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kRealNumberOfRecords, 2, nullptr), 0);
        ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kRealMinNumberOfPoints, kLength, nullptr), 0);
        ASSERT_EQ(qvK47API_SetAttributeDouble(h, "", kRealMinSampleRate, c.rate, nullptr), 0);
        ASSERT_EQ(qvK47API_SetAttributeDouble(h, "", kRealReferencePosition, 40.0, nullptr), 0);
        if (c.enabled) {
            ASSERT_EQ(qvK47API_SetAttributeBoolean(h, c.enabled, kRealChannelEnabled, true, nullptr),
                      0);
        }
        // The selection is set in every case, also when no channel was enabled, so exactly one
        // waveform per record is returned and two buffers are enough.
        ASSERT_EQ(qvK47API_SetAttributeBoolean(h, fetched, kRealFetchSelected, true, nullptr), 0);
        ASSERT_EQ(qvK47API_SetAttributeInt32(h, "", kRealFetchDataType, 1, nullptr), 0);
        // No commit comes before this: the initiate commits the settings itself.
        ASSERT_EQ(qvK47API_Initiate(h, nullptr), 0) << testing_api::lastError(h);
        int64_t length = 0;
        double rate = 0;
        ASSERT_EQ(qvK47API_GetAttributeInt64(h, "", kRealActualRecordLength, &length, nullptr), 0);
        ASSERT_EQ(qvK47API_GetAttributeDouble(h, "", kRealActualSampleRate, &rate, nullptr), 0);
        // Length and rate must be hit exactly. The expected times below are computed from the
        // requested values, and a coerced rate would make them meaningless.
        ASSERT_EQ(length, kLength);
        ASSERT_EQ(rate, c.rate);
        std::vector<qvK47API_WaveformInfo> infos;
        (void)fetch<int8_t>(h, 2, length, infos);
        // Times are divided by this interval, so one tolerance, a millionth of a sample, serves
        // for rates a factor of 1000 apart.
        const double dt = 1.0 / c.rate;
        for (size_t r = 0; r < infos.size(); ++r) {
            EXPECT_DOUBLE_EQ(infos[r].xIncrement, dt) << "record " << r;
            // Negative because the first sample precedes the trigger: 400 intervals are 400
            // microseconds at 1 MS/s and 400 nanoseconds at 1 GS/s.
            EXPECT_NEAR(infos[r].relativeInitialX / dt, -static_cast<double>(kPretrigger), 1e-6)
                << "record " << r;
        }
        // 0x1000 is 4096 ticks, which makes 8.192 microseconds at 500 MHz, for 1 MS/s and 500 MS/s
        // alike, and 4.096 microseconds at 1 GHz.
        EXPECT_NEAR(infos[0].absoluteInitialX, 0x1000 / c.tickRate, 1e-6 * dt);
        // The records follow each other without a gap, so their starts are 1000 intervals apart: 1
        // millisecond at 1 MS/s, or 500000 ticks of the 500 MHz clock.
        EXPECT_NEAR((infos[1].absoluteInitialX - infos[0].absoluteInitialX) / dt,
                    static_cast<double>(kLength), 1e-6);
        EXPECT_EQ(qvK47API_CloseSession(h, nullptr), 0);
    }
}

TEST_F(RealDeviceApi, DataClockUnlockAtCommitReloadsTheModuleAndProgramsEverythingAgain) {
    const uint64_t h = openOrFail();
    ASSERT_EQ(qvK47API_SetAttributeBoolean(h, "0", kRealChannelEnabled, true, nullptr), 0);
    // This commit programs the settings while the clock is still locked. Nothing changes
    // afterwards, so any programming seen later is caused by the reload alone.
    ASSERT_EQ(qvK47API_Commit(h, nullptr), 0) << testing_api::lastError(h);

    // Only the third byte differs between this reply and the locked one further down.
    const uint8_t unlocked[5] = {0, 0, 1, 0, 0};
    ASSERT_EQ(qvsim_setResponse(module.resource(), kDeviceStatusRequest, unlocked, 5), 0);
    // Both logs start empty here, so the counts below describe the second commit and leave out the
    // download done by the open.
    qvsim_clearLog(module.resource());
    routeController.clearLog();
    // The module still reports the unlock after the reload, so the commit reports it.
    EXPECT_LT(qvK47API_Commit(h, nullptr), 0);
    EXPECT_EQ(module.count("resetDevice"), 1);
    EXPECT_EQ(module.count("QvFpgaDll_Download"), 1);
    EXPECT_EQ(module.count("QvFpgaDll_Run"), 1);
    // The module answers 1 to command5A: the route controller hears of the reset.
    const std::vector<std::string> routeLog = routeController.log();
    // Both the word and the device name must be in the same log line, so a message about another
    // device does not count.
    const auto mentions = [&](const char* what) {
        return std::any_of(routeLog.begin(), routeLog.end(), [&](const std::string& l) {
            return l.find(what) != std::string::npos && l.find(kDeviceName) != std::string::npos;
        });
    };
    // The first letter is left out so that the word is found with a capital or a small initial.
    EXPECT_TRUE(mentions("nitiate")) << ::testing::PrintToString(routeLog);
    EXPECT_TRUE(mentions("omplete")) << ::testing::PrintToString(routeLog);
    // Everything is programmed again after the reset, not only what changed.
    const std::vector<std::string> after = qvtest::driverRequests(module);
    // The searches below start at the reset, because a write made before it would be lost and must
    // not satisfy the check.
    const auto reset = std::find(after.begin(), after.end(), "resetDevice");
    ASSERT_NE(reset, after.end());
    for (const char* write : {"setSampleClockSettings", "setChannelEnableSettings",
                              "commitSettings"}) {
        EXPECT_NE(std::find(reset, after.end(), write), after.end()) << write;
    }
    // Locked again: the commit succeeds without another reload.
    const uint8_t locked[5] = {0, 0, 0, 0, 0};
    // From here the module reports a locked clock again, without having been reloaded in between.
    ASSERT_EQ(qvsim_setResponse(module.resource(), kDeviceStatusRequest, locked, 5), 0);
    EXPECT_EQ(qvK47API_Commit(h, nullptr), 0) << testing_api::lastError(h);
    // The log was not cleared since the failing commit, so the count staying at 1 shows that the
    // successful commit did no second reset.
    EXPECT_EQ(module.count("resetDevice"), 1);
    EXPECT_EQ(qvK47API_CloseSession(h, nullptr), 0);
}

} // namespace

namespace {

// An abort ends the module's acquisition but leaves the session committed: the next initiate
// must acquire again without a new commit.
TEST_F(RealDeviceApi, AnAbortedSessionInitiatesAgainWithoutANewCommit) {
    const uint64_t h = openOrFail();
    ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kRealNumberOfRecords, 1, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kRealMinNumberOfPoints, 600, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeDouble(h, "", kRealMinSampleRate, 1.0e8, nullptr), 0);
    // Channel 0 is on and channel 1 explicitly off, so the fetch below returns a single waveform
    // and needs a single buffer.
    ASSERT_EQ(qvK47API_SetAttributeBoolean(h, "0", kRealChannelEnabled, true, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeBoolean(h, "0", kRealFetchSelected, true, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeBoolean(h, "1", kRealChannelEnabled, false, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeBoolean(h, "1", kRealFetchSelected, false, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeInt32(h, "", kRealFetchDataType, 1, nullptr), 0);
    ASSERT_EQ(qvK47API_Commit(h, nullptr), 0) << testing_api::lastError(h);
    int64_t length = 0;
    // The first run follows the commit; the second starts after an abort with no commit in
    // between, which is the case of interest. Both have to deliver a full, correct record.
    for (int run = 0; run < 2; ++run) {
        SCOPED_TRACE("run " + std::to_string(run));
        ASSERT_EQ(qvK47API_Initiate(h, nullptr), 0) << testing_api::lastError(h);
        ASSERT_EQ(qvK47API_GetAttributeInt64(h, "", kRealActualRecordLength, &length, nullptr), 0);
        std::vector<qvK47API_WaveformInfo> infos;
        expectGenerated(fetch<int8_t>(h, 1, length, infos), {0}, false);
        EXPECT_EQ(infos[0].actualSamples, length);
        ASSERT_EQ(qvK47API_Abort(h, nullptr), 0) << testing_api::lastError(h);
    }
    EXPECT_EQ(qvK47API_CloseSession(h, nullptr), 0);
}

// The controller's programmed routes as "source>destination" with bare names.
std::string routesOfController(const rocotest::StandIn& controller) {
    // Stays empty when no route is programmed, and the tests compare against "" for exactly that.
    std::string out;
    std::istringstream table(controller.programmedRoutes());
    // Routes are separated by white space, and so is the result, which lets callers split it again
    // in the same way.
    for (std::string route; table >> route;) {
        const auto arrow = route.find('>');
        const std::string source = route.substr(0, arrow);
        // Keeps what follows the last slash on each side: "/Dev7/ExportedStartTrigger>/Dev7/PFI1"
        // becomes "ExportedStartTrigger>PFI1". A source without a slash is kept whole, since npos
        // + 1 is 0. The destination has to contain a slash, because the last one is searched in
        // the entire route.
        out += (out.empty() ? "" : " ") + source.substr(source.rfind('/') + 1) + ">" +
               route.substr(route.rfind('/') + 1);
    }
    return out;
}

// String attributes that say where a signal is exported. In the controller's table their sources
// are ExportedStartTrigger, ExportedAdvanceTrigger and ExportedReferenceTrigger; the value
// VAL_NO_SOURCE removes the export.
constexpr int32_t kStartTriggerOutput = 1150097;
constexpr int32_t kAdvanceTriggerOutput = 1150109;
constexpr int32_t kReferenceTriggerOutput = 1150098;

// A moved export whose route the controller fails to destroy keeps that route; the
// session is not committed while it is left: every commit (and an initiate's) tries
// it again and fails with the controller's code, and no other signal gets its
// terminal meanwhile. Once the failure ends the same commit leaves exactly the
// routes the settings ask for. On a shared and on an exclusive controller.
TEST_F(RealDeviceApi, AnExportRouteTheControllerFailsToDestroyIsTriedAgainBeforeItsTerminalIsReused) {
    for (const bool exclusive : {false, true}) {
        SCOPED_TRACE(exclusive ? "exclusive controller" : "shared controller");
        routeController.exclusiveDestinations(exclusive);
        const uint64_t h = openOrFail();
        // Only stores the setting. The controller sees the change at the next commit or initiate.
        auto exportTo = [&](int32_t attribute, const char* terminal) {
            ASSERT_EQ(qvK47API_SetAttributeString(h, "", attribute, terminal, nullptr), 0);
        };
        exportTo(kStartTriggerOutput, "VAL_PFI_1");
        ASSERT_EQ(qvK47API_Commit(h, nullptr), 0) << testing_api::lastError(h);

        // Fails a single destroy with this code. The next attempt goes through, which is what the
        // second commit relies on.
        routeController.inject("qvrocoapi_destroyRoute", -52011);
        exportTo(kStartTriggerOutput, "VAL_PFI_2");
        EXPECT_EQ(qvK47API_Commit(h, nullptr), -52011);
        // The new route is made although the old one could not be removed, so the signal drives
        // two terminals for the moment. That is tolerated; two signals on one terminal would not
        // be.
        EXPECT_EQ(routesOfController(routeController),
                  "ExportedStartTrigger>PFI1 ExportedStartTrigger>PFI2");
        // Unchanged settings: the commit retries the destroy.
        EXPECT_EQ(qvK47API_Commit(h, nullptr), 0) << testing_api::lastError(h);
        EXPECT_EQ(routesOfController(routeController), "ExportedStartTrigger>PFI2");
        EXPECT_EQ(qvK47API_Initiate(h, nullptr), 0) << testing_api::lastError(h);
        EXPECT_EQ(qvK47API_Abort(h, nullptr), 0) << testing_api::lastError(h);
        // Neither the initiate nor the abort touches routes that are already right.
        EXPECT_EQ(routesOfController(routeController), "ExportedStartTrigger>PFI2");

        // The same through an initiate's implicit commit.
        routeController.inject("qvrocoapi_destroyRoute", -52011);
        exportTo(kStartTriggerOutput, "VAL_PFI_0");
        // The implicit commit fails, so the initiate has to return the controller's code as well.
        EXPECT_EQ(qvK47API_Initiate(h, nullptr), -52011);
        EXPECT_EQ(routesOfController(routeController),
                  "ExportedStartTrigger>PFI2 ExportedStartTrigger>PFI0");
        EXPECT_EQ(qvK47API_Initiate(h, nullptr), 0) << testing_api::lastError(h);
        EXPECT_EQ(qvK47API_Abort(h, nullptr), 0) << testing_api::lastError(h);
        EXPECT_EQ(routesOfController(routeController), "ExportedStartTrigger>PFI0");

        // Sets up a chain for the next part: the start trigger sits on PFI2 and the reference
        // trigger on PFI1, the terminal that the start trigger will want next.
        exportTo(kStartTriggerOutput, "VAL_PFI_2");
        exportTo(kReferenceTriggerOutput, "VAL_PFI_1");
        EXPECT_EQ(qvK47API_Commit(h, nullptr), 0) << testing_api::lastError(h);
        EXPECT_EQ(routesOfController(routeController),
                  "ExportedStartTrigger>PFI2 ExportedReferenceTrigger>PFI1");

        // While the failure lasts nothing reports success and PFI1 keeps one source.
        routeController.inject("qvrocoapi_destroyRoute", -52011, 0, -1);
        exportTo(kReferenceTriggerOutput, "VAL_PFI_3");
        // PFI1 becomes free only when the reference trigger's route is destroyed. As that keeps
        // failing, the start trigger must not be routed there, and both old routes stay in place.
        exportTo(kStartTriggerOutput, "VAL_PFI_1");
        EXPECT_EQ(qvK47API_Commit(h, nullptr), -52011);
        EXPECT_EQ(qvK47API_Commit(h, nullptr), -52011);
        EXPECT_EQ(qvK47API_Initiate(h, nullptr), -52011);
        EXPECT_EQ(qvK47API_ReleaseAllRoutes(h, nullptr), -52011);
        // Uncommitting succeeds, yet it must not make the session forget the leftover routes: the
        // next commit still fails.
        EXPECT_EQ(qvK47API_Uncommit(h, nullptr), 0);
        EXPECT_EQ(qvK47API_Commit(h, nullptr), -52011);
        EXPECT_EQ(routesOfController(routeController),
                  "ExportedStartTrigger>PFI2 ExportedReferenceTrigger>PFI1");
        // Even with no export wanted, a commit cannot succeed, because routes that nobody asked
        // for are still programmed.
        exportTo(kStartTriggerOutput, "VAL_NO_SOURCE");
        exportTo(kReferenceTriggerOutput, "VAL_NO_SOURCE");
        EXPECT_EQ(qvK47API_Commit(h, nullptr), -52011);
        EXPECT_EQ(qvK47API_Uncommit(h, nullptr), 0);
        EXPECT_EQ(qvK47API_Commit(h, nullptr), -52011);
        // Restores the swapped wishes, so the commit after the failure ends has to remove both old
        // routes before it makes the new ones.
        exportTo(kReferenceTriggerOutput, "VAL_PFI_3");
        exportTo(kStartTriggerOutput, "VAL_PFI_1");

        // A status of 0 with a count of 0 ends the injected failure.
        routeController.inject("qvrocoapi_destroyRoute", 0, 0, 0);
        EXPECT_EQ(qvK47API_Commit(h, nullptr), 0) << testing_api::lastError(h);
        EXPECT_EQ(routesOfController(routeController),
                  "ExportedStartTrigger>PFI1 ExportedReferenceTrigger>PFI3");
        EXPECT_EQ(qvK47API_CloseSession(h, nullptr), 0);
        // Closing the session takes its remaining routes with it, so the next pass starts with an
        // empty table.
        EXPECT_EQ(routesOfController(routeController), "");
    }
}

std::string lowered(std::string text) {
    // The character is taken as unsigned char because std::tolower is undefined for negative
    // values other than EOF.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Two signals wanted on one terminal (through any of its names) are refused by the
// verification on every controller, with a text naming the terminal and both
// signals; nothing is routed. The same session commits once the clash is gone.
TEST_F(RealDeviceApi, TwoSignalsExportedToOneTerminalAreRefused) {
    // Each case reaches one terminal in two ways: by the same name, by different spellings, by the
    // aliases VAL_TTL0 and VAL_VORT_0 for PXI_Trig0, and by the second entry of a list. The column
    // "terminal" holds the routing name that the error text must contain.
    const struct {
        const char* start;
        int32_t other;
        const char* otherTerminal;
        const char* terminal;
        const char* otherSignal;
    } cases[] = {
        {"VAL_PFI_1", kReferenceTriggerOutput, "VAL_PFI_1", "PFI1", "ExportedReferenceTrigger"},
        {"VAL_PFI_1", kReferenceTriggerOutput, "pfi1", "PFI1", "ExportedReferenceTrigger"},
        {"VAL_TTL0", kAdvanceTriggerOutput, "VAL_VORT_0", "PXI_Trig0", "ExportedAdvanceTrigger"},
        {"VAL_PFI_2,VAL_PFI_1", kAdvanceTriggerOutput, "PFI1", "PFI1", "ExportedAdvanceTrigger"},
    };
    for (const bool exclusive : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.start) + " and " + c.otherTerminal +
                         (exclusive ? ", exclusive controller" : ", shared controller"));
            routeController.exclusiveDestinations(exclusive);
            const uint64_t h = openOrFail();
            ASSERT_EQ(qvK47API_SetAttributeString(h, "", kStartTriggerOutput, c.start, nullptr), 0);
            ASSERT_EQ(qvK47API_SetAttributeString(h, "", c.other, c.otherTerminal, nullptr), 0);
            // The first round goes through a commit, the second through an initiate. The second
            // also shows that the refusal is repeated while the settings still clash.
            for (int round = 0; round < 2; ++round) {
                EXPECT_EQ(round == 0 ? qvK47API_Commit(h, nullptr) : qvK47API_Initiate(h, nullptr),
                          realCode(0xBFFA0010));
                // Both sides are lowered before searching, so the check does not depend on how the
                // message spells the names.
                const std::string error = lowered(testing_api::lastError(h));
                for (const char* named : {c.terminal, "ExportedStartTrigger", c.otherSignal})
                    EXPECT_NE(error.find(lowered(named)), std::string::npos)
                        << named << " in " << error;
                // The whole change is refused, including parts that would not clash, such as PFI2
                // in the last case.
                EXPECT_EQ(routesOfController(routeController), "");
            }
            // Moving only the other signal has to be enough; the start trigger keeps the setting
            // that was refused before.
            ASSERT_EQ(qvK47API_SetAttributeString(h, "", c.other, "VAL_PFI_3", nullptr), 0);
            EXPECT_EQ(qvK47API_Commit(h, nullptr), 0) << testing_api::lastError(h);
            const std::string routes = routesOfController(routeController);
            // A search and not a comparison, because in the list case the start trigger has a
            // second route, to PFI2.
            EXPECT_NE(routes.find(std::string("ExportedStartTrigger>") + c.terminal),
                      std::string::npos)
                << routes;
            EXPECT_NE(routes.find(std::string(c.otherSignal) + ">PFI3"), std::string::npos)
                << routes;
            EXPECT_EQ(qvK47API_CloseSession(h, nullptr), 0);
        }
    }
}

// ReleaseAllRoutes destroys the session's routes and resets every terminal of the
// device, going on past a refused one; it reports the first refusal of a terminal
// the session routed, naming it, and no refusal of another terminal. A released
// session routes again at its next commit.
TEST_F(RealDeviceApi, ReleaseAllRoutesReportsARefusedTerminalOfTheSession) {
    const char* const terminals[] = {"PFI0", "PFI1", "PFI2", "PFI3"};
    // The release walks over the terminals the controller knows for the device, so they have to be
    // registered first. The order of the resets checked below is that of this list.
    for (const char* t : terminals)
        routeController.addTerminal(kDeviceName, t);
    // Extracts the terminal names from the logged resets of this device, in call order: the text
    // between the last slash of the line and the comma after it.
    const auto resets = [&] {
        std::vector<std::string> out;
        for (const std::string& line : routeController.log())
            if (line.rfind("qvrocoapi_resetTerminal(", 0) == 0 &&
                line.find(std::string(", /") + kDeviceName + "/") != std::string::npos)
                out.push_back(line.substr(line.rfind('/') + 1, line.find(',', line.rfind('/')) -
                                                                    line.rfind('/') - 1));
        return out;
    };
    // The skip counts resets of the walk PFI0, PFI1, PFI2, PFI3. Skipping 1 therefore refuses
    // PFI1, the only terminal the session routed, and the only one whose refusal is to be
    // reported.
    const struct {
        const char* what;
        int32_t skip;  // resets before the refused one
        int32_t times; // -1: every later one
        bool reported;
    } cases[] = {
        {"every terminal refused", 0, -1, true},
        {"the routed terminal refused", 1, 1, true},
        {"another terminal refused", 2, 1, false},
        {"the first terminal refused", 0, 1, false},
    };
    for (const bool exclusive : {false, true}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (exclusive ? ", exclusive" : ", shared"));
            routeController.exclusiveDestinations(exclusive);
            const uint64_t h = openOrFail();
            ASSERT_EQ(qvK47API_SetAttributeString(h, "", kStartTriggerOutput, "VAL_PFI_1", nullptr),
                      0);
            ASSERT_EQ(qvK47API_Commit(h, nullptr), 0) << testing_api::lastError(h);
            ASSERT_EQ(routesOfController(routeController), "ExportedStartTrigger>PFI1");
            // The route's own destruction resets PFI1 first; then the walk.
            routeController.clearLog();
            // One more call is let through than the case says, because the first reset belongs to
            // the destruction of the route. With a skip of 2, three resets pass (PFI1, PFI0, PFI1)
            // and PFI2 is refused.
            routeController.inject("qvrocoapi_resetTerminal", -52011, c.skip + 1, c.times);
            const int32_t released = qvK47API_ReleaseAllRoutes(h, nullptr);
            // The same five resets are expected in every case, which shows that a refusal does not
            // end the walk.
            EXPECT_EQ(resets(), (std::vector<std::string>{"PFI1", "PFI0", "PFI1", "PFI2", "PFI3"}));
            EXPECT_EQ(routesOfController(routeController), "");
            if (c.reported) {
                EXPECT_EQ(released, -52011);
                const std::string error = testing_api::lastError(h);
                // When every terminal is refused, PFI0 is refused first, but the text still has to
                // name PFI1, since PFI0 was not routed by this session.
                EXPECT_NE(error.find(std::string("/") + kDeviceName + "/PFI1"), std::string::npos)
                    << error;
            } else {
                EXPECT_EQ(released, 0) << testing_api::lastError(h);
            }
            routeController.inject("qvrocoapi_resetTerminal", 0, 0, 0);
            // By now there is no route left to destroy, and a second release is still no error.
            EXPECT_EQ(qvK47API_ReleaseAllRoutes(h, nullptr), 0) << testing_api::lastError(h);
            // No setting was changed, so this commit has to notice that the routes are gone and
            // make them again.
            EXPECT_EQ(qvK47API_Commit(h, nullptr), 0) << testing_api::lastError(h);
            EXPECT_EQ(routesOfController(routeController), "ExportedStartTrigger>PFI1");
            EXPECT_EQ(qvK47API_CloseSession(h, nullptr), 0);
        }
    }
}

// Number of completed records, used to tell a finished acquisition from one that still waits.
constexpr int32_t kRecordsDone = 1150083; // int64

// A release changes no acquisition state: a completed acquisition's record stays
// fetchable, whole and with the same times, and the next commit or initiate routes
// the exported signals again.
TEST_F(RealDeviceApi, ReleaseAllRoutesKeepsACompletedAcquisitionAndRoutesAgainAtTheNextCommitOrInitiate) {
    routeController.addTerminal(kDeviceName, "PFI1");
    // Commit and initiate have the same signature, so one test body runs with each of them as the
    // call that follows the release.
    const struct {
        const char* next;
        int32_t (*call)(uint64_t, qverr_Status*);
    } nexts[] = {{"commit", qvK47API_Commit}, {"initiate", qvK47API_Initiate}};
    for (const auto& next : nexts) {
        SCOPED_TRACE(next.next);
        const uint64_t h = openOrFail();
        ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kRealNumberOfRecords, 1, nullptr), 0);
        ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kRealMinNumberOfPoints, 600, nullptr), 0);
        ASSERT_EQ(qvK47API_SetAttributeDouble(h, "", kRealMinSampleRate, 1.0e8, nullptr), 0);
        ASSERT_EQ(qvK47API_SetAttributeBoolean(h, "0", kRealChannelEnabled, true, nullptr), 0);
        ASSERT_EQ(qvK47API_SetAttributeBoolean(h, "0", kRealFetchSelected, true, nullptr), 0);
        ASSERT_EQ(qvK47API_SetAttributeInt32(h, "", kRealFetchDataType, 1, nullptr), 0);
        ASSERT_EQ(qvK47API_SetAttributeString(h, "", kStartTriggerOutput, "VAL_PFI_1", nullptr), 0);
        ASSERT_EQ(qvK47API_Commit(h, nullptr), 0) << testing_api::lastError(h);
        ASSERT_EQ(qvK47API_Initiate(h, nullptr), 0) << testing_api::lastError(h);
        ASSERT_EQ(routesOfController(routeController), "ExportedStartTrigger>PFI1");
        int64_t length = 0, done = 0;
        ASSERT_EQ(qvK47API_GetAttributeInt64(h, "", kRealActualRecordLength, &length, nullptr), 0);
        std::vector<qvK47API_WaveformInfo> before;
        // Kept for comparison: the fetch after the release must return the same bytes, not merely
        // valid ones.
        const auto record = fetch<int8_t>(h, 1, length, before);
        expectGenerated(record, {0}, false);
        ASSERT_EQ(qvK47API_GetAttributeInt64(h, "", kRecordsDone, &done, nullptr), 0);
        ASSERT_EQ(done, 1);

        routeController.clearLog();
        EXPECT_EQ(qvK47API_ReleaseAllRoutes(h, nullptr), 0) << testing_api::lastError(h);
        EXPECT_EQ(routesOfController(routeController), "");
        const std::vector<std::string> log = routeController.log();
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [](const std::string& line) {
            return line.rfind("qvrocoapi_resetTerminal(", 0) == 0 &&
                   line.find(std::string("/") + kDeviceName + "/PFI1") != std::string::npos;
        })) << ::testing::PrintToString(log);
        int32_t state = 0;
        ASSERT_EQ(qvK47API_GetSessionState(h, &state, nullptr), 0);
        // The state is the same number that the next test expects while its acquisition is still
        // waiting: the release does not move the session to another state.
        EXPECT_EQ(state, 8);
        ASSERT_EQ(qvK47API_GetAttributeInt64(h, "", kRecordsDone, &done, nullptr), 0);
        EXPECT_EQ(done, 1);
        std::vector<qvK47API_WaveformInfo> after;
        EXPECT_EQ(fetch<int8_t>(h, 1, length, after), record);
        ASSERT_EQ(after.size(), 1u);
        EXPECT_EQ(after[0].actualSamples, length);
        // Compared exactly, without a tolerance, because the times of an unchanged record have no
        // reason to differ in even the last bit.
        EXPECT_EQ(after[0].absoluteInitialX, before[0].absoluteInitialX);
        EXPECT_EQ(after[0].relativeInitialX, before[0].relativeInitialX);

        // Neither call sees a changed setting, so the routes return only if the release marked
        // them as missing.
        EXPECT_EQ(next.call(h, nullptr), 0) << testing_api::lastError(h);
        EXPECT_EQ(routesOfController(routeController), "ExportedStartTrigger>PFI1");
        // Made once: a second commit of unchanged settings leaves the routes alone.
        routeController.clearLog();
        EXPECT_EQ(qvK47API_Commit(h, nullptr), 0) << testing_api::lastError(h);
        EXPECT_EQ(routesOfController(routeController), "ExportedStartTrigger>PFI1");
        // An empty log is stricter than an unchanged table: routes that were torn down and rebuilt
        // would look the same but would leave calls here.
        EXPECT_EQ(routeController.log(), std::vector<std::string>{});
        EXPECT_EQ(qvK47API_CloseSession(h, nullptr), 0);
    }
}

// A release during an acquisition that waits for its trigger resets the terminals and
// leaves the acquisition running: the trigger completes its record, which is fetched
// whole; the next initiate routes again.
TEST_F(RealDeviceApi, ReleaseAllRoutesDuringAnAcquisitionLeavesItRunning) {
    routeController.addTerminal(kDeviceName, "PFI1");
    // Set before the initiate, so that the acquisition cannot complete until the test sends the
    // trigger.
    ASSERT_EQ(qvsim_setAcquisitionTiming(module.resource(), QVSIM_TIMING_SOFTWARE_TRIGGER, 100, 0),
              0);
    const uint64_t h = openOrFail();
    ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kRealNumberOfRecords, 1, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kRealMinNumberOfPoints, 600, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeDouble(h, "", kRealMinSampleRate, 1.0e8, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeBoolean(h, "0", kRealChannelEnabled, true, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeBoolean(h, "0", kRealFetchSelected, true, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeInt32(h, "", kRealFetchDataType, 1, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeString(h, "", kStartTriggerOutput, "VAL_PFI_1", nullptr), 0);
    ASSERT_EQ(qvK47API_Initiate(h, nullptr), 0) << testing_api::lastError(h);
    int64_t length = 0, done = -1;
    ASSERT_EQ(qvK47API_GetAttributeInt64(h, "", kRealActualRecordLength, &length, nullptr), 0);
    // Polls acquire the pretrigger samples; the record then waits for its trigger.
    for (int poll = 0; poll < 20; ++poll)
        ASSERT_EQ(qvK47API_GetAttributeInt64(h, "", kRecordsDone, &done, nullptr), 0);
    // Guards the rest of the test: if the record were already complete, the release would not
    // happen during an acquisition.
    ASSERT_EQ(done, 0);
    ASSERT_EQ(routesOfController(routeController), "ExportedStartTrigger>PFI1");

    EXPECT_EQ(qvK47API_ReleaseAllRoutes(h, nullptr), 0) << testing_api::lastError(h);
    EXPECT_EQ(routesOfController(routeController), "");
    int32_t state = 0;
    ASSERT_EQ(qvK47API_GetSessionState(h, &state, nullptr), 0);
    EXPECT_EQ(state, 8);

    // Sent after the release. The record can only complete if the acquisition survived it.
    ASSERT_EQ(qvsim_sendSoftwareTrigger(module.resource()), 0);
    // The waiting record kept acquiring: its first samples are where its start is.
    ASSERT_EQ(qvK47API_SetAttributeInt32(h, "", kRealFetchRelativeTo, kRealRelativeToStart, nullptr),
              0);
    std::vector<qvK47API_WaveformInfo> infos;
    expectGenerated(fetch<int8_t>(h, 1, length, infos), {0}, false);
    EXPECT_EQ(infos[0].actualSamples, length);
    ASSERT_EQ(qvK47API_GetAttributeInt64(h, "", kRecordsDone, &done, nullptr), 0);
    EXPECT_EQ(done, 1);

    // Back to instant timing, so the last initiate does not leave an acquisition that waits for a
    // trigger nobody sends.
    ASSERT_EQ(qvsim_setAcquisitionTiming(module.resource(), QVSIM_TIMING_INSTANT, 0, 0), 0);
    EXPECT_EQ(qvK47API_Initiate(h, nullptr), 0) << testing_api::lastError(h);
    EXPECT_EQ(routesOfController(routeController), "ExportedStartTrigger>PFI1");
    EXPECT_EQ(qvK47API_CloseSession(h, nullptr), 0);
}

// Changes of exported signals with the controller failing at each of its calls in
// turn, once or until the failure ends, on a shared and on an exclusive controller:
// no terminal is ever driven by two signals, a commit that reports success leaves
// exactly the routes the settings ask for, and once the failure ends a commit does.
TEST_F(RealDeviceApi, FailureAtEveryCallOfAnExportChangeNeverDrivesATerminalTwice) {
    using Exports = std::vector<std::pair<int32_t, const char*>>;
    // In the third change the terminal stays and its signal changes, the case where making the new
    // route before the old one is gone would drive PFI1 twice.
    const struct {
        const char* what;
        Exports before;
        Exports after;
        const char* routes; // after the change
    } changes[] = {
        {"terminal moved", {{kStartTriggerOutput, "VAL_PFI_1"}},
         {{kStartTriggerOutput, "VAL_PFI_2"}}, "ExportedStartTrigger>PFI2"},
        {"export removed", {{kStartTriggerOutput, "VAL_PFI_1"}},
         {{kStartTriggerOutput, "VAL_NO_SOURCE"}}, ""},
        {"source moved", {{kStartTriggerOutput, "VAL_PFI_1"}},
         {{kStartTriggerOutput, "VAL_NO_SOURCE"}, {kReferenceTriggerOutput, "VAL_PFI_1"}},
         "ExportedReferenceTrigger>PFI1"},
    };
    const auto exportAll = [](uint64_t h, const Exports& exports) {
        for (const auto& [attribute, terminal] : exports)
            ASSERT_EQ(qvK47API_SetAttributeString(h, "", attribute, terminal, nullptr), 0);
    };
    // Maps each terminal to its route. The insertion fails when the terminal is already present,
    // meaning that a second signal drives it.
    const auto singlyDriven = [&] {
        std::map<std::string, std::string> drivers;
        std::istringstream table(routesOfController(routeController));
        for (std::string route; table >> route;) {
            const std::string terminal = route.substr(route.find('>') + 1);
            EXPECT_TRUE(drivers.emplace(terminal, route).second)
                << terminal << " driven by " << drivers[terminal] << " and " << route;
        }
    };
    for (const auto& change : changes) {
        // A run without failures records the controller calls that the change makes. Every entry
        // then becomes one place to fail, so new calls in the implementation are covered without
        // editing the test.
        std::vector<std::string> calls; // of the change when nothing fails
        {
            const uint64_t h = openOrFail();
            exportAll(h, change.before);
            ASSERT_EQ(qvK47API_Commit(h, nullptr), 0) << testing_api::lastError(h);
            // Drops the calls of the first commit, so that only those of the change remain.
            routeController.clearLog();
            exportAll(h, change.after);
            ASSERT_EQ(qvK47API_Commit(h, nullptr), 0) << testing_api::lastError(h);
            calls = routeController.takeLog();
            ASSERT_EQ(routesOfController(routeController), change.routes) << change.what;
            EXPECT_EQ(qvK47API_CloseSession(h, nullptr), 0);
        }
        for (size_t call = 0; call < calls.size(); ++call) {
            // A log entry looks like "function(arguments"; the part before the parenthesis is the
            // name that the injection expects.
            const std::string function = calls[call].substr(0, calls[call].find('('));
            if (function == "qvrocoapi_RouteAttributes_destroy")
                continue; // reports no status
            // How often the same function was called before this entry. It serves as the number of
            // calls to let through: for the second destroy in the list it is 1, so the first
            // passes and the second fails.
            const auto earlier = std::count_if(calls.begin(), calls.begin() + call,
                                               [&](const std::string& line) {
                                                   return line.rfind(function + "(", 0) == 0;
                                               });
            for (const bool exclusive : {false, true}) {
                for (const int32_t times : {1, -1}) {
                    SCOPED_TRACE(std::string(change.what) + ", " + calls[call] +
                                 (times < 0 ? " until the failure ends" : " once") +
                                 (exclusive ? ", exclusive controller" : ""));
                    routeController.exclusiveDestinations(exclusive);
                    const uint64_t h = openOrFail();
                    exportAll(h, change.before);
                    ASSERT_EQ(qvK47API_Commit(h, nullptr), 0) << testing_api::lastError(h);
                    exportAll(h, change.after);
                    // Injected after the first commit, since the skip count was taken from the
                    // calls of the change alone.
                    routeController.inject(function.c_str(), -52011, static_cast<int32_t>(earlier),
                                           times);
                    const int32_t committed = qvK47API_Commit(h, nullptr);
                    singlyDriven();
                    // Both outcomes are allowed, because not every failing call has to fail the
                    // commit. What is not allowed is a success with other routes than the wanted
                    // ones, or a different error code.
                    if (committed == 0) {
                        EXPECT_EQ(routesOfController(routeController), change.routes);
                    } else {
                        EXPECT_EQ(committed, -52011);
                    }
                    // Runs only for lasting failures; after a one-time failure the commit below is
                    // already the retry.
                    for (int again = 0; again < 2 && times < 0; ++again) {
                        // While the failure lasts, the same holds for every commit.
                        const int32_t repeated = qvK47API_Commit(h, nullptr);
                        singlyDriven();
                        if (repeated == 0) {
                            EXPECT_EQ(routesOfController(routeController), change.routes);
                        }
                    }

                    routeController.inject(function.c_str(), 0, 0, 0); // the failure ends
                    // Whatever the failed attempts left behind, a single commit has to bring the
                    // routes in line with the settings.
                    EXPECT_EQ(qvK47API_Commit(h, nullptr), 0) << testing_api::lastError(h);
                    EXPECT_EQ(routesOfController(routeController), change.routes);
                    EXPECT_EQ(qvK47API_CloseSession(h, nullptr), 0);
                }
            }
        }
    }
}

// Random export changes, commits, initiates, aborts, uncommits and releases with
// one-time and lasting controller failures. After every commit, initiate or release
// that reports success the programmed routes are exactly what the settings ask for
// (none after a release); after every step no terminal has two sources.
TEST_F(RealDeviceApi, RandomRouteCampaignNeverLeavesAnUnwantedRouteBehindASuccess) {
    // The attributes, the signals and the array of wanted terminals below share one index, so
    // their order must stay the same.
    const int32_t attributes[] = {kStartTriggerOutput, kAdvanceTriggerOutput,
                                  kReferenceTriggerOutput};
    const char* const signals[] = {"ExportedStartTrigger", "ExportedAdvanceTrigger",
                                   "ExportedReferenceTrigger"};
    const struct {
        const char* value;
        const char* terminal; // routing name, "" for none
    } terminals[] = {{"VAL_NO_SOURCE", ""}, {"VAL_PFI_0", "PFI0"}, {"VAL_PFI_1", "PFI1"},
                     {"VAL_PFI_2", "PFI2"}, {"VAL_TTL0", "PXI_Trig0"}};
    const char* const functions[] = {
        "qvrocoapi_destroyRoute",   "qvrocoapi_calculateRoute",  "qvrocoapi_reserveRoute",
        "qvrocoapi_programRoute",   "qvrocoapi_unprogramRoute",  "qvrocoapi_unreserveRoute",
        "qvrocoapi_resetTerminal"};
    for (const char* t : {"PFI0", "PFI1", "PFI2", "PXI_Trig0"})
        routeController.addTerminal(kDeviceName, t);
    constexpr int kSteps = 400;
    for (const bool exclusive : {false, true}) {
        routeController.exclusiveDestinations(exclusive);
        // Fixed seeds, a different one for each kind of controller, make a failing sequence
        // repeatable on the same standard library.
        std::mt19937 random(exclusive ? 87u : 78u);
        const auto pick = [&](size_t n) {
            // Both bounds of the distribution are inclusive, hence n - 1; n must not be 0.
            return static_cast<size_t>(std::uniform_int_distribution<size_t>(0, n - 1)(random));
        };
        const uint64_t h = openOrFail();
        // The test's own model of the settings: an index into terminals for each signal. Index 0
        // is VAL_NO_SOURCE, which fits a new session without exports.
        size_t wanted[3] = {0, 0, 0};
        // Goes into every failure message, since a fault at step 300 can only be understood from
        // the steps before it.
        std::string history;
        int checked = 0, releases = 0;
        for (int step = 0; step < kSteps; ++step) {
            std::string what;
            int32_t result = 0;
            bool check = false;
            bool released = false;
            // Exports take two of the eight outcomes and the other actions one each, so settings
            // change often enough between two commits.
            switch (pick(8)) {
            case 0:
            case 1: {
                const size_t signal = pick(3), terminal = pick(std::size(terminals));
                what = std::string("export ") + signals[signal] + " to " + terminals[terminal].value;
                result = qvK47API_SetAttributeString(h, "", attributes[signal],
                                                     terminals[terminal].value, nullptr);
                // The model follows only accepted settings; otherwise a refused value would be
                // expected among the routes later.
                if (result == 0)
                    wanted[signal] = terminal;
                break;
            }
            case 2: {
                const char* function = functions[pick(std::size(functions))];
                // Lets 0 to 2 calls pass first. About a third of the draws ask for a lasting
                // failure, and about a quarter end the failures of the chosen function instead.
                const int32_t skip = static_cast<int32_t>(pick(3));
                const int32_t times = pick(3) == 0 ? -1 : 1;
                const bool ends = pick(4) == 0;
                what = std::string(ends ? "end failures of " : "fail ") + function;
                routeController.inject(function, ends ? 0 : -52011, ends ? 0 : skip,
                                       ends ? 0 : times);
                break;
            }
            case 3:
                what = "commit";
                result = qvK47API_Commit(h, nullptr);
                check = true;
                break;
            case 4:
                what = "initiate";
                result = qvK47API_Initiate(h, nullptr);
                check = true;
                break;
            case 5:
                what = "abort";
                result = qvK47API_Abort(h, nullptr);
                break;
            case 6:
                what = "uncommit";
                result = qvK47API_Uncommit(h, nullptr);
                break;
            default:
                what = "release";
                result = qvK47API_ReleaseAllRoutes(h, nullptr);
                check = released = true;
                break;
            }
            // An error left by this step must not be mistaken for one of a later step.
            qvK47API_clearLastError(h);
            history += std::to_string(step) + ": " + what + " -> " + std::to_string(result) + "\n";
            // Every programmed route, bare names; no terminal driven twice.
            std::vector<std::string> routes;
            std::map<std::string, std::string> drivers;
            std::istringstream table(routesOfController(routeController));
            for (std::string route; table >> route;) {
                const std::string terminal = route.substr(route.find('>') + 1);
                const std::string signal = route.substr(0, route.find('>'));
                // Checked after every step, failed ones included, because a terminal with two
                // sources is wrong whatever the call returned.
                ASSERT_TRUE(drivers.emplace(terminal, signal).second)
                    << terminal << " driven by " << drivers[terminal] << " and " << signal
                    << "\n" << history;
                routes.push_back(route);
            }
            // Only a successful commit, initiate or release promises anything about the whole
            // table. Two signals drawn for one terminal make a commit fail and end up here too.
            if (!check || result != 0)
                continue;
            std::vector<std::string> expected;
            // After a release nothing is expected. Otherwise wanted = {2, 0, 1} gives
            // "ExportedStartTrigger>PFI1" and "ExportedReferenceTrigger>PFI0", and the advance
            // trigger adds nothing.
            for (size_t signal = 0; signal < 3 && !released; ++signal)
                if (*terminals[wanted[signal]].terminal)
                    expected.push_back(std::string(signals[signal]) + ">" +
                                       terminals[wanted[signal]].terminal);
            // The order in which the controller lists its routes is not part of the promise, so
            // both lists are sorted.
            std::sort(routes.begin(), routes.end());
            std::sort(expected.begin(), expected.end());
            ASSERT_EQ(routes, expected) << history;
            ++checked;
            releases += released ? 1 : 0;
        }
        // The campaign reached the states it is about.
        EXPECT_GT(checked, kSteps / 10) << history;
        EXPECT_GT(releases, kSteps / 40) << history;
        // Ends failures that are still pending, so that the close and the next pass meet a working
        // controller.
        for (const char* function : functions)
            routeController.inject(function, 0, 0, 0);
        EXPECT_EQ(qvK47API_CloseSession(h, nullptr), 0);
    }
}

} // namespace

namespace {

// A fetch that fails part-way must not hand its leftover data to the next fetches: each later
// fetch returns exactly its own record or fails.
class FailedFetchApi : public RealDeviceApi {
protected:
    static constexpr int64_t kRecords = 3;

    // Leaves a started acquisition of three records on both channels. A fatal failure here skips
    // the test body, but TearDown still runs.
    void SetUp() override {
        h = openOrFail();
        ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kRealNumberOfRecords, kRecords, nullptr), 0);
        ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kRealMinNumberOfPoints, 10000, nullptr), 0);
        ASSERT_EQ(qvK47API_SetAttributeDouble(h, "", kRealMinSampleRate, 1.0e8, nullptr), 0);
        for (const char* channel : {"0", "1"}) {
            ASSERT_EQ(qvK47API_SetAttributeBoolean(h, channel, kRealChannelEnabled, true, nullptr), 0);
            ASSERT_EQ(qvK47API_SetAttributeBoolean(h, channel, kRealFetchSelected, true, nullptr), 0);
        }
        ASSERT_EQ(qvK47API_SetAttributeInt32(h, "", kRealFetchDataType, 1, nullptr), 0);
        ASSERT_EQ(qvK47API_Commit(h, nullptr), 0) << testing_api::lastError(h);
        ASSERT_EQ(qvK47API_Initiate(h, nullptr), 0) << testing_api::lastError(h);
        ASSERT_EQ(qvK47API_GetAttributeInt64(h, "", kRealActualRecordLength, &length, nullptr), 0);
        // Makes the module hand out fetched data in pieces, so that a failure can fall between two
        // of them with part of a record already read.
        ASSERT_EQ(qvsim_setFetchChunkLimit(module.resource(), 0, 1000), 0);
    }
    // Closes the session while the module is still alive: the fixture's members are destroyed only
    // after TearDown. Tests of this class therefore must not close it themselves.
    void TearDown() override {
        EXPECT_EQ(qvK47API_CloseSession(h, nullptr), 0);
        RealDeviceApi::TearDown();
    }
    /// Fetches both channels of one record; the status of the fetch. A fetch that reports
    /// success must carry exactly the record's samples.
    int32_t fetchRecord(int record) {
        // Record number and count are session settings, so they are written before every fetch
        // instead of relying on the previous one.
        EXPECT_EQ(qvK47API_SetAttributeInt64(h, "", kRealFetchRecordNumber, record, nullptr), 0);
        EXPECT_EQ(qvK47API_SetAttributeInt64(h, "", kFetchNumRecords, 1, nullptr), 0);
        std::vector<std::vector<int8_t>> data(2, std::vector<int8_t>(static_cast<size_t>(length)));
        std::vector<qvK47API_WaveformInfo> infos(2);
        const uint64_t buffers[2] = {reinterpret_cast<uint64_t>(data[0].data()),
                                     reinterpret_cast<uint64_t>(data[1].data())};
        void* records[2] = {&infos[0], &infos[1]};
        const int32_t result = qvK47API_Fetch(h, buffers, records, 5.0, nullptr);
        // A failed fetch makes no promise about its buffers, so only its status is passed on.
        if (result == 0) {
            EXPECT_EQ(infos[0].actualSamples, length);
            // The record number goes into the expected pattern. Sample 0 of channel 0 is 0 in
            // record 0 and 53 in record 1, so leftover data from another record does not pass.
            expectGenerated(data, {0, 1}, false, record);
        }
        return result;
    }
    void expectEveryRecordWhole() {
        // The other two records come first and record 0 last, so leftovers of a failed fetch of
        // record 0 would show in the first fetch that follows it.
        for (const int record : {1, 2, 0}) {
            SCOPED_TRACE("record " + std::to_string(record));
            EXPECT_EQ(fetchRecord(record), 0) << testing_api::lastError(h);
        }
    }

    uint64_t h = 0;
    int64_t length = 0;
};

TEST_F(FailedFetchApi, AFifoTimeOutPartWayFailsOnlyThatFetch) {
    // The status hits one FIFO read in the middle of a fetch. The fetch must fail, and what it had
    // already read must not appear in the next ones.
    ASSERT_EQ(qvsim_injectFpgaStatus(module.resource(), "QvFpgaDll_AcquireFifoReadElementsU8",
                                     -61006, 2, 1),
              0);
    EXPECT_LT(fetchRecord(0), 0);
    expectEveryRecordWhole();
}

TEST_F(FailedFetchApi, AnAbortFromAnotherThreadLeavesEveryFetchWholeOrFailed) {
    // Runs alongside the fetches below, and the moment at which it strikes is left open. That is
    // why fetchRecord accepts a failure but checks the content of every success.
    std::thread aborter([&] { EXPECT_EQ(qvK47API_Abort(h, nullptr), 0); });
    // Nine fetches in all, to give the abort a fair chance of landing inside one of them.
    for (int pass = 0; pass < 3; ++pass) {
        for (const int record : {0, 1, 2}) {
            (void)fetchRecord(record); // whole when it reports success
        }
    }
    // The abort has to be over before the next initiate; arriving late, it would stop the new
    // acquisition.
    aborter.join();
    // The settings are still committed after the abort, so a new acquisition starts directly, and
    // each of its records must be whole again.
    ASSERT_EQ(qvK47API_Initiate(h, nullptr), 0) << testing_api::lastError(h);
    expectEveryRecordWhole();
}

} // namespace
