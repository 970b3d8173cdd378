// Fetching records from the real hardware object over the simulated module: the fetch
// channel selection, the record timestamp words and the times stamped into the waveforms.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "hardware/FetchChannelSelectSettings.h"
#include "hardware/GarnelHardware.h"
#include "hardware/GarnelHardwareFactory.h"
#include "hardware/TimestampUtilities.h"
#include "hardware/realHardware.h"
#include "helpers/PayloadJson.h"
#include "qvsdo/fetch/DataConsumer.h"
#include "qvsdo/fetch/FetchRequest.h"

namespace {

using qvK47API::buildFetchChannelSelect;
using qvK47API::FetchChannelSelectSettings;
using qvK47API::parseRecordTimestamps;
using qvK47API::RecordTimestamps;

// Request code used to look up the last channel selection the driver sent.
constexpr std::uint32_t kSetFetchChannelSelect = 0xC0200110;
// One sample lasts 2 ns at this rate, which turns the sample counts in these tests into times.
constexpr double kK47Rate = 500e6; // samples per second of the K47 without interleaving
// 100 samples are 200 ns at the normal rate.
constexpr std::uint64_t kPretrigger = 100;
// The simulated module's first start timestamp.
constexpr std::uint64_t kFirstStart = 0x1000;

// Builds a timestamp word with the kind in the top three bits and the value in the low 61, so
// word(1, 7) is 0x2000000000000007. The value must stay below 2^61, or its upper bits would be
// mixed into the kind.
std::uint64_t word(std::uint64_t id, std::uint64_t value) {
    return id << 61 | value;
}

// --- channel selection -----------------------------------------------------------------------

TEST(FetchChannelSelect, PacksRequestedChannelsIntoTheSlotsOfTheEnabledGroups) {
    // In each expected triple the first number is the count of requested channels and the second
    // the count of slots set in the third, the slot mask. The group size is the number of enabled
    // channels rounded up to a power of two. With four slots and two channels enabled, channel 0
    // owns slots 0 and 2, hence 0b0101.
    struct Case {
        std::uint32_t channels;
        std::uint64_t enabled;
        std::uint64_t requested;
        FetchChannelSelectSettings expected;
    };
    for (const Case& c : {
             // With both channels enabled each has one slot. In the next row only one is enabled,
             // so it fills both slots. The row with mask 0b10 shows that a slot follows the
             // position among the enabled channels: channel 1 alone also gets 0b11.
             Case{2, 0b11, 0b10, {1, 1, 0b10}},
             Case{2, 0b01, 0b01, {1, 2, 0b11}},
             Case{2, 0b11, 0b11, {2, 2, 0b11}},
             Case{2, 0b10, 0b10, {1, 2, 0b11}},
             Case{4, 0b0111, 0b0100, {1, 1, 0b0100}}, // group of 4, slot 3 unused
             Case{4, 0b0011, 0b0001, {1, 2, 0b0101}}, // two groups of 2
         }) {
        EXPECT_EQ(buildFetchChannelSelect(c.channels, c.enabled, c.requested), c.expected)
            << c.channels << " " << c.enabled << " " << c.requested;
    }
}

// Each refusal carries the same code, so the "line" member is what tells which check fired.
TEST(FetchChannelSelect, RefusedSelectionsNameTheirSite) {
    struct Case {
        std::uint32_t channels;
        std::uint64_t enabled;
        std::uint64_t requested;
        int line;
    };
    // In order: three channels enabled on a two-channel module, two on a one-channel module, a
    // requested bit 16 just above the 16-bit range, and no enabled channel at all.
    for (const Case& c : {Case{2, 0b111, 0b1, 102}, Case{1, 0b11, 0b1, 102},
                          Case{2, 0b1, 0x10000, 112}, Case{2, 0, 0b1, 97}}) {
        const auto [code, json] = testing_payload::catchStatus(
            [&] { (void)buildFetchChannelSelect(c.channels, c.enabled, c.requested); });
        EXPECT_EQ(code, -52003) << c.line;
        const testing_payload::Payload payload(json.c_str());
        EXPECT_EQ(payload.member("file"), "TarvexFPGA_cpp/FetchChannelSelectSettings");
        EXPECT_EQ(payload.member("line"), std::to_string(c.line));
        EXPECT_EQ(payload.member("error_constant"), "nQVAPALS100_tStatus_kSoftwareFault");
    }
    // An enabled mask above 16 bits with enough channels for its group.
    const auto [code, json] = testing_payload::catchStatus(
        [&] { (void)buildFetchChannelSelect(255, 0x10001, 0b1); });
    // Two enabled bits fit easily into 255 channels, so the count check passes and the width check
    // is the one reached.
    EXPECT_EQ(code, -52003);
    EXPECT_EQ(testing_payload::Payload(json.c_str()).member("line"), "107");
}

// --- timestamp words -------------------------------------------------------------------------

TEST(RecordTimestampWords, EachKindGoesToItsField) {
    // The kinds come in the order 4, 1, 2, 3, so fields are chosen by kind and not by position.
    // The value 2^61 - 1 is the largest a word can carry and shows that the kind bits are stripped
    // completely.
    const RecordTimestamps t = parseRecordTimestamps(std::vector<std::uint64_t>{
        word(4, 5), word(1, 7), word(2, (std::uint64_t{1} << 61) - 1), word(3, 0x08000000)});
    EXPECT_TRUE(t.hasStart && t.hasReference && t.hasSubSample && t.hasSynchronizedReference);
    EXPECT_EQ(t.synchronizedReferenceTimestamp, 5u);
    EXPECT_EQ(t.startTimestamp, 7u);
    EXPECT_EQ(t.referenceTimestamp, (std::uint64_t{1} << 61) - 1);
    EXPECT_EQ(t.subSampleOffset, 1.0);

    // An empty list is no error. It yields no timestamps, and the caller has to look at the flags
    // before using a value.
    const RecordTimestamps empty = parseRecordTimestamps({});
    EXPECT_FALSE(empty.hasStart || empty.hasReference || empty.hasSubSample ||
                 empty.hasSynchronizedReference);
}

TEST(RecordTimestampWords, SubSamplePositionIsSignedWithTwentySevenFractionBits) {
    struct Case {
        std::uint64_t low;
        double samples;
    };
    // Value: the low 32 bits as a signed number / 2^27; the high value bits are ignored.
    for (const Case& c : {Case{0x08000000, 1.0}, Case{0xF8000000, -1.0}, Case{0x04000000, 0.5},
                          Case{0x80000000, -16.0}, Case{0x1234567800000000 | 0x08000000, 1.0},
                          Case{1, 1.0 / 134217728.0}}) {
        // The mask keeps the value out of the kind bits, otherwise the word could turn into
        // another kind. Exact comparison works because these results are binary fractions that a
        // double holds without rounding.
        EXPECT_EQ(parseRecordTimestamps(std::vector<std::uint64_t>{word(3, c.low & ((std::uint64_t{1} << 61) - 1))})
                      .subSampleOffset,
                  c.samples)
            << std::hex << c.low;
    }
}

// A repeated kind is refused even when both words carry the same value. A valid word in front does
// not hide an invalid one behind it, as the row with kinds 1 and 5 shows.
TEST(RecordTimestampWords, DuplicatesAndInvalidKindsAreRefused) {
    struct Case {
        std::vector<std::uint64_t> words;
        int line;
        const char* message;
    };
    const std::vector<Case> cases = {
        {{word(1, 1), word(2, 2), word(1, 3)}, 45, "Start trigger timestamp must be unique!"},
        {{word(2, 1), word(2, 1)}, 58, "Reference trigger timestamp must be unique!"},
        {{word(3, 1), word(3, 1)}, 71, "Sub-sample reference trigger timestamp must be unique!"},
        {{word(4, 1), word(4, 1)}, 86, "Synchronized reference trigger timestamp must be unique!"},
        {{word(0, 1)}, 97, "Invalid timestamp ID!"},
        {{word(1, 1), word(5, 1)}, 97, "Invalid timestamp ID!"},
        {{word(7, 1)}, 97, "Invalid timestamp ID!"},
    };
    for (const Case& c : cases) {
        const auto [code, json] =
            testing_payload::catchStatus([&] { (void)parseRecordTimestamps(c.words); });
        EXPECT_EQ(code, -52003) << c.message;
        const testing_payload::Payload payload(json.c_str());
        EXPECT_EQ(payload.member("file"), "TarvexFPGA_cpp/TimestampUtilities");
        EXPECT_EQ(payload.member("line"), std::to_string(c.line));
        EXPECT_EQ(payload.member("msg"), c.message);
        EXPECT_EQ(payload.member("translator"), "mxlator_qvK47API");
    }
}

// --- fetch over the simulated module ---------------------------------------------------------

class GarnelHardwareFetch : public ::testing::Test {
protected:
    // The default request reads 50 samples from the first pretrigger sample at the full rate.
    // Tests change settings before they call fetch.
    void SetUp() override {
        hardware = qvK47API::createHardware(module.resource(), module.bitfile().c_str(), nullptr,
                                            "Dev1", false);
        settings.samplesPerRecord = 50;
        settings.decimatedSampleRate = kK47Rate;
        settings.relativeTo = qvsdo::FetchRelativeTo::Pretrigger;
    }
    /// Acquires `records` records of 1000 samples, kPretrigger of them before the trigger.
    void acquire(std::uint32_t enabledMask, std::uint64_t records = 1) {
        // The order matters: the records are committed first, then the acquisition is prepared,
        // then started.
        hardware->commitRecords(records, 1000, kPretrigger, true, enabledMask, 0);
        hardware->prepareForInitiate();
        hardware->initiate();
        // Bounded so that an acquisition that never finishes fails the test instead of hanging it.
        for (int poll = 0; poll < 1000 && !hardware->isAcquisitionDone(); ++poll) {
        }
        // ASSERT leaves only this helper, not the calling test, which goes on with the failure
        // recorded.
        ASSERT_TRUE(hardware->isAcquisitionDone());
    }
    // Prepares one buffer and one info per requested channel, so mask 0b11 gives two of each. The
    // request refers to members of the fixture, and the next call replaces the storage, so only
    // the latest request may be used.
    qvsdo::FetchRequest request(std::uint64_t record, std::uint64_t channelMask) {
        const std::size_t n = static_cast<std::size_t>(__builtin_popcountll(channelMask));
        // Storage gets its final size before addresses are taken below. A later resize could move
        // it and leave the request with dangling pointers.
        samples.assign(n, std::vector<signed char>(settings.samplesPerRecord));
        // Fresh infos keep the values of an earlier fetch from passing as results of this one.
        infos.assign(n, qvsdo::WaveformInfo{});
        buffers.clear();
        infoPointers.clear();
        for (std::size_t k = 0; k < n; ++k) {
            buffers.push_back(reinterpret_cast<std::uintptr_t>(samples[k].data()));
            infoPointers.push_back(&infos[k]);
        }
        return qvsdo::FetchRequest(record, &settings, &positions, channelMask, buffers,
                                   infoPointers, &scaling, &consumer);
    }
    // The separate flag makes it possible to send a request with no adjustment at all, which
    // differs from one that carries an adjustment of zero.
    void fetch(std::uint64_t record, std::uint64_t channelMask, double timeAdjustment = 0.0,
               bool adjust = false) {
        qvsdo::FetchRequest r = request(record, channelMask);
        if (adjust) {
            r.setTimeAdjustment(timeAdjustment);
        }
        hardware->fetch(r, 1000);
    }
    // Only the first four bytes are copied, while the expected 8 is the length of the whole
    // request input.
    std::uint32_t lastSelectionWord() {
        std::uint32_t word = 0;
        EXPECT_EQ(qvsim_lastRequestInput(module.resource(), kSetFetchChannelSelect, &word,
                                         sizeof word),
                  8u);
        return word;
    }
    // Gives access to the caches, which the interface type does not offer here. The cast to a
    // reference throws if the factory returned another class.
    qvK47API::GarnelHardware& real() { return dynamic_cast<qvK47API::GarnelHardware&>(*hardware); }

    // Comes before hardware so that it is destroyed after it.
    qvtest::SimulatedModule module;
    std::shared_ptr<qvK47API::GarnelHardwareInterface> hardware;
    qvsdo::FetchSettings settings;
    qvsdo::ChannelFetchInfoList positions{2};
    std::vector<qvsdo::ChannelScaling> scaling{{1.0, 0.0}, {1.0, 0.0}};
    std::vector<qvdatamanip::StaticCastModifier> table{2};
    qvsdo::DataConsumer<signed char, qvdatamanip::StaticCastModifier> consumer{1, &table};
    std::vector<std::vector<signed char>> samples;
    std::vector<qvsdo::WaveformInfo> infos;
    std::vector<std::uint64_t> buffers;
    std::vector<qvsdo::WaveformInfo*> infoPointers;
};

TEST_F(GarnelHardwareFetch, WritesTheChannelSelectionAndReportsAChangeOnlyWhenItChanged) {
    acquire(0b11);
    fetch(0, 0b10);
    // The three parts of the selection sit in separate bytes: 1, 1 shifted by 8 and 0b10 shifted
    // by 16 give 0x00020101, matching the cached triple below.
    EXPECT_EQ(lastSelectionWord(), 1u | 1u << 8 | 0b10u << 16);
    EXPECT_EQ(real().getFetchChannelSelectCache(), (FetchChannelSelectSettings{1, 1, 0b10}));
    // The engine re-reads its lane traits only for a changed selection.
    qvsim_clearLog(module.resource());
    // The same selection again: the request is still sent to the module, but command18 is not, as
    // nothing changed.
    fetch(0, 0b10);
    EXPECT_EQ(module.count("setFetchChannelSelect"), 1);
    EXPECT_EQ(module.count("command18"), 0);
    fetch(0, 0b01);
    // The log was not cleared in between, so this single count belongs to the change from channel
    // 1 to channel 0.
    EXPECT_EQ(module.count("command18"), 1);

    // The same channel 0 request now packs differently because only one channel is enabled: it
    // takes both slots and the word becomes 0x00030201. The selection depends on the committed
    // records as well as on the request.
    acquire(0b01);
    fetch(0, 0b01);
    EXPECT_EQ(lastSelectionWord(), 1u | 2u << 8 | 0b11u << 16);
}

TEST_F(GarnelHardwareFetch, AChannelTheRecordsDoNotHoldIsRefusedWithoutASelection) {
    // The module would deliver another channel's samples in its place. An empty enabled mask
    // cannot come from the session (it commits channel 0 then); the fetch must still end.
    const struct {
        // In the second row channel 0 is present and channel 1 is not; the whole fetch is refused
        // and the error names the missing channel.
        std::uint32_t enabled;
        std::uint64_t requested;
        const char* usage;
    } cases[] = {
        {0b01, 0b10, R"("kUsageTypeChannelName","value":"1")"},
        {0b01, 0b11, R"("kUsageTypeChannelName","value":"1")"},
        {0b10, 0b01, R"("kUsageTypeChannelName","value":"0")"},
        {0, 0b01, R"("kUsageTypeChannelName","value":"0")"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.enabled) + " " + std::to_string(c.requested));
        // The records are only committed, never started, so the refusal cannot depend on acquired
        // data.
        hardware->commitRecords(1, 1000, kPretrigger, true, c.enabled, 0);
        qvsim_clearLog(module.resource());
        const auto [code, json] = testing_payload::catchStatus([&] { fetch(0, c.requested); });
        // Cast to unsigned because the status is a negative 32-bit number while the constant is
        // written in hex.
        EXPECT_EQ(static_cast<std::uint32_t>(code), 0xBFFA0010u);
        EXPECT_NE(json.find(c.usage), std::string::npos) << json;
        // The check has to come before the module is touched, so no selection may have been sent.
        EXPECT_EQ(module.count("setFetchChannelSelect"), 0);
    }
}

TEST_F(GarnelHardwareFetch, StampsAbsoluteAndRelativeTimesFromTheTimestamps) {
    // The start is at 0x1000 = 4096 samples, or 8.192 us. The trigger follows 100 samples later,
    // so the relative time is -200 ns.
    acquire(0b01);
    fetch(0, 0b01);
    // The reference trigger comes kPretrigger samples after the start: the first pretrigger
    // sample lies that long before it.
    EXPECT_DOUBLE_EQ(infos[0].absoluteInitialX, kFirstStart / kK47Rate);
    EXPECT_DOUBLE_EQ(infos[0].relativeInitialX, -static_cast<double>(kPretrigger) / kK47Rate);
    EXPECT_DOUBLE_EQ(infos[0].xIncrement, 1 / kK47Rate);
    EXPECT_EQ(infos[0].actualSamples, 50);
    EXPECT_EQ(samples[0][0], static_cast<signed char>(0)); // sample 0 of channel 0, record 0
}

TEST_F(GarnelHardwareFetch, FetchFromAnOffsetMovesBothTimesBySamples) {
    // Ten samples are 20 ns: the absolute time becomes 4106 samples and the relative time -90
    // samples, or -180 ns.
    settings.offset = 10;
    acquire(0b01);
    fetch(0, 0b01);
    EXPECT_DOUBLE_EQ(infos[0].absoluteInitialX, (kFirstStart + 10) / kK47Rate);
    EXPECT_DOUBLE_EQ(infos[0].relativeInitialX,
                     (10 - static_cast<double>(kPretrigger)) / kK47Rate);
}

// The relative time is the start minus the reference, with the sub-sample position added to the
// reference. In the first row that is 1000 - (1400 - 1) = -399 samples.
TEST_F(GarnelHardwareFetch, ScriptedTimestampsGiveTheSignedTimesOfThePart) {
    struct Case {
        std::vector<std::uint64_t> words;
        bool adjust;
        double adjustment;
        double relative; ///< seconds
    };
    const std::vector<Case> cases = {
        // Sub-sample position -1: the reference lies one sample earlier.
        {{word(1, 1000), word(2, 1400), word(3, 0xF8000000), word(4, 1500)}, false, 0, -399 / kK47Rate},
        // A time adjustment is taken against the synchronized reference.
        {{word(1, 1000), word(2, 1400), word(3, 0), word(4, 1500)}, true, 1e-6, -500 / kK47Rate - 1e-6},
        // Without a reference the relative time is the absolute one.
        {{word(1, 1000)}, false, 0, 1000 / kK47Rate},
        // A reference before the start.
        {{word(1, 1000), word(2, 900), word(3, 0), word(4, 900)}, false, 0, 100 / kK47Rate},
    };
    for (const Case& c : cases) {
        // Scripted before the acquisition, so the record is already described by these words when
        // it is fetched.
        ASSERT_EQ(qvsim_setRecordTimestamps(module.resource(), 0, c.words.data(), c.words.size()),
                  0);
        acquire(0b01);
        fetch(0, 0b01, c.adjustment, c.adjust);
        EXPECT_DOUBLE_EQ(infos[0].absoluteInitialX, 1000 / kK47Rate);
        EXPECT_NEAR(infos[0].relativeInitialX, c.relative, 1e-15) << c.words.size();
        // Ends the acquisition so that the next row can commit its records again.
        hardware->abort();
    }
}

TEST_F(GarnelHardwareFetch, RecordWithoutStartTimestampFailsAfterItsData) {
    // Only a reference word, so parsing succeeds and the failure comes from the step that needs
    // the start time.
    const std::vector<std::uint64_t> words = {word(2, 5)};
    ASSERT_EQ(qvsim_setRecordTimestamps(module.resource(), 0, words.data(), words.size()), 0);
    acquire(0b01);
    const auto [code, json] = testing_payload::catchStatus([&] { fetch(0, 0b01); });
    EXPECT_EQ(code, qverr::code(0xBFFA4016));
    const testing_payload::Payload payload(json.c_str());
    EXPECT_EQ(payload.member("file"), "hardware/GarnelHardware");
    EXPECT_EQ(payload.member("line"), "833");
    // The samples were delivered before the time stamping failed. The infos belong to the fixture
    // and can therefore be read after the exception.
    EXPECT_EQ(infos[0].actualSamples, 50);
}

TEST_F(GarnelHardwareFetch, DuplicateStartWordFailsTheFetch) {
    const std::vector<std::uint64_t> words = {word(1, 5), word(1, 6)};
    ASSERT_EQ(qvsim_setRecordTimestamps(module.resource(), 0, words.data(), words.size()), 0);
    acquire(0b01);
    const auto [code, json] = testing_payload::catchStatus([&] { fetch(0, 0b01); });
    // The parser's error passes through the fetch with its own code and message.
    EXPECT_EQ(code, -52003);
    EXPECT_EQ(testing_payload::Payload(json.c_str()).member("msg"),
              "Start trigger timestamp must be unique!");
}

TEST_F(GarnelHardwareFetch, ResidualDelayWaitsForTimestampsOnlyRelativeToTheTrigger) {
    // Start and reference only: a wait for the timestamps would not end before the time-out
    // and then fail with 0xBFFA2003.
    const std::vector<std::uint64_t> words = {word(1, 1000), word(2, 1400)};
    ASSERT_EQ(qvsim_setRecordTimestamps(module.resource(), 0, words.data(), words.size()), 0);
    acquire(0b01);
    // Neither a zero residual nor, below, a residual relative to the start may wait for the two
    // absent words; both fetches simply have to end.
    settings.residualDelay = 0.0;
    fetch(0, 0b01);
    settings.residualDelay = 3e-9;
    settings.relativeTo = qvsdo::FetchRelativeTo::Start;
    fetch(0, 0b01);
    // Without the residual the start of the record lies 400 samples before the reference.
    EXPECT_NEAR(infos[0].relativeInitialX, -400 / kK47Rate - 3e-9, 1e-15);

    settings.relativeTo = qvsdo::FetchRelativeTo::Trigger;
    // Calls the hardware directly, because the fetch helper has a fixed time-out of 1000 and this
    // wait is meant to run out. The value 20 keeps the test short.
    const auto [code, json] = testing_payload::catchStatus([&] {
        qvsdo::FetchRequest r = request(0, 0b01);
        hardware->fetch(r, 20);
    });
    EXPECT_EQ(code, qverr::code(0xBFFA2003));
    EXPECT_EQ(testing_payload::Payload(json.c_str()).member("line"), "806");
}

TEST_F(GarnelHardwareFetch, ResidualDelayBeyondTheSampleGridFetchesExtraSamples) {
    // Reference 400.5 samples after the start; interval 4 samples (125 MS/s).
    const std::vector<std::uint64_t> words = {word(1, 1000), word(2, 1400), word(3, 0x04000000),
                                              word(4, 1400)};
    ASSERT_EQ(qvsim_setRecordTimestamps(module.resource(), 0, words.data(), words.size()), 0);
    // A quarter of the rate makes one interval 8 ns, so the residual delay below is 80 ns.
    settings.decimatedSampleRate = kK47Rate / 4;
    settings.relativeTo = qvsdo::FetchRelativeTo::Trigger;
    acquire(0b01);
    const double interval = 4 / kK47Rate;
    // offset = 400.5 / rate; fmod by the interval leaves 0.5 / rate; the residual of 10
    // intervals leaves 10 - (4 - 0.5) / 4 = 9.125 intervals: 9 extra samples.
    settings.residualDelay = 10 * interval;
    fetch(0, 0b01);
    // Repeats the fetch without a residual as the baseline. The first result is saved because the
    // second fetch overwrites the infos; the difference of 9 intervals is 72 ns.
    settings.residualDelay = 0.0;
    const double withResidual = infos[0].absoluteInitialX;
    fetch(0, 0b01);
    EXPECT_NEAR(withResidual - infos[0].absoluteInitialX, 9 * interval, 1e-15);
}

TEST_F(GarnelHardwareFetch, RecordTimestampNeedsTheSynchronizedReference) {
    // Record 0 lacks the word of kind 4, while record 1 has all four kinds.
    const std::vector<std::uint64_t> three = {word(1, 1000), word(2, 1400), word(3, 0)};
    ASSERT_EQ(qvsim_setRecordTimestamps(module.resource(), 0, three.data(), three.size()), 0);
    const std::vector<std::uint64_t> four = {word(1, 1000), word(2, 1400), word(3, 0x08000000),
                                             word(4, 1300)};
    ASSERT_EQ(qvsim_setRecordTimestamps(module.resource(), 1, four.data(), four.size()), 0);
    acquire(0b01, 2);
    // Starts as true so that the call has to clear the flag itself. A missing word gives 0.0 and
    // false instead of an exception.
    bool available = true;
    EXPECT_EQ(hardware->getRecordTimestamp(0, 20, &available), 0.0);
    EXPECT_FALSE(available);
    // A synchronized reference 101 samples before the precise reference (trigger delay 0).
    EXPECT_NEAR(hardware->getRecordTimestamp(1, 20, &available), -101 / kK47Rate, 1e-15);
    EXPECT_TRUE(available);
}

TEST_F(GarnelHardwareFetch, RecordAvailabilityFollowsTheAcquisitionStatus) {
    // Starts with the opposite of the expected answer, as in the second half, so an untouched flag
    // fails the test.
    bool available = false;
    acquire(0b01, 2);
    // Samples from the start of record 1: the whole record.
    EXPECT_EQ(hardware->isRecordAvailable(1, 482, 0, &available), 1000u);
    EXPECT_TRUE(available);

    // A record in progress that never triggers: nothing acquired yet beyond record 0.
    ASSERT_EQ(qvsim_setAcquisitionTiming(module.resource(), QVSIM_TIMING_TRIGGER_NEVER, 10, 0),
              0);
    // The steps are written out because the acquire helper insists on completion, which never
    // comes without a trigger.
    hardware->commitRecords(2, 1000, kPretrigger, true, 1, 0);
    hardware->prepareForInitiate();
    hardware->initiate();
    available = true;
    EXPECT_EQ(hardware->isRecordAvailable(1, 482, 0, &available), 0u);
    EXPECT_FALSE(available);
    // This acquisition cannot end by itself, so it is stopped here.
    hardware->abort();
}

TEST_F(GarnelHardwareFetch, OneChannelWithoutInterleavingAfterAnInterleavedRunKeepsTheRate) {
    // An interleaved run doubles the sample rate the timestamps count in.
    hardware->commitTisSettings(2, 0b01);
    acquire(0b01);
    fetch(0, 0b01);
    // At 1 GS/s the 100 pretrigger samples last 100 ns, half of the normal 200 ns.
    EXPECT_DOUBLE_EQ(infos[0].relativeInitialX, -static_cast<double>(kPretrigger) / (2 * kK47Rate));
    hardware->abort();

    // Interleaving off for the one enabled channel: the cores sample at the normal rate again.
    hardware->commitTisSettings(1, 0b01);
    // The cached converter settings must follow as well. If the doubled rate were kept, the last
    // check would see -100 ns instead of -200 ns.
    EXPECT_EQ(real().getAdcSettingsCache().interleaved, 0);
    acquire(0b01);
    fetch(0, 0b01);
    EXPECT_DOUBLE_EQ(infos[0].relativeInitialX, -static_cast<double>(kPretrigger) / kK47Rate);
}

TEST_F(GarnelHardwareFetch, TimeAdjustmentIsLeftToTheSession) {
    // No acquisition is started: the answer is a plain "no adjustment", and the false tells the
    // caller to ignore the number beside it.
    qvsdo::FetchRequest r = request(0, 0b01);
    EXPECT_EQ(hardware->getRecordTimeAdjustment(r, 10), (std::pair<bool, double>{false, 0.0}));
}

} // namespace
