// The family's acquisition command control over the simulated module's driver.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "qvmrecacq/simulatedEngine.h"

using nQVAPALS100::tStatus;
using qvK47API::MRecAcqCommandControl;
using qvmrecacq::CommandControlInterface;
using qvtest::SimulatedEngine;

namespace {

// Gives each test a fresh simulated engine, so logs, prepared responses and injected failures do
// not carry over to the next test.
class MRecAcqCommands : public ::testing::Test {
protected:
    // Fetches the bytes last sent with a request. The buffer starts at 128 bytes and is cut to the
    // length the simulator returns, so the size of the result can be checked as the length of the
    // input.
    std::vector<std::uint8_t> lastInput(std::uint32_t request) {
        std::vector<std::uint8_t> bytes(128);
        bytes.resize(
            qvsim_lastRequestInput(engine.module.resource(), request, bytes.data(), bytes.size()));
        return bytes;
    }

    SimulatedEngine engine;
};

// Wraps an operation behind one signature, so that the tests can run the same list against any
// command interface.
struct Operation {
    const char* name;
    std::function<void(CommandControlInterface&, tStatus&)> call;
};

/// The 25 command operations in slot order.
std::vector<Operation> operations() {
    // These are static because the lambdas run after this function has returned. They also need no
    // capture that way.
    static qvmrecacq::HardwareTraits traits{};
    static bool flag = false;
    // The order is part of the test: expected codes are found by counting along this list, so an
    // operation put in the wrong place shifts all codes after it.
    return {
        {"readTraits", [](auto& c, auto& s) { c.readTraits(traits, s, false); }},
        {"restoreSampleTraits", [](auto& c, auto& s) { c.restoreSampleTraits(s); }},
        {"restoreLaneTraits", [](auto& c, auto& s) { c.restoreLaneTraits(s); }},
        {"writeSettings", [](auto& c, auto& s) { c.writeSettings({}, s); }},
        {"writeRecordLayout", [](auto& c, auto& s) { c.writeRecordLayout({}, s); }},
        {"writeTriggerSamples", [](auto& c, auto& s) { c.writeTriggerSamples({}, s); }},
        {"writeImmediateTriggers", [](auto& c, auto& s) { c.writeImmediateTriggers({}, s); }},
        {"writeInitializeFlag", [](auto& c, auto& s) { c.writeInitializeFlag(1, s); }},
        {"writeMemoryReadGrantTime", [](auto& c, auto& s) { c.writeMemoryReadGrantTime(7, s); }},
        {"writeMemoryWriteGrantTime", [](auto& c, auto& s) { c.writeMemoryWriteGrantTime(7, s); }},
        {"unsupportedCommand", [](auto& c, auto& s) { c.unsupportedCommand(s); }},
        {"commitPortion0", [](auto& c, auto& s) { c.commitPortion0(s, true); }},
        {"commitPortion1", [](auto& c, auto& s) { c.commitPortion1(s, true); }},
        {"commitPortion2", [](auto& c, auto& s) { c.commitPortion2(s, true); }},
        {"commitPortion3", [](auto& c, auto& s) { c.commitPortion3(s, true); }},
        {"commitInitialize", [](auto& c, auto& s) { c.commitInitialize(s, true); }},
        {"commitPortion4", [](auto& c, auto& s) { c.commitPortion4(s, true); }},
        {"commitPortion5", [](auto& c, auto& s) { c.commitPortion5(s, true); }},
        {"start", [](auto& c, auto& s) { c.start(s); }},
        {"stop", [](auto& c, auto& s) { c.stop(s); }},
        {"abort", [](auto& c, auto& s) { c.abort(s); }},
        {"requestRecordProgress", [](auto& c, auto& s) { c.requestRecordProgress(s); }},
        {"submitRecordRequest", [](auto& c, auto& s) { c.submitRecordRequest({}, s); }},
        {"readDataOverflow", [](auto& c, auto& s) { c.readDataOverflow(flag, s); }},
        {"readEngineFlag", [](auto& c, auto& s) { c.readEngineFlag(flag, s); }},
    };
}

// Builds the name the log uses from the low byte of a code, as two upper-case hex digits:
// 0xC0200116 gives "command16". The longest result takes 10 of the 16 bytes, with its terminator.
std::string methodOfCode(std::uint32_t code) {
    char name[16];
    std::snprintf(name, sizeof name, "command%02X", code & 0xFFu);
    return name;
}

} // namespace

TEST_F(MRecAcqCommands, EachOperationIssuesTheNextCodeInSlotOrderExceptTheUnsupportedOne) {
    // The engine's state-checked command control forwards each one unchanged.
    CommandControlInterface* const faces[] = {engine.device.get(), engine.commands.get()};
    for (CommandControlInterface* face : faces) {
        // Counting starts at readTraits, number 0x16. The tenth operation,
        // writeMemoryWriteGrantTime, therefore expects 0x1F.
        std::uint32_t code = 0xC0200116;
        for (const Operation& op : operations()) {
            SCOPED_TRACE(op.name);
            engine.clearLog();
            tStatus status;
            op.call(*face, status);
            // This operation sends nothing and uses up no number. Skipping the increment makes
            // commitPortion0, the next in the list, expect 0x20.
            if (std::string(op.name) == "unsupportedCommand") {
                EXPECT_TRUE(engine.requests().empty());
                continue;
            }
            EXPECT_EQ(engine.requests(), std::vector<std::string>{methodOfCode(code)});
            EXPECT_EQ(status.code, 0);
            ++code;
        }
        // The end value catches a list that has grown or shrunk: 25 operations less the
        // unsupported one move the code from 0x16 to 0x2E, one past the last request.
        EXPECT_EQ(code, 0xC020012Eu) << "24 requests, 0x16 to 0x2D";
    }
}

TEST_F(MRecAcqCommands, NothingIsSentOnAStatusHoldingAnErrorAndADriverErrorComesBack) {
    for (const Operation& op : operations()) {
        SCOPED_TRACE(op.name);
        engine.clearLog();
        tStatus failed;
        // A fresh status is given an earlier error for each operation. The operation has to leave
        // that code in place as well as send nothing.
        failed.setCode(-9, "test", "earlier", 1);
        op.call(*engine.commands, failed);
        EXPECT_TRUE(engine.requests().empty());
        EXPECT_EQ(failed.code, -9);
    }
    // Number 0x27 is the request behind start. The injected code must come back unchanged in a
    // status that was clear before the call.
    engine.failRequest(0xC0200127, -52005);
    tStatus status;
    engine.commands->start(status);
    EXPECT_EQ(status.code, -52005);
    EXPECT_STREQ(status.component, "qvk47api");
}

TEST_F(MRecAcqCommands, ArgumentsReachTheDriverInTheirBlocks) {
    qvmrecacq::AcquisitionSettings settings{};
    // The values are chosen so that their bytes differ, which makes a swapped or shifted field
    // visible in the comparison.
    settings.recordSlots = 0x0102030405060708u;
    settings.maxTimestampsPerRecord = 0x11223344u;
    settings.immediateAdvanceTrigger = true;
    settings.memoryWriteGrantTime = 0xA0B0C0D0u;
    settings.initializeFlag = true;
    tStatus status;
    engine.device->writeSettings(settings, status);
    const std::vector<std::uint8_t> in = lastInput(0xC0200119);
    // The block is longer than the record: 68 bytes of settings and 12 more. The size check stops
    // the test first, because the bytes are indexed below.
    ASSERT_EQ(in.size(), 80u);
    EXPECT_EQ(std::memcmp(in.data(), &settings, 68), 0) << "the 68-byte record";
    EXPECT_EQ(in[58], 1) << "immediate advance trigger at +58";
    EXPECT_EQ(in[68], 0) << "the initialise flag is not part of the record";

    engine.device->commitPortion3(status, true);
    // Using at() turns an input that is too short into an exception, and so a failed test, where
    // plain indexing would read past the end.
    EXPECT_EQ(lastInput(0xC0200123).at(4), 1) << "the commit flag as one byte";
    engine.device->writeMemoryReadGrantTime(65535, status);
    EXPECT_EQ(lastInput(0xC020011E).at(0), 0xFF);
    qvmrecacq::RecordRequestCommand request{};
    request.recordNumber = 42;
    request.requestParameter = 0xCAFEu;
    engine.device->submitRecordRequest(request, status);
    const std::vector<std::uint8_t> sent = lastInput(0xC020012B);
    // Here too the record comes first, 48 of the 56 bytes, and only that part is compared.
    ASSERT_EQ(sent.size(), 56u);
    EXPECT_EQ(std::memcmp(sent.data(), &request, 48), 0);
    // One status runs through all the calls above. As an operation sends nothing once its status
    // holds an error, a final 0 covers each of them.
    EXPECT_EQ(status.code, 0);
}

TEST(MRecAcqCommandControl, ConstructionHandsTheMemoryLimitToTheModuleUnlessTheStatusFailed) {
    SimulatedEngine engine(0x12345678u);
    engine.clearLog();
    tStatus failed;
    failed.setCode(-3, "test", "earlier", 1);
    // The limit 99 differs from the engine's own, so if this construction did send its request,
    // the check of the last input below would show 99.
    MRecAcqCommandControl skipped(99, &engine.proxy, failed);
    EXPECT_TRUE(engine.requests().empty());
    EXPECT_EQ(failed.code, -3);

    std::uint64_t in[2] = {};
    // Clearing the log does not discard the stored input of a request, so the one sent while the
    // engine was built can still be read. It must be exactly 16 bytes long.
    ASSERT_EQ(qvsim_lastRequestInput(engine.module.resource(), 0xC020013E, in, sizeof in),
              sizeof in);
    EXPECT_EQ(in[0], 0x12345678u) << "the limit sent by the first construction";
}

TEST_F(MRecAcqCommands, UnsupportedCommandReportsASoftwareFaultWithItsSite) {
    tStatus status;
    engine.device->unsupportedCommand(status);
    // The constant is too large for a positive 32-bit signed value. The cast keeps its bits and
    // gives the negative number the status holds.
    EXPECT_EQ(status.code, static_cast<std::int32_t>(0xBFFA9178));
    EXPECT_STREQ(status.component, "qvk47api");
    EXPECT_STREQ(status.file, "hardware/MRecAcqCommandControl");
    // Pins the source line recorded with the fault, so moving the reporting statement means
    // changing this number.
    EXPECT_EQ(status.line, 71);
}

TEST_F(MRecAcqCommands, ReadTraitsFillsAll61DataBytesOrLeavesTheRecordOnFailure) {
    std::uint8_t blob[61];
    for (std::size_t i = 0; i < sizeof blob; ++i) {
        // Each byte gets its own value, from 0xA0 up to 0xDC, so a byte copied to the wrong place
        // is noticed.
        blob[i] = static_cast<std::uint8_t>(0xA0 + i);
    }
    ASSERT_EQ(qvsim_setResponse(engine.module.resource(), 0xC0200116, blob, sizeof blob), 0);
    qvmrecacq::HardwareTraits traits;
    // 0xEE lies outside the range of the response bytes, so a byte the call did not fill cannot
    // pass for a filled one.
    std::memset(&traits, 0xEE, sizeof traits);
    tStatus status;
    engine.device->readTraits(traits, status, true);
    ASSERT_EQ(status.code, 0);
    EXPECT_EQ(std::memcmp(&traits, blob, sizeof blob), 0);
    EXPECT_EQ(traits.fetchFifoNumber, 0xA0 + 28);
    EXPECT_EQ(traits.immediateReferenceCapable, 0xA0 + 60);
    EXPECT_EQ(lastInput(0xC0200116).at(4), 1) << "the flag after the status";

    // The driver answers its error with a zero-filled block.
    engine.failRequest(0xC0200116, -52006);
    std::memset(&traits, 0x5A, sizeof traits);
    tStatus failed;
    engine.device->readTraits(traits, failed, false);
    EXPECT_EQ(failed.code, -52006);
    // The whole record is checked, not just its 61 data bytes. Had the zero-filled answer been
    // copied, zeros would stand in place of 0x5A.
    for (std::size_t i = 0; i < sizeof traits; ++i) {
        ASSERT_EQ(reinterpret_cast<const std::uint8_t*>(&traits)[i], 0x5A) << "byte " << i;
    }
}

TEST_F(MRecAcqCommands, FlagReadsTakeAnyNonZeroByteAsTrueAndKeepTheFlagOnFailure) {
    using Read = void (CommandControlInterface::*)(bool&, tStatus&);
    const struct {
        std::uint32_t request;
        Read read;
    } reads[] = {{0xC020012C, &CommandControlInterface::readDataOverflow},
                 {0xC020012D, &CommandControlInterface::readEngineFlag}};
    for (const auto& r : reads) {
        SCOPED_TRACE(r.request);
        // The 2 shows that the whole byte is tested and not just its lowest bit.
        for (const std::uint8_t byte : {2, 0, 1}) {
            ASSERT_EQ(qvsim_setResponse(engine.module.resource(), r.request, &byte, 1), 0);
            // The flag starts as the opposite of the expected result, true for byte 0 and false
            // for 1 and 2, so a read that writes nothing fails.
            bool flag = byte == 0;
            tStatus status;
            (engine.device.get()->*r.read)(flag, status);
            EXPECT_EQ(flag, byte != 0);
        }
        engine.failRequest(r.request, -52005);
        // Starts as true because a zero byte taken from a failed answer would turn it to false.
        bool kept = true;
        tStatus failed;
        (engine.device.get()->*r.read)(kept, failed);
        EXPECT_EQ(failed.code, -52005);
        EXPECT_TRUE(kept);
    }
}
