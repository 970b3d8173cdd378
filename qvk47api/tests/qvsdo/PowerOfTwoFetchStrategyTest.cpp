/*
 * Checks how the strategy splits a channel mask into fetch requests and shares consumers among
 * them. The mask's lowest channels are taken in groups whose sizes are powers of two, and the same
 * groups repeat for each record. Requests take sample addresses and waveform records from flat
 * arrays ordered by record, then by group, then by channel. An unsupported data type or sample
 * width is refused with the parameter's name and value.
 */
#include <gtest/gtest.h>

#include <set>
#include <vector>

#include "../helpers/PayloadJson.h"
#include "qvsdo/fetch/PowerOfTwoFetchStrategy.h"

using qvsdo::ChannelFetchInfoList;
using qvsdo::ChannelScaling;
using qvsdo::FetchDataType;
using qvsdo::FetchRequest;
using qvsdo::FetchSettings;
using qvsdo::PowerOfTwoFetchStrategy;
using qvsdo::WaveformInfo;

namespace {

// A fetch of `records` records of the channels in `mask`; buffer addresses are
// stand-ins, never written.
struct StrategyFixture {
    FetchSettings settings;
    ChannelFetchInfoList positions{32};
    std::vector<uint64_t> addresses;
    std::vector<WaveformInfo> infos;
    std::vector<WaveformInfo*> infoPointers;
    PowerOfTwoFetchStrategy strategy;

    StrategyFixture(uint32_t mask, uint64_t records, FetchDataType type = FetchDataType::Int16) {
        settings.channels = mask;
        settings.firstRecord = 5;
        settings.numberOfRecords = records;
        settings.samplesPerRecord = 10;
        settings.decimatedSampleRate = 1e6;
        settings.dataType = type;
        settings.binarySampleWidth = 16;
        settings.numberOfChannels = static_cast<uint32_t>(settings.channels.count());
        // Channel c gets gain c + 1 and offset -c, so a coefficient taken from the wrong channel
        // is visible: channel 5 has 6 and -5.
        for (uint32_t c = 0; c < 32; ++c)
            settings.channelScaling.push_back({c + 1.0, -double(c)});
        const size_t waveforms = records * settings.channels.count();
        // Sized in one step before the pointers are taken, since later growth would move the
        // records and leave infoPointers dangling.
        infos.resize(waveforms);
        for (size_t i = 0; i < waveforms; ++i) {
            addresses.push_back(0x1000 * (i + 1));
            infoPointers.push_back(&infos[i]);
        }
    }
    std::vector<FetchRequest> create() {
        return strategy.createConsumers(settings, &positions, settings.channelScaling,
                                        addresses.data(), infoPointers.data());
    }
};

} // namespace

TEST(PowerOfTwoFetchStrategy, GroupsTakePowerOfTwoRunsOfTheLowestChannels) {
    // Each group takes the largest power of two that fits the channels left. Seven channels give 4
    // + 2 + 1; 0xFFFFFFFE has 31 and gives 16 + 8 + 4 + 2 + 1. Gaps do not split a group: 0b100101
    // yields channels 0 and 2 together, then 5.
    const struct {
        uint32_t mask;
        std::vector<uint64_t> groups;
    } cases[] = {
        {0b1111111, {0b1111, 0b110000, 0b1000000}},
        {0b100101, {0b101, 0b100000}},
        {0b111, {0b11, 0b100}},
        {0b1000, {0b1000}},
        {0x80000001, {0x80000001}},
        {0xFFFFFFFF, {0xFFFFFFFF}},
        {0xFFFFFFFE, {0x0001FFFE, 0x01FE0000, 0x1E000000, 0x60000000, 0x80000000}},
        {0, {}},
    };
    for (const auto& c : cases) {
        StrategyFixture f(c.mask, 1);
        std::vector<uint64_t> groups;
        for (const FetchRequest& r : f.create())
            groups.push_back(r.getChannelMask());
        EXPECT_EQ(groups, c.groups) << std::hex << c.mask;
    }
}

TEST(PowerOfTwoFetchStrategy, EveryRecordTakesTheNextAddressesGroupByGroup) {
    StrategyFixture f(0b1111111, 2);
    std::vector<FetchRequest> requests = f.create();
    ASSERT_EQ(requests.size(), 6u);
    // Seven channels make three groups, so two records give six requests: i / 3 is the record
    // counted from 5 and i % 3 the group.
    const uint64_t sizes[] = {4, 2, 1};
    size_t next = 0;
    std::set<qvsdo::DataConsumerInterface*> consumers;
    for (size_t i = 0; i < requests.size(); ++i) {
        FetchRequest& r = requests[i];
        EXPECT_EQ(r.getStartingRecord(), 5 + i / 3);
        ASSERT_EQ(r.getNumberOfWaveforms(), sizes[i % 3]);
        // next runs on across the requests, so an address that is skipped or handed out twice
        // breaks the comparison.
        for (uint64_t k = 0; k < sizes[i % 3]; ++k)
            EXPECT_EQ(r.getSampleBuffers()[k], f.addresses[next++]);
        consumers.insert(r.prepareDataConsumer());
        // The groups' consumers serve every record.
        if (i >= 3) {
            EXPECT_EQ(r.prepareDataConsumer(), requests[i - 3].prepareDataConsumer());
        }
    }
    EXPECT_EQ(next, f.addresses.size());
    EXPECT_EQ(consumers.size(), 3u);
}

TEST(PowerOfTwoFetchStrategy, IntegerRequestsReportTheChannelsCoefficientsScaledOnesUnity) {
    for (FetchDataType type : {FetchDataType::Int16, FetchDataType::Scaled}) {
        StrategyFixture f(0b100101, 1, type);
        // The returned requests are dropped; their construction has already filled the records in
        // f.infos.
        f.create();
        const bool scaled = type == FetchDataType::Scaled;
        // The bits set in 0b100101. Record i belongs to channels[i], so i = 2 is channel 5 with
        // gain 6.
        const uint32_t channels[] = {0, 2, 5};
        for (size_t i = 0; i < 3; ++i) {
            EXPECT_EQ(f.infos[i].gain, scaled ? 1.0 : channels[i] + 1.0) << i;
            EXPECT_EQ(f.infos[i].offset, scaled ? 0.0 : -double(channels[i])) << i;
        }
    }
}

TEST(PowerOfTwoFetchStrategy, TypeOrWidthWithoutConsumerIsRefused) {
    // Type 8 accepts the width 12 that type 2 refuses, so the width is judged together with the
    // type.
    const struct {
        int32_t type;
        int32_t width;
        const char* parameter; // nullptr: accepted
        const char* value;
    } cases[] = {
        {3, 16, "Fetch Data Type", "3"},      {0, 8, "Fetch Data Type", "0"},
        {2, 12, "Binary sample width", "12"}, {1, 0, "Binary sample width", "0"},
        {4, 32, "Binary sample width", "32"}, {8, 12, nullptr, nullptr},
    };
    for (const auto& c : cases) {
        StrategyFixture f(0b11, 1);
        f.settings.dataType = static_cast<FetchDataType>(c.type);
        f.settings.binarySampleWidth = c.width;
        if (!c.parameter) {
            EXPECT_EQ(f.create().size(), 1u);
            continue;
        }
        auto [code, json] = testing_payload::catchStatus([&] { f.create(); });
        EXPECT_EQ(code, qverr::code(0xBFFA0010));
        const auto entries = testing_payload::Payload(json.c_str()).entries();
        ASSERT_EQ(entries.size(), 2u) << json;
        EXPECT_EQ(entries[0].usage, "kUsageTypeParameterName");
        EXPECT_EQ(entries[0].value, c.parameter);
        EXPECT_EQ(entries[1].usage, "kUsageTypeInvalidValue");
        EXPECT_EQ(entries[1].value, c.value);
    }
}
