// Checks of texts handed out as UTF-8, and texts that cross a length limit
// inside a character.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "support/utf8.h"

namespace testing_utf8 {

/// Whether TEXT is well-formed UTF-8 (RFC 3629).
inline ::testing::AssertionResult isUtf8(const std::string& text) {
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    for (const char* p = begin; p < end;) {
        const int length = qvsstutf8::wellFormedLength(p, end);
        if (length == 0)
            return ::testing::AssertionFailure()
                   << "invalid UTF-8 at byte " << (p - begin) << " of \"" << text << "\"";
        p += length;
    }
    return ::testing::AssertionSuccess();
}

/// Whether CUT is what a text of at most LIMIT bytes holds of WHOLE (valid
/// UTF-8): all of it when it fits, else the longest prefix that ends where a
/// character ends.
inline ::testing::AssertionResult
isWholeCharacterPrefix(const std::string& whole, const std::string& cut, std::size_t limit) {
    if (auto valid = isUtf8(whole); !valid)
        return valid << " (the whole text)";
    std::size_t expected = 0;
    const char* const end = whole.data() + whole.size();
    while (expected < whole.size()) {
        const auto next =
            static_cast<std::size_t>(qvsstutf8::wellFormedLength(whole.data() + expected, end));
        if (expected + next > limit)
            break;
        expected += next;
    }
    if (cut == whole.substr(0, expected))
        return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure()
           << cut.size() << " bytes where " << expected << " of " << whole.size()
           << " were expected (limit " << limit << "); " << isUtf8(cut).message();
}

/// COUNT bytes of 'x' followed by PIECE repeated until the text holds at
/// least LENGTH bytes. For a piece of characters of one length up to three
/// bytes, counts 0, 1 and 2 put a limit on every byte of a character.
inline std::string paddedRepeat(std::size_t count, const std::string& piece, std::size_t length) {
    std::string text(count, 'x');
    while (text.size() < length)
        text += piece;
    return text;
}

} // namespace testing_utf8
