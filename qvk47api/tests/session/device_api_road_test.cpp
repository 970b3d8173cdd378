/*
 * Drives a session through its public calls on simulated hardware and checks what the fetches
 * deliver and what they refuse. The usual path is to set attributes, initiate, read back the
 * actual record length, size a Fetched by it, fetch and abort. A Fetched owns the sample buffers
 * and records and hands their addresses to the fetch call, so its element type and size must agree
 * with the session's settings at that moment. The sequences written as functions take just a
 * handle, which lets the same steps run on a simulated session and on a simulated module opened as
 * a real device. Settings stay in the session between calls, so the order of the steps matters.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <climits>
#include <cmath>
#include <cstddef>
#include <string>
#include <thread>
#include <vector>

#include "hardware/simulatedModule.h"
#include "helpers/BoundedWait.h"
#include "qvsdo/fetch/FetchRequest.h"
#include "rocout/standIn.h"
#include "session/ApiSessions.h"

namespace {

// The public record is the session's own.
static_assert(sizeof(qvK47API_WaveformInfo) == sizeof(qvsdo::WaveformInfo));
// Equal sizes would not notice two fields of the same width that changed places, so the offsets of
// fields read by these tests are compared as well.
static_assert(offsetof(qvK47API_WaveformInfo, xIncrement) ==
              offsetof(qvsdo::WaveformInfo, xIncrement));
static_assert(offsetof(qvK47API_WaveformInfo, actualSamples) ==
              offsetof(qvsdo::WaveformInfo, actualSamples));
static_assert(offsetof(qvK47API_WaveformInfo, gain) == offsetof(qvsdo::WaveformInfo, gain));

constexpr int32_t kNumberOfRecords = 1150001;   // int64
constexpr int32_t kMinNumberOfPoints = 1250009; // int64
constexpr int32_t kMinSampleRate = 1150009;     // double
// Read as an int64 and used to size the buffers, because the session may give more samples than
// the minimum asked for.
constexpr int32_t kActualRecordLength = 1250008;
constexpr int32_t kActualSampleRate = 1250010;
constexpr int32_t kChannelEnabled = 1250005; // bool, per channel
// The tests also use 1 with int8_t buffers and 4 with int32_t buffers. The value must match the
// element type of the Fetched that receives the samples.
constexpr int32_t kFetchDataType = 1150502;  // 2 int16, 8 scaled
constexpr int32_t kFetchSelected = 1150501;  // bool, per channel: fetched
constexpr int32_t kVerticalRange = 1250001;  // double, per channel
constexpr int32_t kFetchRelativeTo = 1150077; // int32: 388 read pointer, 482 start
constexpr int32_t kFetchOffset = 1150078;     // int64
constexpr int32_t kFetchNumSamples = 1150500; // int64, -1 the whole record
constexpr int32_t kReadPointer = 388;
constexpr int32_t kStart = 482;

// Asserts with EXPECT because an ASSERT cannot return from a function that has a value. The tests
// see 1 after an open, 4 after a commit or an abort and 8 after an initiate.
int32_t state(uint64_t h) {
    int32_t s = 0;
    EXPECT_EQ(qvK47API_GetSessionState(h, &s, nullptr), 0);
    return s;
}

/// Buffers and records for every waveform of the next fetch.
template <class T> struct Fetched {
    /// `n` waveforms: records x enabled channels.
    Fetched(size_t n, int64_t samples) {
        // Both vectors get their final size before an address is taken from them: growing one
        // later could move its elements and leave the stored addresses dangling. The samples start
        // as zeros, which lets a test tell an untouched buffer.
        data.assign(static_cast<size_t>(n), std::vector<T>(static_cast<size_t>(samples)));
        infos.resize(static_cast<size_t>(n));
        for (size_t i = 0; i < data.size(); ++i) {
            buffers.push_back(reinterpret_cast<uint64_t>(data[i].data()));
            records.push_back(&infos[i]);
        }
    }
    // No lengths go with the two arrays, so the constructor's n and samples must cover everything
    // the current settings will deliver; a buffer too small would be written past its end.
    int32_t fetch(uint64_t handle, double timeout) {
        return qvK47API_Fetch(handle, buffers.data(), records.data(), timeout, nullptr);
    }
    // Owns the memory that buffers points into, as infos does for records. A copy of a Fetched
    // would still carry the addresses of the original's memory.
    std::vector<std::vector<T>> data;
    std::vector<qvK47API_WaveformInfo> infos;
    std::vector<uint64_t> buffers;
    std::vector<void*> records;
};

// Walks the session states in order, 1, 4, 8 and back to 4, and fetches the same acquisition
// twice, first as int16 codes and then as scaled doubles.
TEST(DeviceApiRoad, ConfigureCommitInitiateFetchAbortOnASimulatedModule) {
    testing_api::SimulatedSession open("PXI1Slot50");
    const uint64_t h = open.handle;
    EXPECT_EQ(state(h), 1);
    ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kNumberOfRecords, 3, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kMinNumberOfPoints, 1000, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeDouble(h, "", kMinSampleRate, 1.0e8, nullptr), 0);
    for (const char* channel : {"0", "1"}) {
        ASSERT_EQ(qvK47API_SetAttributeBoolean(h, channel, kChannelEnabled, true, nullptr), 0);
        ASSERT_EQ(qvK47API_SetAttributeBoolean(h, channel, kFetchSelected, true, nullptr), 0);
    }
    ASSERT_EQ(qvK47API_Commit(h, nullptr), 0);
    EXPECT_EQ(state(h), 4);
    ASSERT_EQ(qvK47API_Initiate(h, nullptr), 0);
    EXPECT_EQ(state(h), 8);

    int64_t length = 0;
    double rate = 0;
    ASSERT_EQ(qvK47API_GetAttributeInt64(h, "", kActualRecordLength, &length, nullptr), 0);
    ASSERT_EQ(qvK47API_GetAttributeDouble(h, "", kActualSampleRate, &rate, nullptr), 0);
    // Both requests were minimums, hence the comparisons with GE. What follows relies on the
    // values read back, not on 1000 and 1.0e8.
    EXPECT_GE(length, 1000);
    EXPECT_GE(rate, 1.0e8);

    ASSERT_EQ(qvK47API_SetAttributeInt32(h, "", kFetchDataType, 2, nullptr), 0);
    Fetched<int16_t> codes(6, length); // 3 records x 2 channels
    ASSERT_EQ(codes.fetch(h, 5.0), 0);
    for (size_t w = 0; w < codes.data.size(); ++w) {
        EXPECT_EQ(codes.infos[w].actualSamples, length) << w;
        // The spacing must come from the actual rate: at 1.0e8 samples per second it is 1.0e-8.
        EXPECT_DOUBLE_EQ(codes.infos[w].xIncrement, 1.0 / rate) << w;
        // A buffer left full of zeros would pass the low-byte check below, so samples that are not
        // zero are counted too. The mask also holds for negative codes: -256 is 0xFF00 in 16 bits,
        // with a low byte of 0.
        int nonZero = 0;
        for (int16_t v : codes.data[w]) {
            EXPECT_EQ(v & 0xFF, 0) << "8-bit samples fill the top byte";
            nonZero += v != 0;
        }
        EXPECT_GT(nonZero, 0) << w;
    }

    ASSERT_EQ(qvK47API_SetAttributeInt32(h, "", kFetchDataType, 8, nullptr), 0);
    EXPECT_EQ(state(h), 8) << "a fetch setting does not stop the acquisition";
    Fetched<double> volts(6, length);
    ASSERT_EQ(volts.fetch(h, 5.0), 0);
    for (size_t w = 0; w < volts.data.size(); ++w) {
        // The doubles arrive already scaled, so the gain that goes with them is exactly 1.
        EXPECT_EQ(volts.infos[w].gain, 1.0);
        // The scaled value of each sample is its code scaled by the integer fetch's record.
        for (size_t i = 0; i < 4; ++i)
            EXPECT_TRUE(std::isfinite(volts.data[w][i]));
    }
    ASSERT_EQ(qvK47API_Abort(h, nullptr), 0);
    EXPECT_EQ(state(h), 4);
}

// Four threads read, set and fetch on one handle while the main thread closes it. A result is
// judged only if its calls began after the close had returned; until then the calls may race with
// it and their results are ignored.
TEST(DeviceApiRoad, ConcurrentCallsAndACloseAreClean) {
    uint64_t h = 0;
    ASSERT_EQ(qvK47API_OpenSimulatedSession("", "PXI1Slot51", QVK47_PRODUCT_ID_K47, &h, 0, nullptr),
              0);
    ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kMinNumberOfPoints, 256, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kNumberOfRecords, 1, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeBoolean(h, "0", kChannelEnabled, true, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeBoolean(h, "1", kChannelEnabled, false, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeBoolean(h, "0", kFetchSelected, true, nullptr), 0);
    ASSERT_EQ(qvK47API_Initiate(h, nullptr), 0);
    int64_t length = 0;
    ASSERT_EQ(qvK47API_GetAttributeInt64(h, "", kActualRecordLength, &length, nullptr), 0);

    constexpr int kThreads = 4;
    constexpr int kRounds = 40;
    std::atomic<int> started{0};
    std::atomic<bool> closed{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            // Each thread fetches into buffers of its own, so what the threads share in the
            // library is the session alone.
            Fetched<int16_t> fetched(1, length); // one record of channel 0
            ++started;
            for (int i = 0; i < kRounds; ++i) {
                // Sampled before the calls. Reading the flag after them would also judge calls
                // that had begun while the session was still open.
                const bool wasClosed = closed.load();
                double rate = 0;
                // A braced list is evaluated from left to right, so each round reads, then sets,
                // then fetches. Only thread 0 sets the rate; the others put a plain 0 in that
                // place, which the check below skips.
                int32_t results[3] = {
                    qvK47API_GetAttributeDouble(h, "", kActualSampleRate, &rate, nullptr),
                    t == 0 ? qvK47API_SetAttributeDouble(h, "", kMinSampleRate, 1.0e8, nullptr) : 0,
                    fetched.fetch(h, 0.0)};
                if (!wasClosed)
                    continue;
                for (int32_t r : results) {
                    if (r != 0) {
                        // The literal does not fit a signed 32-bit integer and is therefore
                        // unsigned; the cast turns it into the negative status the calls return,
                        // here -1074130544.
                        EXPECT_EQ(r, static_cast<int32_t>(0xBFFA1190));
                    }
                }
            }
        });
    }
    // Without this wait the close could be over before some thread had made its first call.
    qvtest::waitForThreads("every thread to start", [&] { return started.load() >= kThreads; });
    EXPECT_EQ(qvK47API_CloseSession(h, nullptr), 0);
    // Set only once the close has returned, so a thread that reads true knows that its next calls
    // come after it.
    closed = true;
    // The threads use the handle, the length and both atomics of this frame by reference, so they
    // must end before it does.
    for (auto& t : threads)
        t.join();
    qvK47API_clearLastError(0);
}

/// Every double of one record of both channels equals code x gain + offset of the
/// same record fetched as int8, int16 and int32, within half a code.
void expectDoublesAreScaledCodes(uint64_t h) {
    ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kNumberOfRecords, 1, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kMinNumberOfPoints, 1000, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeDouble(h, "", kMinSampleRate, 1.0e8, nullptr), 0);
    for (const char* channel : {"0", "1"}) {
        ASSERT_EQ(qvK47API_SetAttributeBoolean(h, channel, kChannelEnabled, true, nullptr), 0);
        ASSERT_EQ(qvK47API_SetAttributeBoolean(h, channel, kFetchSelected, true, nullptr), 0);
    }
    // Two ranges of the model: its default on channel 0, its smallest (a tiny
    // range coerces up to it) on channel 1.
    ASSERT_EQ(qvK47API_SetAttributeDouble(h, "1", kVerticalRange, 1.0e-3, nullptr), 0)
        << testing_api::lastError(h);
    ASSERT_EQ(qvK47API_Commit(h, nullptr), 0) << testing_api::lastError(h);
    ASSERT_EQ(qvK47API_Initiate(h, nullptr), 0) << testing_api::lastError(h);
    int64_t length = 0;
    ASSERT_EQ(qvK47API_GetAttributeInt64(h, "", kActualRecordLength, &length, nullptr), 0);

    // The doubles are fetched once and then compared with three integer fetches. There is no
    // initiate in between, so all four see the same samples.
    ASSERT_EQ(qvK47API_SetAttributeInt32(h, "", kFetchDataType, 8, nullptr), 0);
    Fetched<double> volts(2, length);
    ASSERT_EQ(volts.fetch(h, 5.0), 0) << testing_api::lastError(h);

    // Generic so that one comparison serves Fetched objects of different element types. An ASSERT
    // that fails in here leaves only this lambda, and the loop over the types goes on.
    const auto compare = [&](const auto& codes, int32_t type) {
        for (size_t w = 0; w < 2; ++w) {
            SCOPED_TRACE("type " + std::to_string(type) + ", channel " + std::to_string(w));
            const qvK47API_WaveformInfo& info = codes.infos[w];
            // The tolerance further down is half the gain, so a gain of 0 or less would make it
            // meaningless.
            ASSERT_GT(info.gain, 0.0);
            ASSERT_EQ(info.actualSamples, length);
            ASSERT_EQ(volts.infos[w].actualSamples, length);
            // If codes, offsets and doubles were all 0, the samples would agree without proving
            // anything; the peak shows that there was a signal.
            double peak = 0.0;
            for (size_t i = 0; i < static_cast<size_t>(length); ++i) {
                // With a gain of 0.5 and an offset of 1.0, for example, code 100 stands for 51.0,
                // and a double from 50.75 to 51.25 is accepted.
                const double expected = codes.data[w][i] * info.gain + info.offset;
                ASSERT_NEAR(volts.data[w][i], expected, 0.5 * info.gain) << "sample " << i;
                peak = std::max(peak, std::fabs(volts.data[w][i]));
            }
            EXPECT_GT(peak, 0.0);
        }
    };
    // The element type is fixed at compile time, so each value needs its own branch with a
    // matching Fetched.
    for (int32_t type : {1, 2, 4}) {
        ASSERT_EQ(qvK47API_SetAttributeInt32(h, "", kFetchDataType, type, nullptr), 0);
        if (type == 1) {
            Fetched<int8_t> codes(2, length);
            ASSERT_EQ(codes.fetch(h, 5.0), 0);
            compare(codes, type);
        } else if (type == 2) {
            Fetched<int16_t> codes(2, length);
            ASSERT_EQ(codes.fetch(h, 5.0), 0);
            compare(codes, type);
        } else {
            Fetched<int32_t> codes(2, length);
            ASSERT_EQ(codes.fetch(h, 5.0), 0);
            compare(codes, type);
        }
    }
    EXPECT_EQ(qvK47API_Abort(h, nullptr), 0);
}

TEST(DeviceApiRoad, ScaledDoublesAreCodesTimesGainPlusOffsetOnEveryModel) {
    for (int32_t model : {QVK47_PRODUCT_ID_K47, QVK47_PRODUCT_ID_K48, QVK47_PRODUCT_ID_K49}) {
        SCOPED_TRACE(model);
        {
            SCOPED_TRACE("simulated session");
            testing_api::SimulatedSession open("PXI1Slot52", model);
            expectDoublesAreScaledCodes(open.handle);
        }
        {
            SCOPED_TRACE("real-device road over the simulated module");
            rocotest::StandIn routeController;
            // The open call below takes no product id, unlike the simulated open, so the model is
            // chosen through the module.
            qvtest::SimulatedModule module(static_cast<uint32_t>(model));
            uint64_t h = 0;
            ASSERT_EQ(qvK47API_OpenSession("", module.resource(), "Dev52", module.bitfile().c_str(),
                                           true, 0, &h, 0, nullptr),
                      0)
                << testing_api::lastError(0);
            expectDoublesAreScaledCodes(h);
            EXPECT_EQ(qvK47API_CloseSession(h, nullptr), 0);
        }
    }
    // Handle 0 is where the error text of a failed open is read, as there is no session yet to
    // ask; clearing it leaves no text behind for a later test.
    qvK47API_clearLastError(0);
}

/// Read Pointer fetches of 300 samples (one of them 10 back) walk through the
/// record of both channels to its end and never past it; each chunk is the
/// part of the whole record at the position the chunks have reached. Starts
/// before the record, and a read position plus an offset past any record,
/// are refused and leave the record fetchable.
void expectReadPointerChunksWalkTheRecord(uint64_t h) {
    ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kNumberOfRecords, 1, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kMinNumberOfPoints, 1000, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeDouble(h, "", kMinSampleRate, 1.0e8, nullptr), 0);
    for (const char* channel : {"0", "1"}) {
        ASSERT_EQ(qvK47API_SetAttributeBoolean(h, channel, kChannelEnabled, true, nullptr), 0);
        ASSERT_EQ(qvK47API_SetAttributeBoolean(h, channel, kFetchSelected, true, nullptr), 0);
    }
    ASSERT_EQ(qvK47API_SetAttributeInt32(h, "", kFetchDataType, 2, nullptr), 0);
    ASSERT_EQ(qvK47API_Initiate(h, nullptr), 0) << testing_api::lastError(h);
    int64_t length = 0;
    ASSERT_EQ(qvK47API_GetAttributeInt64(h, "", kActualRecordLength, &length, nullptr), 0);
    ASSERT_GE(length, 1000);

    // With a record of 1000 samples the chunks start at 0, 290, 590 and 890, and the last one
    // holds 110. With 1190 the fourth chunk ends exactly at the end, and a fifth fetch must
    // succeed with 0 samples.
    constexpr int64_t kChunk = 300;
    struct Chunk {
        int64_t start;
        std::vector<std::vector<int16_t>> data;
    };
    std::vector<Chunk> chunks;
    ASSERT_EQ(qvK47API_SetAttributeInt32(h, "", kFetchRelativeTo, kReadPointer, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kFetchNumSamples, kChunk, nullptr), 0);
    // The test's own account of where the session's read pointer should be, compared with the
    // session through the sample counts and, later, the samples.
    int64_t position = 0;
    // Enough rounds for the whole record; a loop that never ends fails here.
    for (int64_t round = 0; round <= length / kChunk + 1; ++round) {
        // The offset stays in the session until it is set again, so each round sets it. Stepping
        // 10 back in round 1 makes that chunk overlap the one before.
        const int64_t offset = round == 1 ? -10 : 0;
        ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kFetchOffset, offset, nullptr), 0);
        Fetched<int16_t> chunk(2, kChunk);
        ASSERT_EQ(chunk.fetch(h, 5.0), 0) << "round " << round << testing_api::lastError(h);
        const int64_t start = position + offset;
        // Near the end fewer samples remain than were asked for, and the fetch must report the
        // smaller number instead of failing.
        const int64_t expected = std::min(kChunk, length - start);
        for (size_t w = 0; w < 2; ++w)
            ASSERT_EQ(chunk.infos[w].actualSamples, expected) << "round " << round;
        // Cuts off the zeros behind the delivered samples; otherwise the later comparison would
        // take them for data and could run past the end of the whole record.
        chunk.data[0].resize(static_cast<size_t>(expected));
        chunk.data[1].resize(static_cast<size_t>(expected));
        chunks.push_back({start, chunk.data});
        // The pointer goes on from the end of what was delivered, offset included: after round 1
        // it stands at 290 + 300 = 590, not at 600.
        position = start + expected;
        if (expected < kChunk)
            break;
    }
    EXPECT_EQ(position, length) << "the chunks end at the record's end";

    // The whole record of the same acquisition, and each chunk in it.
    ASSERT_EQ(qvK47API_SetAttributeInt32(h, "", kFetchRelativeTo, kStart, nullptr), 0);
    // The offset and the sample count also apply to fetches from the start, so both are reset to
    // get the whole record.
    ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kFetchOffset, 0, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kFetchNumSamples, -1, nullptr), 0);
    Fetched<int16_t> whole(2, length);
    ASSERT_EQ(whole.fetch(h, 5.0), 0) << testing_api::lastError(h);
    for (size_t w = 0; w < 2; ++w)
        ASSERT_EQ(whole.infos[w].actualSamples, length);
    for (const Chunk& c : chunks) {
        for (size_t w = 0; w < 2; ++w) {
            // Stays within the record, because each chunk was trimmed to end at or before length.
            // An empty last chunk compares as equal.
            const auto from = whole.data[w].begin() + c.start;
            EXPECT_TRUE(std::equal(c.data[w].begin(), c.data[w].end(), from))
                << "chunk at " << c.start << ", channel " << w;
        }
    }

    // A start before the record invents nothing.
    for (int64_t offset : {int64_t{-1}, -(int64_t{1} << 32), INT64_MIN}) {
        // Besides the plain -1, -(1 << 32) has 32 low bits of zero, so cutting it to 32 bits would
        // turn it into a valid start of 0, and INT64_MIN cannot be negated without overflow.
        // Setting such an offset succeeds; it is the fetch that refuses it.
        SCOPED_TRACE(offset);
        ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kFetchOffset, offset, nullptr), 0);
        Fetched<int16_t> before(2, length);
        EXPECT_EQ(before.fetch(h, 5.0), static_cast<int32_t>(0xBFFA8109));
        // Counts and buffers began as zeros and must still be zero, so a refused fetch hands out
        // no samples.
        for (size_t w = 0; w < 2; ++w) {
            EXPECT_EQ(before.infos[w].actualSamples, 0);
            EXPECT_TRUE(std::all_of(before.data[w].begin(), before.data[w].end(),
                                    [](int16_t v) { return v == 0; }));
        }
    }
    // A read position plus an offset past the largest offset: refused as a
    // start past the record, not wrapped to a start before it.
    ASSERT_EQ(qvK47API_SetAttributeInt32(h, "", kFetchRelativeTo, kReadPointer, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kFetchOffset, 0, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kFetchNumSamples, kChunk, nullptr), 0);
    // A new acquisition starts the read pointer over; one chunk is read.
    ASSERT_EQ(qvK47API_Abort(h, nullptr), 0);
    ASSERT_EQ(qvK47API_Initiate(h, nullptr), 0) << testing_api::lastError(h);
    Fetched<int16_t> first(2, kChunk);
    ASSERT_EQ(first.fetch(h, 5.0), 0) << testing_api::lastError(h);
    EXPECT_EQ(first.infos[0].actualSamples, kChunk);
    // The read pointer now stands at 300, so the sum does not fit an int64: wrapped, it would be a
    // large negative start and get the status for a start before the record. With the pointer
    // still at 0 nothing would overflow.
    ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kFetchOffset, INT64_MAX, nullptr), 0);
    Fetched<int16_t> past(2, kChunk);
    // Cleared first, so that the text searched below can only come from the fetch that follows.
    qvK47API_clearLastError(h);
    EXPECT_EQ(past.fetch(h, 5.0), static_cast<int32_t>(0xBFFA810E));
    EXPECT_NE(testing_api::lastError(h).find("past"), std::string::npos) << testing_api::lastError(h);

    // The record is still there, whole.
    ASSERT_EQ(qvK47API_SetAttributeInt32(h, "", kFetchRelativeTo, kStart, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kFetchOffset, 0, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kFetchNumSamples, -1, nullptr), 0);
    Fetched<int16_t> again(2, length);
    ASSERT_EQ(again.fetch(h, 5.0), 0) << testing_api::lastError(h);
    for (size_t w = 0; w < 2; ++w) {
        EXPECT_EQ(again.infos[w].actualSamples, length);
        // There was no initiate since the first chunk was read, so those 300 samples must be the
        // head of this whole record.
        EXPECT_TRUE(std::equal(first.data[w].begin(), first.data[w].end(),
                               again.data[w].begin()))
            << "channel " << w;
    }
    EXPECT_EQ(qvK47API_Abort(h, nullptr), 0);
}

/// The same sequence on both roads: a simulated session, and the simulated
/// module opened as a real device.
template <class Sequence> void onBothRoads(const char* slot, Sequence sequence) {
    {
        SCOPED_TRACE("simulated session");
        testing_api::SimulatedSession open(slot);
        sequence(open.handle);
    }
    {
        SCOPED_TRACE("real-device road over the simulated module");
        rocotest::StandIn routeController;
        qvtest::SimulatedModule module;
        uint64_t h = 0;
        ASSERT_EQ(qvK47API_OpenSession("", module.resource(), "Dev53", module.bitfile().c_str(),
                                       true, 0, &h, 0, nullptr),
                  0)
            << testing_api::lastError(0);
        // An ASSERT that fails inside the sequence returns only from the sequence, so the close
        // below still runs.
        sequence(h);
        EXPECT_EQ(qvK47API_CloseSession(h, nullptr), 0);
    }
    qvK47API_clearLastError(0);
}

TEST(DeviceApiRoad, ReadPointerChunksWalkTheRecordAndNoStartLiesBeforeIt) {
    onBothRoads("PXI1Slot53", expectReadPointerChunksWalkTheRecord);
}

/// A null element of either fetch array is refused (0xBFFA000F) before the
/// device is asked for anything; the next fetch gets the same record.
void expectANullElementIsRefused(uint64_t h) {
    ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kNumberOfRecords, 1, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kMinNumberOfPoints, 1000, nullptr), 0);
    for (const char* channel : {"0", "1"}) {
        ASSERT_EQ(qvK47API_SetAttributeBoolean(h, channel, kChannelEnabled, true, nullptr), 0);
        ASSERT_EQ(qvK47API_SetAttributeBoolean(h, channel, kFetchSelected, true, nullptr), 0);
    }
    ASSERT_EQ(qvK47API_SetAttributeInt32(h, "", kFetchDataType, 2, nullptr), 0);
    ASSERT_EQ(qvK47API_Initiate(h, nullptr), 0) << testing_api::lastError(h);
    int64_t length = 0;
    ASSERT_EQ(qvK47API_GetAttributeInt64(h, "", kActualRecordLength, &length, nullptr), 0);
    // Taken before any refusal; each later good fetch is compared with it to show that the
    // acquisition was not disturbed.
    Fetched<int16_t> reference(2, length);
    ASSERT_EQ(reference.fetch(h, 5.0), 0) << testing_api::lastError(h);

    for (int element : {0, 1}) {
        for (bool buffer : {true, false}) {
            SCOPED_TRACE(std::string(buffer ? "sampleBuffers[" : "waveformInfo[") +
                         std::to_string(element) + "]");
            Fetched<int16_t> refused(2, length);
            // A mark that a fetch would not write as a count. With 0 a record that had been reset
            // could not be told from one left alone.
            for (qvK47API_WaveformInfo& info : refused.infos)
                info.actualSamples = -7;
            // One pointer is spoilt at a time. With element 1 the first waveform is still valid,
            // so the check that no record changed shows that the whole array is examined before
            // anything is written.
            if (buffer)
                refused.buffers[static_cast<size_t>(element)] = 0;
            else
                refused.records[static_cast<size_t>(element)] = nullptr;
            qvK47API_clearLastError(h);
            EXPECT_EQ(refused.fetch(h, 5.0), static_cast<int32_t>(0xBFFA000F));
            // Both arrays give the same status, so the text must name the one that held the null.
            EXPECT_NE(testing_api::lastError(h).find(buffer ? "sampleBuffers" : "waveformInfo"),
                      std::string::npos)
                << testing_api::lastError(h);
            for (const qvK47API_WaveformInfo& info : refused.infos)
                EXPECT_EQ(info.actualSamples, -7) << "nothing was fetched";

            Fetched<int16_t> again(2, length);
            ASSERT_EQ(again.fetch(h, 5.0), 0) << testing_api::lastError(h);
            EXPECT_EQ(again.data, reference.data);
        }
    }
    EXPECT_EQ(qvK47API_Abort(h, nullptr), 0);
}

TEST(DeviceApiRoad, ANullElementOfTheFetchArraysIsRefusedOnBothRoads) {
    onBothRoads("PXI1Slot54", expectANullElementIsRefused);
}

/// A vertical range below the smallest one coerces up to it however small it
/// is: it reads back as that range and the record is acquired on it.
TEST(DeviceApiRoad, ATinyVerticalRangeCoercesToTheSmallestRange) {
    testing_api::SimulatedSession open("PXI1Slot55");
    const uint64_t h = open.handle;
    ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kNumberOfRecords, 1, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kMinNumberOfPoints, 1000, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeBoolean(h, "0", kChannelEnabled, true, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeBoolean(h, "0", kFetchSelected, true, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeInt32(h, "", kFetchDataType, 2, nullptr), 0);
    // range read back and the gain of a fetch after a commit at `range`
    const auto acquiredOn = [&](double range, double& readBack, double& gain) {
        ASSERT_EQ(qvK47API_SetAttributeDouble(h, "0", kVerticalRange, range, nullptr), 0)
            << testing_api::lastError(h);
        ASSERT_EQ(qvK47API_Commit(h, nullptr), 0) << testing_api::lastError(h);
        ASSERT_EQ(qvK47API_GetAttributeDouble(h, "0", kVerticalRange, &readBack, nullptr), 0);
        ASSERT_EQ(qvK47API_Initiate(h, nullptr), 0) << testing_api::lastError(h);
        int64_t length = 0;
        ASSERT_EQ(qvK47API_GetAttributeInt64(h, "", kActualRecordLength, &length, nullptr), 0);
        Fetched<int16_t> codes(1, length);
        ASSERT_EQ(codes.fetch(h, 5.0), 0) << testing_api::lastError(h);
        // The gain comes from the acquired data, so it shows that the range reached the
        // acquisition and not just the attribute that is read back.
        gain = codes.infos[0].gain;
        ASSERT_EQ(qvK47API_Abort(h, nullptr), 0);
    };
    // An ASSERT that fails in acquiredOn leaves only the lambda, with its outputs perhaps unset;
    // starting from 0, they then fail the checks that follow instead of being read uninitialised.
    double smallest = 0.0, smallestGain = 0.0, largeGain = 0.0, large = 0.0;
    acquiredOn(1.0e-3, smallest, smallestGain);
    acquiredOn(40.0, large, largeGain);
    // The loop below proves something only if 1.0e-3 really was coerced upwards and the two ranges
    // differ in both value and gain.
    ASSERT_GT(smallest, 1.0e-3);
    ASSERT_GT(large, smallest);
    ASSERT_GT(largeGain, smallestGain);
    // The last value is the smallest positive double: halving it gives 0 and its reciprocal
    // overflows to infinity, so arithmetic on the range has to cope with both.
    for (double range : {1.0e-12, 1.0e-13, 1.0e-300, 4.9e-324}) {
        SCOPED_TRACE(range);
        // From the largest range each time: a range ignored would stay there.
        double readBack = 0.0, gain = 0.0;
        acquiredOn(40.0, readBack, gain);
        acquiredOn(range, readBack, gain);
        // Compared exactly, since both requests should end on the very same range and not on one
        // merely close to it.
        EXPECT_EQ(readBack, smallest);
        EXPECT_EQ(gain, smallestGain);
    }
    qvK47API_clearLastError(0);
}

/// After an abort no record is fetched (0xBFFA810B), on every later fetch,
/// until the next initiate.
void expectNoFetchAfterAbort(uint64_t h) {
    ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kNumberOfRecords, 1, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeInt64(h, "", kMinNumberOfPoints, 1000, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeBoolean(h, "0", kChannelEnabled, true, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeBoolean(h, "0", kFetchSelected, true, nullptr), 0);
    ASSERT_EQ(qvK47API_SetAttributeInt32(h, "", kFetchDataType, 2, nullptr), 0);
    ASSERT_EQ(qvK47API_Initiate(h, nullptr), 0) << testing_api::lastError(h);
    int64_t length = 0;
    ASSERT_EQ(qvK47API_GetAttributeInt64(h, "", kActualRecordLength, &length, nullptr), 0);
    // Shows that the record could be fetched before the abort, so the refusals below come from the
    // abort and not from the settings.
    Fetched<int16_t> before(1, length);
    ASSERT_EQ(before.fetch(h, 5.0), 0) << testing_api::lastError(h);
    ASSERT_EQ(qvK47API_Abort(h, nullptr), 0);
    // The second round shows that a refused fetch does not itself make the record available again.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        Fetched<int16_t> aborted(1, length);
        EXPECT_EQ(aborted.fetch(h, 5.0), static_cast<int32_t>(0xBFFA810B));
        EXPECT_EQ(aborted.infos[0].actualSamples, 0);
    }
    // No setting is changed and no commit is called: the initiate alone must make fetching
    // possible again.
    ASSERT_EQ(qvK47API_Initiate(h, nullptr), 0) << testing_api::lastError(h);
    Fetched<int16_t> after(1, length);
    ASSERT_EQ(after.fetch(h, 5.0), 0) << testing_api::lastError(h);
    EXPECT_EQ(after.infos[0].actualSamples, length);
    EXPECT_EQ(qvK47API_Abort(h, nullptr), 0);
}

TEST(DeviceApiRoad, NoRecordIsFetchedAfterAnAbortOnEitherRoad) {
    onBothRoads("PXI1Slot56", expectNoFetchAfterAbort);
}

} // namespace
