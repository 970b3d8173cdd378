/*
 * Exercises a fetch request from construction to completion, along with the read positions it
 * shares with later requests. Building a request clears the caller's waveform records and fills in
 * the scaling; timing and sample counts are added by later calls. Settings and positions are
 * reached through pointers, so a change made after construction, or by an earlier request for the
 * same record, shows up in the effective offset. The last tests cover the range checks and the
 * hand-over of buffers to a consumer.
 */
#include <gtest/gtest.h>

#include <stdexcept>
#include <vector>

#include "../helpers/PayloadJson.h"
#include "qvsdo/fetch/DataConsumer.h"
#include "qvsdo/fetch/FetchRequest.h"

using qvsdo::ChannelFetchInfoList;
using qvsdo::ChannelScaling;
using qvsdo::FetchDataType;
using qvsdo::FetchRelativeTo;
using qvsdo::FetchRequest;
using qvsdo::FetchSettings;
using qvsdo::WaveformInfo;

namespace {

// infoPointers holds addresses of this object's own infos, so a copied fixture would still point
// into the original. The buffer addresses are plain numbers and must not be dereferenced.
struct RequestFixture {
    FetchSettings settings;
    ChannelFetchInfoList positions{4};
    std::vector<ChannelScaling> coefficients{{2.0, 0.5}, {3.0, -0.5}};
    WaveformInfo infos[2];
    std::vector<WaveformInfo*> infoPointers{&infos[0], &infos[1]};
    std::vector<uint64_t> buffers{0x1000, 0x2000};

    RequestFixture() {
        settings.samplesPerRecord = 100;
        settings.decimatedSampleRate = 1e6;
        // Filled with nines so that a field the request leaves untouched is noticed.
        for (WaveformInfo& i : infos)
            i = WaveformInfo{9, 9, 9, 9, 9, 9, 9, 9};
    }
    // The default mask 0b0110 selects channels 1 and 2, which use entries 0 and 1 of buffers,
    // records and coefficients: those lists are indexed by position in the mask, not by channel
    // number.
    FetchRequest make(uint64_t record, uint64_t mask = 0b0110,
                      qvsdo::DataConsumerInterface* consumer = nullptr) {
        return FetchRequest(record, &settings, &positions, mask, buffers, infoPointers,
                            &coefficients, consumer);
    }
};

// Records what prepare was given.
struct RecordingConsumer final : qvsdo::DataConsumerInterface {
    uint64_t consume(const void*, uint64_t, uint64_t) override { return 0; }
    void takeRecordReference(uint32_t, uint64_t, uint64_t) override {}
    void moveToNextBuffer() override {}
    bool wantsRecordReference() const override { return false; }
    void prepare(const uint64_t* b, uint32_t count, uint64_t capacity_) override {
        buffers.assign(b, b + count);
        capacity = capacity_;
    }
    void getResult(uint64_t&, uint64_t&) const override {}

    std::vector<uint64_t> buffers;
    uint64_t capacity = 0;
};

} // namespace

TEST(FetchRequest, WaveformRecordsStartClearedWithTheScalingOfTheDataType) {
    RequestFixture f;
    f.settings.dataType = FetchDataType::Int16;
    FetchRequest raw = f.make(0);
    EXPECT_EQ(f.infos[0].gain, 2.0);
    EXPECT_EQ(f.infos[0].offset, 0.5);
    EXPECT_EQ(f.infos[1].gain, 3.0);
    EXPECT_EQ(f.infos[1].offset, -0.5);
    EXPECT_EQ(f.infos[1].actualSamples, 0);
    EXPECT_EQ(f.infos[1].reserved2, 0.0);

    f.settings.dataType = FetchDataType::Scaled;
    // Scaled requests report unity scaling whatever the coefficients say, here replacing the 2.0
    // and 0.5 left by the Int16 request.
    FetchRequest scaled = f.make(0);
    for (const WaveformInfo& i : f.infos) {
        EXPECT_EQ(i.gain, 1.0);
        EXPECT_EQ(i.offset, 0.0);
        EXPECT_EQ(i.absoluteInitialX, 0.0);
    }
    EXPECT_EQ(scaled.getNumberOfWaveforms(), 2u);
    EXPECT_EQ(scaled.getSampleBuffers()[1], 0x2000u);
}

TEST(FetchRequest, NumberOfSamplesCanOnlyBeLowered) {
    RequestFixture f;
    FetchRequest r = f.make(0);
    EXPECT_EQ(r.getNumberOfSamples(), 100u);
    // 500 exceeds the 100 samples per record and leaves the count as it is; 40 is below it and
    // takes effect.
    r.setNumberOfSamples(500);
    EXPECT_EQ(r.getNumberOfSamples(), 100u);
    r.setNumberOfSamples(40);
    EXPECT_EQ(r.getNumberOfSamples(), 40u);
}

TEST(FetchRequest, ReadPointerContinuesWithinARecordAndRestartsForAnother) {
    RequestFixture f;
    f.settings.relativeTo = FetchRelativeTo::ReadPointer;
    FetchRequest first = f.make(3);
    EXPECT_EQ(first.getRelativeTo(), 482);
    EXPECT_EQ(first.getEffectiveOffset(), 0);
    // Start 0 plus 100 delivered samples makes 100 the next read position of record 3.
    first.completeWaveforms(0, 100);
    EXPECT_EQ(f.infos[0].actualSamples, 100);

    FetchRequest second = f.make(3);
    EXPECT_EQ(second.getEffectiveOffset(), 100);
    f.settings.offset = -10;
    // The offset is read from the shared settings at call time: 100 - 10 = 90.
    EXPECT_EQ(second.getEffectiveOffset(), 90);
    second.completeWaveforms(90, 0); // nothing delivered: positions stay
    // Still 100 - 10; had the empty completion stored 90, this would give 80.
    EXPECT_EQ(f.make(3).getEffectiveOffset(), 90);

    f.settings.offset = 0;
    EXPECT_EQ(f.make(4).getEffectiveOffset(), 0);
    f.positions.resetAll();
    EXPECT_EQ(f.make(3).getEffectiveOffset(), 0);
}

TEST(FetchRequest, OtherReferencesKeepTheSettingsOffset) {
    RequestFixture f;
    f.settings.relativeTo = FetchRelativeTo::Trigger;
    f.settings.offset = -7;
    FetchRequest r = f.make(1);
    EXPECT_EQ(r.getRelativeTo(), 483);
    EXPECT_EQ(r.getEffectiveOffset(), -7);
}

TEST(FetchRequest, TimingGoesIntoEveryWaveform) {
    RequestFixture f;
    FetchRequest r = f.make(0);
    r.setWaveformTiming(1.5, -2.5);
    for (const WaveformInfo& i : f.infos) {
        EXPECT_EQ(i.absoluteInitialX, 1.5);
        EXPECT_EQ(i.relativeInitialX, -2.5);
        EXPECT_DOUBLE_EQ(i.xIncrement, 1e-6);
    }
}

TEST(ChannelFetchInfoList, ChannelsAreRangeChecked) {
    ChannelFetchInfoList list(2);
    EXPECT_THROW(list.setReadPosition(2, 0, 0), std::out_of_range);
    EXPECT_THROW(list.getReadPosition(5, 0, true), std::out_of_range);
    list.setReadPosition(1, 7, 42);
    EXPECT_EQ(list.getReadPosition(1, 7, false), 42u);
    EXPECT_EQ(list.getReadPosition(1, 8, false), 0u);
    EXPECT_EQ(list.getReadPosition(1, 7, false), 42u); // without start the entry stays
}

TEST(FetchRequest, PreparesItsConsumerWithItsBuffersAndSampleCount) {
    RequestFixture f;
    RecordingConsumer consumer;
    FetchRequest r = f.make(0, 0b0110, &consumer);
    // The lowered count, not the record's 100 samples, becomes the consumer's capacity.
    r.setNumberOfSamples(40);
    EXPECT_EQ(r.prepareDataConsumer(), &consumer);
    EXPECT_EQ(consumer.buffers, f.buffers);
    EXPECT_EQ(consumer.capacity, 40u);
}

TEST(FetchRequest, MaskBeyondTheDevicesChannelsIsRefusedBeforeAnyPositionMoves) {
    RequestFixture f; // four channels
    f.settings.relativeTo = FetchRelativeTo::ReadPointer;
    // Bits 1 and 4 are set. Channel 1 is valid and channel 4 lies beyond 0 to 3, so a check made
    // inside the update loop would have moved channel 1 before failing.
    FetchRequest r = f.make(3, 0b10010);
    auto [code, json] = testing_payload::catchStatus([&] { r.completeWaveforms(0, 100); });
    EXPECT_EQ(code, qverr::code(0xBFFA0010));
    const auto entries = testing_payload::Payload(json.c_str()).entries();
    ASSERT_EQ(entries.size(), 1u) << json;
    EXPECT_EQ(entries[0].usage, "kUsageTypeChannelName");
    EXPECT_EQ(entries[0].value, "4");
    EXPECT_EQ(f.positions.getReadPosition(1, 3, false), 0u);
    EXPECT_EQ(f.infos[0].actualSamples, 0);
}
