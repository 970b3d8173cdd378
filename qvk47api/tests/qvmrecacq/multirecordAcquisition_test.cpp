// The multi-record acquisition facade over the simulated module: the
// commands each operation sends, readiness, configuration and commits, and
// the waits for record data.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "hsaiMrecacq/DataConsumerStrategy.h"
#include "hsaiMrecacq/MultirecordAcquisition.h"
#include "qvmrecacq/simulatedEngine.h"

using hsaiMrecacq::MultirecordAcquisition;
using qvmrecacq::AcquisitionConfiguration;

namespace {

// Source name expected in errors raised by the facade itself. Errors passed up from the parts
// below it carry their own source, such as "qvmrecacq/StateManager" or "qvmrecacq/FetchManager",
// so comparing against this constant also pins which layer refused.
constexpr const char* kMrecSource = "hsaiMrecacq/MultirecordAcquisition";
// 0x20000000 bytes in words of 32 bytes gives 16777216 words. This holds for a fixture built with
// memory limit 0; the small-memory fixture below has 70 words instead.
constexpr std::uint64_t kWordsInMemory = 0x20000000 / 32; // 256-bit words of the module

// Offsets are passed as unsigned 64-bit values, so a negative one travels in two's complement:
// minus(10) is 2^64 - 10, and adding it to 100 wraps round to 90.
std::uint64_t minus(std::uint64_t n) {
    return static_cast<std::uint64_t>(-static_cast<std::int64_t>(n));
}

class FacadeTest : public ::testing::Test {
protected:
    // A limit of 0 leaves the simulated module at its full size, which the stride expected from
    // kWordsInMemory relies on. Derived fixtures pass a byte count to shrink it.
    explicit FacadeTest(std::uint64_t memoryLimitBytes = 0) : engine(memoryLimitBytes) {}

    // The log is cleared before construction, so the requests a test reads next start with the
    // constructor's own. The facade gets a raw device pointer, and its destructor still sends an
    // abort, so it must be gone before the fixture's engine is. A local variable in the test body
    // ensures that.
    std::unique_ptr<MultirecordAcquisition> build() {
        engine.clearLog();
        return std::make_unique<MultirecordAcquisition>(engine.session, engine.device.get());
    }
    /// Committed records of 1000 samples, initiated the way the hardware object does.
    void acquire(MultirecordAcquisition& facade, std::uint64_t records, std::uint64_t pretrigger,
                 std::int32_t timing = QVSIM_TIMING_INSTANT, std::uint64_t perPoll = 1000) {
        // The timing is set before anything is initiated, so the acquisition runs with it from its
        // first sample. A failing ASSERT here returns from this helper alone; the calling test
        // carries on with a facade that was not committed.
        ASSERT_EQ(qvsim_setAcquisitionTiming(engine.module.resource(), timing, perPoll, 0), 0);
        facade.initialize(true);
        facade.commit(true, true, records, 1000, pretrigger, 0, false, 4, 10000, nullptr, nullptr);
        // The order matters: the engine refuses to initiate until a commit has configured it, and
        // the preparation comes between the two.
        facade.prepareForInitiate();
        facade.initiate();
    }
    // Returns the bytes the module last received for one request code. The low byte of the code is
    // the number in the log, so 0xC020011D is the input of command1D.
    std::vector<std::uint8_t> lastInput(std::uint32_t request) {
        std::vector<std::uint8_t> bytes(128);
        // The buffer is cut down to the reported length, so a caller that indexes with at() gets
        // an exception for an input that is too short instead of a padding zero.
        bytes.resize(
            qvsim_lastRequestInput(engine.module.resource(), request, bytes.data(), bytes.size()));
        return bytes;
    }

    qvtest::SimulatedEngine engine;
};

using MrecRequests = std::vector<std::string>;

// Both members start at 7 because several tests expect a start or a count of 0. An output that
// waitForData left untouched would then show up as 7 and not pass for a real 0.
struct Wait {
    std::uint64_t start = 7;
    std::uint64_t count = 7;
};

// Errors from waitForData pass straight through, which lets the tests wrap this call in
// expectEngineError. The offset is unsigned, so use minus() for positions before the reference.
Wait waitFor(MultirecordAcquisition& facade, std::uint64_t record, std::uint32_t relativeTo,
             std::uint64_t samples, std::uint64_t offset, std::int32_t timeoutMs) {
    Wait w;
    facade.waitForData(record, relativeTo, samples, offset, timeoutMs, w.start, w.count);
    return w;
}

} // namespace

TEST_F(FacadeTest, ConstructionAndInitialiseSendTheirCommandsInOrder) {
    auto facade = build();
    EXPECT_TRUE(facade->isReady());
    EXPECT_EQ(engine.requests(), (MrecRequests{"command16", "command16", "command29"}))
        << "traits of the facade, of the engine, then abort";
    const std::vector<std::string> log = engine.module.log();
    // Yields the position of a line in the module's full log, or log.end() when the line is
    // absent.
    const auto at = [&](const char* line) { return std::find(log.begin(), log.end(), line); };
    EXPECT_LT(at("QvFpgaDll_FindFifoPrivate(acq.status fifo 1)"),
              at("QvFpgaDll_FindFifoPrivate(acq.fetch fifo 0)"));
    // The comparison above would also hold if the second line were missing, since end() lies
    // behind every entry. This check rules that out. A missing first line already fails the
    // comparison.
    EXPECT_NE(at("QvFpgaDll_FindFifoPrivate(acq.fetch fifo 0)"), log.end());

    const AcquisitionConfiguration& c = facade->getConfiguration();
    EXPECT_EQ(c.numberOfRecords, 1u);
    EXPECT_EQ(c.numberOfSamples, 1000u);
    EXPECT_TRUE(c.finiteSamples && c.finiteRecords);
    EXPECT_FALSE(c.variableSizedRecords || c.recordsMustFit || c.initializeFlag);
    EXPECT_EQ(c.statusFifoRecordCapacity, 10000u);
    EXPECT_EQ(c.maxTimestampsPerRecord, 0u);
    EXPECT_EQ(c.memoryReadGrantTime, 100u);
    EXPECT_EQ(c.memoryWriteGrantTime, 100u);

    engine.clearLog();
    facade->initialize(true);
    EXPECT_EQ(engine.requests(), (MrecRequests{"command1D", "command16", "command24"}));
    EXPECT_EQ(lastInput(0xC020011D).at(0), 1);
    EXPECT_EQ(lastInput(0xC0200124).at(4), 1);
    EXPECT_TRUE(facade->getConfiguration().initializeFlag);
}

// The first traits read is made to fail during construction. The constructor does not throw; it
// leaves a facade that reports not ready, and the one logged request shows that neither the
// engine's traits read nor the abort followed.
TEST_F(FacadeTest, AFacadeWithoutTraitsRefusesEverythingAndLeavesQuietly) {
    engine.failRequest(0xC0200116, -52005);
    auto facade = build();
    EXPECT_FALSE(facade->isReady());
    EXPECT_EQ(facade->getHWControl(), nullptr);
    EXPECT_EQ(engine.requests(), MrecRequests{"command16 -> D -52005"});

    // Placeholders to satisfy the signatures. Each operation is expected to refuse before it uses
    // its arguments, which is why even a null consumer can be handed to fetch.
    std::uint64_t u = 0;
    std::vector<std::uint64_t> words(4);
    qvmrecacq::HardwareTraits traits{};
    const std::vector<std::function<void()>> operations = {
        [&] { facade->initialize(true); },
        [&] { facade->initiate(); },
        [&] { facade->abort(); },
        [&] { facade->prepareForInitiate(); },
        [&] { facade->getAcquisitionStatus(); },
        [&] { facade->getHardwareTrait(); },
        [&] { facade->getRecordTimestamps(0, words, &u); },
        [&] { facade->getRecordInfo(0, 0, 0); },
        [&] { facade->setFetchFifoSetting(4096); },
        [&] { facade->adjustReferenceTrigger(0, {}, 0); },
        [&] { facade->calculateSettings(); },
        [&] {
            facade->configure(true, true, 1, 10, 0, 0, true, 0, 10, 0, false, &u, &u, &u, &u, &u,
                              &u, &u);
        },
        [&] { facade->applyCommitPortion(facade->getConfiguration(), 0, traits); },
        [&] { facade->commit(true, true, 1, 10, 0, 0, true, 0, 10, &u, &u); },
        [&] { facade->waitForData(0, 0, 10, 0, 0, u, u); },
        [&] { facade->fetch(0, 0, 10, 0, 0, nullptr, u, &u, 1, 1, &u, false); },
    };
    engine.clearLog();
    for (std::size_t i = 0; i < operations.size(); ++i) {
        // The trace prints the position in the list, counted from 0: a failure marked 12 is
        // applyCommitPortion, one marked 15 is fetch.
        SCOPED_TRACE(i);
        qvtest::expectEngineError(operations[i], qvmrecacq::kErrorResourceNotFound, kMrecSource,
                                  nullptr);
    }
    // The facade is destroyed before the log is compared, so the comparison covers the destructor
    // too. A ready facade would send command29 at this point.
    facade.reset();
    EXPECT_EQ(engine.requests(), MrecRequests{}) << "nothing reached the module, not even at the end";
}

TEST_F(FacadeTest, ConfigureCalculatesWithoutStoringOrSendingAnything) {
    auto facade = build();
    struct Outputs {
        // The slots follow the order of the output arguments. Index 2 is the stride in memory
        // words, 3 the records that fit, 4 the longest record that fits, 5 the rounded record
        // length and 6 the rounded pretrigger count.
        std::uint64_t v[7] = {};
    };
    const auto configure = [&](std::uint32_t divisor, std::uint64_t pretrigger) {
        Outputs o;
        facade->configure(true, true, 5, 1000, pretrigger, 0, true, 0, 10000, divisor, false,
                          &o.v[0], &o.v[1], &o.v[2], &o.v[3], &o.v[4], &o.v[5], &o.v[6]);
        return o;
    };
    engine.clearLog();
    // One 8-bit channel at 4 samples per clock: the pretrigger samples round
    // up to 8, the record to 8 + 4 x ceil(995 / 4).
    const Outputs own = configure(0, 5);
    EXPECT_EQ(engine.requests(), MrecRequests{"command16"}) << "only the traits are read";
    EXPECT_EQ(own.v[0], 5u);
    EXPECT_EQ(own.v[1], 5u);
    // Five slots share 16777216 words, so each gets 3355443 and one word is left over.
    EXPECT_EQ(own.v[2], kWordsInMemory / 5);
    EXPECT_EQ(own.v[5], 1004u);
    EXPECT_EQ(own.v[6], 8u);
    // Regrouped as 2 channels of 2 samples per clock: rounding to 2.
    const Outputs split = configure(2, 5);
    // With divisor 2 the 5 pretrigger samples become 6 and the remaining 995 become 996, which
    // makes 1002 in total, two fewer than with the module's own grouping.
    EXPECT_EQ(split.v[6], 6u);
    EXPECT_EQ(split.v[5], 1002u);

    // A pretrigger count of 2000 in a record of 1000 samples is something the settings calculator
    // refuses as well. Expecting the facade's source and text pins that the facade's own argument
    // check answers first.
    qvtest::expectEngineError([&] { configure(3, 2000); }, qvmrecacq::kErrorStatusInvalidParameter,
                              kMrecSource, "one or more arguments are invalid");
    // Still the default of 1 and not the 5 passed to configure. The refused initiate below shows
    // in the same way that configure does not count as a commit.
    EXPECT_EQ(facade->getConfiguration().numberOfRecords, 1u);
    qvtest::expectEngineError([&] { facade->initiate(); }, qvmrecacq::kErrorAcquisitionUnconfigured,
                              "qvmrecacq/StateManager", "acquisition must be configured");
}

TEST_F(FacadeTest, CommitSendsItsStepsInOrderAndReturnsTheFit) {
    auto facade = build();
    // The expected fit comes from configure with the same arguments, so this test checks that the
    // two operations agree and needs no layout numbers of its own.
    std::uint64_t expected[7] = {};
    facade->configure(true, true, 5, 1000, 5, 0, true, 4, 10000, 0, false, &expected[0],
                      &expected[1], &expected[2], &expected[3], &expected[4], &expected[5],
                      &expected[6]);
    // configure has read the traits by now and logged a command16, which would otherwise head the
    // list expected of commit.
    engine.clearLog();
    std::uint64_t fit = 0;
    std::uint64_t longest = 0;
    facade->commit(true, true, 5, 1000, 5, 0, true, 4, 10000, &fit, &longest);
    EXPECT_EQ(engine.requests(),
              (MrecRequests{"command17", "command16", "command16", "command19", "command1D",
                        "command16", "command20", "command18", "command16"}))
        << "sample traits restored, traits read, settings and flag, refresh, commit, lane "
           "traits restored";
    EXPECT_EQ(fit, expected[3]);
    EXPECT_EQ(longest, expected[4]);
    EXPECT_EQ(facade->getConfiguration().numberOfRecords, 5u);
    EXPECT_EQ(facade->getHardwareTrait(), 4u);
    // Both FIFOs are set up by the commit command's transition.
    const std::vector<std::string> log = engine.module.log();
    // Gives the index of a line in the log; a line that is absent gets log.size(), which is larger
    // than the index of any line present.
    const auto index = [&](const std::string& line) {
        return std::find(log.begin(), log.end(), line) - log.begin();
    };
    EXPECT_LT(index("ioctl command20"), index("QvFpgaDll_ConfigureFifo2(acq.status fifo 1)"));
    EXPECT_LT(index("QvFpgaDll_ConfigureFifo2(acq.fetch fifo 0)"), index("ioctl command18"));
}

TEST_F(FacadeTest, PortionsCommitTheirGroupAndAnUnknownOneIsRefusedAfterStoring) {
    auto facade = build();
    qvmrecacq::HardwareTraits traits{};
    // The facade takes the traits from its caller here, so real ones are read first. Clearing the
    // log afterwards keeps that read out of the expected requests.
    facade->getTraitProvider()->getTraits(traits, false);
    AcquisitionConfiguration c = facade->getConfiguration();
    // Differs from the default of 1, so the check after the refusal can tell a stored
    // configuration from the old one.
    c.numberOfRecords = 7;
    engine.clearLog();
    qvtest::expectEngineError([&] { facade->applyCommitPortion(c, 6, traits); },
                              qvmrecacq::kErrorInvalidParameter, kMrecSource, "invalid commit portion");
    EXPECT_EQ(engine.requests(), MrecRequests{});
    EXPECT_EQ(facade->getConfiguration().numberOfRecords, 7u) << "stored before the refusal";

    facade->applyCommitPortion(c, 1, traits);
    facade->applyCommitPortion(c, 2, traits);
    EXPECT_EQ(engine.requests(), (MrecRequests{"command1A", "command16", "command21", "command1B",
                                           "command16", "command22"}));
    EXPECT_NO_THROW(facade->initiate()) << "portions 1 and 2 configure the engine";
}

TEST_F(FacadeTest, WaitsOnACompleteRecordEvaluateAtOnce) {
    auto facade = build();
    acquire(*facade, 1, 100);
    const struct {
        std::uint32_t relativeTo;
        std::uint64_t offset;
        std::uint64_t start;
    } noSamples[] = {{0, 5, 5}, {1, minus(10), 90}, {2, 0, 0}, {3, minus(10), 990}, {4, 5, 5}};
    // The record has 1000 samples, 100 of them before the trigger. The expected starts put
    // reference 1 at the trigger, 100 - 10 = 90, and reference 3 at the end of the record, 1000 -
    // 10 = 990. References 0, 2 and 4 count from sample 0 here.
    for (const auto& c : noSamples) {
        EXPECT_EQ(waitFor(*facade, 0, c.relativeTo, 0, c.offset, 0).start, c.start)
            << "relative to " << c.relativeTo;
    }
    // Starts 100 samples before the trigger at sample 100, hence at 0. A time-out of -1 means no
    // limit, yet the call returns because the 200 samples are already there.
    const Wait w = waitFor(*facade, 0, 1, 200, minus(100), -1);
    EXPECT_EQ(w.start, 0u);
    EXPECT_EQ(w.count, 200u);

    engine.clearLog();
    // Of the negative time-outs, -1 is the accepted one for waiting without limit; -2 is an error
    // in the argument and has a code of its own, distinct from a wait that ran out.
    qvtest::expectEngineError([&] { waitFor(*facade, 0, 0, 10, 0, -2); },
                              qvmrecacq::kErrorInvalidTimeout, kMrecSource, nullptr);
    EXPECT_EQ(engine.requests(), MrecRequests{}) << "refused before the first poll";
}

TEST_F(FacadeTest, WaitsForARecordInProgressPollUntilItsTriggerOrTimeOut) {
    auto facade = build();
    // The trigger never comes and samples arrive in steps of 10, so the record stays in progress
    // and waits relative to the trigger cannot be met.
    acquire(*facade, 1, 100, QVSIM_TIMING_TRIGGER_NEVER, 10);
    qvtest::expectEngineError([&] { waitFor(*facade, 0, 1, 10, 0, 0); },
                              qvmrecacq::kErrorWaitForDataTimeout, kMrecSource, nullptr);
    // A wait that runs out after 30 ms reports a different code from the one above with a time-out
    // of 0, so callers that handle time-outs have to expect both.
    const auto [code, json] =
        testing_payload::catchStatus([&] { waitFor(*facade, 0, 2, 10, 0, 30); });
    EXPECT_EQ(code, qvmrecacq::kErrorTimeoutError.code);
    // Without a time-out the wait lasts until the samples have come.
    const Wait w = waitFor(*facade, 0, 0, 300, 0, -1);
    EXPECT_EQ(w.start, 0u);
    EXPECT_EQ(w.count, 300u);
}

TEST_F(FacadeTest, AStartBeyondTheAcquiredSamplesCountsAsPlenty) {
    auto facade = build();
    acquire(*facade, 1, 100, QVSIM_TIMING_TRIGGER_NEVER, 10);
    qvmrecacq::AcquisitionStatus status = facade->getAcquisitionStatus();
    ASSERT_TRUE(status.recordInProgress);
    // Guards the premise of the test: the start of 500 requested below has to lie beyond what has
    // been acquired so far.
    ASSERT_LT(status.currentSamplesAcquired, 400u);
    // The engine stops looking at the acquisition, the record stays in progress.
    facade->getHWControl()->abort();
    const Wait w = waitFor(*facade, 0, 0, 10, 500, 5000);
    EXPECT_EQ(w.start, 500u) << "returned at the first pass, not at the time-out";
    // The wait returns normally with 0 of the 10 samples asked for. A caller must therefore look
    // at the count and not take a return without an error as proof that the data is there.
    EXPECT_EQ(w.count, 0u);
}

class SmallMemoryFacadeTest : public FacadeTest {
protected:
    // Room for two records of 1000 one-byte samples: 70 words of 256 bits.
    SmallMemoryFacadeTest() : FacadeTest(70 * 32) {}
};

TEST_F(SmallMemoryFacadeTest, WaitingOnAnOverwrittenRecordFails) {
    auto facade = build();
    // Four records go into two slots, so records 2 and 3 replace 0 and 1. The status still counts
    // all four as acquired.
    acquire(*facade, 4, 0);
    EXPECT_EQ(facade->getAcquisitionStatus().recordsAcquired, 4u);
    // Asking for 0 samples and asking for 10 give the same error code, but the first refusal comes
    // from the facade and the second from the fetch manager, which also adds a text.
    qvtest::expectEngineError([&] { waitFor(*facade, 0, 0, 0, 0, 1000); },
                              qvmrecacq::kErrorDataOverwritten, kMrecSource, nullptr);
    qvtest::expectEngineError([&] { waitFor(*facade, 1, 0, 10, 0, 1000); },
                              qvmrecacq::kErrorDataOverwritten, "qvmrecacq/FetchManager",
                              "requested data has been overwritten");
    EXPECT_EQ(waitFor(*facade, 3, 0, 10, 0, 1000).count, 10u);
}

TEST_F(FacadeTest, FetchChecksItsTimestampBufferAndReadsOnlyTimestampsWhenNothingIsLeft) {
    auto facade = build();
    acquire(*facade, 1, 100);
    std::vector<signed char> samples(10);
    std::uint64_t copied = 0;
    hsaiMrecacq::TypecastAndCopyDataConsumerStrategy1D<signed char> consumer(
        samples.data(), samples.size(), 0, &copied);
    std::uint64_t first = 0;
    std::uint64_t stamps[4] = {};
    std::uint64_t count = 0;
    engine.clearLog();
    // A null timestamp buffer together with room for 4 timestamps is refused before any request
    // goes out, so a wrong call leaves the module's state alone.
    qvtest::expectEngineError(
        [&] { facade->fetch(0, 0, 10, 100, 0, &consumer, first, nullptr, 4, 4, &count, true); },
        qvmrecacq::kErrorSoftwareFault, kMrecSource, nullptr);
    EXPECT_EQ(engine.requests(), MrecRequests{});

    // Offset 1000 is the end of the 1000-sample record, so no samples remain to copy. The fetch
    // still succeeds, reports 1000 as its first sample and fills in the 4 timestamps.
    facade->fetch(0, 0, 10, 100, 1000, &consumer, first, stamps, 4, 4, &count, false);
    EXPECT_EQ(first, 1000u);
    EXPECT_EQ(count, 4u);
    EXPECT_EQ(stamps[0], (std::uint64_t{1} << 61) | 0x1000);
    EXPECT_EQ(copied, 0u);
    const MrecRequests requests = engine.requests();
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "command18"), 0);
    EXPECT_EQ(std::count(requests.begin(), requests.end(), "command2B"), 0) << "nothing to send";

    engine.clearLog();
    // The same consumer again, now from offset 0: the 10 samples fill its buffer exactly.
    facade->fetch(0, 0, 10, 100, 0, &consumer, first, stamps, 4, 4, &count, true);
    EXPECT_EQ(copied, 10u);
    EXPECT_EQ(engine.requests().at(0), "command18") << "a new selection restores the lanes first";
}

TEST_F(FacadeTest, TheDestructorAbortsOnceAndKeepsItsFailureToItself) {
    auto facade = build();
    engine.failRequest(0xC0200129, -52005);
    engine.clearLog();
    // Destructors are noexcept unless declared otherwise, so an exception leaving this one would
    // end the whole test program. The failed abort has to be swallowed inside, and the single
    // logged request shows that it is not retried.
    EXPECT_NO_THROW(facade.reset());
    EXPECT_EQ(engine.requests(), MrecRequests{"command29 -> D -52005"});
}
