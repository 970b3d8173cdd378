/*
 * Feeds raw interleaved sample bytes to the consumers made by a power-of-two fetch strategy and
 * checks what lands in the caller's buffers. The Fetch fixture builds settings, guarded buffers
 * and requests; a test then prepares a consumer from a request, passes it pieces of the stream and
 * reads the buffers back as doubles. A consumer keeps its write position and any unfinished frame
 * between pieces, and preparing it again starts a new record. Small tests pin single rules, and a
 * randomized one compares everything with a simple reference conversion.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "../helpers/PayloadJson.h"
#include "qvsdo/fetch/PowerOfTwoFetchStrategy.h"

using qvsdo::ChannelFetchInfoList;
using qvsdo::ChannelScaling;
using qvsdo::DataConsumerInterface;
using qvsdo::FetchDataType;
using qvsdo::FetchRequest;
using qvsdo::FetchSettings;
using qvsdo::PowerOfTwoFetchStrategy;
using qvsdo::WaveformInfo;

namespace {

// Buffer sizes, element strides and the guard check all use this value, so it relies on each
// enumerator being equal to its sample size in bytes.
size_t outputBytes(FetchDataType type) {
    return static_cast<size_t>(type); // 1, 2, 4 or 8 bytes per sample
}

// Element i of a buffer of the fetch data type, at any byte address.
double readOutput(FetchDataType type, const unsigned char* buffer, size_t i) {
    const unsigned char* p = buffer + i * outputBytes(type);
    switch (type) {
    case FetchDataType::Int8:
        return static_cast<signed char>(*p);
    case FetchDataType::Int16: {
        int16_t v;
        // The buffers may start at any byte, so the value is copied out; dereferencing a cast
        // pointer would be undefined behaviour on a misaligned address.
        std::memcpy(&v, p, 2);
        return v;
    }
    case FetchDataType::Int32: {
        int32_t v;
        std::memcpy(&v, p, 4);
        return v;
    }
    case FetchDataType::Scaled: {
        double v;
        std::memcpy(&v, p, 8);
        return v;
    }
    }
    // NaN compares unequal to everything, itself included, so a type without a case above fails
    // the comparison instead of passing by accident.
    return NAN;
}

// The device's sample in the top bits of the integer output, by arithmetic
// rather than shifts; or scaled.
double reference(FetchDataType type, int width, int64_t x, const ChannelScaling& s) {
    // Narrowing rounds down, as an arithmetic right shift does: -2 / 256 floors to -1, where
    // truncation would give 0. Widening multiplies in 64 bits, so -128 * 16777216 = -2147483648
    // does not overflow. A double holds every 32-bit integer exactly, which lets the tests compare
    // for equality.
    switch (type) {
    case FetchDataType::Int8:
        return width == 8 ? double(x) : std::floor(double(x) / 256.0);
    case FetchDataType::Int16:
        return width == 8 ? double(x * 256) : double(x);
    case FetchDataType::Int32:
        return double(width == 8 ? x * 16777216 : x * 65536);
    case FetchDataType::Scaled:
        return double(x) * s.gain + s.offset;
    }
    return NAN;
}

// Signed raw sample k of an interleaved little-endian stream.
int64_t rawSample(const std::vector<unsigned char>& stream, int width, size_t k) {
    if (width == 8)
        return static_cast<signed char>(stream[k]);
    // The OR of the two bytes is an int from 0 to 65535, and the cast to int16_t restores the
    // sign: FE FF gives 65534, which becomes -2.
    return static_cast<int16_t>(stream[2 * k] | (stream[2 * k + 1] << 8));
}

// Fills the whole storage before a fetch, so a byte that differs from it must have been written
// since.
constexpr unsigned char kGuard = 0xA5;

// One fetch through the strategy: the settings, the caller's buffers (each
// with a leading misalignment and guard bytes) and the requests.
struct Fetch {
    FetchSettings settings;
    ChannelFetchInfoList positions{32};
    std::vector<std::vector<unsigned char>> storage;
    std::vector<uint64_t> addresses;
    std::vector<size_t> misalignment;
    std::vector<WaveformInfo> infos;
    std::vector<WaveformInfo*> infoPointers;
    PowerOfTwoFetchStrategy strategy;
    std::vector<FetchRequest> requests;

    // Allocates one buffer per channel and record. Missing entries in misalign mean a skew of 0.
    Fetch(FetchDataType type, int width, uint32_t mask, uint64_t samples, uint64_t records = 1,
          const std::vector<size_t>& misalign = {}) {
        settings.dataType = type;
        settings.binarySampleWidth = width;
        settings.channels = mask;
        // Derived from the mask so that the two agree; the kernel failure test breaks this
        // agreement on purpose.
        settings.numberOfChannels = static_cast<uint32_t>(settings.channels.count());
        settings.samplesPerRecord = samples;
        settings.numberOfRecords = records;
        settings.decimatedSampleRate = 1e6;
        // Scaling is indexed by channel number, not by position in the mask, and differs for each
        // channel so that a mix-up shows. Raw 4 gives 4 * 0.5 - 1 = 1 on channel 0 but 4 * 1.5 - 2
        // = 4 on channel 1.
        for (uint32_t c = 0; c < 32; ++c)
            settings.channelScaling.push_back({0.5 + c, -1.0 - c});
        const size_t waveforms = records * settings.channels.count();
        // Both vectors get their final size before any pointer into them is taken; growing infos
        // later would leave infoPointers dangling. For the same reason a Fetch should not be
        // copied, since the copy's addresses would still point into the original's buffers.
        storage.resize(waveforms);
        infos.resize(waveforms);
        for (size_t i = 0; i < waveforms; ++i) {
            const size_t skew = i < misalign.size() ? misalign[i] : 0;
            // Four spare samples follow the record, so that a write past its end hits guard bytes
            // and not foreign memory.
            storage[i].assign(skew + (samples + 4) * outputBytes(type), kGuard);
            addresses.push_back(reinterpret_cast<uintptr_t>(storage[i].data() + skew));
            misalignment.push_back(skew);
            infoPointers.push_back(&infos[i]);
        }
        requests = strategy.createConsumers(settings, &positions, settings.channelScaling,
                                            addresses.data(), infoPointers.data());
    }
    double out(size_t waveform, size_t i) const {
        return readOutput(settings.dataType, storage[waveform].data() + misalignment[waveform], i);
    }
    // Bytes of the waveform's storage outside its first `written` samples still hold the guard.
    bool untouchedBeyond(size_t waveform, uint64_t written) const {
        const std::vector<unsigned char>& s = storage[waveform];
        for (size_t b = 0; b < s.size(); ++b) {
            const size_t skew = misalignment[waveform];
            // With a skew of 3 and two Int16 samples written, bytes 3 to 6 are exempt and all
            // others must hold the guard. With written at 0 nothing is exempt, so the check covers
            // the entire buffer.
            const bool inside = b >= skew && b < skew + written * outputBytes(settings.dataType);
            if (!inside && s[b] != kGuard)
                return false;
        }
        return true;
    }
};

// An empty piece still comes with a pointer: null data is refused.
uint64_t feed(DataConsumerInterface* consumer, const std::vector<unsigned char>& bytes) {
    static const unsigned char nothing = 0;
    return consumer->consume(bytes.empty() ? &nothing : bytes.data(), bytes.size(), 0);
}

} // namespace

// Each case is one frame of one channel. For 16 bits, FC FF is -4 and scales to -4 * 0.5 - 1 = -3,
// while 34 12 is 0x1234 and moves up 16 bits to 0x12340000.
TEST(DataConsumer, ConversionPutsTheDeviceSampleIntoTheOutputsTopBitsOrScalesIt) {
    const struct {
        FetchDataType type;
        int width;
        std::vector<unsigned char> raw; // one sample, little endian
        double expected;
    } cases[] = {
        {FetchDataType::Int8, 8, {0x80}, -128},
        {FetchDataType::Int8, 16, {0xFF, 0x12}, 0x12},
        {FetchDataType::Int8, 16, {0xFE, 0xFF}, -1},
        {FetchDataType::Int16, 8, {0x7F}, 0x7F00},
        {FetchDataType::Int16, 8, {0xFF}, -256},
        {FetchDataType::Int16, 16, {0x01, 0x80}, -32767},
        {FetchDataType::Int32, 8, {0x01}, 0x01000000},
        {FetchDataType::Int32, 8, {0x80}, -2147483648.0},
        {FetchDataType::Int32, 16, {0x34, 0x12}, 0x12340000},
        {FetchDataType::Scaled, 8, {0x04}, 1.0},
        {FetchDataType::Scaled, 16, {0x04, 0x00}, 1.0},
        {FetchDataType::Scaled, 16, {0xFC, 0xFF}, -3.0},
    };
    for (const auto& c : cases) {
        Fetch f(c.type, c.width, 0b1, 4); // channel 0 scales by 0.5 and -1
        DataConsumerInterface* consumer = f.requests[0].prepareDataConsumer();
        EXPECT_EQ(feed(consumer, c.raw), 1u);
        EXPECT_EQ(f.out(0, 0), c.expected) << int(c.type) << "/" << c.width;
    }
}

// A consume call returns the frames it completed itself, whereas getResult reports the total since
// the consumer was prepared, counted per channel and not summed over channels.
TEST(DataConsumer, PieceEndingInsideAFrameIsCompletedByTheNextPiece) {
    Fetch f(FetchDataType::Int16, 16, 0b11, 8);
    DataConsumerInterface* consumer = f.requests[0].prepareDataConsumer();
    // Two channels of 16 bits: 7 bytes hold one frame and three bytes of the next.
    EXPECT_EQ(feed(consumer, {1, 0, 2, 0, 3, 0, 4}), 1u);
    uint64_t channels = 0, samples = 0;
    consumer->getResult(channels, samples);
    EXPECT_EQ(channels, 2u);
    EXPECT_EQ(samples, 1u);
    // An empty piece completes nothing and must keep the three carried bytes, because the single
    // byte fed next finishes the frame 3, 4.
    EXPECT_EQ(feed(consumer, {}), 0u);
    EXPECT_EQ(feed(consumer, {0}), 1u);
    EXPECT_EQ(feed(consumer, {5, 0, 6, 0}), 1u);
    consumer->getResult(channels, samples);
    EXPECT_EQ(samples, 3u);
    EXPECT_EQ(f.out(0, 1), 3);
    EXPECT_EQ(f.out(1, 1), 4);
    EXPECT_EQ(f.out(0, 2), 5);
    EXPECT_EQ(f.out(1, 2), 6);

    // A new record drops what the last one left unfinished.
    EXPECT_EQ(feed(consumer, {9}), 0u);
    // Preparing again also moves the write position back to sample 0. If the stray 9 survived, the
    // first sample would be read from the bytes 9 and 7 as 9 + 7 * 256 = 1801 instead of 7.
    consumer = f.requests[0].prepareDataConsumer();
    EXPECT_EQ(feed(consumer, {7, 0, 8, 0}), 1u);
    EXPECT_EQ(f.out(0, 0), 7);
    EXPECT_EQ(f.out(1, 0), 8);
}

TEST(DataConsumer, FramesBeyondTheCapacityAreDroppedAndNotCounted) {
    Fetch f(FetchDataType::Int16, 8, 0b1, 8);
    // The capacity is set before the consumer is prepared, and is lower than the 8 samples the
    // buffer was sized for, so surplus frames would show up as overwritten guard bytes.
    f.requests[0].setNumberOfSamples(3);
    DataConsumerInterface* consumer = f.requests[0].prepareDataConsumer();
    EXPECT_EQ(feed(consumer, {1, 2, 3, 4, 5}), 3u);
    EXPECT_EQ(feed(consumer, {6}), 0u);
    uint64_t channels = 0, samples = 0;
    consumer->getResult(channels, samples);
    EXPECT_EQ(samples, 3u);
    EXPECT_EQ(f.out(0, 2), 0x300);
    EXPECT_TRUE(f.untouchedBeyond(0, 3));
}

TEST(DataConsumer, ConversionStartsAtThePiecesOffset) {
    Fetch f(FetchDataType::Int8, 8, 0b1, 8);
    DataConsumerInterface* consumer = f.requests[0].prepareDataConsumer();
    const unsigned char piece[] = {9, 9, 9, 1, 2};
    // The size covers the whole array including the skipped prefix, so size 5 with offset 3 leaves
    // two samples. An offset equal to the size is a valid empty piece and returns 0.
    EXPECT_EQ(consumer->consume(piece, 5, 3), 2u);
    EXPECT_EQ(consumer->consume(piece, 5, 5), 0u);
    EXPECT_EQ(f.out(0, 0), 1);
    EXPECT_EQ(f.out(0, 1), 2);
}

TEST(DataConsumer, OffsetBeyondThePieceIsRefusedBeforeAnyWrite) {
    Fetch f(FetchDataType::Int8, 8, 0b1, 8);
    DataConsumerInterface* consumer = f.requests[0].prepareDataConsumer();
    const unsigned char piece[] = {1, 2, 3};
    // Offset 4 is one past the largest accepted value for a piece of 3 bytes. The code and the
    // JSON payload are both checked, as is the storage, which must still be all guard bytes.
    auto [code, json] = testing_payload::catchStatus([&] { consumer->consume(piece, 3, 4); });
    EXPECT_EQ(code, -52005);
    const testing_payload::Payload payload(json.c_str());
    EXPECT_EQ(payload.member("error_constant"), "qvapalerr_invalidParameter");
    EXPECT_EQ(payload.member("file"), "qvsdo/fetch/DataConsumer");
    EXPECT_EQ(payload.member("component"), "qvk47api");
    EXPECT_EQ(payload.member("qvsdo_debug"), "strategy array offset is greater than array size");
    EXPECT_TRUE(f.untouchedBeyond(0, 0));
}

TEST(DataConsumer, KernelFailuresAreRaisedForTheTranslatorAndKeepTheCounters) {
    Fetch f(FetchDataType::Int16, 16, 0b11, 8);
    DataConsumerInterface* consumer = f.requests[0].prepareDataConsumer();
    EXPECT_EQ(feed(consumer, {1, 0, 2, 0}), 1u);

    // Modifier tables shorter than the group, down to none.
    PowerOfTwoFetchStrategy shortTable, emptyTable;
    // Only the channel count shrinks. The mask stays 0b11, so the request still groups two
    // waveforms while the table covers one, and further down none.
    f.settings.numberOfChannels = 1;
    std::vector<FetchRequest> requests =
        shortTable.createConsumers(f.settings, &f.positions, f.settings.channelScaling,
                                   f.addresses.data(), f.infoPointers.data());
    DataConsumerInterface* shortConsumer = requests[0].prepareDataConsumer();
    f.settings.numberOfChannels = 0;
    std::vector<FetchRequest> emptyRequests =
        emptyTable.createConsumers(f.settings, &f.positions, f.settings.channelScaling,
                                   f.addresses.data(), f.infoPointers.data());
    DataConsumerInterface* emptyConsumer = emptyRequests[0].prepareDataConsumer();

    // The data is one complete frame of four bytes, so the short table or the null pointer is what
    // makes the call fail, not a lack of input.
    const struct {
        DataConsumerInterface* consumer;
        const void* data;
        int32_t code;
        const char* constant;
    } cases[] = {
        {shortConsumer, "\1\0\2\0", qverr::code(0xBFFA8602),
         "qvdatamanip::kErrorModifierTableTooShort"},
        {emptyConsumer, "\1\0\2\0", qverr::code(0xBFFA8602),
         "qvdatamanip::kErrorModifierTableTooShort"},
        {consumer, nullptr, qverr::code(0xBFFA8604), "qvdatamanip::kErrorNullPointer"},
    };
    for (const auto& c : cases) {
        auto [code, json] =
            testing_payload::catchStatus([&] { c.consumer->consume(c.data, 4, 0); });
        EXPECT_EQ(code, c.code);
        const testing_payload::Payload payload(json.c_str());
        EXPECT_EQ(payload.member("error_constant"), c.constant);
        EXPECT_EQ(payload.member("translator"), "mxlator_qvK47API");
    }
    uint64_t channels = 0, samples = 0;
    consumer->getResult(channels, samples);
    EXPECT_EQ(samples, 1u);
    // The next good frame must land at index 1, directly after the one converted before the
    // failures. This shows that the failed null call moved neither the count nor the write
    // position.
    EXPECT_EQ(feed(consumer, {3, 0, 4, 0}), 1u);
    EXPECT_EQ(f.out(1, 1), 4);
}

// Random channel sets, widths, types, record lengths and capacities, fed in
// pieces cut at any byte, into misaligned buffers from a misaligned source;
// compared with a plain reference de-interleaver.
TEST(DataConsumer, MatchesAPlainReferenceForAnyPiecesAndAlignment) {
    // The fixed seed makes a failing trial repeatable with the same standard library. The
    // distribution's algorithm is left to the implementation, so another library may draw
    // different cases.
    std::mt19937 random(20240611);
    // Yields 0 to n - 1, so n must be at least 1; with 0 the upper bound would wrap to the largest
    // 64-bit value.
    auto below = [&](uint64_t n) {
        return std::uniform_int_distribution<uint64_t>(0, n - 1)(random);
    };
    const FetchDataType types[] = {FetchDataType::Int8, FetchDataType::Int16, FetchDataType::Int32,
                                   FetchDataType::Scaled};
    for (int trial = 0; trial < 400; ++trial) {
        // Every other trial feeds long pieces, at least 256 frames each, so the
        // vector loops of every frame width run, not only their scalar tails.
        const bool longPieces = trial % 2 == 1;
        const FetchDataType type = types[below(4)];
        const int width = below(2) ? 16 : 8;
        const int bytesPerSample = width / 8;
        uint32_t mask = static_cast<uint32_t>(random());
        // One time in three all 32 random bits are kept; otherwise only the lowest 0 to 8. A mask
        // that ends up empty is replaced by a single random channel, so there is always a waveform
        // to fetch.
        mask &= below(3) == 0 ? 0xFFFFFFFFu : (1u << below(9)) - 1; // often few channels
        if (mask == 0)
            mask = 1u << below(32);
        // Short trials go from 0 to 39 samples and so include empty records; long ones have 600 to
        // 1999.
        const uint64_t samples = longPieces ? 600 + below(1400) : below(40);
        const uint64_t records = 1 + below(2);
        std::vector<size_t> misalign;
        for (size_t i = 0; i < records * 32; ++i)
            misalign.push_back(below(8));
        Fetch f(type, width, mask, samples, records, misalign);

        size_t waveform = 0;
        for (FetchRequest& request : f.requests) {
            // May be 0, in which case the request must accept its stream without writing anything.
            const uint64_t capacity = below(samples + 1);
            request.setNumberOfSamples(capacity);
            const size_t group = request.getNumberOfWaveforms();
            const size_t frameBytes = group * bytesPerSample;
            // The stream may be shorter or longer than the capacity. With 600 samples, a long
            // trial gets 596 to 745 frames. The subtraction of 4 cannot wrap, as it is evaluated
            // only for long trials, where samples is at least 600.
            const uint64_t frames =
                longPieces ? samples - 4 + below(samples / 4) : below(samples + 4);
            // Whole frames, then an unfinished one that must not reach the buffers.
            std::vector<unsigned char> stream(frames * frameBytes + below(frameBytes));
            for (unsigned char& b : stream)
                b = static_cast<unsigned char>(random());

            DataConsumerInterface* consumer = request.prepareDataConsumer();
            // The pieces come from a misaligned copy, each with a junk prefix skipped by offset.
            const size_t skew = 1 + below(7);
            std::vector<unsigned char> source(skew + stream.size());
            std::copy(stream.begin(), stream.end(), source.begin() + skew);
            uint64_t total = 0;
            for (size_t at = 0; at < stream.size();) {
                // A short piece may have length 0. It leaves the position where it is and the loop
                // simply draws again. Long pieces also end inside a frame most of the time, so the
                // carry-over is exercised there too.
                const size_t wanted = longPieces
                                          ? (256 + below(256)) * frameBytes + below(frameBytes)
                                          : below(3 * frameBytes + 2);
                const size_t length = std::min<size_t>(wanted, stream.size() - at);
                // The cap keeps the start pointer inside source: at position 0 with a skew of 1,
                // at most one byte can precede the piece.
                const size_t offset = std::min<size_t>(below(4), skew + at);
                total +=
                    consumer->consume(source.data() + skew + at - offset, length + offset, offset);
                at += length;
            }
            // The unfinished frame at the end of the stream is never counted. The sum of the
            // returned counts and the total from getResult must both match this number.
            const uint64_t expected = std::min(frames, capacity);
            uint64_t channels = 0, written = 0;
            consumer->getResult(channels, written);
            ASSERT_EQ(total, expected) << "trial " << trial;
            ASSERT_EQ(written, expected) << "trial " << trial;

            uint32_t channel = 0;
            for (size_t k = 0; k < group; ++k, ++waveform) {
                // Finds the channel of waveform k, which is the k-th set bit in ascending order:
                // mask 0b1010 gives channel 1, then 3. The increment two lines down steps past the
                // channel just used; without it the search would stop at the same bit again.
                while (!(request.getChannelMask() & (uint64_t{1} << channel)))
                    ++channel;
                const ChannelScaling& s = f.settings.channelScaling[channel++];
                for (uint64_t i = 0; i < expected; ++i) {
                    // The samples of a frame lie side by side, so with a group of 4, waveform 2
                    // takes its sample 3 from raw position 3 * 4 + 2 = 14.
                    const int64_t x = rawSample(stream, width, i * group + k);
                    ASSERT_EQ(f.out(waveform, i), reference(type, width, x, s))
                        << "trial " << trial << " waveform " << waveform << " sample " << i;
                }
                ASSERT_TRUE(f.untouchedBeyond(waveform, expected)) << "trial " << trial;
            }
        }
        // The requests together must cover every buffer exactly once; a request missing from the
        // list would otherwise go unnoticed.
        ASSERT_EQ(waveform, f.storage.size());
    }
}
