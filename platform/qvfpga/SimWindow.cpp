/*
 * Holds a block of bytes in memory and mirrors changes to an image file while one is open. The
 * constructor settles the starting bytes; write and fill then change memory first and pass the
 * same range to store, while read uses memory alone. Ranges must already have passed contains.
 */
#include "SimWindow.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <utility>

namespace qvsim {

Window::Window(std::uint64_t size, std::string imagePath,
               const std::vector<std::uint8_t>& initial)
    : bytes_(size, 0xFF) {
    const bool fromInitial = initial.size() == size;
    if (fromInitial) {
        bytes_ = initial;
    }
    if (imagePath.empty()) {
        return;
    }
    file_ = ::open(imagePath.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (file_ < 0) {
        return;
    }
    struct stat info {};
    if (::fstat(file_, &info) == 0 && static_cast<std::uint64_t>(info.st_size) == size &&
        ::pread(file_, bytes_.data(), size, 0) == static_cast<ssize_t>(size)) {
        return;
    }
    // Missing or foreign image: start from the initial content.
    if (fromInitial) {
        // A short pread may have overwritten part of bytes_, so the starting content is set again.
        bytes_ = initial;
    } else {
        std::memset(bytes_.data(), 0xFF, size);
    }
    // Truncating first drops the tail of a longer file, so the size matches on the next load. On
    // failure the window carries on in memory only.
    if (::ftruncate(file_, 0) != 0 || !store(0, size)) {
        ::close(file_);
        file_ = -1;
    }
}

Window::~Window() {
    if (file_ >= 0) {
        ::close(file_);
    }
}

// Leaves -1 behind so that the destructor of other does not close the descriptor taken over here.
Window::Window(Window&& other) noexcept
    : bytes_(std::move(other.bytes_)), file_(std::exchange(other.file_, -1)) {}

bool Window::contains(std::uint64_t offset, std::uint64_t count) const {
    // Subtracting avoids the wrap of offset + count: with size 0x8000, offset 0x7FFF and count 2
    // give 2 <= 1, false.
    return offset <= bytes_.size() && count <= bytes_.size() - offset;
}

bool Window::write(std::uint64_t offset, const void* source, std::uint64_t count) {
    if (count != 0) {
        std::memcpy(bytes_.data() + offset, source, count);
    }
    return store(offset, count);
}

bool Window::fill(std::uint64_t offset, std::uint64_t count, std::uint8_t value) {
    if (count != 0) {
        std::memset(bytes_.data() + offset, value, count);
    }
    return store(offset, count);
}

void Window::read(std::uint64_t offset, void* destination, std::uint64_t count) const {
    if (count != 0) {
        std::memcpy(destination, bytes_.data() + offset, count);
    }
}

bool Window::store(std::uint64_t offset, std::uint64_t count) {
    if (file_ < 0) {
        return true;
    }
    while (count != 0) {
        // pwrite may take fewer bytes than asked, so the loop continues after those written.
        const ssize_t written =
            ::pwrite(file_, bytes_.data() + offset, count, static_cast<off_t>(offset));
        if (written <= 0) {
            return false;
        }
        offset += static_cast<std::uint64_t>(written);
        count -= static_cast<std::uint64_t>(written);
    }
    return true;
}

} // namespace qvsim
