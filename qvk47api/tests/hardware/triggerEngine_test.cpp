// The trigger engine over the simulated module's driver.
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <cstring>
#include <string>
#include <vector>

#include <boost/numeric/conversion/cast.hpp>

#include "hardware/TriggerEngine.h"
#include "hardware/realHardware.h"
#include "helpers/PayloadJson.h"

using qvK47API::TriggerEngine;
using qvsdo::TriggerSlope;
using qvsdo::TriggerType;
namespace codes = qvK47API::triggerCodes;

namespace {

// The low byte of a request code matches the number in the simulator's log: this one appears there
// as command42.
constexpr std::uint32_t kCapabilitiesRequest = 0x80200142;
constexpr std::uint32_t kSetTriggerSettings = 0xC0200143;

// Each test gets its own simulated module and proxy. The engine asks for the capabilities while it
// is being constructed, so a test that needs particular ones calls setCapabilities before it
// creates the engine.
class TriggerEngineTest : public ::testing::Test {
protected:
    /// Capability bytes: those listed true, every other false.
    void setCapabilities(std::initializer_list<int> trueBytes) {
        // Starts with all 26 bytes false. The listed indexes must lie from 0 to 25, as operator[]
        // does not check them.
        std::array<std::uint8_t, 26> bytes{};
        for (int b : trueBytes) bytes[static_cast<std::size_t>(b)] = 1;
        // A failed ASSERT leaves only this helper. The test is marked as failed but carries on.
        ASSERT_EQ(qvsim_setResponse(module.resource(), kCapabilitiesRequest, bytes.data(),
                                    bytes.size()),
                  0);
    }
    std::vector<std::uint8_t> lastInput(std::uint32_t request) {
        std::vector<std::uint8_t> bytes(64);
        // Shrinks the buffer to the count the simulator returns, so callers can check the length
        // of the input through size().
        bytes.resize(
            qvsim_lastRequestInput(module.resource(), request, bytes.data(), bytes.size()));
        return bytes;
    }
    std::vector<std::string> requests() { return qvtest::driverRequests(module); }
    void clearLog() { qvsim_clearLog(module.resource()); }

    // Declared before access, which is built from it. Members are destroyed in reverse order, so
    // the proxy goes before the module it uses.
    qvtest::SimulatedModule module;
    qvtest::ModuleProxy access{module};
};

// Checks a refused attribute value down to the line member of its payload. The expected numbers in
// the calls below are therefore tied to the engine's source and must follow when code there moves.
void expectValueError(const std::function<void()>& f, int line, const char* message) {
    const auto [code, json] = testing_payload::catchStatus(f);
    EXPECT_EQ(code, qverr::code(0xBFFA9126));
    const testing_payload::Payload payload(json.c_str());
    EXPECT_EQ(payload.member("file"), "hardware/TriggerEngine");
    EXPECT_EQ(payload.member("line"), std::to_string(line));
    EXPECT_EQ(payload.member("error_constant"), "qvmxl::kErrorInvalidAttributeValue");
    // Stops here unless there is exactly one entry, since the next checks index entry 0.
    ASSERT_EQ(payload.entries().size(), 1u);
    EXPECT_EQ(payload.entries()[0].type, "comment");
    EXPECT_EQ(payload.entries()[0].comment, message);
}

TEST_F(TriggerEngineTest, WithoutTriggerBlockOnlyImmediateAndNoRecordRead) {
    setCapabilities({1, 10, 11, 12, 13, 14, 15, 16});
    // Cleared before the engine is built, so the log holds the constructor's own requests: the
    // capability query and no read of the record.
    clearLog();
    TriggerEngine engine(access.proxy);
    EXPECT_EQ(requests(), std::vector<std::string>{"command42"});
    const std::array<std::uint8_t, 48> zero{};
    EXPECT_EQ(std::memcmp(&engine.getRecord(), zero.data(), zero.size()), 0);
    // The 99 already in the vector must survive, which shows that the engine appends to the
    // caller's list instead of replacing it.
    std::vector<std::int32_t> types{99};
    engine.getSupportedTriggerTypes(types);
    EXPECT_EQ(types, (std::vector<std::int32_t>{99, 6}));
}

TEST_F(TriggerEngineTest, SupportedTypesFollowTheCapabilities) {
    struct Case {
        std::initializer_list<int> capabilities;
        std::vector<std::int32_t> types;
    };
    // Without byte 16 the list loses 4, 2 and 3. Without byte 12 it loses those as well, although
    // byte 16 is set, and also 1, 1001 and 1003. The last row keeps 1003 while 13 and 15 are
    // clear. The order of the types is compared too.
    const Case cases[] = {
        {{0, 1, 10, 11, 12, 13, 14, 15, 16}, {6, 1004, 1002, 1, 1001, 1003, 4, 2, 3}},
        {{0, 1, 10, 11, 12, 13, 14, 15}, {6, 1004, 1002, 1, 1001, 1003}},
        {{0, 1, 10, 11, 13, 14, 15, 16}, {6, 1004, 1002}},
        {{0, 1, 10, 11, 12, 14}, {6, 1004, 1002, 1003}},
    };
    for (const Case& c : cases) {
        setCapabilities(c.capabilities);
        TriggerEngine engine(access.proxy);
        std::vector<std::int32_t> types;
        engine.getSupportedTriggerTypes(types);
        EXPECT_EQ(types, c.types);
    }
}

TEST_F(TriggerEngineTest, TimeQualifierNeedsItsCapability) {
    setCapabilities({0, 1, 10, 11, 12, 13, 14, 15});
    TriggerEngine engine(access.proxy);
    clearLog();
    // Without byte 16 the commit is skipped silently: no exception and no request.
    engine.commitTimeQualifiedTrigger(qvsdo::DataTriggerTimeQualifier::Within, 10, 20);
    EXPECT_TRUE(requests().empty());

    // Byte 12 stays clear here, so unlike the list of supported types, this commit needs no more
    // than these two bytes. A second engine is built because the first one was created under the
    // earlier capabilities.
    setCapabilities({0, 16});
    TriggerEngine qualified(access.proxy);
    qualified.commitTimeQualifiedTrigger(qvsdo::DataTriggerTimeQualifier::LessThan, 10, 20);
    const std::vector<std::uint8_t> input = lastInput(0xC020014E);
    // Guards the reads below, which go as far as byte 24.
    ASSERT_EQ(input.size(), 40u);
    std::uint64_t minimum = 0, maximum = 0;
    std::memcpy(&minimum, &input[8], 8);
    std::memcpy(&maximum, &input[16], 8);
    EXPECT_EQ(input[0], 1);
    EXPECT_EQ(minimum, 10u);
    EXPECT_EQ(maximum, 20u);
    EXPECT_EQ(input[24], 2);
}

TEST_F(TriggerEngineTest, DigitalReferenceTriggerWritesOnlyTheRecord) {
    TriggerEngine engine(access.proxy);
    clearLog();
    // A digital trigger needs the record alone, whereas the window and edge commits below go on to
    // send command47.
    engine.commitReferenceTrigger(0, TriggerType::Digital, 0, 0, 1, 0, true, 7, 8);
    EXPECT_EQ(requests(), std::vector<std::string>{"setTriggerSettings"});
    const std::vector<std::uint8_t> record = lastInput(kSetTriggerSettings);
    ASSERT_GE(record.size(), 48u);
    // The raw bytes are checked rather than the fields of the record, so a change in its layout
    // shows up here.
    EXPECT_EQ(record[38], 2);
    EXPECT_EQ(record[39], 1);
    EXPECT_EQ(record[40], 1);
    EXPECT_EQ(record[41], 1);
    EXPECT_EQ(record[24], 7);
    EXPECT_EQ(record[28], 8);
}

TEST_F(TriggerEngineTest, LeavingWindowTriggerSendsTheDataTriggerRequests) {
    TriggerEngine engine(access.proxy);
    clearLog();
    const std::uint64_t high = 0x0000400000000000ull; // level code 1
    const std::uint64_t low = 0xFFFFC00000000000ull;  // level code 0x3FFFF
    // The levels are passed high first, but the request carries the low code at byte 4 and the
    // high code at byte 8. Different values on each side would expose a swap.
    engine.commitReferenceTrigger(1, TriggerType::Window, high, low, 0, 1, false, 0, 0);
    // The order counts: the record goes first, then the data trigger requests, with the levels
    // last.
    EXPECT_EQ(requests(), (std::vector<std::string>{"setTriggerSettings", "command47",
                                                    "command48", "command4B", "command4A"}));
    const std::vector<std::uint8_t> selection = lastInput(0xC0200148);
    ASSERT_GE(selection.size(), 5u);
    EXPECT_EQ(std::vector<std::uint8_t>(selection.begin(), selection.begin() + 5),
              (std::vector<std::uint8_t>{1, 5, 0, 1, 0}));
    const std::vector<std::uint8_t> condition = lastInput(0xC020014B);
    EXPECT_EQ(condition[0], 1);
    EXPECT_EQ(condition[1], 1);
    const std::vector<std::uint8_t> levels = lastInput(0xC020014A);
    ASSERT_GE(levels.size(), 12u);
    std::uint32_t lowCode = 0, highCode = 0;
    std::memcpy(&lowCode, &levels[4], 4);
    std::memcpy(&highCode, &levels[8], 4);
    EXPECT_EQ(levels[0], 1);
    EXPECT_EQ(lowCode, 0x3FFFFu);
    EXPECT_EQ(highCode, 1u);
    // Glitch maps to the same reference type 3 in the converter test below, so the record does not
    // tell these triggers apart. The data trigger type does.
    EXPECT_EQ(engine.getRecord().referenceType, 3);
}

TEST(TriggerCodes, LevelCodeIsTheTop18BitsOfTheLevelWord) {
    // The commit rule's word is the node level times 4294967295 as a 64-bit value.
    const auto word = [](std::int64_t level) {
        // The product is formed as a signed number and then converted, so a negative level keeps
        // its two's complement bits.
        return static_cast<std::uint64_t>(level * 4294967295LL);
    };
    EXPECT_EQ(codes::level(0x0000400000000000ull), 1u);
    EXPECT_EQ(codes::level(0xFFFFC00000000000ull), 0x3FFFFu);
    // 16384 x 4294967295 is 2^46 - 2^14, just short of bit 46, so the code is 0: the low bits are
    // cut off, not rounded.
    EXPECT_EQ(codes::level(word(16384)), 0u);
    EXPECT_EQ(codes::level(word(32768)), 1u);
    // The word is -2^46 + 2^14. Its top 18 bits are all ones, which is -1 in 18 bits.
    EXPECT_EQ(codes::level(word(-16384)), 0x3FFFFu);
}

TEST(TriggerCodes, ConvertersMapTheirTablesAndRefuseTheRest) {
    using TQ = qvsdo::DataTriggerTimeQualifier;
    EXPECT_EQ(codes::referenceTriggerType(TriggerType::Glitch), 3);
    EXPECT_EQ(codes::dataTriggerType(TriggerType::Runt), 4);
    EXPECT_EQ(codes::dataTriggerType(TriggerType::Glitch), 3);
    // The input values have gaps: 3 is accepted here and for the window condition, while 2 is
    // refused by both below.
    EXPECT_EQ(codes::edgeSlope(3), 2);
    EXPECT_EQ(codes::windowCondition(3), 2);
    EXPECT_EQ(codes::softwareTrigger(3), 1);
    EXPECT_EQ(codes::timeQualifierCondition(TQ::GreaterThan), 1);
    EXPECT_EQ(codes::timeQualifierCondition(TQ::Outside), 4);

    expectValueError([] { codes::basicTriggerType(TriggerType::Edge); }, 322,
                     "Invalid basic trigger type");
    expectValueError([] { codes::referenceTriggerType(TriggerType::Video); }, 350,
                     "Invalid reference trigger type");
    expectValueError([] { codes::dataTriggerType(TriggerType::Video); }, 378,
                     "Invalid data trigger type");
    expectValueError([] { codes::digitalSlope(3); }, 391, "Invalid digital trigger slope");
    expectValueError([] { codes::edgeSlope(2); }, 406, "Invalid edge trigger slope");
    expectValueError([] { codes::windowCondition(2); }, 421, "Invalid window trigger condition");
    expectValueError([] { codes::pulseSlope(2); }, 436, "Invalid pulse trigger slope");
    // The cast makes a value outside the mapped ones, which must be refused rather than given a
    // default code.
    expectValueError([] { codes::timeQualifierCondition(static_cast<TQ>(5)); }, 481,
                     "Invalid time qualifier condition");
}

TEST_F(TriggerEngineTest, BasicTriggerConvertsBothCodesBeforeTheIndex) {
    TriggerEngine engine(access.proxy);
    clearLog();
    // Type and slope are both valid, so the refusal comes from index 3.
    expectValueError([&] { engine.setBasicTrigger(3, TriggerType::Digital, TriggerSlope{1}); },
                     299, "Invalid basic trigger");
    // The index is just as wrong as before, but the slope is reported, so it is converted first,
    // and even for an immediate trigger.
    expectValueError([&] { engine.setBasicTrigger(3, TriggerType::Immediate, TriggerSlope{3}); },
                     391, "Invalid digital trigger slope");
    EXPECT_TRUE(requests().empty());
    // The advance trigger is stored in basic[1]. Slope 0 becomes code 1 there.
    engine.setAdvanceTrigger(TriggerType::Software, TriggerSlope{0});
    EXPECT_EQ(engine.getRecord().basic[1].type, 1);
    EXPECT_EQ(engine.getRecord().basic[1].slope, 1);
}

TEST_F(TriggerEngineTest, SoftwareTriggerOutsideItsTableSendsNothing) {
    TriggerEngine engine(access.proxy);
    clearLog();
    expectValueError([&] { engine.sendSoftwareTrigger(4); }, 462, "Invalid software trigger");
    EXPECT_TRUE(requests().empty());
    // Input 1 is sent as code 2, whereas 3 maps to 1 in the converter test, so the input is not
    // passed on unchanged.
    engine.sendSoftwareTrigger(1);
    EXPECT_EQ(lastInput(0xC0200145)[0], 2);
}

TEST_F(TriggerEngineTest, FailedRecordWriteKeepsThePreviousRecord) {
    TriggerEngine engine(access.proxy);
    // Stores a known delay first, so the last check can tell a kept record from a changed one.
    engine.setTriggerDelay(5);
    ASSERT_EQ(qvsim_injectRequest(module.resource(), kSetTriggerSettings, -52003, 0, 0, 1), 0);
    const auto [code, json] = testing_payload::catchStatus([&] { engine.setTriggerDelay(9); });
    EXPECT_EQ(code, -52003);
    // The driver refused the 9, so the engine must still report 5: its copy of the record changes
    // only once the write has succeeded.
    EXPECT_EQ(engine.getTriggerDelay(), 5u);
}

TEST_F(TriggerEngineTest, SourceAboveAByteOverflowsAfterTheDataTriggerReset) {
    TriggerEngine engine(access.proxy);
    clearLog();
    // 256 is one more than a byte can hold. The failed conversion surfaces as Boost's own
    // exception, not as a status with a payload.
    EXPECT_THROW(
        engine.commitReferenceTrigger(256, TriggerType::Edge, 0, 0, 0, 1, false, 0, 0),
        boost::numeric::positive_overflow);
    // The record and command47 have already gone out when the conversion throws; the selection in
    // command48 has not.
    EXPECT_EQ(requests(), (std::vector<std::string>{"setTriggerSettings", "command47"}));
}

} // namespace
