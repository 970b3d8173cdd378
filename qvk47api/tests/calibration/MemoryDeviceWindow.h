// An in-memory device window for the flash-store tests: every transfer is logged, a platform
// error can be injected into the transfers after the first few, and writes can be torn.
#pragma once

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "support/deviceWindow.h"

namespace caldata_test {

class MemoryWindow : public devicewindow::DeviceWindow {
public:
    explicit MemoryWindow(std::size_t size, std::uint8_t fill = 0xFF) : bytes(size, fill) {}

    std::vector<std::uint8_t> bytes;
    /// "readBlock <offset> <count>", "writeBlock <offset> <count> mode <m>", ...
    std::vector<std::string> log;
    /// Non-zero: the transfers after the first passTransfers fail with this platform code.
    std::int64_t failCode = 0;
    int passTransfers = 0;
    /// Bytes of each write that reach the window, the write succeeding all the same: 0 is a
    /// write-protected window, a few a torn write.
    std::uint64_t writeLimit = UINT64_MAX;

    void read(std::uint64_t offset, std::uint64_t count, void* destination,
              nQVAPALS100::tStatus& status) override {
        if (transfer("read", offset, count, status))
            std::memcpy(destination, bytes.data() + offset, count);
    }
    void write(const void* source, std::uint64_t offset, std::uint64_t count,
               nQVAPALS100::tStatus& status) override {
        if (transfer("write", offset, count, status))
            std::memcpy(bytes.data() + offset, source, count < writeLimit ? count : writeLimit);
    }
    void fill(std::uint64_t offset, std::uint64_t count, std::uint8_t value,
              nQVAPALS100::tStatus& status) override {
        if (transfer("fill", offset, count, status))
            std::memset(bytes.data() + offset, value, count);
    }
    void readBlock(std::uint64_t offset, std::uint64_t count, void* destination,
                   nQVAPALS100::tStatus& status) override {
        read(offset, count, destination, status);
        if (!log.empty())
            log.back().replace(0, 4, "readBlock");
    }
    void writeBlock(const void* source, std::uint64_t offset, std::uint64_t count,
                    std::uint8_t mode, nQVAPALS100::tStatus& status) override {
        write(source, offset, count, status);
        if (!log.empty())
            log.back() = "writeBlock" + log.back().substr(5) + " mode " + std::to_string(mode);
    }
    void rangeOperation(std::uint64_t offset, std::uint64_t count,
                        nQVAPALS100::tStatus& status) override {
        transfer("rangeOperation", offset, count, status);
    }
    std::uint64_t getSize() const override { return bytes.size(); }

private:
    bool transfer(const char* what, std::uint64_t offset, std::uint64_t count,
                  nQVAPALS100::tStatus& status) {
        if (status.isFatal())
            return false;
        log.push_back(std::string(what) + " " + std::to_string(offset) + " " +
                      std::to_string(count));
        if (failCode != 0 && passTransfers-- <= 0) {
            status.setCode(failCode, "memorywindow", "tests/MemoryDeviceWindow", 1);
            return false;
        }
        if (offset > bytes.size() || count > bytes.size() - offset) {
            status.setCode(-240015, "memorywindow", "tests/MemoryDeviceWindow", 2);
            return false;
        }
        return true;
    }
};

} // namespace caldata_test
