// Identity and health of the real hardware over the simulated module: the device report, the
// status check, the EEPROM writers and the calibration password with the records it guards.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "calibration/garnelNonvolatileMap/GarnelCalFlash.h"
#include "calibration/qvgarnelCalData/GarnelCalData.h"
#include "hardware/GarnelHardware.h"
#include "hardware/GarnelHardwareFactory.h"
#include "hardware/realHardware.h"
#include "helpers/PayloadJson.h"

namespace {

// Request code whose five-byte reply the status test scripts with qvsim_setResponse.
constexpr std::uint32_t kDeviceGetDeviceStatus = 0x80200141;
// Flash section index in which the password digest must turn up.
constexpr std::uint32_t kPasswordSection = 5;
// Flash section that commitExternalCalDataToFlash must leave alone when it gets a wrong password.
constexpr std::uint32_t kDeviceExternalSection = 2;
// 0x10000 is 65536 bytes, the length an erased section is compared against.
constexpr std::uint64_t kDeviceSectionSize = 0x10000;

// gtest builds a new fixture for each test, so flash, EEPROM and password changes made by one test
// do not reach the next.
class GarnelHardwareDevice : public ::testing::Test {
protected:
    void SetUp() override {
        hardware = qvK47API::createHardware(module.resource(), module.bitfile().c_str(), nullptr,
                                            "Dev1", false);
    }
    // Reads the window through the simulator rather than the driver, so a test sees the bytes that
    // were really stored. It uses EXPECT because ASSERT cannot return from a function with a
    // result.
    std::vector<std::uint8_t> eeprom(std::uint64_t offset, std::size_t count) {
        std::vector<std::uint8_t> bytes(count);
        EXPECT_EQ(qvsim_readWindow(module.resource(), "eepromWindow", offset, bytes.data(), count),
                  0);
        return bytes;
    }
    std::vector<std::uint8_t> flashSection(std::uint32_t index) {
        return qvtest::calFlashSection(module, index);
    }
    // Keeps only the status code and drops the JSON payload. Tests that look at the payload call
    // catchStatus themselves.
    std::int32_t codeOf(const std::function<void()>& operation) {
        return testing_payload::catchStatus(operation).first;
    }

    // Declared before hardware on purpose: members are destroyed in reverse order, so the hardware
    // object is released while the module it was opened on still exists.
    qvtest::SimulatedModule module;
    std::shared_ptr<qvK47API::GarnelHardwareInterface> hardware;
};

// --- report and status -----------------------------------------------------------------------

TEST_F(GarnelHardwareDevice, ReportNamesTheModuleInEightLines) {
    // The default flash image holds each section in the driver's own layout version.
    const std::string expected =
        "Product code: x7C47, Product revision: B, DRAM size(bytes): 0, "
        "External cal map revision: " +
        std::to_string(garnelCalData::ExternalCalData::kVersion) +
        ", Self cal map revision: " + std::to_string(garnelCalData::SelfCalData::kVersion) +
        ", Factory cal map revision: " + std::to_string(garnelCalData::FactoryCalData::kVersion) +
        ", CPLD revision date: 2021-06-15T10, "
        "FPGA bitfile signature: x47524E4C515653490000000120210615";
    // Drops the requests made while the object was created, so the exact list below holds only
    // what the report itself sends.
    ASSERT_EQ(qvsim_clearLog(module.resource()), 0);
    EXPECT_EQ(hardware->getDeviceReport(), expected);
    // Compares order and number, so an extra request or a swapped pair fails here. The signature
    // read is not in this list and is counted on its own below.
    EXPECT_EQ(qvtest::driverRequests(module),
              (std::vector<std::string>{"getAttribute", "command5C", "getCpldRevisionDate"}));
    EXPECT_EQ(module.count("QvFpgaDll_GetBitfileSignature"), 1);
}

// The limit travels from the setter into the in-memory model, from there to flash with the commit,
// and is read again only when a new object is created.
TEST_F(GarnelHardwareDevice, ReportShowsTheMemoryLimitLoadedAtInitialisation) {
    hardware->setSoftwareLimitedMemorySizeCalData(512);
    hardware->commitFactoryCalDataToFlash();
    // A later change of the model does not reach the limit the object loaded.
    EXPECT_NE(hardware->getDeviceReport().find("DRAM size(bytes): 0,"), std::string::npos);
    // Released first because a plain assignment would create the new object while the old one
    // still held the same module.
    hardware.reset();
    hardware = qvK47API::createHardware(module.resource(), module.bitfile().c_str(), nullptr,
                                        "Dev1", false);
    // 512 MiB = 512 * 2^20 bytes.
    EXPECT_NE(hardware->getDeviceReport().find("DRAM size(bytes): 536870912,"), std::string::npos)
        << hardware->getDeviceReport();
}

// The injected status must come out with its own number, not replaced by a general driver error.
TEST_F(GarnelHardwareDevice, ReportFailsWithTheSignatureStatus) {
    ASSERT_EQ(qvsim_injectFpgaStatus(module.resource(), "QvFpgaDll_GetBitfileSignature", -61234, 0,
                                     1),
              0);
    EXPECT_EQ(codeOf([&] { (void)hardware->getDeviceReport(); }), -61234);
}

// The rows set several flags at once to fix the priority: LMK, then data clock, then front end,
// then overload. Row two has a dead front end, an unlocked data clock and an overload, and must
// report the data clock alone.
TEST_F(GarnelHardwareDevice, StatusCheckRaisesTheFirstFlagThatApplies) {
    struct Case {
        std::array<std::uint8_t, 5> status; // front end dead, LMK, data clock, recommit, -
        std::uint8_t overload;
        std::int32_t code;
        const char* comment;
    };
    const Case cases[] = {
        {{0, 1, 1, 0, 0}, 0, qverr::code(0xBFFA8302), "LMK PLL Unlocked"},
        {{1, 0, 1, 0, 0}, 1, qverr::code(0xBFFA8303), "Data Clock PLL Unlocked"},
        {{1, 0, 0, 0, 0}, 1, qverr::code(0xBFFA830E), "AFE Not Alive"},
        {{0, 0, 0, 0, 0}, 1, qverr::code(0xBFFA8307), "Channel Overload Detected"},
    };
    // Overload counts for enabled 50 ohm channels only.
    hardware->commitRecords(1, 1000, 100, true, 0b1, 0);
    // The channel settings go straight to the module through a proxy. The impedance value 0
    // selects 50 ohm here; without it the overload row would not raise anything.
    qvtest::ModuleProxy access(module);
    qvK47API::AfeChannelSettings fiftyOhm{};
    fiftyOhm.impedance = 0;
    nQVAPALS100::tStatus status;
    access.proxy.setAfeChannelSettings(0, fiftyOhm, status);
    ASSERT_EQ(status.code, 0);
    for (const Case& c : cases) {
        ASSERT_EQ(qvsim_setResponse(module.resource(), kDeviceGetDeviceStatus, c.status.data(), 5), 0);
        ASSERT_EQ(qvsim_setChannelOverload(module.resource(), c.overload, 1), 0);
        const auto [code, json] = testing_payload::catchStatus([&] { hardware->checkStatus(); });
        EXPECT_EQ(code, c.code) << c.comment;
        const auto entries = testing_payload::Payload(json.c_str()).entries();
        // One entry means that the lower-ranking flags set in the same row are not added to the
        // payload.
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].comment, c.comment);
    }
    // Clearing the flags and the overload must make the check pass again, so no earlier error may
    // stay latched in the hardware object.
    const std::uint8_t allWell[5] = {};
    ASSERT_EQ(qvsim_setResponse(module.resource(), kDeviceGetDeviceStatus, allWell, 5), 0);
    ASSERT_EQ(qvsim_setChannelOverload(module.resource(), 0, 0), 0);
    EXPECT_NO_THROW(hardware->checkStatus());
}

// --- EEPROM ----------------------------------------------------------------------------------

TEST_F(GarnelHardwareDevice, SerialNumberIsStoredLittleEndianAndReadBack) {
    hardware->writeSerialNumberToEeprom(0x0102030405060708ull);
    EXPECT_EQ(eeprom(0x2010, 8), (std::vector<std::uint8_t>{8, 7, 6, 5, 4, 3, 2, 1}));
}

// With write protection on, the stored bytes keep their old value, so reading them back after the
// write shows the difference.
TEST_F(GarnelHardwareDevice, EepromReadBackMismatchRaisesDataInvalid) {
    ASSERT_EQ(qvsim_setWindowWriteProtected(module.resource(), "eepromWindow", 1), 0);
    EXPECT_EQ(codeOf([&] { hardware->writeSerialNumberToEeprom(42); }), qverr::code(0xBFFA9111));
    EXPECT_EQ(codeOf([&] { hardware->writeHardwareRevisionToEeprom("C"); }),
              qverr::code(0xBFFA9111));
    // The announcement must follow a successful read-back; a revision that was not stored is not
    // announced.
    EXPECT_EQ(module.count("command5F"), 0);
}

TEST_F(GarnelHardwareDevice, HardwareRevisionCapitalLetterIsWrittenAndAnnounced) {
    hardware->writeHardwareRevisionToEeprom("C");
    // 0x43 is the ASCII code of the letter C, stored as a single byte.
    EXPECT_EQ(eeprom(0x202A, 1), std::vector<std::uint8_t>{0x43});
    EXPECT_EQ(module.count("command5F"), 1);
}

TEST_F(GarnelHardwareDevice, HardwareRevisionOtherThanOneCapitalLetterWritesNothing) {
    // The characters @ and [ are the direct neighbours of A and Z in ASCII, so they catch a range
    // check that is off by one at either end.
    for (const char* text : {"c", "CD", "7", "@", "["}) {
        const auto [code, json] = testing_payload::catchStatus(
            [&] { hardware->writeHardwareRevisionToEeprom(text); });
        EXPECT_EQ(code, -52005) << text;
        const auto entries = testing_payload::Payload(json.c_str()).entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].comment, "Hardware Revision is expected to be a single capital "
                                      "character (between A and Z)");
    }
    // The empty string leaves as a standard exception instead of a driver status, which is why it
    // is not a row of the loop above.
    EXPECT_THROW(hardware->writeHardwareRevisionToEeprom(""), std::out_of_range);
    // Counts over all refused texts, the empty one included: the check comes before any access,
    // and the byte stays at its erased value 0xFF.
    EXPECT_EQ(module.count("writeWindow"), 0);
    EXPECT_EQ(eeprom(0x202A, 1), std::vector<std::uint8_t>{0xFF});
}

TEST_F(GarnelHardwareDevice, BlankEepromFillsTheWholeWindow) {
    // Puts bytes other than 0xFF into the window first, otherwise blanking a fresh EEPROM would
    // prove nothing.
    hardware->writeSerialNumberToEeprom(7);
    hardware->blankEeprom();
    const std::vector<std::uint8_t> all = eeprom(0, 0x8000);
    EXPECT_EQ(all, std::vector<std::uint8_t>(0x8000, 0xFF));
}

// --- calibration password --------------------------------------------------------------------

TEST_F(GarnelHardwareDevice, DefaultPasswordPassesOnAModuleWithoutDigest) {
    hardware->setVerificationDate(1, 2, "QORV");
    std::uint64_t msb = 0;
    std::uint64_t lsb = 0;
    hardware->getVerificationDate(&msb, &lsb);
    EXPECT_EQ(msb, 1u);
    EXPECT_EQ(lsb, 2u);
    // Without a stored digest another password cannot be judged: the section is invalid.
    EXPECT_EQ(codeOf([&] { hardware->setVerificationDate(3, 4, "other"); }),
              qverr::code(0xBFFA9174));
    // Still 1 and not 3: the refused call must not have changed the date already held.
    hardware->getVerificationDate(&msb, &lsb);
    EXPECT_EQ(msb, 1u);
}

TEST_F(GarnelHardwareDevice, ChangedPasswordAndDefaultPassOthersFail) {
    hardware->changePassword("QORV", "secret");
    // Taken after the password change, so the comparison below covers the refused calls only.
    const std::vector<std::uint8_t> before = flashSection(kDeviceExternalSection);
    for (const char* accepted : {"secret", "QORV"}) {
        EXPECT_NO_THROW(hardware->setCalibrationDueDate(5, 6, accepted)) << accepted;
    }
    // Holds the due date 5, 6 from the accepted calls. A refused call that got through would store
    // 7, 8 and change this section.
    const std::vector<std::uint8_t> dueDate = flashSection(4);
    // Near misses of both accepted passwords: other case, empty, and a trailing blank. The
    // comparison has to be exact.
    for (const char* rejected : {"Secret", "qorv", "", "secret "}) {
        EXPECT_EQ(codeOf([&] { hardware->setCalibrationDueDate(7, 8, rejected); }),
                  qverr::code(0xBFFA9116))
            << rejected;
        EXPECT_EQ(codeOf([&] { hardware->setExternalCalAdjustmentDateAndTemperature(
                             1, 2, rejected, 23.0); }),
                  qverr::code(0xBFFA9116));
        EXPECT_EQ(codeOf([&] { hardware->changePassword(rejected, "mine"); }),
                  qverr::code(0xBFFA9116));
        EXPECT_EQ(codeOf([&] { hardware->commitExternalCalDataToFlash(rejected); }),
                  qverr::code(0xBFFA9116));
    }
    EXPECT_EQ(flashSection(4), dueDate);
    EXPECT_EQ(flashSection(kDeviceExternalSection), before);
    // Still fully erased, so none of the refused calls wrote here either.
    EXPECT_EQ(flashSection(7), std::vector<std::uint8_t>(kDeviceSectionSize, 0xFF));
    hardware->changePassword("secret", "mine");
    EXPECT_NO_THROW(hardware->setVerificationDate(1, 1, "mine"));
    // Once replaced, the old password is refused like any other; only the default keeps working
    // beside the current one.
    EXPECT_EQ(codeOf([&] { hardware->setVerificationDate(1, 1, "secret"); }),
              qverr::code(0xBFFA9116));
}

TEST_F(GarnelHardwareDevice, FlashHoldsTheDigestNeverThePassword) {
    hardware->changePassword("QORV", "hunter22");
    const std::vector<std::uint8_t> section = flashSection(kPasswordSection);
    // Built from the iterator range, so zero bytes do not end the text and the whole section is
    // searched.
    const std::string text(section.begin(), section.end());
    EXPECT_EQ(text.find("hunter22"), std::string::npos);
    // Finding the digest proves that the right section was read; without this check the missing
    // plain text could simply mean an empty section.
    const auto digest = garnelNonvolatileMap::GarnelCalFlash::hashPassword("hunter22");
    EXPECT_NE(std::search(section.begin(), section.end(), digest.begin(), digest.end()),
              section.end());
}

TEST_F(GarnelHardwareDevice, RejectedPasswordLeavesNoTraceInThePayload) {
    hardware->changePassword("QORV", "secret");
    const auto [code, json] =
        testing_payload::catchStatus([&] { hardware->setVerificationDate(1, 1, "guess123"); });
    EXPECT_EQ(code, qverr::code(0xBFFA9116));
    // Neither the attempted nor the stored password may show up in the error text, as payloads can
    // end up in logs.
    EXPECT_EQ(json.find("guess123"), std::string::npos) << json;
    EXPECT_EQ(json.find("secret"), std::string::npos) << json;
}

TEST_F(GarnelHardwareDevice, MiscInfoLengthIsJudgedBeforeThePassword) {
    struct Case {
        const char* text;
        std::int32_t code;
        const char* constant;
    };
    // Both rows also pass a wrong password, yet must report the length. Zero and five characters
    // are refused, while the four characters below are accepted.
    for (const Case& c : {Case{"", qverr::code(0xBFFA901A), "qvmxl::kErrorUserDefInfoStringBadLength"},
                          Case{"12345", qverr::code(0xBFFA901F),
                               "qvmxl::kErrorUserDefInfoStringTooLong"}}) {
        const auto [code, json] =
            testing_payload::catchStatus([&] { hardware->setMiscInfo(c.text, "wrong"); });
        EXPECT_EQ(code, c.code);
        const testing_payload::Payload payload(json.c_str());
        EXPECT_EQ(payload.member("error_constant"), c.constant);
        const auto entries = payload.entries();
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_EQ(entries[0].usage, "kUsageTypeParameterName");
        EXPECT_EQ(entries[0].value, "miscInfo");
    }
    // The explicit length 4 keeps the embedded zero byte; a string built from the plain literal
    // would end after "ab". It must survive both the write and the read.
    hardware->setMiscInfo(std::string("ab\0d", 4), "QORV");
    EXPECT_EQ(hardware->getMiscInfo(), std::string("ab\0d", 4));
}

} // namespace
