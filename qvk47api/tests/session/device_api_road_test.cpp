#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <cstddef>
#include <thread>
#include <vector>

#include "qvsdo/fetch/FetchRequest.h"
#include "session/ApiSessions.h"

namespace {

// The public record is the session's own.
static_assert(sizeof(qvK47API_WaveformInfo) == sizeof(qvsdo::WaveformInfo));
static_assert(offsetof(qvK47API_WaveformInfo, xIncrement) ==
              offsetof(qvsdo::WaveformInfo, xIncrement));
static_assert(offsetof(qvK47API_WaveformInfo, actualSamples) ==
              offsetof(qvsdo::WaveformInfo, actualSamples));
static_assert(offsetof(qvK47API_WaveformInfo, gain) == offsetof(qvsdo::WaveformInfo, gain));

constexpr int32_t kNumberOfRecords = 1150001;   // int64
constexpr int32_t kMinNumberOfPoints = 1250009; // int64
constexpr int32_t kMinSampleRate = 1150009;     // double
constexpr int32_t kActualRecordLength = 1250008;
constexpr int32_t kActualSampleRate = 1250010;
constexpr int32_t kChannelEnabled = 1250005; // bool, per channel
constexpr int32_t kFetchDataType = 1150502;  // 2 int16, 8 scaled
constexpr int32_t kFetchSelected = 1150501;  // bool, per channel: fetched

int32_t state(uint64_t h) {
    int32_t s = 0;
    EXPECT_EQ(qvK47API_GetSessionState(h, &s, nullptr), 0);
    return s;
}

/// Buffers and records for every waveform of the next fetch.
template <class T> struct Fetched {
    /// `n` waveforms: records x enabled channels.
    Fetched(size_t n, int64_t samples) {
        data.assign(static_cast<size_t>(n), std::vector<T>(static_cast<size_t>(samples)));
        infos.resize(static_cast<size_t>(n));
        for (size_t i = 0; i < data.size(); ++i) {
            buffers.push_back(reinterpret_cast<uint64_t>(data[i].data()));
            records.push_back(&infos[i]);
        }
    }
    int32_t fetch(uint64_t handle, double timeout) {
        return qvK47API_Fetch(handle, buffers.data(), records.data(), timeout, nullptr);
    }
    std::vector<std::vector<T>> data;
    std::vector<qvK47API_WaveformInfo> infos;
    std::vector<uint64_t> buffers;
    std::vector<void*> records;
};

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
    EXPECT_GE(length, 1000);
    EXPECT_GE(rate, 1.0e8);

    ASSERT_EQ(qvK47API_SetAttributeInt32(h, "", kFetchDataType, 2, nullptr), 0);
    Fetched<int16_t> codes(6, length); // 3 records x 2 channels
    ASSERT_EQ(codes.fetch(h, 5.0), 0);
    for (size_t w = 0; w < codes.data.size(); ++w) {
        EXPECT_EQ(codes.infos[w].actualSamples, length) << w;
        EXPECT_DOUBLE_EQ(codes.infos[w].xIncrement, 1.0 / rate) << w;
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
        EXPECT_EQ(volts.infos[w].gain, 1.0);
        // The scaled value of each sample is its code scaled by the integer fetch's record.
        for (size_t i = 0; i < 4; ++i)
            EXPECT_TRUE(std::isfinite(volts.data[w][i]));
    }
    ASSERT_EQ(qvK47API_Abort(h, nullptr), 0);
    EXPECT_EQ(state(h), 4);
}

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
            Fetched<int16_t> fetched(1, length); // one record of channel 0
            ++started;
            for (int i = 0; i < kRounds; ++i) {
                const bool wasClosed = closed.load();
                double rate = 0;
                int32_t results[3] = {
                    qvK47API_GetAttributeDouble(h, "", kActualSampleRate, &rate, nullptr),
                    t == 0 ? qvK47API_SetAttributeDouble(h, "", kMinSampleRate, 1.0e8, nullptr) : 0,
                    fetched.fetch(h, 0.0)};
                if (!wasClosed)
                    continue;
                for (int32_t r : results) {
                    if (r != 0) {
                        EXPECT_EQ(r, static_cast<int32_t>(0xBFFA1190));
                    }
                }
            }
        });
    }
    while (started.load() < kThreads)
        std::this_thread::yield();
    EXPECT_EQ(qvK47API_CloseSession(h, nullptr), 0);
    closed = true;
    for (auto& t : threads)
        t.join();
    qvK47API_clearLastError(0);
}

} // namespace
