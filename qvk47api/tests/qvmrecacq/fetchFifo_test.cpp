// The fetch FIFO over the simulated module's data FIFO "acq.fetch fifo 0",
// with bytes pushed through the control interface.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "hardware/qvisl/FifoFpgaHw.h"
#include "qvmrecacq/FetchFifo.h"
#include "qvmrecacq/simulatedEngine.h"

using qvmrecacq::CurrentRequest;
using qvmrecacq::FetchChunkInfo;
using qvmrecacq::FetchFifo;

namespace {

// The source name expected in each engine error that this suite provokes.
constexpr const char* kFifoSource = "qvmrecacq/FetchFifo";

class FetchFifoTest : public ::testing::Test {
protected:
    // Finds the FIFO by name and stacks the wrapper and the fetch FIFO on it. The lane count 3 is
    // passed through to each chunk, where a test looks for it. Clearing the log comes last, so
    // that `calls` starts with the test's own calls and not with this setup.
    FetchFifoTest() : session(module.openSession()) {
        std::uint32_t index = 0;
        EXPECT_EQ(
            QvFpgaDll_FindFifoPrivate(session, "acq.fetch fifo 0", QVFPGADLL_ANY_RESOURCE, &index),
            0);
        data = std::make_unique<qvisl::FifoFpgaHw<unsigned char>>(session, index);
        fifo = std::make_unique<FetchFifo>(data.get());
        qvmrecacq::HardwareTraits traits{};
        traits.sampleBytes = 1;
        traits.sampleLanes = 3;
        fifo->receiveTraits(traits);
        qvsim_clearLog(module.resource());
    }

    /// Bytes first, first + 1, ... as the module sends them.
    void push(std::size_t count, std::uint8_t first = 0) {
        std::vector<std::uint8_t> bytes(count);
        for (std::size_t i = 0; i < count; ++i) {
            // Wraps at 256, so the byte at position n is (first + n) % 256; position 999 after a
            // start at 0 holds 231.
            bytes[i] = static_cast<std::uint8_t>(first + i);
        }
        ASSERT_EQ(qvsim_pushFetchData(module.resource(), 0, bytes.data(), count), count);
    }
    /// Elements in the FIFO that nobody holds.
    std::size_t waiting() {
        std::size_t remaining = 0;
        nQVAPALS100::tStatus status;
        // Asks for zero elements, which takes nothing and only reports how many are left.
        data->read(nullptr, 0, 0, &remaining, status);
        EXPECT_EQ(status.code, 0);
        return remaining;
    }
    /// The FIFO calls since the last clear, without prefix and FIFO name.
    std::vector<std::string> calls() {
        std::vector<std::string> out;
        for (std::string line : module.log()) {
            // Cuts after the first underscore and before the first parenthesis, so a line that
            // begins with "QvFpgaDll_StopFifo(" gives "StopFifo". A line without an underscore
            // stays whole, because npos + 1 is 0.
            line = line.substr(line.find('_') + 1);
            out.push_back(line.substr(0, line.find('(')));
        }
        qvsim_clearLog(module.resource());
        return out;
    }
    // A request whose single chunk covers all its data, at one byte per sample. The padding is
    // kept apart and is not part of `numBytes` or `chunkBytesRemaining`.
    static CurrentRequest request(std::uint64_t bytes, std::uint64_t padding) {
        CurrentRequest r{};
        r.chunkSamples = bytes;
        r.chunkBytesRemaining = bytes;
        r.active = true;
        r.request.numSamples = bytes;
        r.request.numBytes = bytes;
        r.request.firstSample = 70;
        r.request.paddingBytes = padding;
        return r;
    }
    struct Chunk {
        std::uint8_t* data = nullptr;
        std::uint64_t elements = 0;
        FetchChunkInfo info{};
        std::uint32_t lanes = 0;
    };
    // Changes `r` as well: the FIFO subtracts what it took from `chunkBytesRemaining`, so calling
    // again with the same request continues it.
    Chunk acquire(CurrentRequest& r) {
        Chunk chunk;
        fifo->acquireRecordData(r, 10000, chunk.data, chunk.elements, chunk.info, chunk.lanes);
        return chunk;
    }

    qvtest::SimulatedModule module;
    std::uint32_t session;
    // `fifo` holds a plain pointer to `data`, so it is declared later and destroyed earlier.
    std::unique_ptr<qvisl::FifoFpgaHw<unsigned char>> data;
    std::unique_ptr<FetchFifo> fifo;
};

using FifoCalls = std::vector<std::string>;

} // namespace

TEST_F(FetchFifoTest, AppliesItsSettingOnlyWhenItChanges) {
    fifo->applySetting();
    EXPECT_EQ(calls(), (FifoCalls{"StopFifo", "ConfigureFifo2", "StartFifo"}));
    fifo->applySetting();
    EXPECT_EQ(calls(), FifoCalls{});

    // Same depth, different property: the FIFO is stopped and restarted around the one property
    // call.
    fifo->setSetting({FetchFifo::kDefaultDepth, 7});
    fifo->applySetting();
    EXPECT_EQ(calls(), (FifoCalls{"StopFifo", "SetFifoPropertyU64", "StartFifo"}))
        << "a property change alone is not a new configuration";
    std::uint64_t property = 0;
    ASSERT_EQ(QvFpgaDll_GetFifoPropertyU64(session, 0, 4, &property), 0);
    EXPECT_EQ(property, 7u);
    // Drops the log entry of the read-back above, so the next comparison sees only what
    // `applySetting` does.
    calls();

    // A new depth takes the full configuration, and the unchanged property 7 needs no call of its
    // own.
    fifo->setSetting({1000, 7});
    fifo->applySetting();
    EXPECT_EQ(calls(), (FifoCalls{"StopFifo", "ConfigureFifo2", "StartFifo"}));
    // The simulated FIFO rounds the depth up to 1024: chunks are bounded by it.
    push(1024);
    CurrentRequest r = request(5000, 0);
    EXPECT_EQ(acquire(r).elements, 1024u);
}

TEST_F(FetchFifoTest, TakesThePaddingWithTheLastDataAndReleasesItWithIt) {
    fifo->applySetting();
    push(1024);
    CurrentRequest r = request(1000, 24);
    r.request.timestamps = {11, 22, 33};
    std::uint64_t stamps[3] = {};
    std::uint64_t written = 0;
    // The timestamp fields of `info` are inputs, so this test fills them in itself and does not
    // use `acquire`, which starts from an empty chunk. Two of the request's three stamps are asked
    // for, so the third entry must stay 0.
    Chunk chunk;
    chunk.info.timestampBuffer = stamps;
    chunk.info.timestampCapacity = 3;
    chunk.info.timestampsRequested = 2;
    chunk.info.timestampsWritten = &written;
    fifo->acquireRecordData(r, 10000, chunk.data, chunk.elements, chunk.info, chunk.lanes);
    EXPECT_EQ(chunk.elements, 1000u);
    EXPECT_EQ(waiting(), 0u) << "the 24 padding bytes are held too";
    EXPECT_EQ(chunk.data[999], 999 % 256);
    EXPECT_EQ(r.chunkBytesRemaining, 0u);
    EXPECT_EQ(r.bytesTaken, 1000u);
    EXPECT_EQ(chunk.info.chunkFirstSample, 70u);
    EXPECT_EQ(chunk.info.sampleBytes, 1u);
    EXPECT_EQ(chunk.lanes, 3u);
    EXPECT_EQ(written, 2u);
    EXPECT_EQ(stamps[0], 11u);
    EXPECT_EQ(stamps[1], 22u);
    EXPECT_EQ(stamps[2], 0u);

    // The count names data elements only; the flag for the last data makes the 24 padding elements
    // go back too.
    fifo->release(1000, true);
    push(8, 200);
    EXPECT_EQ(waiting(), 8u);
    CurrentRequest next = request(8, 0);
    next.request.timestamps = {5};
    chunk.info.timestampsRequested = 0;
    fifo->acquireRecordData(next, 10000, chunk.data, chunk.elements, chunk.info, chunk.lanes);
    // Padding left in the FIFO would come first here, with 1000 % 256 = 232 in place of 200.
    EXPECT_EQ(chunk.data[0], 200) << "the padding went with the last data";
    EXPECT_EQ(written, 1u) << "no timestamps asked for: their number";
}

TEST_F(FetchFifoTest, AShortChunkLeavesThePaddingForTheChunkThatEndsTheData) {
    fifo->applySetting();
    // Of the 1024 bytes the first chunk takes 600, which leaves 400 of data and 24 of padding.
    // Those 424 are below the limit, so the second chunk can take them together.
    ASSERT_EQ(qvsim_setFetchChunkLimit(module.resource(), 0, 600), 0);
    push(1024);
    CurrentRequest r = request(1000, 24);
    Chunk first = acquire(r);
    EXPECT_EQ(first.elements, 600u);
    EXPECT_EQ(waiting(), 424u);
    EXPECT_EQ(r.chunkBytesRemaining, 400u);
    // Not the last data, so exactly 600 elements go back and no padding is counted.
    fifo->release(600, false);

    Chunk second = acquire(r);
    EXPECT_EQ(second.elements, 400u);
    EXPECT_EQ(second.data[0], 600 % 256);
    EXPECT_EQ(waiting(), 0u) << "the remaining 400 with the padding";
    fifo->release(400, true);
    push(1, 9);
    CurrentRequest next = request(1, 0);
    EXPECT_EQ(acquire(next).data[0], 9);
}

TEST_F(FetchFifoTest, ReleasingMoreThanIsHeldOrAskingForADirectTransferFails) {
    fifo->applySetting();
    push(5);
    CurrentRequest r = request(5, 0);
    ASSERT_EQ(acquire(r).elements, 5u);
    qvtest::expectEngineError(
        [&] { fifo->release(10, true); }, qvmrecacq::kErrorSoftwareFault, kFifoSource,
        "all elements in this recordRequest have already been released. Calling release on more "
        "elements is bad!",
        qvmrecacq::kDebugKeyShort);
    // The refused release changed nothing: the 5 elements are still held and can be given back
    // now.
    fifo->release(5, true);

    std::uint32_t a = 0;
    std::uint64_t b = 0;
    std::uint64_t c = 0;
    FetchChunkInfo info{};
    qvtest::expectEngineError([&] { fifo->acquireRecordDataDirect(r, 0, a, b, c, info, a); },
                              qvmrecacq::kErrorStatusFeatureUnsupported, kFifoSource, nullptr);
}

TEST_F(FetchFifoTest, DrainReleasesWhatIsHeldAndDiscardsStaleBytes) {
    fifo->applySetting();
    push(300);
    // Nothing was acquired here, so all 300 bytes are stale ones that no request took.
    fifo->drain();
    EXPECT_EQ(waiting(), 0u);

    push(40);
    // Holds 30 + 2 = 32 elements and leaves 8 of the 40 waiting, so this drain has both kinds to
    // deal with. Afterwards the held count is zero, and releasing even one element fails.
    CurrentRequest r = request(30, 2);
    ASSERT_EQ(acquire(r).elements, 30u);
    fifo->drain();
    EXPECT_EQ(waiting(), 0u);
    qvtest::expectEngineError([&] { fifo->release(1, true); }, qvmrecacq::kErrorSoftwareFault,
                              kFifoSource,
                              "all elements in this recordRequest have already been released. "
                              "Calling release on more elements is bad!",
                              qvmrecacq::kDebugKeyShort);
}

// A fork can fall between a FIFO call and the count kept of it: the FIFO took
// back elements the count still holds, or handed out elements it never
// counted. Told so, the next drain empties the FIFO all the same, and the next
// request gets its own data.
TEST_F(FetchFifoTest, DrainAfterCountsLeftAtForkEmptiesTheFifoAndTheNextRequestGetsItsData) {
    struct Case {
        const char* name;
        bool fifoReleasedUncounted; // else: the FIFO handed out uncounted elements
    };
    for (const Case& c : {Case{"released behind the count", true},
                          Case{"handed out behind the count", false}}) {
        SCOPED_TRACE(c.name);
        fifo->applySetting();
        push(40);
        CurrentRequest r = request(30, 0);
        ASSERT_EQ(acquire(r).elements, 30u);
        nQVAPALS100::tStatus status;
        if (c.fifoReleasedUncounted) {
            // Goes past the fetch FIFO: it still counts 30 elements as held while the driver holds
            // none.
            data->releaseElements(30, status);
        } else {
            unsigned char* first = nullptr;
            std::size_t got = 0;
            std::size_t remaining = 0;
            // The opposite mismatch: the driver has handed out 40 elements and the fetch FIFO
            // counts 30.
            data->acquireReadElements(&first, 10, 0, &got, &remaining, status);
            ASSERT_EQ(got, 10u);
        }
        ASSERT_EQ(status.code, 0);

        // Must come before the drain, which otherwise would go by a count that no longer matches
        // the driver.
        fifo->forgetCountsLeftAtFork();
        fifo->drain();
        EXPECT_EQ(waiting(), 0u);
        // The values 0xC0 to 0xD3 differ from the 0 to 39 pushed before, so any old byte would be
        // noticed.
        push(20, 0xC0);
        CurrentRequest next = request(20, 0);
        const Chunk chunk = acquire(next);
        ASSERT_EQ(chunk.elements, 20u);
        EXPECT_EQ(chunk.data[0], 0xC0);
        EXPECT_EQ(chunk.data[19], 0xC0 + 19);
        fifo->release(20, true);
        // Leaves the FIFO empty for the second case, which runs on the same fixture.
        fifo->drain();
    }
}

TEST_F(FetchFifoTest, LastDataThatWouldOverfillTheFifoWithItsPaddingLeavesRoomForThePadding) {
    // Data and padding are acquired together, and 1024 + 24 = 1048 exceeds this depth. The first
    // chunk therefore stops at 1024 - 24 = 1000, and the second takes the last 24 data bytes with
    // the 24 of padding.
    fifo->setSetting({1024, 0});
    fifo->applySetting();
    push(1024);
    CurrentRequest r = request(1024, 24);
    // Asking for 1048 elements at once could never be met by a FIFO of 1024.
    Chunk first = acquire(r);
    EXPECT_EQ(first.elements, 1000u);
    EXPECT_EQ(r.chunkBytesRemaining, 24u);
    fifo->release(1000, false);
    // Stands in for the padding with a value of its own; the last chunk must start with data, 1000
    // % 256 = 232, and not with 0xA5.
    push(24, 0xA5);
    Chunk last = acquire(r);
    EXPECT_EQ(last.elements, 24u);
    EXPECT_EQ(last.data[0], 1000 % 256);
    EXPECT_EQ(waiting(), 0u);
    fifo->release(24, true);
}

TEST_F(FetchFifoTest, AFifoWithoutAnAppliedSettingIsConfiguredBeforeItsFirstChunk) {
    // Without a depth no data could ever be taken: the chunk would stay empty.
    CurrentRequest r = request(10, 0);
    Chunk chunk;
    const auto [code, json] = testing_payload::catchStatus([&] {
        // No `applySetting` came before, so the acquire has to configure and start the FIFO
        // itself. The single acquire call at the end of the log shows that it then went on to ask
        // for data.
        fifo->acquireRecordData(r, 0, chunk.data, chunk.elements, chunk.info, chunk.lanes);
    });
    EXPECT_EQ(code, QVSIM_ERROR_TIMEOUT) << "nothing was sent";
    EXPECT_EQ(chunk.elements, 0u);
    EXPECT_EQ(calls(),
              (FifoCalls{"StopFifo", "ConfigureFifo2", "StartFifo", "AcquireFifoReadElementsU8"}));
}
