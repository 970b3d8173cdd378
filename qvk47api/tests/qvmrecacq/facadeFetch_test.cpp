// Records of the simulated module fetched through the facade into every data
// consumer, for one and two channels, every relative position, and chunks cut
// short at odd byte counts: the samples equal the module's generator. A fetch
// that fails part-way (data FIFO, consumer, abort) leaves the next fetches
// their own records.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "hardware/DeviceSettingsRecords.h"
#include "hsaiMrecacq/DataConsumerStrategy.h"
#include "hsaiMrecacq/MultirecordAcquisition.h"
#include "qvdatamanip/DataManipErrors.h"
#include "qvmrecacq/simulatedEngine.h"
#include "qvsdo/fetch/DataConsumer.h"

namespace {

constexpr std::uint64_t kRecords = 3;
constexpr std::uint64_t kPretrigger = 100;
constexpr std::uint64_t kSamples = 1000;
constexpr std::uint64_t kTriggerDelay = 7;
// Each record: the trigger at 107, the first pretrigger sample at 7, 1007
// samples in all, stored from sample 1008 x r of the stream (whole clocks of 4).
constexpr std::uint64_t kTrigger = kPretrigger + kTriggerDelay;
constexpr std::uint64_t kRecordLength = kTrigger + kSamples - kPretrigger;
// About half a record, so a fetch can lie wholly inside it, while one that starts at sample 907
// gets only the 1007 - 907 = 100 samples left.
constexpr std::uint64_t kFetch = 500;

// On its own, 7 * i repeats every 256 samples; 3 * (i / 256) moves each block of 256 by 3 more, so
// data displaced by a whole block still compares unequal. Channel and record shift the pattern by
// 89 and 53. For record 1, channel 1, sample 300: 2100 + 3 + 89 + 53 = 2245, 2245 % 256 = 197,
// which is -59 as a signed byte.
std::int8_t generated(std::uint64_t r, std::uint64_t c, std::uint64_t i) {
    return static_cast<std::int8_t>((7 * i + 3 * (i / 256) + 89 * c + 53 * r) % 256);
}

/// Channels enabled, and the fetch channel selection written for them.
struct Selection {
    const char* name;
    std::uint16_t enabledMask;
    std::uint32_t fetchSelect; ///< requested count, slot count, slot mask
    // The order matters: entry k names the channel whose samples must arrive in buffer k, or in
    // column k of the interleaved bytes.
    std::vector<std::uint32_t> channels;
};

// The selection word holds the requested count from bit 0, the slot count from bit 8 and the slot
// mask from bit 16. Both channels give 2 | 0x200 | 0x30000 = 0x30202. The last entry enables both
// channels but fetches only the second, so bytes of channel 0 in its place would be off by 89.
const Selection kSelections[] = {
    {"channel 0 alone", 0b01, 1u | 2u << 8 | 0b11u << 16, {0}},
    {"both channels", 0b11, 2u | 2u << 8 | 0b11u << 16, {0, 1}},
    {"channel 1 of two", 0b11, 1u | 1u << 8 | 0b10u << 16, {1}},
};

/// A consumer of the record's raw bytes with what it must make of a sample.
struct ConsumerCase {
    const char* name;
    // The consumer case owns the sink and its buffers, the test owns the facade call. `run` builds
    // the sink, hands it to `fetch` once, gets the first sample's position back through the
    // reference, and then compares `count` samples per channel from `start` on.
    std::function<void(std::uint64_t record, const std::vector<std::uint32_t>& channels,
                       std::uint64_t start, std::uint64_t count,
                       const std::function<void(qvmrecacq::DataConsumerStrategyInterface*,
                                                std::uint64_t&)>& fetch)>
        run;
};

/// A converting consumer over one buffer per channel.
template <class Out, class Modifier>
ConsumerCase converting(const char* name, Modifier modifier,
                        std::function<Out(std::int8_t)> expect) {
    // The lambda captures by value because it runs long after the parameters `modifier` and
    // `expect` are gone.
    return {
        name, [=](std::uint64_t record, const std::vector<std::uint32_t>& channels,
                  std::uint64_t start, std::uint64_t count, const auto& fetch) {
            // One modifier per channel. The consumer is given the table's address, so the table is
            // declared first and outlives it.
            const std::vector<Modifier> table(channels.size(), modifier);
            qvsdo::DataConsumer<Out, Modifier> consumer(1, &table);
            std::vector<std::vector<Out>> buffers(channels.size(), std::vector<Out>(kFetch, Out{}));
            std::vector<std::uint64_t> addresses;
            for (auto& b : buffers) {
                addresses.push_back(reinterpret_cast<std::uintptr_t>(b.data()));
            }
            // The consumer writes through these raw addresses, so neither `buffers` nor its inner
            // vectors may be resized from here until the results are compared.
            consumer.prepare(addresses.data(), static_cast<std::uint32_t>(channels.size()), kFetch);
            std::uint64_t first = 0;
            fetch(&consumer, first);
            EXPECT_EQ(first, start);
            std::uint64_t lastChannels = 0;
            std::uint64_t written = 0;
            consumer.getResult(lastChannels, written);
            // Counted per channel, unlike the raw byte consumer below, whose count covers all
            // channels. The assertion is fatal, so after a wrong count the samples are not
            // compared at all.
            ASSERT_EQ(written, count);
            for (std::size_t k = 0; k < channels.size(); ++k) {
                for (std::uint64_t j = 0; j < count; ++j) {
                    ASSERT_EQ(buffers[k][j], expect(generated(record, channels[k], start + j)))
                        << "channel " << channels[k] << " sample " << start + j;
                }
            }
        }};
}

std::vector<ConsumerCase> consumers() {
    using qvdatamanip::StaticCastModifier;
    // Each expectation is plain arithmetic on the generated byte. For -59: shifted right by 1
    // gives -30, as the shift rounds down; times 256 gives -15104; scaled by 0.5 with offset -1.0
    // gives -30.5, which a double holds exactly, so comparing for equality is sound. Left shifts
    // are written as products because shifting a negative value left is undefined before C++20.
    // The factor 16777216 takes -128 to the smallest 32-bit int, so nothing overflows.
    return {
        converting<signed char>("int8", StaticCastModifier{},
                                [](std::int8_t x) { return static_cast<signed char>(x); }),
        converting<signed char>("int8 shifted right", qvsdo::RightShiftModifier{1},
                                [](std::int8_t x) { return static_cast<signed char>(x >> 1); }),
        converting<short>("int16", StaticCastModifier{},
                          [](std::int8_t x) { return static_cast<short>(x); }),
        converting<short>("int16 shifted left", qvsdo::LeftShiftModifier{8},
                          [](std::int8_t x) { return static_cast<short>(x * 256); }),
        converting<int>("int32 shifted left", qvsdo::LeftShiftModifier{24},
                        [](std::int8_t x) { return x * 16777216; }),
        converting<double>("scaled", qvsdo::ChannelScaling{0.5, -1.0},
                           [](std::int8_t x) { return x * 0.5 - 1.0; }),
        {"raw bytes",
         [](std::uint64_t record, const std::vector<std::uint32_t>& channels, std::uint64_t start,
            std::uint64_t count, const auto& fetch) {
             // One flat array for all channels: 1000 bytes for two channels, 500 for one.
             std::vector<signed char> bytes(kFetch * channels.size());
             std::uint64_t copied = 0;
             hsaiMrecacq::TypecastAndCopyDataConsumerStrategy1D<signed char> consumer(
                 bytes.data(), bytes.size(), 0, &copied);
             std::uint64_t first = 0;
             fetch(&consumer, first);
             EXPECT_EQ(first, start);
             ASSERT_EQ(copied, count * channels.size());
             for (std::uint64_t j = 0; j < count; ++j) {
                 for (std::size_t k = 0; k < channels.size(); ++k) {
                     // Channels alternate within each sample: with two channels, sample 3 of the
                     // second one is at 3 * 2 + 1 = 7.
                     ASSERT_EQ(bytes[j * channels.size() + k],
                               generated(record, channels[k], start + j))
                         << "interleaved sample " << j;
                 }
             }
         }},
    };
}

struct Case {
    const Selection* selection;
    std::size_t chunkLimit; ///< 0: whole chunks
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of `Case`; without it a failure would show the parameter as raw bytes.
void PrintTo(const Case& c, std::ostream* os) {
    *os << c.selection->name << ", chunks of at most " << c.chunkLimit;
}

class FacadeFetch : public ::testing::TestWithParam<Case> {};

} // namespace

TEST_P(FacadeFetch, EveryConsumerGetsTheGeneratedSamplesFromEveryPosition) {
    const Case& c = GetParam();
    qvtest::SimulatedEngine engine;
    const char* resource = engine.module.resource();
    nQVAPALS100::tStatus status;
    const qvK47API::ChannelEnableRecord enable{
        static_cast<std::uint16_t>(c.selection->channels.size()), c.selection->enabledMask, 0};
    engine.proxy.setChannelEnableSettings(enable, status);
    engine.proxy.setFetchChannelSelect(c.selection->fetchSelect, status);
    // The channel settings are set first and then committed together, before the facade is
    // initialized on the same session.
    engine.proxy.commitSettings(status);
    ASSERT_EQ(status.code, 0);
    // The delay of 7 is what puts the trigger at 107 instead of 100; the expected positions and
    // timestamps below are derived from it.
    ASSERT_EQ(qvsim_setAcquisitionTiming(resource, QVSIM_TIMING_INSTANT, 1000, kTriggerDelay), 0);
    ASSERT_EQ(qvsim_setFetchChunkLimit(resource, 0, c.chunkLimit), 0);

    hsaiMrecacq::MultirecordAcquisition facade(engine.session, engine.device.get());
    facade.initialize(true);
    facade.commit(true, true, kRecords, kSamples, kPretrigger, 0, true, 4, 10000, nullptr, nullptr);
    facade.prepareForInitiate();
    facade.initiate();
    // No wait is needed after `initiate` with this timing. Fetching only makes sense once all
    // three records are there, hence the fatal check.
    ASSERT_EQ(facade.getAcquisitionStatus().recordsAcquired, kRecords);

    // Mirrors the position the facade keeps for each record. It lives outside the consumer loop
    // because all consumers share one facade and one acquisition.
    std::uint64_t readPosition[kRecords] = {};
    // True for the very first fetch only; the callback clears it, so the later fetches run on the
    // selection already in effect.
    bool selectionChanged = true;
    for (const ConsumerCase& consumer : consumers()) {
        for (std::uint64_t r = 0; r < kRecords; ++r) {
            for (std::uint32_t relativeTo = 0; relativeTo <= 4; ++relativeTo) {
                SCOPED_TRACE(testing::Message() << consumer.name << ", record " << r
                                                << ", relative to " << relativeTo);
                // Offsets and the first sample they give, from the record's layout.
                const std::int64_t offsets[] = {3, -50, 0, -600, 0};
                // The base sample for each value of `relativeTo`. With the offsets, one pass over
                // a record starts at 3, 107 - 50 = 57, 7, 1007 - 600 = 407, and finally where the
                // previous fetch stopped, at 407 + 500 = 907.
                const std::uint64_t bases[] = {0, kTrigger, kTrigger - kPretrigger, kRecordLength,
                                               readPosition[r] != 0 ? readPosition[r]
                                                                    : kTrigger - kPretrigger};
                // A negative offset turns into a huge unsigned number, and the sum wraps back to
                // the right value: 107 plus (2^64 - 50) is 57. The facade gets the offset in the
                // same unsigned form.
                const std::uint64_t start = bases[relativeTo] + offsets[relativeTo];
                // Cuts the fetch at the record's end. It relies on `start` not being past 1007,
                // since the unsigned difference would wrap.
                const std::uint64_t count = std::min(kFetch, kRecordLength - start);
                consumer.run(
                    r, c.selection->channels, start, count,
                    [&](qvmrecacq::DataConsumerStrategyInterface* sink, std::uint64_t& first) {
                        std::uint64_t stamps[4] = {};
                        std::uint64_t written = 0;
                        facade.fetch(r, relativeTo, kFetch, 1000,
                                     static_cast<std::uint64_t>(offsets[relativeTo]), sink, first,
                                     stamps, 4, 4, &written, selectionChanged);
                        selectionChanged = false;
                        // Records lie 1008 samples apart, 1007 rounded up to a multiple of 4, so
                        // record 2 starts at 4096 + 2016 = 6112 and its trigger is at 6219.
                        const std::uint64_t startTime = 0x1000 + 1008 * r;
                        EXPECT_EQ(written, 4u);
                        // The top three bits of a timestamp tell its kind, 1 for the record's
                        // start and 2 for the trigger; the time is in the 61 bits below.
                        EXPECT_EQ(stamps[0], std::uint64_t{1} << 61 | startTime);
                        EXPECT_EQ(stamps[1], std::uint64_t{2} << 61 | (startTime + kTrigger));
                    });
                if (count != 0) {
                    // After the last position this is 907 + 100 = 1007, the record's end; the next
                    // consumer's first fetch, from sample 3, moves it back.
                    readPosition[r] = start + count;
                }
            }
        }
    }
}

// Both limits are odd, so with two interleaved bytes per sample a cut can fall between the
// channels of one sample. The single-slot selection has the lower limit, 333, because its 500
// bytes would fit whole within 777.
INSTANTIATE_TEST_SUITE_P(SelectionsAndChunks, FacadeFetch,
                         ::testing::Values(Case{&kSelections[0], 0}, Case{&kSelections[1], 0},
                                           Case{&kSelections[2], 0}, Case{&kSelections[0], 777},
                                           Case{&kSelections[1], 777}, Case{&kSelections[2], 333}),
                         [](const ::testing::TestParamInfo<Case>& info) {
                             // GoogleTest accepts only letters, digits and underscores in these
                             // names and needs them unique; the fifth case becomes
                             // "4_both_channels_short_chunks".
                             std::string name = std::to_string(info.index) + "_";
                             for (const char* p = info.param.selection->name; *p != '\0'; ++p) {
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name + (info.param.chunkLimit != 0 ? "_short_chunks" : "");
                         });

namespace {

constexpr std::uint64_t kLongRecords = 3;
// With two channels a record is 20,000 bytes, at least 20 chunks of 1,000, so a failure at the
// second or third piece leaves much of the record undelivered.
constexpr std::uint64_t kLongSamples = 10000;

/// Raw bytes of a record, handed on to a flat array; `onPiece` runs before
/// each piece is taken (its count from 1) and may throw.
class CopyingConsumer : public qvmrecacq::DataConsumerStrategyInterface {
public:
    // Keeps a pointer into `bytes`, which must outlive the consumer and keep its size. `copied` is
    // declared ahead of `inner`, so it is already zero when its address is passed on.
    CopyingConsumer(std::vector<signed char>& bytes, std::function<void(int)> onPiece)
        : inner(bytes.data(), bytes.size(), 0, &copied), onPiece(std::move(onPiece)) {}
    std::uint64_t consume(const void* data, std::uint64_t length, std::uint64_t offset) override {
        // When the callback throws, the piece is counted but none of its bytes are copied.
        onPiece(++pieces);
        return inner.consume(data, length, offset);
    }
    void takeRecordReference(std::uint32_t, std::uint64_t, std::uint64_t) override {}
    void moveToNextBuffer() override {}
    bool wantsRecordReference() const override { return false; }

    std::uint64_t copied = 0;
    int pieces = 0;

private:
    hsaiMrecacq::TypecastAndCopyDataConsumerStrategy1D<signed char> inner;
    std::function<void(int)> onPiece;
};

/// Two channels, records of 10,000 samples, chunks of at most 1,000 bytes.
class FailedFetch : public ::testing::Test {
protected:
    // Uses EXPECT because GoogleTest's fatal assertions cannot be used in a constructor;
    // `initiate` is a separate void function and may use them.
    FailedFetch() {
        nQVAPALS100::tStatus status;
        engine.proxy.setChannelEnableSettings({2, 0b11, 0}, status);
        engine.proxy.setFetchChannelSelect(2u | 2u << 8 | 0b11u << 16, status);
        engine.proxy.commitSettings(status);
        EXPECT_EQ(status.code, 0);
        EXPECT_EQ(qvsim_setAcquisitionTiming(resource(), QVSIM_TIMING_INSTANT, 1000, 0), 0);
        EXPECT_EQ(qvsim_setFetchChunkLimit(resource(), 0, 1000), 0);
        facade.initialize(true);
        facade.commit(true, true, kLongRecords, kLongSamples, 0, 0, true, 4, 10000, nullptr,
                      nullptr);
        initiate();
    }
    const char* resource() { return engine.module.resource(); }
    void initiate() {
        facade.prepareForInitiate();
        facade.initiate();
        ASSERT_EQ(facade.getAcquisitionStatus().recordsAcquired, kLongRecords);
    }
    /// Fetches the whole record through a consumer; the bytes it got.
    std::vector<signed char> fetch(std::uint64_t record,
                                   const std::function<void(int)>& onPiece = [](int) {}) {
        // One byte per sample for each of the two channels, interleaved.
        std::vector<signed char> bytes(2 * kLongSamples);
        CopyingConsumer consumer(bytes, onPiece);
        std::uint64_t first = 0;
        std::uint64_t stamps[4] = {};
        std::uint64_t written = 0;
        facade.fetch(record, qvmrecacq::kRelativeToFirstSample, kLongSamples, 1000, 0, &consumer,
                     first, stamps, 4, 4, &written, true);
        // Reached only when the facade returns normally, so a fetch that is meant to fail is not
        // also reported for its missing bytes.
        EXPECT_EQ(consumer.copied, bytes.size());
        return bytes;
    }
    /// Every later fetch gives exactly its record's samples.
    void expectEveryRecordWhole() {
        // Begins with records other than the failed one, where leftover bytes of record 0 would
        // show as wrong samples, and ends with record 0, which must be readable again from its
        // start.
        for (const std::uint64_t r : {1, 2, 0}) {
            SCOPED_TRACE(testing::Message() << "record " << r);
            const std::vector<signed char> bytes = fetch(r);
            for (std::uint64_t i = 0; i < kLongSamples; ++i) {
                for (std::uint64_t c = 0; c < 2; ++c) {
                    ASSERT_EQ(bytes[2 * i + c], generated(r, c, i)) << "sample " << i;
                }
            }
        }
    }
    /// The fetch of record 0 fails with `code`.
    template <class F> void expectFailure(F&& run, std::int32_t code) {
        EXPECT_EQ(testing_payload::catchStatus(run).first, code);
    }

    qvtest::SimulatedEngine engine;
    // Built from the engine's session and device, so it must stay declared after `engine`; it is
    // then also destroyed first.
    hsaiMrecacq::MultirecordAcquisition facade{engine.session, engine.device.get()};
};

} // namespace

TEST_F(FailedFetch, AFifoTimeOutPartWayEndsOnlyThatFetch) {
    ASSERT_EQ(qvsim_injectFpgaStatus(resource(), "QvFpgaDll_AcquireFifoReadElementsU8", -61006,
                                     2, 1),
              0);
    expectFailure([&] { fetch(0); }, -61006);
    expectEveryRecordWhole();
}

TEST_F(FailedFetch, AConsumerThatThrowsEndsOnlyThatFetch) {
    expectFailure(
        [&] {
            // Two pieces are copied before the throw. The error raised in the consumer has to come
            // out of the facade with its code unchanged.
            fetch(0, [](int piece) {
                if (piece == 3) {
                    hsaiMrecacq::raiseDataManipError(qvdatamanip::kErrorIndexOutOfRange);
                }
            });
        },
        qvdatamanip::kErrorIndexOutOfRange);
    expectEveryRecordWhole();
}

TEST_F(FailedFetch, AnAbortFromAnotherThreadBetweenChunksEndsOnlyThatFetch) {
    expectFailure(
        [&] {
            fetch(0, [&](int piece) {
                if (piece == 2) {
                    // Joining makes the abort complete before this piece is copied, so the outcome
                    // does not depend on timing. It also means `abortFetch` must not wait for the
                    // running fetch, which is blocked here in the join.
                    std::thread([&] { facade.getHWControl()->abortFetch(); }).join();
                }
            });
        },
        qvmrecacq::kErrorFetchAborted.code);
    expectEveryRecordWhole();
}

TEST_F(FailedFetch, DataThatCannotBeClearedAwayFailsEveryFetchUntilTheNextInitiate) {
    ASSERT_EQ(qvsim_injectFpgaStatus(resource(), "QvFpgaDll_AcquireFifoReadElementsU8", -61006,
                                     2, 1),
              0);
    // The second injected status hits the plain FIFO read, so clearing away the rest of record 0
    // fails as well.
    ASSERT_EQ(qvsim_injectFpgaStatus(resource(), "QvFpgaDll_ReadFifoU8", -61006, 0, 1), 0);
    expectFailure([&] { fetch(0); }, -61006);
    // Record 1 was never touched and still fails: what is lost is the stream that all records
    // share, not a single record.
    for (const std::uint64_t r : {1, 0}) {
        qvtest::expectEngineError([&] { fetch(r); }, qvmrecacq::kErrorFetchStreamLost,
                                  "qvmrecacq/FetchManager", qvmrecacq::kDebugFetchStreamLost);
    }
    // A new acquisition ends the lost state; the same facade then delivers every record again.
    initiate();
    expectEveryRecordWhole();
}
