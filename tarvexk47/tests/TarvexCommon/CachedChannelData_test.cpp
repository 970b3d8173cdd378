// The fetch cache on its own: what a store keeps, and the conversions of a
// cached fetch between sample kinds.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "TarvexCommon/CachedChannelData.h"

namespace {

using tarvexcommon::tCachedChannelData;

// The hex literal doesn't fit in a signed 32-bit ViStatus, hence the cast. Both constants come out
// negative, whereas VI_SUCCESS is 0.
constexpr ViStatus kNullPointer = static_cast<ViStatus>(0xBFFA000F);
constexpr ViStatus kNoRecordsAvailable = static_cast<ViStatus>(0xBFFA4016);

// Only the sample count, gain and offset vary between tests. The other fields get fixed, mutually
// different values, so a field that is lost or swapped on the way through the cache shows up in
// the volts test below.
WaveformInfo record(std::int32_t samples, double gain, double offset) {
    WaveformInfo info{};
    info.absoluteInitialX = 10.5;
    info.relativeInitialX = -0.25;
    info.xIncrement = 1e-9;
    info.actualSamples = samples;
    info.gain = gain;
    info.offset = offset;
    info.reserved1 = 7.0;
    info.reserved2 = 8.0;
    return info;
}

// Stores one waveform of `samples` under channel 0 of an enabled cache.
template <class T>
void storeOne(tCachedChannelData& cache, FetchDataType type, std::vector<T> samples, double gain,
              double offset, std::uint32_t channel = 0) {
    // `samples` is this helper's own copy and is gone once it returns, so later fetches can only
    // succeed if the cache copied the data during store. T must match `type` by hand: int8 with 1,
    // int16 with 2, int32 with 4, double with 8.
    const WaveformInfo info = record(static_cast<std::int32_t>(samples.size()), gain, offset);
    cache.store(type, &info, {samples.data()}, {channel}, static_cast<ViInt32>(samples.size()));
}

// Fetches channel 0 only and expects success. The check is non-fatal, so a failed fetch still
// returns the zero-filled vector and the caller's comparison fails as well. `info` is overwritten
// by each successful real-valued fetch, which lets a test reuse one variable.
template <class T>
std::vector<T> fetchOne(tCachedChannelData& cache, FetchDataType type, std::size_t n,
                        WaveformInfo& info) {
    std::vector<T> out(n);
    EXPECT_EQ(cache.fetch({0}, static_cast<ViInt32>(n), type, out.data(), &info), VI_SUCCESS);
    return out;
}

class CachedChannelData : public ::testing::Test {
protected:
    // googletest builds a new fixture for each test, so every test starts with an empty, enabled
    // cache. Caches declared inside a test body bypass this and must be enabled there.
    void SetUp() override { cache.setEnabled(true); }
    tCachedChannelData cache;
};

TEST_F(CachedChannelData, IntegerKindsKeepTheirMostSignificantBits) {
    // Stored 8-bit codes {-128, -1, 0, 127} with gain 0.5: as 16-bit codes
    // the values move up 8 bits and the gain down by 2^8, as 32-bit by 2^24.
    storeOne<std::int8_t>(cache, 1, {-128, -1, 0, 127}, 0.5, 0.25);
    WaveformInfo info{};
    // Code times gain must stay the same: -128 * 0.5 is -64, and so is -32768 * 0.5 / 256. The low
    // bits are filled with zeros, so 127 becomes 127 * 256 = 32512 and not 32767. The gains are
    // powers of two, so exact comparison works.
    EXPECT_EQ(fetchOne<std::int16_t>(cache, 2, 4, info),
              (std::vector<std::int16_t>{-32768, -256, 0, 32512}));
    EXPECT_EQ(info.gain, 0.5 / 256.0);
    EXPECT_EQ(info.offset, 0.25);
    EXPECT_EQ(fetchOne<std::int32_t>(cache, 4, 4, info),
              (std::vector<std::int32_t>{INT32_MIN, -16777216, 0, 2130706432}));
    EXPECT_EQ(info.gain, 0.5 / 16777216.0);
    // Reading the stored kind again after two conversions shows that a fetch converts into the
    // caller's memory and leaves the cached codes and gain as they were.
    EXPECT_EQ(fetchOne<std::int8_t>(cache, 1, 4, info),
              (std::vector<std::int8_t>{-128, -1, 0, 127}));
    EXPECT_EQ(info.gain, 0.5);

    // Downwards: the high byte (16-bit) or the top byte and half (32-bit).
    tCachedChannelData wide;
    wide.setEnabled(true);
    // Narrowing rounds down, not towards zero: -257 is 0xFEFF, whose high byte 0xFE is -2, while a
    // division by 256 would truncate to -1. 255 is 0x00FF and gives 0.
    storeOne<std::int16_t>(wide, 2, {-32768, -257, 255, 32767}, 1.0 / 32768, 0.0);
    EXPECT_EQ(fetchOne<std::int8_t>(wide, 1, 4, info),
              (std::vector<std::int8_t>{-128, -2, 0, 127}));
    EXPECT_EQ(info.gain, 256.0 / 32768);
    tCachedChannelData widest;
    widest.setEnabled(true);
    // -65537 is 0xFFFEFFFF: its top half 0xFFFE is -2 as a 16-bit code, its top byte 0xFF is -1 as
    // an 8-bit code.
    storeOne<std::int32_t>(widest, 4, {INT32_MIN, -65537, 65535, INT32_MAX}, 1.0, 0.0);
    EXPECT_EQ(fetchOne<std::int16_t>(widest, 2, 4, info),
              (std::vector<std::int16_t>{-32768, -2, 0, 32767}));
    EXPECT_EQ(info.gain, 65536.0);
    EXPECT_EQ(fetchOne<std::int8_t>(widest, 1, 4, info),
              (std::vector<std::int8_t>{-128, -1, 0, 127}));
    EXPECT_EQ(info.gain, 16777216.0);
}

TEST_F(CachedChannelData, IntegersBecomeVoltsWithUnitGain) {
    storeOne<std::int8_t>(cache, 1, {-100, 0, 50}, 0.01, 0.5);
    WaveformInfo info{};
    const std::vector<double> volts = fetchOne<double>(cache, 8, 3, info);
    EXPECT_DOUBLE_EQ(volts[0], -100 * 0.01 + 0.5);
    EXPECT_DOUBLE_EQ(volts[1], 0.5);
    EXPECT_DOUBLE_EQ(volts[2], 50 * 0.01 + 0.5);
    // The samples are already scaled, so the record must say gain 1 and offset 0; with the stored
    // 0.01 and 0.5 a caller applying the record would scale twice.
    EXPECT_EQ(info.gain, 1.0);
    EXPECT_EQ(info.offset, 0.0);
    // The rest of the record comes from the fetch.
    EXPECT_EQ(info.actualSamples, 3);
    EXPECT_EQ(info.absoluteInitialX, 10.5);
    EXPECT_EQ(info.relativeInitialX, -0.25);
    EXPECT_EQ(info.xIncrement, 1e-9);
    EXPECT_EQ(info.reserved1, 7.0);
    EXPECT_EQ(info.reserved2, 8.0);
}

TEST_F(CachedChannelData, VoltsAreRequantisedAroundTheMiddleOfTheirRange) {
    // 0 to 2 V: middle 1, step 2/254 (8-bit), 2/65534 (16-bit), 2/4294967294 (32-bit).
    storeOne<double>(cache, 8, {0.0, 1.0, 2.0}, 1.0, 0.0);
    WaveformInfo info{};
    // 0 V gives (0 - 1) / (2 / 254) = -127 and 2 V gives 127. The 254 steps lie evenly around code
    // 0, so -128 is not used here.
    EXPECT_EQ(fetchOne<std::int8_t>(cache, 1, 3, info), (std::vector<std::int8_t>{-127, 0, 127}));
    EXPECT_DOUBLE_EQ(info.gain, 2.0 / 254);
    EXPECT_EQ(info.offset, 1.0);
    EXPECT_EQ(fetchOne<std::int16_t>(cache, 2, 3, info),
              (std::vector<std::int16_t>{-32767, 0, 32767}));
    EXPECT_DOUBLE_EQ(info.gain, 2.0 / 65534);
    EXPECT_EQ(fetchOne<std::int32_t>(cache, 4, 3, info),
              (std::vector<std::int32_t>{-2147483647, 0, 2147483647}));
    EXPECT_DOUBLE_EQ(info.gain, 2.0 / 4294967294.0);

    // The range always holds 0: 1 to 3 V spans 0 to 3 V (middle 1.5).
    tCachedChannelData positive;
    positive.setEnabled(true);
    // 1.5 V is the middle of 0 to 3 V and gets code 0; were the range taken from the samples
    // alone, it would be the lowest code. 3 V gives 1.5 / (3 / 254) = 127.
    storeOne<double>(positive, 8, {1.5, 3.0}, 1.0, 0.0);
    EXPECT_EQ(fetchOne<std::int8_t>(positive, 1, 2, info), (std::vector<std::int8_t>{0, 127}));
    EXPECT_DOUBLE_EQ(info.gain, 3.0 / 254);
    EXPECT_EQ(info.offset, 1.5);

    // A sample that is not a number becomes code 0 and leaves the range alone.
    tCachedChannelData odd;
    odd.setEnabled(true);
    storeOne<double>(odd, 8, {std::nan(""), 2.0}, 1.0, 0.0);
    EXPECT_EQ(fetchOne<std::int8_t>(odd, 1, 2, info), (std::vector<std::int8_t>{0, 127}));
    EXPECT_DOUBLE_EQ(info.gain, 2.0 / 254);

    // All zero: step 1.
    tCachedChannelData flat;
    flat.setEnabled(true);
    // The range is 0 wide here, and a step of 0 / 254 would leave nothing to divide by.
    storeOne<double>(flat, 8, {0.0, 0.0}, 1.0, 0.0);
    EXPECT_EQ(fetchOne<std::int8_t>(flat, 1, 2, info), (std::vector<std::int8_t>{0, 0}));
    EXPECT_EQ(info.gain, 1.0);
    EXPECT_EQ(info.offset, 0.0);
}

TEST_F(CachedChannelData, StoreKeepsOneKindAndReplacesNodesOfTheSameKind) {
    storeOne<std::int8_t>(cache, 1, {1, 2}, 1.0, 0.0);
    EXPECT_EQ(cache.kind(), 1);
    storeOne<double>(cache, 8, {5.0, 6.0}, 1.0, 0.0); // another kind: ignored
    WaveformInfo info{};
    EXPECT_EQ(fetchOne<std::int8_t>(cache, 1, 2, info), (std::vector<std::int8_t>{1, 2}));
    storeOne<std::int8_t>(cache, 1, {3}, 1.0, 0.0);
    EXPECT_EQ(fetchOne<std::int8_t>(cache, 1, 1, info), (std::vector<std::int8_t>{3}));
    EXPECT_EQ(info.actualSamples, 1);

    // Clearing drops the kind along with the data, so the cache accepts doubles again; it stays
    // enabled. Note that kind() is not the fetch type: type 8 reports 4, and 0 means nothing is
    // stored.
    cache.clear();
    EXPECT_EQ(cache.kind(), 0);
    EXPECT_FALSE(cache.holds(0));
    storeOne<double>(cache, 8, {5.0}, 1.0, 0.0);
    EXPECT_EQ(cache.kind(), 4);
}

TEST_F(CachedChannelData, NothingIsStoredWhenDisabledOrForAComplexType) {
    cache.setEnabled(false);
    storeOne<std::int8_t>(cache, 1, {1}, 1.0, 0.0);
    EXPECT_FALSE(cache.holds(0));
    cache.setEnabled(true);
    // The refused complex store must leave the kind at 0, or it would block later stores of
    // another kind. These checks also show that re-enabling doesn't bring back the store made
    // while disabled.
    storeOne<std::int16_t>(cache, 1001, {1, 2}, 1.0, 0.0);
    EXPECT_FALSE(cache.holds(0));
    EXPECT_EQ(cache.kind(), 0);
}

TEST_F(CachedChannelData, LongWaveformsKeepTheirFirst300000Samples) {
    const std::size_t length = 300001;
    std::vector<std::int8_t> samples(length, 5);
    samples[299999] = 9;
    storeOne<std::int8_t>(cache, 1, samples, 1.0, 0.0);
    // Filled with -1 and fetched directly, since fetchOne's zero-filled buffer isn't visible to
    // the test beforehand. The last element must keep its -1: the fetch succeeds but delivers one
    // sample fewer than asked.
    std::vector<std::int8_t> out(length, -1);
    WaveformInfo info{};
    EXPECT_EQ(cache.fetch({0}, static_cast<ViInt32>(length), 1, out.data(), &info), VI_SUCCESS);
    EXPECT_EQ(info.actualSamples, 300000);
    EXPECT_EQ(out[0], 5);
    EXPECT_EQ(out[299999], 9);
    EXPECT_EQ(out[300000], -1);
}

TEST_F(CachedChannelData, FetchWalksTheRequestedChannelsInOrder) {
    std::vector<std::int16_t> zero{1, 2, 3}, two{7, 8, 9};
    // Records pair with waveforms by position, not by channel number: gain 1 goes to channel 2 and
    // gain 2 to channel 0.
    const WaveformInfo infos[2] = {record(3, 1.0, 0.0), record(2, 2.0, 0.0)};
    // Channel list "2,0": waveform 0 belongs to channel 2.
    cache.store(2, infos, {two.data(), zero.data()}, {2, 0}, 3);

    // Channels 0, 1 (nothing cached) and 2, two samples each: the channel
    // without a record gets 0 samples and fails the call as the device would.
    std::vector<std::int16_t> out(6, -1);
    WaveformInfo records[3] = {};
    records[1].gain = 42.0;
    records[1].actualSamples = 7;
    // Each requested channel owns a slot of two samples by its place in the list, so channel 2
    // lands at index 4. The failure of channel 1 doesn't stop the walk; its slot and gain stay
    // untouched and only its actualSamples is set to 0.
    EXPECT_EQ(cache.fetch({0, 1, 2}, 2, 2, out.data(), records), kNoRecordsAvailable);
    EXPECT_EQ(out, (std::vector<std::int16_t>{1, 2, -1, -1, 7, 8}));
    EXPECT_EQ(records[0].gain, 2.0);
    EXPECT_EQ(records[0].actualSamples, 2);
    EXPECT_EQ(records[1].gain, 42.0);
    EXPECT_EQ(records[1].actualSamples, 0);
    EXPECT_EQ(records[2].gain, 1.0);
    EXPECT_EQ(cache.fetch({0, 2}, 2, 2, out.data(), records), VI_SUCCESS);
}

TEST_F(CachedChannelData, AnEmptyOrDisabledCacheFailsWithNoSamples) {
    std::vector<std::int8_t> out(4, -1);
    WaveformInfo info{};
    info.actualSamples = 4;
    EXPECT_EQ(cache.fetch({0}, 4, 1, out.data(), &info), kNoRecordsAvailable);
    EXPECT_EQ(info.actualSamples, 0);
    storeOne<std::int8_t>(cache, 1, {1, 2}, 1.0, 0.0);
    cache.setEnabled(false);
    // Set again because the previous fetch left 0 here, which would hide a disabled fetch that
    // never writes the count.
    info.actualSamples = 4;
    EXPECT_EQ(cache.fetch({0}, 4, 1, out.data(), &info), kNoRecordsAvailable);
    EXPECT_EQ(info.actualSamples, 0);
    EXPECT_EQ(out, std::vector<std::int8_t>(4, -1));
}

TEST_F(CachedChannelData, AComplexFetchReturnsTheStatusAndLeavesTheMemory) {
    storeOne<std::int8_t>(cache, 1, {1, 2}, 1.0, 0.0);
    std::vector<std::int8_t> out(8, -1);
    WaveformInfo info{};
    info.gain = 42.0;
    // Success doesn't mean that data arrived: both the buffer and the record keep their earlier
    // contents.
    EXPECT_EQ(cache.fetch({0}, 2, 1000, out.data(), &info), VI_SUCCESS);
    EXPECT_EQ(out, std::vector<std::int8_t>(8, -1));
    EXPECT_EQ(info.gain, 42.0);
}

TEST_F(CachedChannelData, MissingMemoryFailsThatFetchOnly) {
    storeOne<std::int8_t>(cache, 1, {1, 2}, 1.0, 0.0);
    WaveformInfo info{};
    EXPECT_EQ(cache.fetch({0}, 2, 1, nullptr, &info), kNullPointer);
    EXPECT_EQ(cache.fetch({0}, 2, 1, nullptr, nullptr), kNullPointer);
    // No samples due: no memory needed.
    EXPECT_EQ(cache.fetch({0}, 0, 1, nullptr, &info), VI_SUCCESS);
    EXPECT_EQ(info.actualSamples, 0);
    // The next fetch with memory is served.
    std::vector<std::int8_t> out(2);
    EXPECT_EQ(cache.fetch({0}, 2, 1, out.data(), &info), VI_SUCCESS);
    EXPECT_EQ(out, (std::vector<std::int8_t>{1, 2}));
}

TEST_F(CachedChannelData, StoreReadsNoMoreThanTheFetchDelivered) {
    // Three channels listed, two waveforms delivered; a record claiming more
    // samples than the caller's slot holds keeps the slot's count.
    std::vector<std::int8_t> a{1, 2}, b{3, 4};
    // The second record claims 1000 samples but `b` holds two. The slot size passed to store, 2,
    // has to cap the count, or the copy would run past the end of `b`.
    WaveformInfo infos[2] = {record(2, 1.0, 0.0), record(1000, 1.0, 0.0)};
    cache.store(1, infos, {a.data(), b.data()}, {0, 1, 2}, 2);
    EXPECT_TRUE(cache.holds(0));
    EXPECT_TRUE(cache.holds(1));
    EXPECT_FALSE(cache.holds(2));
    std::vector<std::int8_t> out(4);
    WaveformInfo records[2] = {};
    // Asking for four samples shows the count that was kept: the request itself would allow more
    // than 2.
    EXPECT_EQ(cache.fetch({1}, 4, 1, out.data(), records), VI_SUCCESS);
    EXPECT_EQ(records[0].actualSamples, 2);
}

} // namespace
