// Appends texts to a caller's character buffer of fixed capacity (terminating
// zero included), cutting what does not fit.
#pragma once

#include <cstdint>

namespace miivi {

class BoundedTextBuffer {
public:
    /// Does not touch the buffer.
    BoundedTextBuffer(char* buffer, std::uint64_t capacity) noexcept
        : buffer_(buffer), capacity_(capacity) {}

    /// Appends as much of text as fits and terminates it; true when all of
    /// it fitted. An empty text writes nothing.
    bool append(const char* text) noexcept;
    std::uint64_t length() const noexcept { return length_; }

private:
    char* buffer_;
    std::uint64_t capacity_;
    std::uint64_t length_ = 0;
};

} // namespace miivi
