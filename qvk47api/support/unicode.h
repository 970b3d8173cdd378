// Unicode case folding of the Latin ranges that user-typed names use, and the
// case-insensitive comparison of UTF-8 names built on it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

extern "C" {
/// Folds CP into OUT (full case folding) and returns how many code points
/// were written (1 to 3). Code points outside the folded ranges map to themselves.
int qvunicode_foldCase(std::uint32_t cp, std::uint32_t out[3]);
}

namespace qvunicode {

/// Three-way comparison of two UTF-8 byte ranges without regard to case:
/// -1, 0 or 1. The ranges need not be terminated; nothing past END is read.
std::int32_t compareIgnoringCase(const char* begin1, const char* end1, const char* begin2,
                                 const char* end2) noexcept;

inline std::int32_t compareIgnoringCase(std::string_view a, std::string_view b) noexcept {
  return compareIgnoringCase(a.data(), a.data() + a.size(), b.data(), b.data() + b.size());
}

/// A hash of TEXT's folded code points: texts that compareIgnoringCase finds
/// equal hash alike.
std::size_t hashIgnoringCase(std::string_view text) noexcept;

}  // namespace qvunicode
