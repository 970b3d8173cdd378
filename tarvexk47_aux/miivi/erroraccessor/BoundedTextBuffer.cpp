/*
 * Fills a fixed buffer by successive appends, each overwriting the terminator left by the one
 * before.
 */
#include "miivi/erroraccessor/BoundedTextBuffer.h"

#include <algorithm>
#include <cstring>

#include "support/utf8.h"

namespace miivi {

bool BoundedTextBuffer::append(const char* text) noexcept {
    const std::uint64_t n = text != nullptr ? std::strlen(text) : 0;
    if (n == 0)
        return true;
    // Comparing with length_ + 1 also covers capacity 0, where the subtraction below would wrap
    // around. With capacity 8 and length 5, two more bytes fit.
    if (buffer_ == nullptr || capacity_ <= length_ + 1)
        return false;
    std::uint64_t count = std::min(n, capacity_ - length_ - 1);
    if (wholeCharacters_ && count < n)
        count = qvsstutf8::boundedPrefixLength(text, n, count);
    std::memcpy(buffer_ + length_, text, count);
    length_ += count;
    buffer_[length_] = '\0';
    return count == n;
}

} // namespace miivi
