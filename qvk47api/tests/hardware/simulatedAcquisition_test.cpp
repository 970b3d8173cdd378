// The simulated module's acquisition block as its driver requests and its two
// FIFOs show it, against what qvsim.h documents.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <vector>

#include "hardware/DeviceSettingsRecords.h"
#include "qvmrecacq/simulatedEngine.h"

using nQVAPALS100::tStatus;
using qvmrecacq::AcquisitionSettings;
using qvmrecacq::HardwareTraits;

namespace {

// Runs the simulated acquisition block from both sides: settings and commands go in through the
// engine's device and proxy, and reports and samples come out through two FIFOs. A test normally
// calls start(), reads the reports with statusWords(), then sends requests and compares the exact
// words that follow. The FIFO numbers match what the traits report, 1 for status and 0 for fetch
// data.
class SimulatedAcquisition : public ::testing::Test {
protected:
    // The product is a parameter so that a derived fixture can choose another model. The FIFOs are
    // made in the body because they need the session of the finished engine.
    explicit SimulatedAcquisition(std::uint32_t productId = QVK47_PRODUCT_ID_K47)
        : engine(0, productId) {
        status = fifo<unsigned long>("acq.status fifo 1");
        data = fifo<unsigned char>("acq.fetch fifo 0");
    }
    template <class T> std::unique_ptr<qvisl::FifoFpgaHw<T>> fifo(const char* name) {
        std::uint32_t index = 0;
        EXPECT_EQ(QvFpgaDll_FindFifoPrivate(engine.session, name, QVFPGADLL_ANY_RESOURCE, &index),
                  0);
        return std::make_unique<qvisl::FifoFpgaHw<T>>(engine.session, index);
    }
    void channels(std::uint16_t enabledMask, std::uint32_t fetchSelect) {
        tStatus s;
        // The record holds the number of enabled channels beside the mask, and both must agree:
        // 0b11 gives a count of 2.
        const qvK47API::ChannelEnableRecord enable{
            static_cast<std::uint16_t>(__builtin_popcount(enabledMask)), enabledMask, 0};
        engine.proxy.setChannelEnableSettings(enable, s);
        engine.proxy.setFetchChannelSelect(fetchSelect, s);
        // The two settings above take effect with this commit. The traits still keep their old
        // values until one of the device's restore calls is made.
        engine.proxy.commitSettings(s);
        ASSERT_EQ(s.code, 0);
    }
    HardwareTraits traits() {
        HardwareTraits t{};
        tStatus s;
        engine.device->readTraits(t, s, false);
        EXPECT_EQ(s.code, 0);
        return t;
    }
    /// Records of 20 + 30 samples, `timestamps` words each, committed and started.
    void start(std::uint64_t records, std::uint32_t timestamps) {
        AcquisitionSettings settings{};
        settings.recordSlots = records;
        settings.recordStride = 100;
        settings.numRecords = records;
        settings.finiteSamples = true;
        settings.finiteRecords = true;
        settings.maxTimestampsPerRecord = timestamps;
        settings.pretriggerSamples = 20;
        settings.posttriggerSamples = 30;
        tStatus s;
        // The order matters: the settings are written, then committed, and the start comes last so
        // that it runs with them.
        engine.device->writeSettings(settings, s);
        engine.device->commitPortion0(s, true);
        engine.device->start(s);
        ASSERT_EQ(s.code, 0);
    }
    /// Everything waiting in the status FIFO (a count-only read first: a poll).
    std::vector<std::uint64_t> statusWords() {
        std::size_t available = 0;
        tStatus s;
        // Reading 0 elements takes nothing out and just answers the count. In software trigger
        // timing this read also moves the acquisition on, so calling statusWords() is itself a
        // step of the test.
        status->read(nullptr, 0, 0, &available, s);
        std::vector<std::uint64_t> words(available);
        // With nothing waiting, the second read is skipped and the result is an empty list.
        if (available != 0) {
            status->read(words.data(), available, 0, &available, s);
        }
        EXPECT_EQ(s.code, 0);
        return words;
    }

    // Declared before the two FIFO wrappers, so it is destroyed after them; they work on its
    // session.
    qvtest::SimulatedEngine engine;
    std::unique_ptr<qvisl::FifoFpgaHw<unsigned long>> status;
    std::unique_ptr<qvisl::FifoFpgaHw<unsigned char>> data;
};

class SimulatedAcquisitionK48 : public SimulatedAcquisition {
protected:
    SimulatedAcquisitionK48() : SimulatedAcquisition(QVK47_PRODUCT_ID_K48) {}
};

// A timestamp word carries an identifier in its top three bits, from bit 61 up, and the time
// below. Identifier 1 marks a record's start and 2 its reference trigger.
constexpr std::uint64_t kId1 = std::uint64_t{1} << 61;
constexpr std::uint64_t kId2 = std::uint64_t{2} << 61;

} // namespace

TEST_F(SimulatedAcquisition, TraitsFollowTheCommittedChannelsOnlyWhenRestored) {
    HardwareTraits t = traits();
    EXPECT_EQ(t.fetchFifoNumber, 0);
    EXPECT_EQ(t.statusFifoNumber, 1);
    EXPECT_EQ(t.transferGranuleBytes, 64u);
    EXPECT_EQ(t.memoryWordBits, 256u);
    EXPECT_EQ(t.memorySizeBytes, 0x20000000u);
    EXPECT_EQ(t.inputSamplesPerClock, 4u);
    EXPECT_EQ(t.channelCount, 1u) << "no channel enabled counts as channel 0";
    EXPECT_EQ(t.sampleBits, 8u);
    EXPECT_EQ(t.sampleLanes, 1u);

    // The mask of fetched channels starts at bit 16, and here the two low bytes both hold the
    // number of channels in it. Fetching channel 1 alone gives 0x20101; fetching both, as below,
    // gives 0x30202.
    channels(0b11, 1u | 1u << 8 | 0b10u << 16); // both enabled, channel 1 fetched
    EXPECT_EQ(traits().channelCount, 1u) << "nothing changes before a restore";
    tStatus s;
    // Brings in the channel count and the sample width, 8 bits for each of the two enabled
    // channels. The lane count stays 1 here, as one channel is fetched.
    engine.device->restoreSampleTraits(s);
    t = traits();
    EXPECT_EQ(t.channelCount, 2u);
    EXPECT_EQ(t.sampleBits, 16u);
    EXPECT_EQ(t.sampleLanes, 1u);
    channels(0b11, 2u | 2u << 8 | 0b11u << 16);
    engine.device->restoreLaneTraits(s);
    t = traits();
    EXPECT_EQ(t.sampleLanes, 2u);
    EXPECT_EQ(t.alignmentLanes, 2u);
    EXPECT_EQ(t.sampleBytes, 1u);
}

TEST_F(SimulatedAcquisitionK48, EightSamplesPerClockAndAMemoryLimit) {
    EXPECT_EQ(traits().inputSamplesPerClock, 8u);
    tStatus s;
    // Constructing this object is what sets the limit: it sends 4096 through the proxy, and the
    // next readTraits() shows it as the memory size.
    qvK47API::MRecAcqCommandControl limited(4096, &engine.proxy, s);
    EXPECT_EQ(traits().memorySizeBytes, 4096u);
}

TEST_F(SimulatedAcquisition, RecordsAreReportedInTheirDocumentedOrder) {
    start(2, 2);
    // 50 samples (trigger at 20, 30 after it), rounded up to whole clocks of 4.
    const std::uint64_t p1 = 52 * 8;
    // The words come in pairs, a message kind and its value. Positions are in bits: record 1
    // starts at 52 * 8 = 416 and its trigger is at 416 + 160 = 576. Time advances by one a sample,
    // so record 1 starts 52 after 0x1000. The counts word holds 20 in its low half and 30 in its
    // high half.
    EXPECT_EQ(statusWords(),
              (std::vector<std::uint64_t>{2, 0,                            // record 0 starts
                                          7, 20 | std::uint64_t{30} << 32, // counts
                                          1, kId1 | 0x1000,                // start timestamp
                                          1, kId2 | (0x1000 + 20),         // reference timestamp
                                          4, 20 * 8,                       // reference trigger
                                          6, 0,                            // correction
                                          3, 0,                            // complete
                                          2, p1,                           // record 1
                                          7, 20 | std::uint64_t{30} << 32, //
                                          1, kId1 | (0x1000 + 52),         //
                                          1, kId2 | (0x1000 + 52 + 20),    //
                                          4, p1 + 20 * 8,                  //
                                          6, 1,                            //
                                          3, 0}));
    tStatus s;
    engine.device->requestRecordProgress(s);
    // Two records of 52 samples at 8 bits put the next start at bit 832.
    EXPECT_EQ(statusWords(), (std::vector<std::uint64_t>{5, 2 * 52 * 8}))
        << "one progress message, at the next record's start";
}

TEST_F(SimulatedAcquisition, ARecordRequestSendsSamplesThenPaddingThenItsReport) {
    start(2, 0);
    // Throws away the reports of the two records, so that the last comparison sees only what the
    // requests add.
    statusWords();
    ASSERT_EQ(qvsim_injectOverwrite(engine.module.resource(), 1), 0);
    qvmrecacq::RecordRequestCommand request{};
    request.recordNumber = 1;
    // 416 + 40 = bit 456. The request is in bits throughout, so the ten samples below are 80.
    request.startBit = 52 * 8 + 5 * 8; // sample 5 of record 1
    request.lengthBits = 10 * 8;
    tStatus s;
    engine.device->submitRecordRequest(request, s);
    // The same request again: the injected overwrite applies to one report, so the first carries 1
    // and the second 0. Together they send two granules, the 128 bytes read below.
    engine.device->submitRecordRequest(request, s);
    std::vector<std::uint8_t> bytes(128);
    std::size_t remaining = 0;
    data->read(bytes.data(), bytes.size(), 0, &remaining, s);
    ASSERT_EQ(s.code, 0);
    EXPECT_EQ(remaining, 0u);
    for (std::size_t j = 0; j < 10; ++j) {
        // The expected sample n of this record is 7n + 53, cut to a byte: the first one sent is
        // sample 5, 35 + 53 = 88.
        EXPECT_EQ(bytes[j], (7 * (5 + j) + 53) % 256) << j;
    }
    EXPECT_EQ(std::vector<std::uint8_t>(bytes.begin() + 10, bytes.begin() + 64),
              std::vector<std::uint8_t>(54, 0xA5))
        << "padding to one granule of 64 bytes";
    EXPECT_EQ(statusWords(), (std::vector<std::uint64_t>{0, 1, 0, 0}))
        << "the injected overwrite, then a clean report";
}

TEST_F(SimulatedAcquisition, PolledRecordsWaitForSoftwareTriggers) {
    // Must come before start(). From then on the record advances by 15 samples at a poll, so the
    // two statusWords() calls before the trigger bring it to 30.
    ASSERT_EQ(
        qvsim_setAcquisitionTiming(engine.module.resource(), QVSIM_TIMING_SOFTWARE_TRIGGER, 15, 0),
        0);
    start(1, 0);
    EXPECT_EQ(statusWords(), (std::vector<std::uint64_t>{2, 0, 7, 20 | std::uint64_t{30} << 32}))
        << "the first poll starts the record";
    EXPECT_EQ(statusWords(), std::vector<std::uint64_t>{}) << "30 samples, waiting for a trigger";
    ASSERT_EQ(qvsim_sendSoftwareTrigger(engine.module.resource()), 0);
    EXPECT_EQ(statusWords(), (std::vector<std::uint64_t>{4, 30 * 8, 6, 0}))
        << "the trigger at the 30 samples acquired by then";
    tStatus s;
    engine.device->requestRecordProgress(s);
    // The poll that reported the trigger added 15 more samples: 30 + 1 + 15 = 46, or bit 368. The
    // request is answered at once, before statusWords() polls again, which is why its pair comes
    // ahead of the completion.
    EXPECT_EQ(statusWords(), (std::vector<std::uint64_t>{5, 46 * 8, 3, 0}))
        << "the progress answer first (the trigger sample counts as acquired), then the poll's "
           "messages: the record completes at 30 + 30";
    EXPECT_EQ(statusWords(), std::vector<std::uint64_t>{}) << "the acquisition has ended";

    bool overflow = false;
    engine.device->readDataOverflow(overflow, s);
    EXPECT_FALSE(overflow);
    ASSERT_EQ(qvsim_setDataOverflow(engine.module.resource(), 1), 0);
    engine.device->readDataOverflow(overflow, s);
    EXPECT_TRUE(overflow);
}
