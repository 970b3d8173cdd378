// The status processor over the simulated module's status FIFO: scripted
// record status messages pushed through the control interface.
#include <gtest/gtest.h>

#include <deque>
#include <string>
#include <utility>
#include <vector>

#include "qvmrecacq/AcquisitionStatusProcessor.h"
#include "qvmrecacq/simulatedEngine.h"

using qvmrecacq::AcquisitionSettings;
using qvmrecacq::AcquisitionStatus;
using qvmrecacq::AcquisitionStatusProcessor;
using qvmrecacq::HardwareTraits;
using qvmrecacq::RecordInfo;
using qvmrecacq::RecordRequest;

namespace {

constexpr const char* kSource = "qvmrecacq/AcquisitionStatusProcessor";
constexpr std::uint64_t kSampleBits = 16;
/// Stream position of the first sample of record r, in bits.
constexpr std::uint64_t startOf(std::uint64_t r) {
    // Records start 102400 bits, or 6400 samples of 16 bits, apart, while a whole scripted record
    // takes only 140 samples. Record 1 thus starts at bit 104000, clear of record 0.
    return 1600 + r * 102400;
}
/// Stream position of sample n of record r.
constexpr std::uint64_t bitOf(std::uint64_t r, std::uint64_t n) {
    // Sample 50 of record 0 lies at bit 1600 + 50 * 16 = 2400.
    return startOf(r) + n * kSampleBits;
}

using Message = std::pair<std::uint32_t, std::uint64_t>;

// Holds the simulated engine, the processor and the containers they work on. The processor gets
// the addresses of the request queue, the record table and the timestamp lists, so a test changes
// what it sees by changing the members. Messages pushed by a test take effect when a later call
// reads the FIFO, usually through the helper that fetches a record's info.
class StatusProcessor : public ::testing::Test {
protected:
    StatusProcessor()
        : processor(engine.commands.get(), engine.statusFifo.get(), &pending, &table, &timestamps,
                    qvmrecacq::kWaitYield) {}

    /// Settings and traits as the state manager pushes them, containers sized
    /// as the engine sizes them, then prepare (which drains the FIFO).
    void configure(std::uint64_t slots = 4, std::uint64_t strideWords = 1000,
                   std::uint32_t maxTimestamps = 2, bool finiteSamples = true,
                   std::uint32_t perClock = 4) {
        // Settings and traits start from fresh values, so a second call in the same test inherits
        // nothing from the first. The number of records is fixed at 2 although there are 4 slots
        // by default; tests of the end of an acquisition rely on it.
        settings = AcquisitionSettings{};
        settings.recordSlots = slots;
        settings.recordStride = strideWords;
        settings.numRecords = 2;
        settings.finiteSamples = finiteSamples;
        settings.finiteRecords = true;
        settings.maxTimestampsPerRecord = maxTimestamps;
        processor.receiveSettingsWithFlag(settings);
        traits = HardwareTraits{};
        traits.inputSamplesPerClock = perClock;
        traits.memoryWordBits = 64;
        traits.sampleBits = kSampleBits;
        processor.receiveTraits(traits);
        // The table must have as many entries as the settings have slots, since the processor
        // refuses messages when the two differ. Both containers are therefore sized before the
        // processor is prepared.
        table.assign(slots, {});
        timestamps.assign(slots, std::vector<std::uint64_t>(maxTimestamps));
        processor.prepare();
        processor.start();
    }

    // Flattens the pairs into FIFO elements, type first and payload second, and pushes them
    // together. Tests that need half a message push to the engine directly.
    void script(const std::vector<Message>& messages) {
        std::vector<std::uint64_t> words;
        for (const auto& [type, payload] : messages) {
            words.push_back(type);
            words.push_back(payload);
        }
        engine.push(words);
    }

    /// Record r with 10 pretrigger and 90 posttrigger samples, trigger at
    /// sample 50 with correction -2, complete.
    std::vector<Message> wholeRecord(std::uint64_t r) {
        // The pretrigger count sits in the low 32 bits of message 7 and the posttrigger count in
        // the high 32, and 0xFFFFFFFE is -2 as a signed 32-bit value. The record therefore reaches
        // from pretrigger sample 40 to sample 50 + 90 - 1 = 139.
        return {{2, startOf(r)},    {7, 10 | (std::uint64_t{90} << 32)},
                {4, bitOf(r, 50)},  {6, 0xFFFFFFFEu},
                {5, bitOf(r, 120)}, {3, 0}};
    }

    // Fetching the info also reads the status FIFO, so this call is what applies the scripted
    // messages. Errors in them are raised here, and some tests call it for that effect alone.
    RecordInfo info(std::uint64_t r) {
        RecordInfo i{};
        processor.getRecordInfo(r, false, i);
        return i;
    }

    // Counts the read calls made on the simulated module so far; tests compare two readings to see
    // whether an operation touched the FIFO.
    std::int64_t fifoReads() { return engine.module.count("QvFpgaDll_ReadFifoU64"); }

    qvtest::SimulatedEngine engine;
    std::deque<RecordRequest> pending;
    std::vector<qvmrecacq::RecordEntry> table;
    std::vector<std::vector<std::uint64_t>> timestamps;
    AcquisitionSettings settings{};
    HardwareTraits traits{};
    // Declared last so that it is built after the engine and containers whose addresses it
    // receives, and destroyed before them.
    AcquisitionStatusProcessor processor;
};

} // namespace

TEST_F(StatusProcessor, OnlyWholeMessagesAreTakenAndIgnoredTypesChangeNothing) {
    configure();
    // Five elements make a start, an ignored message of type 12 with payload 99, and the type of a
    // third message whose payload has not arrived. Taking the lone 3 too early would shift the
    // pairing of all later elements.
    engine.push({2, startOf(0), 12, 99, 3});
    EXPECT_EQ(info(0).recordState, qvmrecacq::kRecordInProgress);
    EXPECT_EQ(engine.statusElements(), 1u) << "the odd element waits for the next read";
    engine.push({0});
    EXPECT_EQ(info(0).recordState, qvmrecacq::kRecordAcquired)
        << "the waiting element completed a record-complete message";
}

TEST_F(StatusProcessor, MessagesBeforeTheFirstPrepareAreDrainedUnprocessed) {
    script(wholeRecord(0));
    EXPECT_EQ(info(0).recordState, qvmrecacq::kRecordNotAcquired);
    EXPECT_EQ(engine.statusElements(), 0u) << "read with no record table";

    configure();
    script(wholeRecord(0));
    // The table exists by now, so the messages could be applied; preparing again must discard
    // them, or leftovers of an earlier run would count as new records.
    processor.prepare();
    EXPECT_EQ(engine.statusElements(), 0u);
    EXPECT_EQ(info(0).recordState, qvmrecacq::kRecordNotAcquired);
}

TEST_F(StatusProcessor, AnUnknownTypeRaisesAndTheRestOfItsReadIsLost) {
    configure();
    // The messages are applied one by one, so the error does not undo the start before it. The
    // second query then succeeds because the unknown message has already left the FIFO.
    script({{2, startOf(0)}, {18, 0}, {3, 0}});
    qvtest::expectEngineError([&] { info(0); }, qvmrecacq::kErrorUnknownStatus, kSource,
                              "illegal RecordStatusMessage readback");
    EXPECT_EQ(engine.statusElements(), 0u);
    EXPECT_EQ(info(0).recordState, qvmrecacq::kRecordInProgress)
        << "the start before it was kept, the completion after it lost";
}

TEST_F(StatusProcessor, RecordsMoveThroughTheirStatesAndAStartReusingASlotOverwrites) {
    configure(4);
    for (std::uint64_t r = 0; r < 4; ++r) {
        script(wholeRecord(r));
    }
    // Record 4 takes slot 4 mod 4 = 0, which record 0 held, so record 0 turns from acquired (2) to
    // overwritten (3). Records 1 to 3 keep their slots, record 4 is in progress (1) and record 5
    // has not started (0).
    script({{2, startOf(4)}});
    const std::uint32_t expected[] = {3, 2, 2, 2, 1, 0};
    for (std::uint64_t r = 0; r < 6; ++r) {
        EXPECT_EQ(info(r).recordState, expected[r]) << "record " << r;
    }
}

TEST_F(StatusProcessor, MessagesFillTheRecordsEntry) {
    configure(4, 1000, 2, true);
    // Before a trigger, the last sample is foreseen as if the trigger came now: 30 + 90 - 1 = 119.
    // It stays 0 while nothing has been acquired, even with the counts known. A trigger at 50
    // counts its own sample, giving 51 acquired and 50 - 10 = 40 as the first pretrigger sample.
    // Only the correction message sets the trigger as seen. Completion fixes the count at 50 + 90
    // = 140, and progress arriving later no longer changes it.
    const struct {
        Message message;
        std::uint64_t trigger, firstPretrigger, acquired, last;
        bool triggerSeen;
    } steps[] = {
        {{2, startOf(0)}, 0, 0, 0, 0, false},
        {{7, 10 | (std::uint64_t{90} << 32)}, 0, 0, 0, 0, false},
        {{5, bitOf(0, 30)}, 0, 0, 30, 30 + 90 - 1, false},
        {{4, bitOf(0, 50)}, 50, 40, 51, 139, false},
        {{6, 7}, 50, 40, 51, 139, true},
        {{5, bitOf(0, 120)}, 50, 40, 120, 139, true},
        {{3, 0}, 50, 40, 140, 139, true},
        {{5, bitOf(0, 500)}, 50, 40, 140, 139, true},
    };
    for (const auto& s : steps) {
        SCOPED_TRACE(s.message.first);
        // One message is pushed and read per step, so the expected values show the effect of that
        // message alone on the state left by the earlier ones.
        script({s.message});
        const RecordInfo i = info(0);
        EXPECT_EQ(i.triggerSample, s.trigger);
        EXPECT_EQ(i.firstPretriggerSample, s.firstPretrigger);
        EXPECT_EQ(i.samplesAcquired, s.acquired);
        EXPECT_EQ(i.lastSample, s.last);
        EXPECT_EQ(i.triggerSeen, s.triggerSeen);
        EXPECT_EQ(i.firstAvailableSample, 0u) << "1000 words hold the whole record";
    }
    EXPECT_EQ(info(0).recordState, qvmrecacq::kRecordAcquired);
}

TEST_F(StatusProcessor, LastSampleFollowsTheRecordsKindOfLength) {
    // Trigger counts of a record without fixed length are not kept.
    configure(4, 1000, 2, false);
    // With the pretrigger count dropped, the first pretrigger sample is the trigger itself. The
    // trigger sample counts as acquired, so 51 - 1 = 50 is the last one.
    script({{2, startOf(0)}, {7, 10 | (std::uint64_t{90} << 32)}, {4, bitOf(0, 50)}});
    EXPECT_EQ(info(0).firstPretriggerSample, 50u);
    EXPECT_EQ(info(0).lastSample, 50u) << "samples acquired less one";

    // A fixed-length record of no posttrigger samples triggered at sample 0.
    configure(4, 1000, 2, true);
    script({{2, startOf(0)}, {7, 0}, {4, startOf(0)}, {3, 0}});
    // Trigger 0 plus 0 posttrigger samples less one would fall below zero, which an unsigned
    // sample number cannot hold; the result must stop at 0.
    EXPECT_EQ(info(0).lastSample, 0u);
    EXPECT_EQ(info(0).samplesAcquired, 0u);
}

TEST_F(StatusProcessor, TheFirstAvailableSampleIsTheOldestHeldInTheSlotsMemory) {
    // Two 64-bit words per slot hold the last 128 bits of a record starting at
    // bit 1600, triggered at sample 25 with 100 posttrigger samples; progress
    // reaches sample 125 before it completes.
    const struct {
        std::uint32_t perClock;
        std::uint32_t sampleBits;
        std::uint64_t whileAcquiring;
        std::uint64_t complete;
    } cases[] = {
        // End at 3600 bits; 3520 is the first word boundary after 3600 - 128.
        // Complete, the end rounds up to a whole clock of 128 bits: 3712.
        {8, 16, 120, 124},
        // 12-bit samples: end at 3100, word boundary 3008 = sample 117.3;
        // a clock of 12 bits rounds the end to 3108, the same boundary.
        {1, 12, 118, 118},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sampleBits);
        configure(4, 2, 2, true, c.perClock);
        // The helper has just set 16 bits per sample, so the width of the case has to be pushed
        // after it. Sending the traits again is enough; no new prepare is needed.
        traits.sampleBits = c.sampleBits;
        processor.receiveTraits(traits);
        // Positions use the sample width of the case, unlike the shared helper with its fixed 16
        // bits: sample 125 is at bit 3600 for 16 bits and at 3100 for 12.
        const auto at = [&](std::uint64_t n) { return 1600 + n * c.sampleBits; };
        script({{2, 1600}, {7, std::uint64_t{100} << 32}, {4, at(25)}, {5, at(125)}});
        // The boundary is converted to a sample by rounding up, because a sample that is only
        // partly held is not available: (3008 - 1600) / 12 = 117.3 gives 118.
        EXPECT_EQ(info(0).firstAvailableSample, c.whileAcquiring);
        script({{3, 0}});
        // Rounding the end up to a whole clock affects only what memory still holds. The count of
        // acquired samples stays at 25 + 100.
        EXPECT_EQ(info(0).samplesAcquired, 125u);
        EXPECT_EQ(info(0).firstAvailableSample, c.complete);
    }
}

TEST_F(StatusProcessor, RequestCompletionsAreOverwrittenWhenTheirDataIsGone) {
    // Same geometry as the 16-bit case of the test above: the completed record has 124 as its
    // oldest sample. Requests from 100 and 123 are therefore too late and 124 is the first that
    // can be served; a payload of 1 reports the loss even for 124.
    configure(4, 2, 2, true, 8);
    script({{2, startOf(0)}, {7, std::uint64_t{100} << 32}, {4, bitOf(0, 25)}, {3, 0}});
    const struct {
        std::uint64_t firstSample;
        std::uint64_t payload;
        bool overwritten;
    } cases[] = {{100, 0, true}, {123, 0, true}, {124, 0, false}, {124, 1, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.firstSample);
        pending.push_back(RecordRequest{10, 20, 0, c.firstSample, 0, {}});
        script({{0, c.payload}});
        if (c.overwritten) {
            qvtest::expectEngineError([&] { processor.waitForRequestStatus(true, false); },
                                      qvmrecacq::kErrorDataOverwritten, kSource,
                                      "the requested data has been overwritten in memory. "
                                      "therefore, it is no longer available for fetching");
        } else {
            EXPECT_NO_THROW(processor.waitForRequestStatus(true, false));
        }
        // The request leaves the queue also when its completion raises an error. If it stayed, the
        // next completion would be matched with the wrong request.
        EXPECT_TRUE(pending.empty());
    }
    // A completion of a request this engine never made: another session reaches the module.
    // The caller reads "in use by another session"; the engine's own words stay in the
    // payload's debug text.
    script({{0, 0}});
    // The queue is empty here, so the completion has no partner. Merely asking for a record's info
    // raises the error, because that call reads the same FIFO.
    const auto [code, json] = testing_payload::catchStatus([&] { info(0); });
    EXPECT_EQ(code, static_cast<std::int32_t>(0xBFFA402E));
    const testing_payload::Payload payload(json.c_str());
    EXPECT_EQ(payload.member("error_constant"), "qverr::kErrorDeviceInUse");
    EXPECT_EQ(payload.member("file"), kSource);
    EXPECT_EQ(payload.member("translator"), "mxlator_qvK47API");
    EXPECT_EQ(payload.member("qvmrecacq_debug"), "pending FPGA request queue shouldn't be empty");
}

TEST_F(StatusProcessor, WaitForRequestStatusChecksOverflowFirstAndGivesUpAfterFiveSeconds) {
    configure();
    const std::uint8_t overflow = 1;
    ASSERT_EQ(qvsim_setResponse(engine.module.resource(), 0xC020012C, &overflow, 1), 0);
    qvtest::expectEngineError([&] { processor.waitForRequestStatus(false, true); },
                              qvmrecacq::kErrorDataOverflow, kSource,
                              "a data overflow occurred on the FPGA");
    // With both flags off the call neither reports an overflow nor waits for a completion, so it
    // returns although no request was completed.
    EXPECT_NO_THROW(processor.waitForRequestStatus(false, false));

    // No completion is queued and none will come, so this wait runs to its own limit before it
    // raises the error.
    processor.setWaitStrategy(qvmrecacq::kWaitSleep);
    qvtest::expectEngineError([&] { processor.waitForRequestStatus(true, false); },
                              qvmrecacq::kErrorFailedToReceiveFpgaRequestStatus, kSource,
                              "failed to receive status back from FPGA for record request");
}

TEST_F(StatusProcessor, AcquisitionStatusAsksForProgressAndReportsTheRecordInProgress) {
    configure();
    script(wholeRecord(0));
    // Record 1 has a start, a trigger, a correction and progress but no completion. The status
    // must therefore count one acquired record and describe the second as the current one.
    script({{2, startOf(1)}, {4, bitOf(1, 7)}, {6, 1}, {5, bitOf(1, 33)}});
    // Clears the log so that the comparison below sees only the commands sent by the status call
    // itself.
    engine.clearLog();
    AcquisitionStatus status{};
    EXPECT_EQ(processor.getAcquisitionStatus(true, status), 1u);
    EXPECT_EQ(engine.requests(), (std::vector<std::string>{"command2A", "command2C"}));
    EXPECT_FALSE(status.dataOverflow);
    EXPECT_FALSE(status.acquisitionDone);
    EXPECT_EQ(status.recordsAcquired, 1u);
    EXPECT_TRUE(status.recordInProgress);
    EXPECT_TRUE(status.currentTriggerSeen);
    EXPECT_EQ(status.currentTriggerSample, 7u);
    EXPECT_EQ(status.currentSamplesAcquired, 33u);

    // The last record of a finite acquisition ends it; a progress message
    // for the completed record is still progress.
    script({{3, 0}, {5, bitOf(1, 900)}});
    // The result is reset so that fields left over from the first call cannot satisfy the checks
    // of the second.
    status = AcquisitionStatus{};
    EXPECT_EQ(processor.getAcquisitionStatus(false, status), 2u);
    // Record 1 is the second of the two configured records, so its completion ends the acquisition
    // and also stops the processor from reporting that it runs.
    EXPECT_TRUE(status.acquisitionDone);
    EXPECT_FALSE(status.recordInProgress);
    EXPECT_FALSE(processor.isRunning());
    EXPECT_EQ(info(1).samplesAcquired, 7u) << "trigger plus 0 posttrigger samples";

    // The FIFO has been read empty and the module has no progress to offer, so a further status
    // call can only end in a timeout.
    processor.setWaitStrategy(qvmrecacq::kWaitSleep);
    qvtest::expectEngineError([&] { processor.getAcquisitionStatus(false, status); },
                              qvmrecacq::kErrorTimeout, kSource, "operation timed out");
}

TEST_F(StatusProcessor, TimestampsAreKeptUpToTheMaximumAndCopiedOnRequest) {
    configure(4, 1000, 2);
    script({{2, startOf(0)}, {1, 111}, {1, 222}, {1, 333}, {3, 0}, {2, startOf(1)}});
    info(0); // timestamps are read from the state as last read
    std::uint64_t buffer[4] = {};
    // Starts at a value no call should return, so a count that is not written shows up.
    std::uint64_t written = 99;
    processor.getRecordTimestamps(0, buffer, 4, &written);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(buffer[0], 111u);
    EXPECT_EQ(buffer[1], 222u);
    // A null buffer of capacity 0 is accepted as long as there is nothing to copy.
    processor.getRecordTimestamps(1, nullptr, 0, &written);
    EXPECT_EQ(written, 0u) << "a record without timestamps";
    processor.getRecordTimestamps(2, nullptr, 0, &written);
    EXPECT_EQ(written, 0u) << "a record not yet started";
    // Two timestamps are kept, so room for one is refused; the copy is not cut short.
    qvtest::expectEngineError([&] { processor.getRecordTimestamps(0, buffer, 1, &written); },
                              qvmrecacq::kErrorInvalidParameter, kSource,
                              "invalid timestamp buffer");

    RecordInfo i{};
    i.timestampBuffer = buffer;
    i.timestampCapacity = 4;
    // Through the record info the caller names how many timestamps it wants, and the buffer has to
    // hold only that many. One of the two is copied here, and with a capacity of 0 even that one
    // does not fit.
    i.timestampsRequested = 1;
    i.timestampsWritten = &written;
    buffer[0] = 0;
    processor.getRecordInfo(0, false, i);
    EXPECT_EQ(written, 1u);
    EXPECT_EQ(buffer[0], 111u);
    i.timestampCapacity = 0;
    qvtest::expectEngineError([&] { processor.getRecordInfo(0, false, i); },
                              qvmrecacq::kErrorInvalidParameter, kSource,
                              "invalid timestamp buffer");

    // Each round completes the record in progress and starts the next. After records 2, 3 and 4
    // have started, record 4 occupies slot 0, so the timestamps of record 0 are gone.
    for (std::uint64_t r = 2; r < 5; ++r) {
        script({{3, 0}, {2, startOf(r)}});
    }
    info(0);
    qvtest::expectEngineError([&] { processor.getRecordTimestamps(0, buffer, 4, &written); },
                              qvmrecacq::kErrorDataOverwritten, kSource,
                              "the requested data has been overwritten in memory. therefore, it "
                              "is no longer available for fetching");
}

TEST_F(StatusProcessor, MoreThan255TimestampsOfARecordStayInOrder) {
    configure(4, 1000, 300);
    std::vector<Message> messages = {{2, startOf(0)}};
    // 257 is more than an eight-bit count can hold. If the index wrapped at 256, the last value,
    // 1256, would land on the first, 1000.
    for (std::uint64_t t = 0; t < 257; ++t) {
        messages.push_back({1, 1000 + t});
    }
    script(messages);
    std::vector<std::uint64_t> buffer(300);
    std::uint64_t written = 0;
    // Applies the queued messages first, as the timestamp call works on the state last read.
    info(0);
    processor.getRecordTimestamps(0, buffer.data(), buffer.size(), &written);
    ASSERT_EQ(written, 257u);
    for (std::uint64_t t = 0; t < 257; ++t) {
        ASSERT_EQ(buffer[t], 1000 + t) << t;
    }
}

TEST_F(StatusProcessor, ReferenceTriggersMoveBackWithinTheirPretriggerSamples) {
    configure();
    script(wholeRecord(0));
    script(wholeRecord(1));
    // The whole array is checked before any trigger moves. The valid -2 in front of the refused 5
    // must not be applied either: record 0 ends at 50 - 40 = 10 below, where an applied -2 would
    // have made it 8.
    const std::int64_t positive[] = {-2, 5};
    const std::int64_t reads = fifoReads();
    qvtest::expectEngineError([&] { processor.adjustReferenceTrigger(0, positive, 2, 0); },
                              qvmrecacq::kErrorArraySizeGreaterThanZero, kSource,
                              "positive trigger adjustments not supported");
    EXPECT_EQ(fifoReads(), reads) << "no record was waited for";

    // The first pretrigger sample is 50 - 10 = 40, so -40 is the largest move and brings it to 0,
    // while -41 is refused. The records are handled in order, so record 0 keeps its new trigger
    // although the call as a whole raises an error.
    const std::int64_t adjustments[] = {-40, -41};
    qvtest::expectEngineError(
        [&] { processor.adjustReferenceTrigger(0, adjustments, 2, -1); },
        qvmrecacq::kErrorInvalidReferenceTriggerAdjustment, kSource,
        "invalid reference trigger adjustment. the reference trigger can not be adjusted beyond "
        "the first pretrigger sample");
    EXPECT_EQ(info(0).triggerSample, 10u);
    EXPECT_EQ(info(0).firstPretriggerSample, 0u);
    EXPECT_EQ(info(1).triggerSample, 50u) << "the refused record keeps its trigger";
}

TEST_F(StatusProcessor, TriggerWaitsReturnCorrectionsOrTimeOut) {
    configure();
    script(wholeRecord(0));
    // Record 1 has a correction but no completion. That is enough for the wait, which needs the
    // trigger to be seen and not the end of the record.
    script({{2, startOf(1)}, {6, 7}});
    // Record 1 is in progress: the wait asks the module for its progress.
    const std::uint64_t progress[] = {5, bitOf(1, 3)};
    ASSERT_EQ(qvsim_setRecordProgressAnswer(engine.module.resource(),
                                            qvtest::SimulatedEngine::kStatusFifoNumber, progress,
                                            2),
              0);
    std::int32_t corrections[2] = {};
    std::uint64_t written = 0;
    // The timeout of 0 suffices because both corrections are already queued. The signed value
    // survives the trip through the 64-bit payload: 0xFFFFFFFE is returned as -2.
    processor.getReferenceTriggerCorrections(0, 2, 0, corrections, 2, &written);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(corrections[0], -2);
    EXPECT_EQ(corrections[1], 7);

    qvtest::expectEngineError(
        [&] { processor.getReferenceTriggerCorrections(0, 2, 0, corrections, 1, &written); },
        qvmrecacq::kErrorInvalidParameter, kSource, "invalid reference trigger corrections buffer");
    // -1 is the lowest timeout accepted, as the trigger adjustment test uses it; -2 is refused.
    qvtest::expectEngineError(
        [&] { processor.getReferenceTriggerCorrections(0, 1, -2, corrections, 2, &written); },
        qvmrecacq::kErrorInvalidTimeout, kSource, "timeout val must be >= -1");
    // Record 5 never starts, so the wait must fail. Even with a timeout of 0 the FIFO is read once
    // more before giving up, so a message that came in meanwhile is not missed.
    const std::int64_t reads = fifoReads();
    qvtest::expectEngineError(
        [&] { processor.getReferenceTriggerCorrections(5, 1, 0, corrections, 2, &written); },
        qvmrecacq::kErrorTimeout, kSource, "operation timed out");
    EXPECT_EQ(fifoReads() - reads, 2) << "read, wait, read again (one count-only read each)";
}

TEST_F(StatusProcessor, TheStatusFifoIsConfiguredOnlyWhenItsDepthChanges) {
    configure();
    // Configuring and starting are added up, so one full setup of the FIFO raises the sum by 2.
    const auto fifoCalls = [&] {
        return engine.module.count("QvFpgaDll_ConfigureFifo2") +
               engine.module.count("QvFpgaDll_StartFifo");
    };
    processor.commitPortion0(true);
    EXPECT_EQ(fifoCalls(), 2);
    // Receiving the same settings again must not force a new setup; what counts is whether the
    // resulting depth differs.
    processor.receiveSettingsWithFlag(settings);
    processor.commitPortion0(true);
    EXPECT_EQ(fifoCalls(), 2) << "same timestamps and capacity";
    // The depth depends on the record capacity as well, so changing it makes the next commit
    // configure and start the FIFO again.
    processor.setStatusFifoRecordCapacity(20);
    processor.commitPortion0(true);
    EXPECT_EQ(fifoCalls(), 4);
}

TEST_F(StatusProcessor, MessagesNeedARecordTableOfTheConfiguredSlotsAndSampleBits) {
    configure(4);
    // The settings now speak of 8 slots while the table still has 4 entries. Without the check, a
    // record assigned to one of the slots 4 to 7 would index past the table.
    settings.recordSlots = 8; // committed after the table was sized
    processor.receiveSettings(settings);
    script({{2, startOf(0)}});
    qvtest::expectEngineError([&] { info(0); }, qvmrecacq::kErrorInvalidParameter, kSource,
                              "record table does not hold the configured record slots");

    // Brings settings and table back into agreement, so that the next error can come only from the
    // sample width.
    configure(4);
    // Bit positions are turned into sample numbers through the sample width, so a width of 0 has
    // to raise an error before it is used as a divisor.
    traits.sampleBits = 0;
    processor.receiveTraits(traits);
    script({{2, startOf(0)}, {4, bitOf(0, 1)}});
    qvtest::expectEngineError([&] { info(0); }, qvmrecacq::kErrorInvalidParameter, kSource,
                              "internal software error, rounding delta equals 0");
}
