// The DMA FIFO and bitfile wrappers over the simulated module's FPGA library.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hardware/qvisl/BitfileFpxShared.h"
#include "hardware/qvisl/FifoFpgaHw.h"
#include "hardware/simulatedModule.h"
#include "helpers/PayloadJson.h"

using nQVAPALS100::tStatus;
using qvisl::BitfileFpxShared;
using qvisl::FifoFpgaHw;

namespace {

// Gives a test its own simulated module with one open session, so counts and injected faults
// cannot leak between tests. The FIFO wrappers record failures in a tStatus passed in by the
// caller, while the bitfile wrapper throws them. The tests therefore check status fields for the
// first and a caught payload for the second, and use the module's log to tell whether the library
// was reached.
class Qvisl : public ::testing::Test {
protected:
    Qvisl() : session(module.openSession()) {}

    // Goes through the library itself, so a call adds one QvFpgaDll_FindFifoPrivate to the
    // module's count. A failed lookup is reported but does not stop the test.
    std::uint32_t fifoIndex(const char* name) {
        std::uint32_t index = 0;
        EXPECT_EQ(QvFpgaDll_FindFifoPrivate(session, name, QVFPGADLL_ANY_RESOURCE, &index), 0);
        return index;
    }

    // Must stay declared before session: members are built in declaration order, and the
    // constructor calls openSession() on this one.
    qvtest::SimulatedModule module;
    std::uint32_t session;
};

} // namespace

TEST_F(Qvisl, RestartStartsAfterAStopWarningButNotAfterAStopError) {
    // A positive result is a warning and a negative one an error. With 12 the stop still counts as
    // done and the start follows; with -61234 no start is made. In both cases the stop's result is
    // what the caller finds in status.
    const struct {
        int32_t stopResult;
        int64_t status;
        int64_t starts;
    } cases[] = {{0, 0, 1}, {12, 12, 1}, {-61234, -61234, 0}};
    FifoFpgaHw<unsigned long> fifo(session, fifoIndex("acq.status fifo 0"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.stopResult);
        qvsim_clearLog(module.resource());
        // The last two arguments are how many calls to let through first and how many to hit: 0
        // and 1 hit just the stop that restart() makes below.
        qvsim_injectFpgaStatus(module.resource(), "QvFpgaDll_StopFifo", c.stopResult, 0, 1);
        tStatus status;
        fifo.restart(status);
        EXPECT_EQ(status.code, c.status);
        EXPECT_EQ(module.count("QvFpgaDll_StopFifo"), 1);
        EXPECT_EQ(module.count("QvFpgaDll_StartFifo"), c.starts);
    }
}

TEST_F(Qvisl, AnOperationOnAStatusHoldingAnErrorCallsNothingAndReturnsZero) {
    FifoFpgaHw<unsigned char> fifo(session, fifoIndex("acq.fetch fifo 1"));
    tStatus ok;
    // Storing 0x1234 first matters: the 0 read further down can then only come from the skipped
    // call, not from an empty property.
    fifo.setPropertyU64(4, 0x1234, ok);
    ASSERT_EQ(ok.code, 0);
    EXPECT_EQ(fifo.getPropertyU64(4, ok), 0x1234u);

    qvsim_clearLog(module.resource());
    tStatus failed;
    // An error that was there before the call. It must come out unchanged, with neither start()
    // nor restart() reaching the library.
    failed.setCode(-1, "test", "earlier", 1);
    EXPECT_EQ(fifo.getPropertyU64(4, failed), 0u);
    fifo.start(failed);
    fifo.restart(failed);
    EXPECT_EQ(module.log().size(), 0u);
    EXPECT_EQ(failed.code, -1);
}

TEST_F(Qvisl, TheLibrarysResultIsRecordedWithTheFifoSite) {
    FifoFpgaHw<unsigned long> fifo(session, fifoIndex("acq.status fifo 2"));
    unsigned long word = 0;
    // Starts at 7 so that the 0 expected below proves the count is written even when the read
    // times out.
    size_t remaining = 7;
    tStatus status;
    // Begins with a warning to show that a later error replaces it. The FIFO is empty and the
    // timeout is 0, so asking for one word fails at once.
    status.setCode(3, "test", "warning", 1);
    fifo.read(&word, 1, 0, &remaining, status);
    EXPECT_EQ(status.code, QVSIM_ERROR_TIMEOUT);
    EXPECT_STREQ(status.component, "qvk47api");
    EXPECT_STREQ(status.file, "qvisl/FifoFpgaHw");
    EXPECT_EQ(remaining, 0u);
}

TEST_F(Qvisl, UnsupportedAcquisitionsReportNotSupportedOverAWarningButNotOverAnError) {
    FifoFpgaHw<unsigned char> fifo(session, fifoIndex("acq.fetch fifo 0"));
    unsigned char* elements = nullptr;
    size_t acquired = 0;
    size_t remaining = 0;
    // Drops the lookup made by fifoIndex(), so the empty log at the end speaks for the two acquire
    // calls alone.
    qvsim_clearLog(module.resource());
    tStatus warned;
    warned.setCode(8, "test", "warning", 1);
    // The wrapper answers -52002 by itself. It follows the same rule as a library result: the
    // warning 8 is replaced, while the error -9 below stays.
    fifo.unsupportedAcquireRead(&elements, 4, 0, &acquired, &remaining, warned);
    EXPECT_EQ(warned.code, -52002);
    EXPECT_STREQ(warned.file, "qvisl/FifoFpgaHw");
    tStatus failed;
    failed.setCode(-9, "test", "error", 1);
    fifo.unsupportedAcquireWrite(&elements, 4, 0, &acquired, &remaining, failed);
    EXPECT_EQ(failed.code, -9);
    EXPECT_EQ(module.log().size(), 0u) << "the library is not called";
}

TEST_F(Qvisl, StatusWordsAndDataBytesPassThroughBothElementTypes) {
    const uint64_t words[] = {0x1111222233334444u, 0x5555666677778888u, 9};
    // The words are pushed before the FIFO is configured and started, and both steps must leave
    // them in place for the reads below.
    ASSERT_EQ(qvsim_pushStatusMessages(module.resource(), 3, words, 3), 3u);
    FifoFpgaHw<unsigned long> status(session, fifoIndex("acq.status fifo 3"));
    tStatus st;
    size_t actual = 0;
    status.configure(1000, &actual, st);
    EXPECT_GE(actual, 1000u);
    status.start(st);
    size_t remaining = 0;
    status.read(nullptr, 0, 0, &remaining, st);
    EXPECT_EQ(remaining, 3u) << "a read of 0 elements answers the count";
    unsigned long got[3] = {};
    status.read(got, 3, 0, &remaining, st);
    EXPECT_EQ(st.code, 0);
    EXPECT_EQ(got[0], words[0]);
    EXPECT_EQ(got[2], words[2]);
    EXPECT_EQ(remaining, 0u);

    const uint8_t bytes[] = {1, 2, 3, 4, 5};
    ASSERT_EQ(qvsim_pushFetchData(module.resource(), 0, bytes, 5), 5u);
    FifoFpgaHw<unsigned char> data(session, fifoIndex("acq.fetch fifo 0"));
    unsigned char* elements = nullptr;
    size_t acquired = 0;
    // Five bytes are waiting and four are asked for, so the caller gets a pointer to 1, 2, 3, 4,
    // and remaining counts the one byte not handed out.
    data.acquireReadElements(&elements, 4, 0, &acquired, &remaining, st);
    ASSERT_EQ(st.code, 0);
    ASSERT_EQ(acquired, 4u);
    EXPECT_EQ(elements[0], 1);
    EXPECT_EQ(elements[3], 4);
    EXPECT_EQ(remaining, 1u);
    data.releaseElements(4, st);
    // The fifth byte is still queued, but it was not acquired. After the four are given back
    // nothing is held, so releasing even one is refused.
    data.releaseElements(1, st);
    EXPECT_EQ(st.code, QVSIM_ERROR_INVALID_PARAMETER) << "only acquired elements are released";
}

TEST_F(Qvisl, FifoKindsLookUpFifosAndEveryOtherKindRegisters) {
    BitfileFpxShared bitfile(session);
    // The name looked up below exists as a FIFO and not as a register. Kinds 35 and 72 therefore
    // fail with a name error, which shows that the register lookup was the one used.
    const struct {
        int32_t kind;
        const char* function;
    } cases[] = {{35, "QvFpgaDll_FindRegisterPrivate"}, {36, "QvFpgaDll_FindFifoPrivate"},
                 {38, "QvFpgaDll_FindFifoPrivate"},     {44, "QvFpgaDll_FindFifoPrivate"},
                 {71, "QvFpgaDll_FindFifoPrivate"},     {72, "QvFpgaDll_FindRegisterPrivate"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        qvsim_clearLog(module.resource());
        const bool isFifo = std::string(c.function) == "QvFpgaDll_FindFifoPrivate";
        if (isFifo) {
            EXPECT_EQ(bitfile.findResource("acq.status fifo 7", c.kind),
                      fifoIndex("acq.status fifo 7"));
        } else {
            // findResource() has no status parameter and throws instead; catchStatus() turns the
            // exception into its code and its payload text.
            const auto [code, payload] = testing_payload::catchStatus(
                [&] { bitfile.findResource("acq.status fifo 7", c.kind); });
            EXPECT_EQ(code, QVSIM_ERROR_NAME_NOT_FOUND);
            EXPECT_EQ(testing_payload::Payload(payload.c_str()).member("file"),
                      "qvisl/BitfileFpxShared");
        }
        // A FIFO kind counts two lookups, one by findResource() and one by fifoIndex() for the
        // expected value. A register kind counts the single failed one.
        EXPECT_EQ(module.count(c.function), isFifo ? 2 : 1);
    }
}

TEST_F(Qvisl, TheBitfileReadsItsSignatureOnceAndThrowsWhenItCannot) {
    qvsim_clearLog(module.resource());
    BitfileFpxShared bitfile(session);
    // Counted before signature() is first called, so the read must have happened in the
    // constructor.
    EXPECT_EQ(module.count("QvFpgaDll_GetBitfileSignature"), 1);
    const uint32_t expected[] = {QVSIM_SIGNATURE_WORD0, QVSIM_SIGNATURE_WORD1,
                                 QVSIM_SIGNATURE_WORD2, QVSIM_SIGNATURE_WORD3};
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(bitfile.signature()[i], expected[i]);
    }

    // Hits the next signature read, which is the one made while the second wrapper is being
    // constructed; the first wrapper is already complete.
    qvsim_injectFpgaStatus(module.resource(), "QvFpgaDll_GetBitfileSignature", -61555, 0, 1);
    const auto [code, payload] =
        testing_payload::catchStatus([&] { BitfileFpxShared again(session); });
    EXPECT_EQ(code, -61555);
    EXPECT_EQ(testing_payload::Payload(payload.c_str()).member("component"), "qvk47api");
}

TEST_F(Qvisl, AHandleWithBit0x2000IsRefusedBeforeAnyLibraryCall) {
    qvsim_clearLog(module.resource());
    // Handles given out by the simulated library do not carry bit 0x2000, so setting it on a good
    // session makes one the wrapper must reject. The empty log below shows the check comes before
    // the signature read.
    const auto [code, payload] =
        testing_payload::catchStatus([&] { BitfileFpxShared bitfile(session | 0x2000); });
    EXPECT_EQ(code, -52);
    testing_payload::Payload p(payload.c_str());
    EXPECT_EQ(p.member("error_constant"), "-52");
    EXPECT_EQ(p.member("file"), "qvisl/BitfileFpxShared");
    EXPECT_EQ(p.member("component"), "qvk47api");
    EXPECT_EQ(p.member("reason:"), "Invalid FPX handle!");
    EXPECT_EQ(module.log().size(), 0u);
}
