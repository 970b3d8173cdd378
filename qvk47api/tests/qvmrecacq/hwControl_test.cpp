// The engine's hardware control over the simulated module: its own status
// FIFO "acq.status fifo 1" and data FIFO "acq.fetch fifo 0", one 8-bit
// channel, records acquired at start.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hsaiMrecacq/DataConsumerStrategy.h"
#include "qvmrecacq/HWControl.h"
#include "qvmrecacq/simulatedEngine.h"

using qvmrecacq::AcquisitionSettings;
using qvmrecacq::FetchChunkInfo;
using qvmrecacq::HWControl;

namespace {

// Larger than any request here, so a fetch with this limit runs until the request is used up.
constexpr std::uint64_t kControlAll = ~std::uint64_t{0};

// Record and sample both shift the value, so data from the wrong record or offset shows. Sample 5
// of record 1 is 35 + 53 = 88, while the same sample of record 0 is 35.
std::uint8_t controlGenerated(std::uint64_t r, std::uint64_t c, std::uint64_t i) {
    return static_cast<std::uint8_t>((7 * i + 3 * (i / 256) + 89 * c + 53 * r) % 256);
}

class HWControlTest : public ::testing::Test {
protected:
    HWControlTest()
        : statusFifo(fifo<unsigned long>("acq.status fifo 1")),
          dataFifo(fifo<unsigned char>("acq.fetch fifo 0")) {
        // Opening the FIFOs may already have left entries. Clearing them here means that the log
        // afterwards holds just what the HWControl constructor sent.
        engine.clearLog();
        hw = std::make_unique<HWControl>(engine.device.get(), statusFifo.get(), dataFifo.get());
    }

    // Called from the constructor's initializer list, which works only because the engine member
    // is declared, and so constructed, before the two FIFOs.
    template <class T> std::unique_ptr<qvisl::FifoFpgaHw<T>> fifo(const char* name) {
        std::uint32_t index = 0;
        EXPECT_EQ(QvFpgaDll_FindFifoPrivate(engine.session, name, QVFPGADLL_ANY_RESOURCE, &index),
                  0);
        return std::make_unique<qvisl::FifoFpgaHw<T>>(engine.session, index);
    }
    /// Two records of 100 samples, trigger after 10, four timestamps each.
    static AcquisitionSettings twoRecords() {
        AcquisitionSettings s{};
        s.recordSlots = 2;
        s.recordStride = 1000;
        s.numRecords = 2;
        s.finiteSamples = true;
        s.finiteRecords = true;
        s.maxTimestampsPerRecord = 4;
        // 10 samples before the trigger and 90 after make the 100 samples of a record.
        s.pretriggerSamples = 10;
        s.posttriggerSamples = 90;
        return s;
    }
    // The order is fixed: prepare refuses an engine whose settings were received but not
    // committed, and operations on record data are refused until the engine has been started.
    void commitAndStart(const AcquisitionSettings& s) {
        hw->receiveSettingsWithFlag(s);
        hw->commitPortion0(true);
        hw->prepare();
        hw->start();
    }

    qvtest::SimulatedEngine engine;
    std::unique_ptr<qvisl::FifoFpgaHw<unsigned long>> statusFifo;
    std::unique_ptr<qvisl::FifoFpgaHw<unsigned char>> dataFifo;
    // Declared last so that it is destroyed first, while the FIFOs and the device it was given
    // still exist.
    std::unique_ptr<HWControl> hw;
};

using ControlRequests = std::vector<std::string>;

} // namespace

TEST_F(HWControlTest, ANewEngineHoldsTheModulesTraitsAndNothingElse) {
    // Construction sends exactly one request, the read of the module's traits.
    EXPECT_EQ(engine.requests(), ControlRequests{"command16"});
    AcquisitionSettings settings;
    // A nonzero start value, so the 0 read back proves that the engine overwrote it.
    settings.recordSlots = 9;
    hw->getSettingsWithFlag(settings);
    EXPECT_EQ(settings.recordSlots, 0u);
    EXPECT_TRUE(hw->recordTableView().empty());
    qvmrecacq::HardwareTraits traits{};
    hw->getTraits(traits, false);
    EXPECT_EQ(traits.statusFifoNumber, 1);
    EXPECT_EQ(traits.sampleBits, 8u);

    // The next construction is made to fail at its traits read; the driver's code must come out of
    // the constructor unchanged.
    engine.failRequest(0xC0200116, -52005);
    const auto [code, json] = testing_payload::catchStatus(
        [&] { HWControl(engine.device.get(), statusFifo.get(), dataFifo.get()); });
    EXPECT_EQ(code, -52005) << "a failed traits read fails the construction";
}

// Checks that the engine's copy of the settings changes only once the module has accepted them, so
// that the two cannot drift apart after a failed command.
TEST_F(HWControlTest, SettingsAreKeptOnlyAfterTheModuleTookThem) {
    AcquisitionSettings s = twoRecords();
    s.initializeFlag = true;
    engine.clearLog();
    hw->receiveSettings(s);
    EXPECT_EQ(engine.requests(), ControlRequests{"command19"});
    AcquisitionSettings kept{};
    hw->getSettingsWithFlag(kept);
    EXPECT_EQ(kept.posttriggerSamples, 90u);
    EXPECT_FALSE(kept.initializeFlag) << "the flag has its own command";
    hw->receiveSettingsWithFlag(s);
    hw->getSettingsWithFlag(kept);
    EXPECT_TRUE(kept.initializeFlag);
    // Set to the opposite of what the engine holds, so an overwritten flag would be seen.
    kept.initializeFlag = false;
    hw->getSettings(kept);
    EXPECT_FALSE(kept.initializeFlag) << "getSettings leaves the caller's flag";

    engine.failRequest(0xC020011A, -52005);
    const auto [code, json] = testing_payload::catchStatus([&] {
        // The sevens differ from the current 2 slots and 4 timestamps, so a value kept in spite of
        // the failure would show up below.
        hw->setRecordLayout({7, 7, 7, false, false, false, 7});
    });
    EXPECT_EQ(code, -52005);
    hw->getSettingsWithFlag(kept);
    EXPECT_EQ(kept.recordSlots, 2u) << "the refused group keeps its old values";
    EXPECT_EQ(kept.maxTimestampsPerRecord, 4u);
    // A refused group does not block the engine: the next setter is sent and kept as usual.
    hw->setMemoryWriteGrantTime(77);
    hw->getSettingsWithFlag(kept);
    EXPECT_EQ(kept.memoryWriteGrantTime, 77u);
}

TEST_F(HWControlTest, PrepareSizesTheRecordContainersBeforeItsStateCheck) {
    AcquisitionSettings s = twoRecords();
    s.recordSlots = 3;
    hw->receiveSettings(s);
    // The settings were received but not committed, so prepare throws. By then it has already
    // sized both containers, and the exception does not undo that: three slots, each with four
    // zeroed timestamp words.
    qvtest::expectEngineError([&] { hw->prepare(); }, qvmrecacq::kErrorAcquisitionUnconfigured,
                              "qvmrecacq/StateManager", "acquisition must be configured");
    ASSERT_EQ(hw->recordTableView().size(), 3u);
    ASSERT_EQ(hw->timestampListsView().size(), 3u);
    for (const auto& words : hw->timestampListsView()) {
        EXPECT_EQ(words, std::vector<std::uint64_t>(4, 0));
    }
    s.recordSlots = 1;
    s.maxTimestampsPerRecord = 2;
    hw->receiveSettings(s);
    // A second failing prepare still follows the new settings, shrinking to one slot with two
    // words.
    EXPECT_ANY_THROW(hw->prepare());
    EXPECT_EQ(hw->recordTableView().size(), 1u);
    EXPECT_EQ(hw->timestampListsView()[0].size(), 2u);
    // Stop empties both containers, even though this engine was never started.
    hw->stop();
    EXPECT_TRUE(hw->recordTableView().empty());
    EXPECT_TRUE(hw->timestampListsView().empty());
}

// Runs each operation on an engine that was only constructed. The shared error from the state
// manager shows that the state is checked before the arguments or the data are looked at.
TEST_F(HWControlTest, OperationsOnRecordDataNeedAnInitiatedEngine) {
    std::uint64_t u = 0;
    std::uint64_t v = 0;
    std::uint32_t w = 0;
    bool flag = false;
    std::uint8_t* data = nullptr;
    std::uint64_t words[4] = {};
    std::int32_t corrections[1] = {};
    const std::int64_t adjustment = 0;
    FetchChunkInfo chunk{};
    qvmrecacq::FetchTimestamps stamps{};
    const std::vector<std::function<void()>> initiatedOnly = {
        [&] { hw->getRecordTimestamps(0, words, 4, &u); },
        [&] { hw->adjustReferenceTrigger(0, &adjustment, 1, 0); },
        [&] { hw->getReferenceTriggerCorrections(0, 1, 0, corrections, 1, &u); },
        [&] { hw->requestRecord(0, 0, 10, {}); },
        [&] { hw->fetchData(kControlAll, true, 0, data, u, chunk, flag, w); },
        [&] { hw->retrieveRecordDirect(kControlAll, true, 0, w, u, v, chunk, w); },
        [&] { hw->releaseData(0); },
        [&] { hw->getOutstandingRequestCount(u); },
        [&] { hw->waitForSamples(0, 0, 10, 0, 0, u, v); },
        [&] { hw->waitForSamplesUntil(0, 0, 10, 0, 0, u, v, stamps); },
        [&] { hw->checkSamplesAvailable(0, 0, 10, 0, u, v, stamps); },
        [&] { hw->validateFetch(0, 1, 0, 10, 0); },
        [&] { hw->getFetchSize(0, 10, u); },
        [&] { hw->getFetchSizes(0, 1, 10, u, v); },
        [&] { hw->getRequestFetchSize(0, 10, u); },
        [&] { hw->readOverflow(flag); },
        [&] { hw->getPendingRequestCount(u); },
    };
    engine.clearLog();
    for (std::size_t i = 0; i < initiatedOnly.size(); ++i) {
        SCOPED_TRACE(i);
        qvtest::expectEngineError(initiatedOnly[i], qvmrecacq::kErrorInitiateNotCalled,
                                  "qvmrecacq/StateManager", "acquisition is not initiated");
    }
    // One check after the loop covers all the calls, since the log was cleared just before it.
    EXPECT_EQ(engine.requests(), ControlRequests{}) << "refused before anything was sent";

    // These look at the status in any state.
    qvmrecacq::RecordInfo info{};
    hw->getRecordInfo(0, info);
    EXPECT_EQ(info.recordState, qvmrecacq::kRecordNotAcquired);
    qvmrecacq::AcquisitionStatus status{};
    // An idle engine reports 0 records done and yet counts as done, so acquisitionDone alone does
    // not mean that data exists.
    EXPECT_EQ(hw->getAcquisitionStatus(true, status), 0u);
    EXPECT_TRUE(status.acquisitionDone);
    hw->abortFetch();
    // The error comes from the fetch manager, not the state manager: the call passed the state
    // check and failed because record 0 has not been acquired.
    qvtest::expectEngineError([&] { hw->getSamplesAvailable(0, 0, 0, u); },
                              qvmrecacq::kErrorInvalidRecordNumber, "qvmrecacq/FetchManager",
                              "requested recordNumber is invalid");
}

TEST_F(HWControlTest, TraitsSetInSoftwareReachTheReceiversAndARestoreReadsTheModule) {
    commitAndStart(twoRecords());
    engine.clearLog();
    // With false as the last argument the values are set in software only; ten samples of 2-byte
    // lanes then measure 20.
    hw->setLaneTraits(2, 0, 2, 3, false);
    EXPECT_EQ(engine.requests(), ControlRequests{}) << "software values stay in the engine";
    std::uint64_t size = 0;
    hw->getFetchSize(qvmrecacq::kFetchNative, 10, size);
    EXPECT_EQ(size, 20u) << "2-byte lanes reached the fetch manager";
    hw->setSampleTraits(8, 4, 2, false);
    EXPECT_EQ(engine.requests(), ControlRequests{});

    // With true the zeros passed are not used. The engine sends the restore command and then reads
    // the traits again, in that order, so its copy matches the module.
    hw->setLaneTraits(0, 0, 0, 0, true);
    EXPECT_EQ(engine.requests(), (ControlRequests{"command18", "command16"}));
    hw->getFetchSize(qvmrecacq::kFetchNative, 10, size);
    EXPECT_EQ(size, 10u) << "the module's 1-byte lanes again";
}

TEST_F(HWControlTest, RecordDataReachesTheConsumerChunkByChunk) {
    commitAndStart(twoRecords());
    qvmrecacq::AcquisitionStatus status{};
    // Both records are already complete, because the simulated module acquires them at start; no
    // waiting is needed.
    EXPECT_EQ(hw->getAcquisitionStatus(true, status), 2u);
    EXPECT_TRUE(status.acquisitionDone);

    std::vector<signed char> samples(100);
    std::uint64_t copied = 0;
    hsaiMrecacq::TypecastAndCopyDataConsumerStrategy1D<signed char> consumer(
        samples.data(), samples.size(), 0, &copied);
    FetchChunkInfo chunk{};
    hw->requestRecord(0, 0, 100, {});
    // Consumes nothing but takes the request as current, so the next call with a real limit serves
    // the same request without a second requestRecord.
    hw->fetchRequestedData(0, true, 1000, &consumer, chunk);
    EXPECT_EQ(copied, 0u) << "a largest count of 0 fetches once and consumes nothing";
    std::uint64_t outstanding = 0;
    hw->getOutstandingRequestCount(outstanding);
    EXPECT_EQ(outstanding, 1u) << "the request became current";
    hw->fetchRequestedData(kControlAll, true, 1000, &consumer, chunk);
    ASSERT_EQ(copied, 100u);
    for (std::uint64_t i = 0; i < 100; ++i) {
        // The cast back to unsigned is needed because values above 127 are negative as signed
        // char.
        ASSERT_EQ(static_cast<std::uint8_t>(samples[i]), controlGenerated(0, 0, i)) << i;
    }
    hw->getPendingRequestCount(outstanding);
    EXPECT_EQ(outstanding, 0u) << "its completion report was received";

    // Relative to the trigger at sample 10 of record 1, five samples early.
    std::vector<signed char> near(20);
    std::uint64_t nearCopied = 0;
    hsaiMrecacq::TypecastAndCopyDataConsumerStrategy1D<signed char> nearConsumer(
        near.data(), near.size(), 0, &nearCopied);
    // The offset parameter is unsigned, so -5 travels as 2^64 - 5 and is taken as -5 again. With
    // the trigger at sample 10 the fetch starts at sample 5 and covers 5 to 24. No separate
    // requestRecord is made, since fetchBinary does the request as well.
    hw->fetchBinary(1, qvmrecacq::kRelativeToReferenceTrigger, 20, static_cast<std::uint64_t>(-5),
                    {}, true, 1000, &nearConsumer, chunk);
    ASSERT_EQ(nearCopied, 20u);
    EXPECT_EQ(chunk.chunkFirstSample, 5u);
    for (std::uint64_t i = 0; i < 20; ++i) {
        ASSERT_EQ(static_cast<std::uint8_t>(near[i]), controlGenerated(1, 0, 5 + i)) << i;
    }

    // Record 1 starts at stream bit 800: its timestamps count from sample 100.
    std::uint64_t words[4] = {};
    std::uint64_t count = 0;
    hw->getRecordTimestamps(1, words, 4, &count);
    ASSERT_EQ(count, 4u);
    // 800 bits of 8-bit samples are the 100 samples of record 0, which come on top of the base
    // 0x1000.
    const std::uint64_t start = 0x1000 + 100;
    // Each word keeps a tag from 1 to 4 in its top three bits and a sample position below. Tag 1
    // holds the start of the record, tags 2 and 4 the trigger 10 samples later, and tag 3 a
    // position of 0.
    EXPECT_EQ(words[0], (std::uint64_t{1} << 61) | start);
    EXPECT_EQ(words[1], (std::uint64_t{2} << 61) | (start + 10));
    EXPECT_EQ(words[2], std::uint64_t{3} << 61);
    EXPECT_EQ(words[3], (std::uint64_t{4} << 61) | (start + 10));
}

TEST_F(HWControlTest, ANewFetchFifoDepthReconfiguresTheDataFifoWithoutACommand) {
    commitAndStart(twoRecords());
    engine.clearLog();
    hw->setFetchFifoSetting(4096);
    // Requests to the module and calls to the FIFO library are seen separately: the request list
    // stays empty although the log below is not.
    EXPECT_EQ(engine.requests(), ControlRequests{});
    const std::vector<std::string> log = engine.module.log();
    // The FIFO is stopped, configured and started again, in that order, so it is running when the
    // call returns. The comparison covers the whole log, so an extra call, or one on the status
    // FIFO, would fail it too.
    EXPECT_EQ(log, (std::vector<std::string>{"QvFpgaDll_StopFifo(acq.fetch fifo 0)",
                                             "QvFpgaDll_ConfigureFifo2(acq.fetch fifo 0)",
                                             "QvFpgaDll_StartFifo(acq.fetch fifo 0)"}));
}
