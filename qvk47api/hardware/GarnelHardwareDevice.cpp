// Identity and health of the real module: its report, the status check, the EEPROM fields and
// the calibration password with the flash records it guards.
#include <boost/format.hpp>

#include <cstring>

#include "calibration/garnelNonvolatileMap/GarnelCalFlash.h"
#include "calibration/qvgarnelCalData/GarnelCalData.h"
#include "hardware/AutoFPGASessionHandler.h"
#include "hardware/CalArgumentRules.h"
#include "hardware/CalibrationPassword.h"
#include "hardware/GarnelHardware.h"
#include "hardware/HardwareErrors.h"
#include "hardware/QvFpgaDll.h"
#include "hardware/throwIfApalStatusFailed.h"

namespace qvK47API {
namespace {

constexpr const char* kEepromWindow = "eepromWindow";
// The window is 32768 bytes long, offsets 0 to 0x7FFF. blankEeprom fills it completely.
constexpr std::uint64_t kEepromSize = 0x8000;
// The number takes eight bytes from here, 0x2010 to 0x2017.
constexpr std::uint64_t kSerialNumberOffset = 0x2010;
constexpr std::uint64_t kHardwareRevisionOffset = 0x202A;
// More bytes are read back than the single one written; only the first of them is compared.
constexpr std::size_t kHardwareRevisionReadBack = 4;
constexpr std::uint8_t kEepromWriteFlag = 1;
constexpr std::uint32_t kProductIdAttribute = 2;
// The report's format string has exactly four places for the signature, so a change here needs a
// change there.
constexpr std::size_t kSignatureWords = 4;

std::string reportLine(const char* name, const std::string& value) {
    return (boost::format("%1%: %2%") % name % value).str();
}

} // namespace

// Gathers the identity of the module as one line of text, with "name: value" entries separated by
// commas. The device and FPGA queries come first and the text is built after them, so a query that
// throws yields no partial report.
std::string GarnelHardware::getDeviceReport() {
    const std::uint32_t productId = checkedRequest(
        [&](nQVAPALS100::tStatus& s) { return proxy->getAttribute(kProductIdAttribute, s); });
    std::uint16_t revision = 0;
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->command5C(&revision, s); });
    std::uint16_t year = 0;
    std::uint8_t month = 0;
    std::uint8_t day = 0;
    std::uint8_t hour = 0;
    checkedRequest(
        [&](nQVAPALS100::tStatus& s) { proxy->getCpldRevisionDate(&year, &month, &day, &hour, s); });
    std::uint32_t signature[kSignatureWords] = {};
    // Passed by address together with the array, and starts as the array's capacity. The array is
    // zeroed beforehand, so a word the call leaves unwritten prints as 00000000.
    std::size_t signatureWords = kSignatureWords;
    const std::int32_t signatureStatus = QvFpgaDll_GetBitfileSignature(
        fpgaSessionHandler->getSession(), signature, &signatureWords);
    // Only negative statuses are errors here; zero and positive values let the report continue.
    if (signatureStatus < 0) {
        raiseHardwareError(signatureStatus, QV_HARDWARE_SITE(kHardwareSource, kDeviceReportLine,
                                                             kFpgaStatusConstant));
    }

    const garnelCalData::GarnelCalData& cal = *calData;
    // The low byte of the revision is printed as a character, so 0x41 appears as A. The date
    // fields are printed in hexadecimal: a year word of 0x2016 reads 2016, whereas decimal output
    // would show 8214. The widening to unsigned matters because boost::format would print an 8-bit
    // value as a character.
    const std::string lines[] = {
        reportLine("Product code", (boost::format("x%X") % productId).str()),
        reportLine("Product revision", std::string(1, static_cast<char>(revision & 0xFF))),
        reportLine("DRAM size(bytes)", std::to_string(memoryLimitBytes)),
        reportLine("External cal map revision", std::to_string(cal.externalCalData().deviceVersion)),
        reportLine("Self cal map revision", std::to_string(cal.selfCalData().deviceVersion)),
        reportLine("Factory cal map revision", std::to_string(cal.factoryCalData().deviceVersion)),
        reportLine("CPLD revision date",
                   (boost::format("%x-%02x-%02xT%02x") % year % unsigned{month} % unsigned{day} %
                    unsigned{hour})
                       .str()),
        reportLine("FPGA bitfile signature", (boost::format("x%08X%08X%08X%08X") % signature[0] %
                                              signature[1] % signature[2] % signature[3])
                                                 .str()),
    };
    std::string report;
    for (const std::string& line : lines) {
        // The separator goes in front of each entry except the first, so the report neither starts
        // nor ends with a comma.
        if (!report.empty()) {
            report += ", ";
        }
        report += line;
    }
    return report;
}

// Turns the device's status flags into an exception. The tests run in a fixed order and the first
// set flag ends the method, so with several faults present only the earliest in this order is
// reported. A return without an exception means that none of these four conditions was flagged.
void GarnelHardware::checkStatus() {
    qvsdo::DeviceStatusFlags flags{};
    getDeviceStatus(flags);
    // One raise site per error: a site keeps the constant it was built with.
    if (flags.lmkPllUnlocked) {
        raiseHardwareErrorWithComment(kErrorOnboardPllUnlocked.code,
                                      QV_HARDWARE_SITE(kHardwareSource, kStatusCheckLine,
                                                       kErrorOnboardPllUnlocked.constant),
                                      kMessageLmkPllUnlocked);
    }
    if (flags.dataClockPllUnlocked) {
        raiseHardwareErrorWithComment(kErrorFpgaPllUnlocked.code,
                                      QV_HARDWARE_SITE(kHardwareSource, kStatusCheckLine,
                                                       kErrorFpgaPllUnlocked.constant),
                                      kMessageDataClockPllUnlocked);
    }
    if (flags.frontEndNotAlive) {
        raiseHardwareErrorWithComment(kErrorDeviceInitialization.code,
                                      QV_HARDWARE_SITE(kHardwareSource, kStatusCheckLine,
                                                       kErrorDeviceInitialization.constant),
                                      kMessageAfeNotAlive);
    }
    // Any nonzero mask raises the same single error, whether one channel is overloaded or several.
    if (flags.channelOverloadMask != 0) {
        raiseHardwareErrorWithComment(kErrorChannelOverload.code,
                                      QV_HARDWARE_SITE(kHardwareSource, kStatusCheckLine,
                                                       kErrorChannelOverload.constant),
                                      kMessageChannelOverload);
    }
}

// --- EEPROM ----------------------------------------------------------------------------------

void GarnelHardware::blankEeprom() {
    // Covers the entire window in one write from offset 0, so the serial number and the hardware
    // revision are erased along with everything else. The contents are not read back.
    const std::vector<std::uint8_t> blank(kEepromSize, 0xFF);
    checkedRequest([&](nQVAPALS100::tStatus& s) {
        proxy->writeWindow(kEepromWindow, std::strlen(kEepromWindow), blank.data(), 0,
                           blank.size(), kEepromWriteFlag, s);
    });
}

// Writes the bytes, then reads readBack bytes from the same offset and returns them. It does not
// compare anything: each caller decides how much of the result must match. The two lengths are
// independent, so the read may extend past what was written.
std::vector<std::uint8_t> GarnelHardware::writeEepromAndReadBack(std::uint64_t offset,
                                                                 const void* bytes,
                                                                 std::size_t count,
                                                                 std::size_t readBack) {
    const auto nameLength = static_cast<std::uint32_t>(std::strlen(kEepromWindow));
    checkedRequest([&](nQVAPALS100::tStatus& s) {
        proxy->writeWindow(kEepromWindow, nameLength, bytes, offset, count, kEepromWriteFlag, s);
    });
    // The buffer has its full size before the read, because the request fills it through a raw
    // pointer. Callers may therefore index up to readBack bytes.
    std::vector<std::uint8_t> stored(readBack, 0);
    checkedRequest([&](nQVAPALS100::tStatus& s) {
        proxy->readWindow(kEepromWindow, nameLength, offset, stored.size(), stored.data(), s);
    });
    return stored;
}

void GarnelHardware::writeSerialNumberToEeprom(std::uint64_t serialNumber) {
    std::uint8_t bytes[sizeof serialNumber];
    for (std::size_t i = 0; i < sizeof bytes; ++i) {
        // Stores the lowest byte first, whatever the byte order of the host: 0x01A2B3C4 becomes C4
        // B3 A2 01 followed by four zero bytes.
        bytes[i] = static_cast<std::uint8_t>(serialNumber >> (8 * i));
    }
    const std::vector<std::uint8_t> stored =
        writeEepromAndReadBack(kSerialNumberOffset, bytes, sizeof bytes, sizeof bytes);
    // All eight bytes must match. A mismatch is reported after the write, so the EEPROM may
    // already hold the new or a damaged number by then.
    if (std::memcmp(stored.data(), bytes, sizeof bytes) != 0) {
        raiseHardwareError(kErrorEepromDataInvalid.code,
                           QV_HARDWARE_SITE(kHardwareSource, kEepromReadBackLine,
                                            kErrorEepromDataInvalid.constant));
    }
}

void GarnelHardware::writeHardwareRevisionToEeprom(const std::string& hardwareRevision) {
    // The text is reduced to its single byte before the EEPROM is touched.
    const std::uint8_t byte = hardwareRevisionByte(hardwareRevision);
    const std::vector<std::uint8_t> stored =
        writeEepromAndReadBack(kHardwareRevisionOffset, &byte, 1, kHardwareRevisionReadBack);
    // The other three bytes read, 0x202B to 0x202D, were not written here and say nothing about
    // this write.
    if (stored[0] != byte) {
        raiseHardwareError(kErrorEepromDataInvalid.code,
                           QV_HARDWARE_SITE(kHardwareSource, kEepromReadBackLine,
                                            kErrorEepromDataInvalid.constant));
    }
    // Reached only after the stored byte has been confirmed; a mismatch leaves the method before
    // this request.
    checkedRequest([&](nQVAPALS100::tStatus& s) { proxy->command5F(s); });
}

// --- calibration password --------------------------------------------------------------------

void GarnelHardware::checkCalibrationPassword(const std::string& password) {
    // The password is hashed at once and only digests are compared from here on, because the flash
    // holds a digest and not the text.
    const PasswordDigest digest = garnelNonvolatileMap::GarnelCalFlash::hashPassword(password);
    // The optional may be empty; the digest in the flash then decides alone.
    const std::optional<PasswordDigest>& defaultDigest = defaultPasswordDigest();
    if (defaultDigest && digestsEqual(digest, *defaultDigest)) {
        return;
    }
    // A mismatch throws and a match simply returns, so callers place this check ahead of their
    // flash write and need no result to test.
    if (!digestsEqual(digest, calFlash->readPasswordDigest())) {
        raiseHardwareError(kErrorIncorrectPassword.code,
                           QV_HARDWARE_SITE(kHardwareSource, kPasswordLine,
                                            kErrorIncorrectPassword.constant));
    }
}

void GarnelHardware::changePassword(const std::string& oldPassword,
                                    const std::string& newPassword) {
    // Has to come before the write: a wrong old password throws here and leaves the stored digest
    // unchanged.
    checkCalibrationPassword(oldPassword);
    calFlash->writePasswordDigest(garnelNonvolatileMap::GarnelCalFlash::hashPassword(newPassword));
}

void GarnelHardware::setExternalCalAdjustmentDateAndTemperature(std::uint64_t adjustmentDate_msb,
                                                                std::uint64_t adjustmentDate_lsb,
                                                                const std::string& password,
                                                                double temperature) {
    // Judged before the password, so a bad value never costs a password try.
    requireFiniteArgument("temperature", temperature);
    // The flash write below is reached only when the password matches, so a wrong one leaves the
    // earlier adjustment record as it was.
    checkCalibrationPassword(password);
    calFlash->writeExternalAdjustment(adjustmentDate_msb, adjustmentDate_lsb, temperature);
}

void GarnelHardware::setVerificationDate(std::uint64_t verificationDate_msb,
                                         std::uint64_t verificationDate_lsb,
                                         const std::string& password) {
    // The same order as in the other guarded setters: the check throws on a wrong password, and
    // only then is the flash written.
    checkCalibrationPassword(password);
    calFlash->writeVerificationDate(verificationDate_msb, verificationDate_lsb);
}

void GarnelHardware::setCalibrationDueDate(std::uint64_t calibrationDueDate_msb,
                                           std::uint64_t calibrationDueDate_lsb,
                                           const std::string& password) {
    checkCalibrationPassword(password);
    calFlash->writeCalibrationDueDate(calibrationDueDate_msb, calibrationDueDate_lsb);
}

void GarnelHardware::setMiscInfo(const std::string& miscInfo, const std::string& password) {
    // The length is judged before the password, so a bad text never costs a password try.
    const auto nameParameter = [](const qverr::ErrorPayload& p) {
        // Adds the name of the offending parameter to the error. Both length errors below share
        // this function.
        return p.addUsageString(qverr::kUsageTypeParameterName, kMiscInfoParameterName);
    };
    if (miscInfo.empty()) {
        raiseHardwareError(kErrorMiscInfoBadLength.code,
                           QV_HARDWARE_SITE(kHardwareSource, kMiscInfoLengthLine,
                                            kErrorMiscInfoBadLength.constant),
                           nameParameter);
    }
    // The length counts bytes, not characters, so a letter encoded in two bytes counts twice. A
    // text of exactly the maximum length is accepted.
    if (miscInfo.size() > kMiscInfoMaximumLength) {
        raiseHardwareError(kErrorMiscInfoTooLong.code,
                           QV_HARDWARE_SITE(kHardwareSource, kMiscInfoLengthLine,
                                            kErrorMiscInfoTooLong.constant),
                           nameParameter);
    }
    checkCalibrationPassword(password);
    calFlash->writeMiscInfo(miscInfo);
}

} // namespace qvK47API
