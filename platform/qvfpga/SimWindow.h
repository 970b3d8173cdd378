// A named window of device memory (EEPROM, calibration flash), optionally kept
// in an image file so that it outlives the module.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace qvsim {

class Window {
public:
    /// Loads `imagePath` when it holds an image of this size; else starts from
    /// `initial` when that has this size, erased (0xFF) otherwise, and writes
    /// that image. An empty path keeps it in memory.
    Window(std::uint64_t size, std::string imagePath,
           const std::vector<std::uint8_t>& initial = {});
    ~Window();
    Window(Window&& other) noexcept;
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;
    Window& operator=(Window&&) = delete;

    std::uint64_t size() const { return bytes_.size(); }
    /// True when the window lives in its image file.
    bool persistent() const { return file_ >= 0; }
    /// False when [offset, offset + count) is not inside the window.
    bool contains(std::uint64_t offset, std::uint64_t count) const;
    /// Range operations of a checked range; false when the image file could
    /// not be written (memory is changed all the same).
    bool write(std::uint64_t offset, const void* source, std::uint64_t count);
    bool fill(std::uint64_t offset, std::uint64_t count, std::uint8_t value);
    void read(std::uint64_t offset, void* destination, std::uint64_t count) const;
    /// A write-protected window takes the driver's writes without changing.
    bool writeProtected() const { return writeProtected_; }
    void setWriteProtected(bool protect) { writeProtected_ = protect; }
    /// The bytes of each driver write that reach the window, from its start (a torn write).
    std::uint64_t writeLimit() const { return writeLimit_; }
    void setWriteLimit(std::uint64_t bytes) { writeLimit_ = bytes; }

private:
    bool store(std::uint64_t offset, std::uint64_t count);

    std::vector<std::uint8_t> bytes_;
    int file_ = -1;
    bool writeProtected_ = false;
    std::uint64_t writeLimit_ = UINT64_MAX;
};

} // namespace qvsim
