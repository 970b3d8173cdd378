/*
 * Reads, validates and writes the single record of a flash window. Queries take a fresh image of
 * the whole window from readWindow and put it to validLength, so a payload is copied from the same
 * image that was judged. write and erase send their bytes, then have requireWritten read the
 * window back and compare.
 */
#include "calibration/garnelNonvolatileMap/Block.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "calibration/garnelNonvolatileMap/Crc32.h"
#include "calibration/qvgarnelCalData/CalDataErrors.h"
#include "hardware/throwIfApalStatusFailed.h"

namespace garnelNonvolatileMap {
namespace {

using garnelCalData::kErrorCorruptNonvolatileMemory;
using garnelCalData::kErrorSoftwareFault;
using garnelCalData::raiseCalDataError;

constexpr const char* kFile = "calibration/garnelNonvolatileMap/Block";

// Built from single bytes, so host byte order and alignment do not matter.
std::uint32_t getLe32(const std::uint8_t* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

void putLe32(std::uint8_t* p, std::uint32_t v) {
    for (int i = 0; i < 4; ++i)
        p[i] = static_cast<std::uint8_t>(v >> (8 * i));
}

} // namespace

Block::Block(devicewindow::DeviceWindow& window, std::uint32_t tag)
    : window_(&window), tag_(tag), size_(0), capacity_(0) {
    const std::uint64_t size = window.getSize();
    // Checked in 64 bits before narrowing. A 64 KiB window leaves a capacity of 65536 - 12 =
    // 65524.
    if (size < kOverhead || size > std::numeric_limits<std::uint32_t>::max())
        raiseCalDataError(kErrorSoftwareFault, GARNELCALDATA_SITE(kFile, kErrorSoftwareFault));
    size_ = static_cast<std::uint32_t>(size);
    capacity_ = size_ - kOverhead;
}

std::vector<std::uint8_t> Block::readWindow() {
    std::vector<std::uint8_t> image(size_);
    nQVAPALS100::tStatus status;
    window_->readBlock(0, size_, image.data(), status);
    qvK47API::throwIfApalStatusFailed(status);
    return image;
}

// LENGTH is set only on success. An erased window fails whatever the tag, because its length field
// 0xFFFFFFFF is above the largest possible capacity.
bool Block::validLength(const std::vector<std::uint8_t>& image, std::uint32_t& length) const {
    if (getLe32(image.data()) != tag_)
        return false;
    const std::uint32_t n = getLe32(image.data() + 4);
    // Must come before the CRC test: N serves there as an offset, and this bound keeps the four
    // CRC bytes inside the image.
    if (n > capacity_)
        return false;
    if (getLe32(image.data() + 8 + n) != crc32(image.data(), 8 + std::size_t{n}))
        return false;
    length = n;
    return true;
}

bool Block::isInvalid() {
    std::uint32_t length = 0;
    return !validLength(readWindow(), length);
}

std::uint32_t Block::getLength() {
    std::uint32_t length = 0;
    if (!validLength(readWindow(), length))
        raiseCalDataError(kErrorCorruptNonvolatileMemory,
                          GARNELCALDATA_SITE(kFile, kErrorCorruptNonvolatileMemory));
    return length;
}

std::uint32_t Block::read(void* destination, std::uint32_t count) {
    if (destination == nullptr || count > capacity_)
        raiseCalDataError(kErrorSoftwareFault, GARNELCALDATA_SITE(kFile, kErrorSoftwareFault));
    const std::vector<std::uint8_t> image = readWindow();
    std::uint32_t length = 0;
    if (!validLength(image, length))
        raiseCalDataError(kErrorCorruptNonvolatileMemory,
                          GARNELCALDATA_SITE(kFile, kErrorCorruptNonvolatileMemory));
    // Reached only for a valid record, so a raise leaves the destination as it was. COUNT may
    // exceed the stored length; the surplus is then what the window holds after the payload, first
    // the CRC.
    if (count != 0)
        std::memcpy(destination, image.data() + 8, count);
    return length;
}

void Block::write(const void* source, std::uint32_t n) {
    if (source == nullptr || n > capacity_)
        raiseCalDataError(kErrorSoftwareFault, GARNELCALDATA_SITE(kFile, kErrorSoftwareFault));
    std::vector<std::uint8_t> record(size_);
    putLe32(record.data(), tag_);
    putLe32(record.data() + 4, n);
    if (n != 0)
        std::memcpy(record.data() + 8, source, n);
    // Computed last, since it covers tag, length and payload: for 16 payload bytes, the first 24,
    // with the CRC at 24 to 27.
    putLe32(record.data() + 8 + n, crc32(record.data(), 8 + std::size_t{n}));
    nQVAPALS100::tStatus status;
    // The zeros that fill the rest of RECORD are not sent.
    window_->writeBlock(record.data(), 0, std::uint64_t{n} + kOverhead, 0, status);
    qvK47API::throwIfApalStatusFailed(status);
    requireWritten(record, n + kOverhead);
}

void Block::erase() {
    const std::vector<std::uint8_t> erased(size_, 0xFF);
    nQVAPALS100::tStatus status;
    window_->writeBlock(erased.data(), 0, size_, 0, status);
    qvK47API::throwIfApalStatusFailed(status);
    requireWritten(erased, size_);
}

void Block::requireWritten(const std::vector<std::uint8_t>& written, std::uint32_t count) {
    // A write-protected or failing flash may take a write without error and keep other bytes.
    const std::vector<std::uint8_t> image = readWindow();
    // COUNT is at most size_, so neither range runs past its vector. The header entry tells this
    // failure from a corrupt record, which raises the same code.
    if (!std::equal(written.begin(), written.begin() + count, image.begin()))
        raiseCalDataError(kErrorCorruptNonvolatileMemory,
                          GARNELCALDATA_SITE(kFile, kErrorCorruptNonvolatileMemory),
                          [](const qverr::ErrorPayload& p) {
                              return p.addHeaderEntry(garnelCalData::kHeaderFlashWriteNotKept);
                          });
}

} // namespace garnelNonvolatileMap
