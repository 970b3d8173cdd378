// One section of the calibration flash: a device window holding at most one record
// [tag, length n, n payload bytes, CRC-32 of the 8 + n bytes before it], integers
// little-endian, from window offset 0. Bytes after the record are not part of it.
//
// Nothing is cached: every query reads the whole window and applies the validity test
// (tag, length not above the capacity, CRC); a write sends only the record's bytes, in one
// window write, and reads the window back: bytes other than those written (a write-protected
// or failing flash) raise 0xBFFA9174. Window failures are raised as the converted platform
// status, the store's own errors as CalDataErrors.h codes.
#pragma once

#include <cstdint>
#include <vector>

#include "support/deviceWindow.h"

namespace garnelNonvolatileMap {

class Block {
public:
    /// Tag, length and CRC take 12 bytes of the window.
    static constexpr std::uint32_t kOverhead = 12;

    /// The window is not owned and must outlive the block. A window smaller than the
    /// overhead (or beyond 32-bit sizes) raises 0xBFFA9178.
    Block(devicewindow::DeviceWindow& window, std::uint32_t tag);

    /// True when the window holds no valid record of this tag. Never raises for a bad record.
    bool isInvalid();
    /// The stored payload length; 0xBFFA9174 when no valid record.
    std::uint32_t getLength();
    /// Copies COUNT bytes from the payload area (whatever the stored length) and returns the
    /// stored length. COUNT above the capacity or a null destination: 0xBFFA9178; no valid
    /// record: 0xBFFA9174.
    std::uint32_t read(void* destination, std::uint32_t count);
    /// Writes the record of the N payload bytes and reads it back. A null source or N above
    /// the capacity: 0xBFFA9178, nothing written. Read back other than written: 0xBFFA9174
    /// with the header entry kHeaderFlashWriteNotKept.
    void write(const void* source, std::uint32_t n);
    /// Every byte of the window becomes 0xFF, checked as a write is.
    void erase();

    std::uint32_t tag() const { return tag_; }
    std::uint32_t size() const { return size_; }
    std::uint32_t capacity() const { return capacity_; }

private:
    std::vector<std::uint8_t> readWindow();
    /// Reads the window back; its first COUNT bytes must be those of WRITTEN.
    void requireWritten(const std::vector<std::uint8_t>& written, std::uint32_t count);
    /// The stored length when IMAGE holds a valid record of this tag.
    bool validLength(const std::vector<std::uint8_t>& image, std::uint32_t& length) const;

    devicewindow::DeviceWindow* window_;
    std::uint32_t tag_;
    std::uint32_t size_;
    std::uint32_t capacity_;
};

} // namespace garnelNonvolatileMap
