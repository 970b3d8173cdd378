// The fetch manager between a scripted status processor and the simulated
// module: record requests reach its driver and its data comes back through
// the module's data FIFO "acq.fetch fifo 0".
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "qvmrecacq/FetchManager.h"
#include "qvmrecacq/simulatedEngine.h"

using qvmrecacq::AcquisitionSettings;
using qvmrecacq::FetchChunkInfo;
using qvmrecacq::FetchManager;
using qvmrecacq::HardwareTraits;
using qvmrecacq::RecordInfo;
using qvmrecacq::RecordRequestCommand;

namespace {

// Source name expected on errors the manager raises itself. Errors it only passes on, from the
// status processor or the fetch FIFO, carry their own source, so those checks spell it out.
constexpr const char* kManagerSource = "qvmrecacq/FetchManager";
// All 64 bits set, so larger than any sample count requested here: a fetch given this limit is
// bounded by the request alone.
constexpr std::uint64_t kAll = ~std::uint64_t{0};

/// The module's documented sample value of channel c at sample i of record r.
std::uint8_t managerGenerated(std::uint64_t r, std::uint64_t c, std::uint64_t i) {
    // Without the i / 256 term the pattern would repeat every 256 samples, and a chunk off by a
    // whole block would go unnoticed. For record 5, channel 0, sample 5 the sum is 35 + 0 + 0 +
    // 265 = 300, which gives 44.
    return static_cast<std::uint8_t>((7 * i + 3 * (i / 256) + 89 * c + 53 * r) % 256);
}

/// Reports one scripted record and records the request-status waits.
class ScriptedStatus : public qvmrecacq::AcquisitionStatusProcessorInterface {
public:
    std::uint64_t getAcquisitionStatus(bool, qvmrecacq::AcquisitionStatus&) override { return 0; }
    void getRecordInfo(std::uint64_t, bool, RecordInfo& info) override {
        // Counting the reads lets a test tell a single look at the record from repeated polling.
        ++infoReads;
        // The scripted record replaces everything except the caller's timestamp destination. Those
        // four fields are carried over first, because the plain assignment at the end would
        // otherwise wipe the caller's buffer pointer and its counts.
        RecordInfo answer = record;
        answer.timestampBuffer = info.timestampBuffer;
        answer.timestampCapacity = info.timestampCapacity;
        answer.timestampsRequested = info.timestampsRequested;
        answer.timestampsWritten = info.timestampsWritten;
        info = answer;
    }
    void getRecordTimestamps(std::uint64_t, std::uint64_t*, std::uint64_t,
                             std::uint64_t*) override {}
    void waitForRequestStatus(bool wait, bool checkOverflow) override {
        // Logged before the possible throw below, so a wait that fails still appears in the list.
        waits.emplace_back(wait, checkOverflow);
        // Only a waiting call can fail this way; calls that merely check for overflow pass even
        // when the script asks for an overwrite.
        if (wait && overwriteOnCompletion) {
            qvmrecacq::raiseEngineError(qvmrecacq::kErrorDataOverwritten,
                                        QVMRECACQ_SITE("qvmrecacq/AcquisitionStatusProcessor",
                                                       qvmrecacq::kErrorDataOverwritten),
                                        qvmrecacq::kDebugDataOverwritten);
        }
    }
    bool readOverflow() override { return overflow; }
    bool isRunning() override { return running; }
    void adjustReferenceTrigger(std::uint64_t, const std::int64_t*, std::uint64_t,
                                std::int32_t) override {}
    void getReferenceTriggerCorrections(std::uint64_t, std::uint32_t, std::int32_t, std::int32_t*,
                                        std::uint64_t, std::uint64_t*) override {}
    void setWaitStrategy(std::int32_t) override {}

    // Returned for whatever record number is asked for, so a test sets this one record and need
    // not match the number.
    RecordInfo record{};
    bool running = true;
    bool overflow = false;
    bool overwriteOnCompletion = false;
    int infoReads = 0;
    std::vector<std::pair<bool, bool>> waits;
};

/// The module's data FIFO, noting the time-out of every acquisition.
class TimedFifo : public qvisl::FifoFpgaHw<unsigned char> {
public:
    using FifoFpgaHw::FifoFpgaHw;
    void acquireReadElements(unsigned char** elements, std::size_t count, std::uint32_t timeout,
                             std::size_t* acquired, std::size_t* remaining,
                             nQVAPALS100::tStatus& status) override {
        // Noted before the real acquisition runs, so the time-out is kept even if that call fails.
        // The value is the one the manager finally passes down, not the one its caller gave.
        timeouts.push_back(timeout);
        FifoFpgaHw::acquireReadElements(elements, count, timeout, acquired, remaining, status);
    }
    std::vector<std::uint32_t> timeouts;
};

// Builds one manager on top of the simulated module's FIFO and the scripted status. The manager
// gets plain pointers to the table, timestamps and pending queue held here, so a test prepares a
// record by writing to those containers and sees a request's effect by reading them back.
class FetchManagerTest : public ::testing::Test {
protected:
    FetchManagerTest() {
        std::uint32_t index = 0;
        // EXPECT is used because a gtest ASSERT returns from its function and cannot be used in a
        // constructor.
        EXPECT_EQ(QvFpgaDll_FindFifoPrivate(engine.session, "acq.fetch fifo 0",
                                            QVFPGADLL_ANY_RESOURCE, &index),
                  0);
        dataFifo = std::make_unique<TimedFifo>(engine.session, index);
        manager =
            std::make_unique<FetchManager>(engine.commands.get(), &status, dataFifo.get(), &table,
                                           &timestamps, &pending, qvmrecacq::kWaitYield);
        // Four slots serve ten records, so slots are reused: record 5 lands in slot 5 % 4 = 1,
        // which is why the request test fills table[1].
        settings.recordSlots = 4;
        settings.recordStride = 1000;
        settings.numRecords = 10;
        settings.finiteSamples = true;
        settings.finiteRecords = true;
        settings.maxTimestampsPerRecord = 2;
        // One 8-bit channel, as the module's data FIFO carries it by default.
        traits.sampleBytes = 1;
        traits.sampleLanes = 1;
        traits.alignmentLanes = 1;
        // With one-byte samples a granule holds 64 samples, so a request of 100 samples needs 28
        // bytes of padding to reach 128.
        traits.transferGranuleBytes = 64;
        traits.memoryWordBits = 256;
        traits.sampleBits = 8;
        configure();
        // One entry for each of the four slots, and two timestamp words per slot to match
        // maxTimestampsPerRecord. Nothing else in this fixture sizes these containers, so they
        // must change together with the settings above.
        table.assign(4, {});
        timestamps.assign(4, std::vector<std::uint64_t>(2));
    }

    /// Settings and traits as the state manager pushes them at a commit.
    void configure() {
        manager->receiveSettingsWithFlag(settings);
        manager->receiveTraits(traits);
        manager->commitPortion0(true);
    }
    /// A record whose samples 0 .. acquired - 1 are in memory.
    void recordWith(std::uint32_t state, std::uint64_t acquired, bool triggerSeen = true) {
        // Starts from a fresh record so that positions set by an earlier case do not leak into the
        // next. A test that needs readPosition or firstAvailableSample must therefore set it after
        // this call.
        status.record = RecordInfo{};
        status.record.recordState = state;
        status.record.triggerSeen = triggerSeen;
        // The trigger, the first pretrigger sample and the end of the record are all different
        // positions, so mixing up two reference points gives a visibly wrong start.
        status.record.triggerSample = 300;
        status.record.firstPretriggerSample = 200;
        status.record.samplesAcquired = acquired;
        status.record.lastSample = 999;
    }
    struct Wait {
        bool result;
        std::uint64_t start;
        std::uint64_t count;
    };
    Wait waitFor(std::uint32_t relativeTo, std::uint64_t samples, std::int64_t offset,
                 std::int32_t timeoutMs) {
        // Start and count begin at 7, a value no case expects, so a result of 0 proves that the
        // manager wrote it.
        Wait w{false, 7, 7};
        RecordInfo info{};
        w.result = manager->waitForSamples(2, relativeTo, samples, offset, timeoutMs, info, w.start,
                                           w.count);
        return w;
    }
    struct Chunk {
        // Points at elements held in the FIFO, not at a copy. Read them before handing them back
        // with releaseData.
        std::uint8_t* data = nullptr;
        std::uint64_t elements = 0;
        FetchChunkInfo info{};
        bool finished = false;
        std::uint32_t lanes = 0;
    };
    Chunk fetch(std::uint64_t maxSamples = kAll, std::int32_t timeoutMs = 500) {
        Chunk c;
        manager->fetchData(maxSamples, true, timeoutMs, c.data, c.elements, c.info, c.finished,
                           c.lanes);
        return c;
    }
    RecordRequestCommand sentCommand() {
        RecordRequestCommand command{};
        // The command is zeroed first and its size checked, so a request that was not sent, or has
        // another layout, fails here instead of in a confusing field comparison.
        EXPECT_EQ(
            qvsim_lastRequestInput(engine.module.resource(), 0xC020012B, &command, sizeof command),
            56u);
        return command;
    }
    std::size_t waitingBytes() {
        std::size_t remaining = 0;
        nQVAPALS100::tStatus s;
        // Reading zero elements with a zero time-out takes nothing and does not wait; it only
        // reports how many elements remain.
        dataFifo->read(nullptr, 0, 0, &remaining, s);
        return remaining;
    }

    // The order of these members matters. They are destroyed from the bottom up, so the manager
    // goes before the containers, FIFO and status it points to, and the FIFO goes before the
    // engine whose session it uses.
    qvtest::SimulatedEngine engine;
    ScriptedStatus status;
    std::unique_ptr<TimedFifo> dataFifo;
    std::vector<qvmrecacq::RecordEntry> table;
    std::vector<std::vector<std::uint64_t>> timestamps;
    std::deque<qvmrecacq::RecordRequest> pending;
    AcquisitionSettings settings{};
    HardwareTraits traits{};
    std::unique_ptr<FetchManager> manager;
};

} // namespace

// Each limit is tried on both sides where possible. With ten records, 8 + 2 ends exactly at the
// last one and passes, while 8 + 3 = 11 is refused. Offset -1 from the first sample is refused for
// finite samples but accepted for infinite ones, and an offset from the most recent sample may
// only be zero or negative.
TEST_F(FetchManagerTest, ValidationRefusesRequestsOutsideTheAcquisition) {
    using qvmrecacq::EngineError;
    struct Case {
        bool finiteSamples;
        std::uint64_t first, records;
        std::uint32_t relativeTo;
        std::uint64_t samples;
        std::int64_t offset;
        // Null marks a request that must be accepted.
        const EngineError* error;
        const char* text;
    };
    const Case cases[] = {
        {true, 8, 2, 0, 10, 0, nullptr, nullptr},
        {true, 8, 3, 0, 10, 0, &qvmrecacq::kErrorInvalidRecordsInFiniteAcquisition,
         "requested number of records is too large"},
        {false, 0, 2147483648u, 0, 10, 0, &qvmrecacq::kErrorInvalidRecordsInFiniteAcquisition,
         "requested number of records is too large"},
        {true, 0, 1, 0, 0x100000000u, 0, &qvmrecacq::kErrorFetchSizeTooLarge,
         "requested fetch size is too large"},
        {true, 0, 1, 0, 10, -1, &qvmrecacq::kErrorInvalidOffsetRelativeToFirstSample,
         "offset must be greater than or equal to zero when fetching relative to first sample"},
        {true, 0, 1, 3, 10, 1, &qvmrecacq::kErrorInvalidOffsetRelativeToMostRecentSample,
         "offset must be less than or equal to zero when fetching relative to most recent "
         "sample"},
        {true, 0, 1, 3, 10, -100, nullptr, nullptr},
        {false, 0, 1, 0, 10, -1, nullptr, nullptr},
        {false, 0, 1, 2, 10, 0, &qvmrecacq::kErrorRelativeToIncorrect,
         "data relative to reference trigger or first pretrigger sample cannot be fetched when "
         "acquisition is configured for infinite samples"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.first << "+" << c.records << " rel " << c.relativeTo
                                        << " offset " << c.offset);
        settings.finiteSamples = c.finiteSamples;
        // No commit follows, so validation has to work from the settings as soon as they are
        // received.
        manager->receiveSettings(settings);
        const auto validate = [&] {
            manager->validateFetch(c.first, c.records, c.relativeTo, c.samples, c.offset);
        };
        if (c.error == nullptr) {
            EXPECT_NO_THROW(validate());
        } else {
            qvtest::expectEngineError(validate, *c.error, kManagerSource, c.text);
        }
    }
}

// A start is a reference position plus the offset: 300 - 5 = 295 from the trigger, 1000 - 100 =
// 900 from the newest sample. The count is cut to what is left, so 500 samples wanted from 900
// give 100. Starting exactly at 1000 is still valid and gives a count of 0.
TEST_F(FetchManagerTest, StartsAtTheRelativePositionAndCountsWhatIsAvailable) {
    struct Case {
        std::uint32_t relativeTo;
        std::int64_t offset;
        std::uint64_t samples;
        // Matters only for relativeTo 4, which continues from the read position but not before the
        // first pretrigger sample: 0 gives 200, while 400 with offset 3 gives 403.
        std::uint64_t readPosition;
        std::uint64_t start, count;
    };
    // A complete record of 1000 samples, trigger at 300, first pretrigger sample 200.
    const Case cases[] = {
        {0, 10, 50, 0, 10, 50},    {1, -5, 50, 0, 295, 50},     {2, 0, 50, 0, 200, 50},
        {3, -100, 50, 0, 900, 50}, {3, -100, 500, 0, 900, 100}, {4, 0, 50, 0, 200, 50},
        {4, 3, 50, 400, 403, 50},  {0, 1000, 5, 0, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "rel " << c.relativeTo << " offset " << c.offset);
        recordWith(qvmrecacq::kRecordAcquired, 1000);
        // Has to come after recordWith, which resets the whole record.
        status.record.readPosition = c.readPosition;
        const Wait w = waitFor(c.relativeTo, c.samples, c.offset, 0);
        EXPECT_TRUE(w.result);
        EXPECT_EQ(w.start, c.start);
        EXPECT_EQ(w.count, c.count);
    }
    recordWith(qvmrecacq::kRecordAcquired, 1000);
    // 300 - 301 = -1 is the first start below zero. The next check uses 1001, the first start
    // beyond the 1000 samples acquired.
    qvtest::expectEngineError([&] { waitFor(1, 10, -301, 0); }, qvmrecacq::kErrorInvalidOffset,
                              kManagerSource, "Starting sample num of request is negative");
    qvtest::expectEngineError([&] { waitFor(0, 10, 1001, 0); }, qvmrecacq::kErrorInvalidRequest,
                              kManagerSource, "request starts past last known sample");
    // Samples 0 to 99 are now gone, so a start at 50 must fail even though the record itself is
    // still marked as acquired.
    status.record.firstAvailableSample = 100;
    qvtest::expectEngineError([&] { waitFor(0, 10, 50, 0); }, qvmrecacq::kErrorDataOverwritten,
                              kManagerSource, "requested data has been overwritten");
    recordWith(qvmrecacq::kRecordAcquired, 1000);
    EXPECT_EQ(manager->getSamplesAvailable(2, 3, -100), 100u);
    // From here the record state alone decides the error: an overwritten record and one not
    // acquired are told apart although both hold 0 samples.
    recordWith(qvmrecacq::kRecordOverwritten, 0);
    qvtest::expectEngineError([&] { manager->getSamplesAvailable(2, 0, 0); },
                              qvmrecacq::kErrorDataOverwritten, kManagerSource,
                              "record has been overwritten in memory");
    recordWith(qvmrecacq::kRecordNotAcquired, 0);
    qvtest::expectEngineError([&] { manager->getSamplesAvailable(2, 0, 0); },
                              qvmrecacq::kErrorInvalidRecordNumber, kManagerSource,
                              "requested recordNumber is invalid");
}

// The record stays in progress with no trigger, so a wait relative to the trigger can never be
// satisfied. Each step changes one condition and checks which outcome wins.
TEST_F(FetchManagerTest, AWaitForATriggerNotYetSeenEndsAtItsDeadlineOrAtOnceWithoutOne) {
    recordWith(qvmrecacq::kRecordInProgress, 50, false);
    RecordInfo info{};
    std::uint64_t start = 7;
    std::uint64_t count = 7;
    // With the largest 64-bit deadline and true as the next argument, the call gives false after a
    // single status read instead of waiting.
    EXPECT_FALSE(
        manager->waitForSamplesUntil(2, 1, 10, 0, 0x7FFFFFFFFFFFFFFF, true, info, start, count));
    EXPECT_EQ(count, 0u);
    EXPECT_EQ(status.infoReads, 1);

    // A deadline long enough for several polls on a loaded machine.
    qvtest::expectEngineError([&] { waitFor(1, 10, 0, 100); }, qvmrecacq::kErrorTimeoutError,
                              kManagerSource, "operation timed out");
    // One read was already counted by the call above, so a total over 2 means that the timed wait
    // read the status at least twice.
    EXPECT_GT(status.infoReads, 2) << "polled until the deadline";
    // The same unmet wait now reports the overflow, which takes precedence over the time-out.
    status.overflow = true;
    qvtest::expectEngineError([&] { waitFor(1, 10, 0, 20); }, qvmrecacq::kErrorDataOverflow,
                              kManagerSource, "data overflow on FPGA");
    status.overflow = false;
    // -1 is the lowest value accepted and means no deadline; -2 is the first one refused.
    qvtest::expectEngineError([&] { waitFor(1, 10, 0, -2); }, qvmrecacq::kErrorInvalidTimeout,
                              kManagerSource, "timeout val must be >= -1");
    // A request for no samples succeeds before the time-out is looked at, so even -2 passes, and
    // both outputs are set to 0.
    const Wait none = waitFor(1, 0, 0, -2);
    EXPECT_TRUE(none.result) << "no samples: no time-out to check";
    EXPECT_EQ(none.start, 0u);
    EXPECT_EQ(none.count, 0u);
    // With no deadline and no trigger, this wait would never return if it did not notice that the
    // acquisition has stopped.
    status.running = false;
    EXPECT_FALSE(waitFor(1, 10, 0, -1).result) << "a stopped acquisition is looked at once";
}

// The scripted record never changes and the acquisition stays running, so the abort is the only
// thing that can end this wait. A broken abort shows up as a hanging test.
TEST_F(FetchManagerTest, AnAbortFromAnotherThreadEndsAWaitWithoutDeadline) {
    recordWith(qvmrecacq::kRecordInProgress, 50, false);
    std::thread aborter([&] {
        // Gives the main thread time to enter the wait, so the abort interrupts a wait in
        // progress.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        manager->abortFetch();
    });
    qvtest::expectEngineError([&] { waitFor(1, 10, 0, -1); }, qvmrecacq::kErrorFetchAborted,
                              kManagerSource, "operation aborted");
    // The thread must be joined before its object is destroyed, otherwise the program terminates.
    aborter.join();

    // The abort transition does the same; the reset of prepare re-arms.
    manager->abort();
    manager->prepare();
    recordWith(qvmrecacq::kRecordAcquired, 1000);
    // Would throw the abort error again if prepare had left the abort in force.
    EXPECT_TRUE(waitFor(1, 10, 0, -1).result);
}

// Follows one request the whole way: the command sent to the driver, the entry in the pending
// queue, the chunk from the FIFO, then the release. Both record 5 and first sample 5 are nonzero,
// so a lost slot, record or sample offset changes the result.
TEST_F(FetchManagerTest, ARecordRequestBringsItsSamplesAndPaddingThroughTheDataFifo) {
    table[1].memoryOffset = 1000;
    table[1].timestampCount = 2;
    timestamps[1] = {7, 8};
    manager->requestRecord(5, 5, 100, {3, 0xCAFEu});
    const RecordRequestCommand command = sentCommand();
    EXPECT_EQ(command.memoryOffset, 1000u);
    // Positions and lengths are sent in bits: sample 5 of 8 bits starts at 40, and 100 samples
    // take 800.
    EXPECT_EQ(command.startBit, 40u);
    EXPECT_EQ(command.ringOffsetBits, 40u);
    EXPECT_EQ(command.lengthBits, 800u);
    EXPECT_EQ(command.recordNumber, 5u);
    EXPECT_EQ(command.requestFlag, 3);
    EXPECT_EQ(command.requestParameter, 0xCAFEu);
    // The read position moves to 5 + 100 when the request is made, before any data has been
    // fetched.
    EXPECT_EQ(table[1].readPosition, 105u);
    ASSERT_EQ(pending.size(), 1u);
    EXPECT_EQ(pending[0].numBytes, 100u);
    EXPECT_EQ(pending[0].paddingBytes, 28u) << "up to 128 bytes, two granules of 64";
    EXPECT_EQ(pending[0].timestamps, (std::vector<std::uint64_t>{7, 8}));
    EXPECT_EQ(manager->getOutstandingRequestCount(), 1u);

    std::uint64_t stamps[2] = {};
    std::uint64_t written = 0;
    Chunk c;
    // The timestamp destination must be in the info before the call, which is why the fetch
    // helper, starting from an empty info, is not used here.
    c.info.timestampBuffer = stamps;
    c.info.timestampCapacity = 2;
    c.info.timestampsRequested = 2;
    c.info.timestampsWritten = &written;
    manager->fetchData(kAll, true, 500, c.data, c.elements, c.info, c.finished, c.lanes);
    ASSERT_EQ(c.elements, 100u);
    for (std::uint64_t j = 0; j < 100; ++j) {
        // The chunk's first element is sample 5 of the record, not sample 0.
        ASSERT_EQ(c.data[j], managerGenerated(5, 0, 5 + j)) << j;
    }
    EXPECT_TRUE(c.finished);
    EXPECT_EQ(c.info.chunkFirstSample, 5u);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(stamps[1], 8u);
    EXPECT_EQ(status.waits, (std::vector<std::pair<bool, bool>>{{true, true}}))
        << "the completion report awaited with the last chunk";
    EXPECT_EQ(dataFifo->timeouts, std::vector<std::uint32_t>{10000u})
        << "at least 10 s in the FIFO";
    // The request stops counting as outstanding once its last chunk is handed out, before the
    // caller releases that chunk.
    EXPECT_EQ(manager->getOutstandingRequestCount(), 0u);
    manager->releaseData(c.elements);
    // Padding left behind would be read as the first samples of the next request.
    EXPECT_EQ(waitingBytes(), 0u) << "the padding went with the data";

    qvtest::expectEngineError([&] { fetch(); }, qvmrecacq::kErrorRequestNotFound, kManagerSource,
                              "no outstanding record request found");
}

// Splits 100 samples into chunks of 60 and 40 and checks how caller time-outs reach the FIFO: -1
// becomes the largest 32-bit value, and 12000 passes unchanged because it is above the 10000
// minimum.
TEST_F(FetchManagerTest, ChunksFollowTheLargestSampleCountAndTheFifoTimeOut) {
    manager->requestRecord(0, 0, 100, {});
    const Chunk first = fetch(60, -1);
    EXPECT_EQ(first.elements, 60u);
    // The finished flag refers to the samples this call asked for, not to the request, which still
    // has 40 left.
    EXPECT_TRUE(first.finished) << "the chunk of 60 samples is all taken";
    EXPECT_EQ(first.info.chunkSamples, 60u);
    manager->releaseData(60);
    const Chunk second = fetch(60, 12000);
    EXPECT_EQ(second.elements, 40u);
    EXPECT_EQ(second.data[0], managerGenerated(0, 0, 60));
    // Position is kept across chunks, so the second one starts at sample 60 although each fetch is
    // a separate call.
    EXPECT_EQ(second.info.chunkFirstSample, 60u);
    manager->releaseData(40);
    EXPECT_EQ(dataFifo->timeouts, (std::vector<std::uint32_t>{0xFFFFFFFFu, 12000u}));
    // Only the chunk that empties the request waits for the completion report; the earlier one
    // just checks for overflow.
    EXPECT_EQ(status.waits, (std::vector<std::pair<bool, bool>>{{false, true}, {true, true}}));

    // A largest count of 0 makes the request current without taking data.
    manager->requestRecord(0, 0, 10, {});
    std::uint64_t size = 0;
    // Sizing the request needs no data: the FIFO still shows two acquisitions and the request
    // remains outstanding.
    manager->getRequestFetchSize(qvmrecacq::kFetchNative, -1, size);
    EXPECT_EQ(size, 10u);
    EXPECT_EQ(dataFifo->timeouts.size(), 2u);
    EXPECT_EQ(manager->getOutstandingRequestCount(), 1u);
}

// The failure arrives after the chunk has been acquired, so the manager has to give the elements
// back itself; the caller receives an exception and no pointer to release.
TEST_F(FetchManagerTest, AnOverwrittenCompletionFailsTheFetchAndReleasesItsChunk) {
    status.overwriteOnCompletion = true;
    manager->requestRecord(0, 0, 100, {});
    Chunk c;
    qvtest::expectEngineError(
        [&] {
            manager->fetchData(kAll, true, 500, c.data, c.elements, c.info, c.finished, c.lanes);
        },
        qvmrecacq::kErrorDataOverwritten, "qvmrecacq/AcquisitionStatusProcessor",
        qvmrecacq::kDebugDataOverwritten);
    EXPECT_EQ(c.data, nullptr);
    EXPECT_EQ(c.elements, 0u);
    // All 128 bytes are gone, the 28 of padding included, so a later request would start at its
    // own data.
    EXPECT_EQ(waitingBytes(), 0u);
    // A caller must not release after a failed fetch: nothing is held any more, and the fetch FIFO
    // reports it as an error.
    qvtest::expectEngineError([&] { manager->releaseData(1); }, qvmrecacq::kErrorSoftwareFault,
                              "qvmrecacq/FetchFifo",
                              "all elements in this recordRequest have already been released. "
                              "Calling release on more elements is bad!",
                              qvmrecacq::kDebugKeyShort);
    // The failed request is dropped rather than kept for another try.
    EXPECT_EQ(manager->getOutstandingRequestCount(), 0u);
}

// One unit is sampleBytes * alignmentLanes. With 2 * 2 = 4 bytes and a granule of 16, samples go
// in fours: 10 need 2 more and 12 need none. With 4 * 4 = 16 bytes and a granule of 8, a unit
// already spans two granules, so the padding is 0 and the factor is 16 / 8 = 2.
TEST_F(FetchManagerTest, PaddingFillsWholeTransferGranules) {
    struct Case {
        std::uint32_t sampleBytes, alignmentLanes, granule;
        std::uint64_t samples;
        std::uint64_t padding, factor;
    };
    const Case cases[] = {
        {2, 2, 16, 10, 2, 1},
        {2, 2, 16, 12, 0, 1},
        {1, 1, 64, 1, 63, 1},
        // A granule below one unit pads nothing; its byte counts keep the factor.
        {4, 4, 8, 10, 0, 2},
    };
    for (const Case& c : cases) {
        HardwareTraits t{};
        t.sampleBytes = c.sampleBytes;
        t.alignmentLanes = c.alignmentLanes;
        t.transferGranuleBytes = c.granule;
        // A static call that depends only on the traits passed in, so the fixture's manager and
        // its settings play no part.
        const FetchManager::Padding p = FetchManager::paddingOf(t, c.samples);
        EXPECT_EQ(p.samples, c.padding) << c.samples;
        EXPECT_EQ(p.factor, c.factor) << c.samples;
    }
}

TEST_F(FetchManagerTest, FetchSizesFollowTheRawWidthAndElementWidth) {
    traits.sampleBytes = 2;
    traits.sampleLanes = 2;
    manager->receiveTraits(traits);
    // Raw samples of 4 bytes: 2-byte elements take two each, 8-byte ones half of one.
    const std::uint64_t expected[] = {20, 20, 10, 5};
    for (std::uint32_t type = 0; type < 4; ++type) {
        std::uint64_t size = 0;
        manager->getFetchSize(type, 10, size);
        EXPECT_EQ(size, expected[type]) << type;
    }
    std::uint64_t bytes = 0;
    std::uint64_t elements = 0;
    manager->getFetchSizes(1, 3, 10, bytes, elements);
    EXPECT_EQ(bytes, 20u);
    EXPECT_EQ(elements, 3u) << "two lanes of 2-byte elements";
    manager->getFetchSizes(3, 3, 10, bytes, elements);
    EXPECT_EQ(elements, 1u);
    std::uint64_t size = 0;
    // Types 0 to 3 are valid, so 4 is the first value that has to be refused.
    qvtest::expectEngineError([&] { manager->getFetchSize(4, 10, size); },
                              qvmrecacq::kErrorStatusInvalidParameter, kManagerSource,
                              "invalid fetchSampleDataType");
}

TEST_F(FetchManagerTest, RingOffsetsAreTakenWithinTheSlotsMemory) {
    // A slot covers 1000 words of 256 bits, or 256000 bits. This start lies three whole slots plus
    // 64 bits along, so sample 5 falls at 768064 + 40 = 768104. The start bit keeps that full
    // value, while the ring offset is the remainder, 104.
    table[2].startPosition = 256 * 1000 * 3 + 64;
    manager->requestRecord(2, 5, 1, {});
    const RecordRequestCommand command = sentCommand();
    EXPECT_EQ(command.startBit, 256u * 1000 * 3 + 104);
    EXPECT_EQ(command.ringOffsetBits, 104u);
    // The size limit of validateFetch holds here too, so skipping validation does not let 2^32
    // samples through.
    qvtest::expectEngineError([&] { manager->requestRecord(2, 0, 0x100000000u, {}); },
                              qvmrecacq::kErrorFetchSizeTooLarge, kManagerSource,
                              "requested fetch size is too large");
}
