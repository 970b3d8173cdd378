/*
 * Maps the flash sections to typed records: dates, adjustments, the password digest and a text.
 * Both constructors end in buildBlocks, which lays a Block over each window; the accessors pick
 * their block by index and leave tag, CRC and read-back to it. Dates and adjustments are packed
 * into and out of a local byte array by the helpers at the top.
 */
#include "calibration/garnelNonvolatileMap/GarnelCalFlash.h"

#include <cstring>

#include "calibration/qvgarnelCalData/CalDataErrors.h"
#include "hardware/iInterfaceProxy_deviceWindow.h"
#include "hardware/throwIfApalStatusFailed.h"
#include "support/sha256.h"

namespace garnelNonvolatileMap {
namespace {

using garnelCalData::kErrorCorruptNonvolatileMemory;
using garnelCalData::raiseCalDataError;

constexpr const char* kFile = "calibration/garnelNonvolatileMap/GarnelCalFlash";

// Section indices in store order.
constexpr std::size_t kVerificationDate = 3;
// An index selects both window and tag: 4 is the window at 0x60000 with tag 0x55555555.
// Renumbering would make stored records fail the tag test.
constexpr std::size_t kCalibrationDueDate = 4;
constexpr std::size_t kPasswordDigest = 5;
constexpr std::size_t kMiscInfo = 6;
constexpr std::size_t kExternalAdjustment = 7;
constexpr std::size_t kSelfAdjustment = 8;

void putLe64(std::uint8_t* p, std::uint64_t v) {
    for (int i = 0; i < 8; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

std::uint64_t getLe64(const std::uint8_t* p) {
    std::uint64_t v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | p[i];
    return v;
}

// block.read raises before anything is assigned, so the outputs keep their values on failure.
// Bytes 0 to 7 hold FIRST, 8 to 15 SECOND.
void readDate(Block& block, std::uint64_t& first, std::uint64_t& second) {
    std::uint8_t record[16];
    block.read(record, sizeof record);
    first = getLe64(record);
    second = getLe64(record + 8);
}

void writeDate(Block& block, std::uint64_t first, std::uint64_t second) {
    std::uint8_t record[16];
    putLe64(record, first);
    putLe64(record + 8, second);
    block.write(record, sizeof record);
}

// Laid out as a date with the temperature at bytes 16 to 23, copied as raw bytes without
// conversion.
void readAdjustment(Block& block, std::uint64_t& first, std::uint64_t& second,
                    double& temperature) {
    std::uint8_t record[24];
    block.read(record, sizeof record);
    first = getLe64(record);
    second = getLe64(record + 8);
    std::memcpy(&temperature, record + 16, sizeof temperature);
}

void writeAdjustment(Block& block, std::uint64_t first, std::uint64_t second, double temperature) {
    std::uint8_t record[24];
    putLe64(record, first);
    putLe64(record + 8, second);
    std::memcpy(record + 16, &temperature, sizeof temperature);
    block.write(record, sizeof record);
}

} // namespace

GarnelCalFlash::GarnelCalFlash(qvK47API::iInterfaceProxy_deviceWindow& device) {
    for (std::size_t i = 0; i < kSections; ++i) {
        nQVAPALS100::tStatus status;
        // Window i begins at 0x20000 + i * 0x10000, so the last one spans 0xA0000 to 0xAFFFF.
        windows_[i] = std::make_unique<devicewindow::DeviceWindowProxy>(
            device, kWindowName, kFirstWindowBase + i * kWindowSize, kWindowSize, status);
        // Tested inside the loop, so no further window is opened after a failure.
        qvK47API::throwIfApalStatusFailed(status);
    }
    buildBlocks();
}

GarnelCalFlash::GarnelCalFlash(Windows windows) : windows_(std::move(windows)) {
    buildBlocks();
}

// Each Block keeps a plain pointer to its window, so the window must be in place first and must
// not be replaced later. Block's own constructor refuses a window that is too small.
void GarnelCalFlash::buildBlocks() {
    blocks_.reserve(kSections);
    for (std::size_t i = 0; i < kSections; ++i) {
        if (!windows_[i])
            raiseCalDataError(garnelCalData::kErrorSoftwareFault,
                              GARNELCALDATA_SITE(kFile, garnelCalData::kErrorSoftwareFault));
        blocks_.emplace_back(*windows_[i], kTags[i]);
    }
}

void GarnelCalFlash::readVerificationDate(std::uint64_t& first, std::uint64_t& second) {
    readDate(block(kVerificationDate), first, second);
}

void GarnelCalFlash::writeVerificationDate(std::uint64_t first, std::uint64_t second) {
    writeDate(block(kVerificationDate), first, second);
}

void GarnelCalFlash::readCalibrationDueDate(std::uint64_t& first, std::uint64_t& second) {
    readDate(block(kCalibrationDueDate), first, second);
}

void GarnelCalFlash::writeCalibrationDueDate(std::uint64_t first, std::uint64_t second) {
    writeDate(block(kCalibrationDueDate), first, second);
}

// read copies 32 bytes whatever the record holds, so the returned length is what exposes a shorter
// or longer one.
GarnelCalFlash::Digest GarnelCalFlash::readPasswordDigest() {
    Digest digest{};
    if (block(kPasswordDigest).read(digest.data(), digest.size()) != digest.size())
        raiseCalDataError(kErrorCorruptNonvolatileMemory,
                          GARNELCALDATA_SITE(kFile, kErrorCorruptNonvolatileMemory));
    return digest;
}

void GarnelCalFlash::writePasswordDigest(const Digest& digest) {
    block(kPasswordDigest).write(digest.data(), digest.size());
}

// The window is read twice; the comparison catches a length that changed in between. An empty
// record gives an empty string.
std::string GarnelCalFlash::readMiscInfo() {
    const std::uint32_t length = block(kMiscInfo).getLength();
    std::string text(length, '\0');
    if (block(kMiscInfo).read(text.data(), length) != length)
        raiseCalDataError(kErrorCorruptNonvolatileMemory,
                          GARNELCALDATA_SITE(kFile, kErrorCorruptNonvolatileMemory));
    return text;
}

// Clamped before narrowing: a text of 2^32 + 5 bytes would otherwise pass as 5. With a 64 KiB
// window 65525 is passed, and Block raises before it touches the text.
void GarnelCalFlash::writeMiscInfo(const std::string& text) {
    // Longer than any window: refused by the block as larger than its capacity.
    const std::uint32_t length = text.size() > block(kMiscInfo).capacity()
                                     ? block(kMiscInfo).capacity() + 1
                                     : static_cast<std::uint32_t>(text.size());
    block(kMiscInfo).write(text.data(), length);
}

void GarnelCalFlash::readExternalAdjustment(std::uint64_t& first, std::uint64_t& second,
                                            double& temperature) {
    readAdjustment(block(kExternalAdjustment), first, second, temperature);
}

void GarnelCalFlash::writeExternalAdjustment(std::uint64_t first, std::uint64_t second,
                                             double temperature) {
    writeAdjustment(block(kExternalAdjustment), first, second, temperature);
}

void GarnelCalFlash::readSelfAdjustment(std::uint64_t& first, std::uint64_t& second,
                                        double& temperature) {
    readAdjustment(block(kSelfAdjustment), first, second, temperature);
}

void GarnelCalFlash::writeSelfAdjustment(std::uint64_t first, std::uint64_t second,
                                         double temperature) {
    writeAdjustment(block(kSelfAdjustment), first, second, temperature);
}

// A section that fails raises at once, and the later ones are not erased.
void GarnelCalFlash::eraseAll() {
    for (Block& b : blocks_)
        b.erase();
}

// The size is passed explicitly, so zero bytes inside the password count towards the digest.
GarnelCalFlash::Digest GarnelCalFlash::hashPassword(const std::string& password) {
    qvsha256_Context context;
    qvsha256_init(&context);
    qvsha256_update(&context, password.data(), password.size());
    Digest digest{};
    qvsha256_final(digest.data(), &context);
    return digest;
}

} // namespace garnelNonvolatileMap
