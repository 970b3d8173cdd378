// Appends texts to a caller's character buffer of fixed capacity (terminating
// zero included), cutting what does not fit: at the capacity the caller gave,
// or where a character ends when the capacity is the library's own.
#pragma once

#include <cstdint>

namespace miivi {

class BoundedTextBuffer {
public:
    /// Does not touch the buffer. wholeCharacters: a cut text ends with the
    /// last UTF-8 character that fits whole.
    BoundedTextBuffer(char* buffer, std::uint64_t capacity, bool wholeCharacters = false) noexcept
        : buffer_(buffer), capacity_(capacity), wholeCharacters_(wholeCharacters) {}

    /// Appends as much of text as fits and terminates it; true when all of
    /// it fitted. An empty text writes nothing.
    bool append(const char* text) noexcept;
    std::uint64_t length() const noexcept { return length_; }

private:
    char* buffer_;
    std::uint64_t capacity_;
    bool wholeCharacters_;
    std::uint64_t length_ = 0;
};

} // namespace miivi
