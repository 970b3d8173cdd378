// The calibration flash of a module: nine 64 KiB "calFlash" windows from 0x20000, one record
// each (Block.h), in store order: factory blob, self-calibration blob, external blob,
// verification date, calibration due date, password digest, misc info, external adjustment,
// self adjustment. Dates are two uint64 halves kept in the order the caller passes them;
// adjustments add the temperature's eight IEEE 754 bytes. The readers of fixed-size records
// take the first 16 (24) payload bytes of a valid record without comparing its length.
//
// No lock and no cache: the owning session serialises the calls, every read sees the flash.
// Only the SHA-256 digest of the calibration password is ever stored (an unsalted digest is
// the module's flash format); neither a password nor a digest goes into an error or a trace.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "calibration/garnelNonvolatileMap/Block.h"
#include "support/deviceWindow.h"

namespace qvK47API {
class iInterfaceProxy_deviceWindow;
}

namespace garnelNonvolatileMap {

class GarnelCalFlash {
public:
    static constexpr std::size_t kSections = 9;
    static constexpr const char* kWindowName = "calFlash";
    static constexpr std::uint64_t kFirstWindowBase = 0x20000;
    static constexpr std::uint64_t kWindowSize = 0x10000;
    static constexpr std::array<std::uint32_t, kSections> kTags = {
        0x11111111, 0x22222222, 0x33333333, 0x44444444, 0x55555555,
        0x66666666, 0x77777777, 0x88888888, 0x99999999};
    using Digest = std::array<std::uint8_t, 32>;
    using Windows = std::array<std::unique_ptr<devicewindow::DeviceWindow>, kSections>;

    /// Opens the nine windows of the module in order; a window that fails to open raises its
    /// converted platform status and releases those already open. DEVICE must outlive the store.
    explicit GarnelCalFlash(qvK47API::iInterfaceProxy_deviceWindow& device);
    /// Over nine windows of the caller's, in store order (a missing one: 0xBFFA9178).
    explicit GarnelCalFlash(Windows windows);

    bool isFactoryBlobInvalid() { return block(0).isInvalid(); }
    std::uint32_t getFactoryBlobLength() { return block(0).getLength(); }
    std::uint32_t readFactoryBlob(void* destination, std::uint32_t count) {
        return block(0).read(destination, count);
    }
    void writeFactoryBlob(const void* data, std::uint32_t length) { block(0).write(data, length); }

    bool isSelfBlobInvalid() { return block(1).isInvalid(); }
    std::uint32_t getSelfBlobLength() { return block(1).getLength(); }
    std::uint32_t readSelfBlob(void* destination, std::uint32_t count) {
        return block(1).read(destination, count);
    }
    void writeSelfBlob(const void* data, std::uint32_t length) { block(1).write(data, length); }

    bool isExternalBlobInvalid() { return block(2).isInvalid(); }
    std::uint32_t getExternalBlobLength() { return block(2).getLength(); }
    std::uint32_t readExternalBlob(void* destination, std::uint32_t count) {
        return block(2).read(destination, count);
    }
    void writeExternalBlob(const void* data, std::uint32_t length) { block(2).write(data, length); }

    void readVerificationDate(std::uint64_t& first, std::uint64_t& second);
    void writeVerificationDate(std::uint64_t first, std::uint64_t second);
    void readCalibrationDueDate(std::uint64_t& first, std::uint64_t& second);
    void writeCalibrationDueDate(std::uint64_t first, std::uint64_t second);

    /// A stored length other than 32 raises 0xBFFA9174.
    Digest readPasswordDigest();
    void writePasswordDigest(const Digest& digest);

    std::uint32_t getMiscInfoLength() { return block(6).getLength(); }
    /// The stored bytes, zero bytes included.
    std::string readMiscInfo();
    void writeMiscInfo(const std::string& text);

    void readExternalAdjustment(std::uint64_t& first, std::uint64_t& second, double& temperature);
    void writeExternalAdjustment(std::uint64_t first, std::uint64_t second, double temperature);
    void readSelfAdjustment(std::uint64_t& first, std::uint64_t& second, double& temperature);
    void writeSelfAdjustment(std::uint64_t first, std::uint64_t second, double temperature);

    /// Erases the nine sections in store order.
    void eraseAll();

    /// SHA-256 of the text's bytes; touches no window.
    static Digest hashPassword(const std::string& password);

private:
    Block& block(std::size_t index) { return blocks_[index]; }
    void buildBlocks();

    Windows windows_;
    std::vector<Block> blocks_;
};

} // namespace garnelNonvolatileMap
