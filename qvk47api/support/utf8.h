// Lenient UTF-8 decoding: never fails, an invalid lead byte stands for itself.
// Encoding of one code point, and multibyte text of the process locale in UTF-8.
#pragma once

#include <cstddef>
#include <cstdint>

#include "support/htl.h"
#include "support/status.h"

namespace qvsstutf8 {

namespace detail {
inline std::uint32_t low6(const unsigned char* p) noexcept { return *p & 0x3Fu; }

/// Number of bytes of the sequence that starts with LEAD (1 for anything that is no lead byte).
inline int sequenceLength(unsigned char lead) noexcept {
  if (lead < 0x80) return 1;
  if ((lead & 0xE0) == 0xC0) return 2;
  if ((lead & 0xF0) == 0xE0) return 3;
  if ((lead & 0xF8) == 0xF0) return 4;
  return 1;  // stray continuation byte or 11111xxx
}
}  // namespace detail

/// Decodes one code point at CURSOR and advances past it. Continuation bytes
/// are taken without validation and without looking for the end of the text:
/// the caller must know the whole sequence is there.
inline std::uint32_t decodeUtf8(const char*& cursor) noexcept {
  const auto* p = reinterpret_cast<const unsigned char*>(cursor);
  const unsigned char lead = *p;
  std::uint32_t cp;
  switch (detail::sequenceLength(lead)) {
    case 2: cp = (std::uint32_t(lead & 0x1F) << 6) | detail::low6(p + 1); cursor += 2; break;
    case 3:
      cp = (std::uint32_t(lead & 0x0F) << 12) | (detail::low6(p + 1) << 6) | detail::low6(p + 2);
      cursor += 3;
      break;
    case 4:
      cp = (std::uint32_t(lead & 0x07) << 18) | (detail::low6(p + 1) << 12) | (detail::low6(p + 2) << 6) |
           detail::low6(p + 3);
      cursor += 4;
      break;
    default: cp = lead; cursor += 1; break;
  }
  return cp;
}

/// Bounded form for ranges that are not terminated: a sequence cut short by
/// END decodes as its lead byte alone (a code point 0x80 to 0xFF), so nothing
/// at or beyond END is read. Requires CURSOR < END.
inline std::uint32_t decodeUtf8(const char*& cursor, const char* end) noexcept {
  const auto lead = static_cast<unsigned char>(*cursor);
  if (detail::sequenceLength(lead) > end - cursor) {
    cursor += 1;
    return lead;
  }
  return decodeUtf8(cursor);
}

/// Bytes of the well-formed UTF-8 sequence (RFC 3629: shortest form, no
/// surrogate, nothing above U+10FFFF) that starts at P, or 0 when none starts
/// there. Nothing at or beyond END is read.
inline int wellFormedLength(const char* p, const char* end) noexcept {
  if (p >= end) return 0;
  const auto* s = reinterpret_cast<const unsigned char*>(p);
  if (s[0] < 0x80) return 1;
  int length;
  unsigned char low = 0x80, high = 0xBF;  // range of the second byte
  if (s[0] >= 0xC2 && s[0] <= 0xDF) {
    length = 2;
  } else if (s[0] >= 0xE0 && s[0] <= 0xEF) {
    length = 3;
    if (s[0] == 0xE0) low = 0xA0;   // no overlong form
    if (s[0] == 0xED) high = 0x9F;  // no surrogate
  } else if (s[0] >= 0xF0 && s[0] <= 0xF4) {
    length = 4;
    if (s[0] == 0xF0) low = 0x90;   // no overlong form
    if (s[0] == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  if (end - p < length || s[1] < low || s[1] > high) return 0;
  for (int i = 2; i < length; ++i)
    if (s[i] < 0x80 || s[i] > 0xBF) return 0;
  return length;
}

/// The length of the longest prefix of TEXT (LENGTH bytes) of at most LIMIT
/// bytes that ends at a character boundary: a sequence the limit would cut
/// is left out whole. Bytes that start no sequence count as characters.
inline std::size_t boundedPrefixLength(const char* text, std::size_t length,
                                       std::size_t limit) noexcept {
  if (length <= limit) return length;
  // The lead byte of the character that holds byte LIMIT lies at most three
  // bytes before it.
  std::size_t lead = limit;
  while (lead > 0 && limit - lead < 3 && (static_cast<unsigned char>(text[lead]) & 0xC0) == 0x80)
    --lead;
  const int sequence = detail::sequenceLength(static_cast<unsigned char>(text[lead]));
  return lead < limit && lead + static_cast<std::size_t>(sequence) > limit ? lead : limit;
}

/// Writes CP as UTF-8 into OUT and returns the number of bytes (1 to 4). Code
/// points above 0x1FFFFF keep only their low 21 bits.
inline int encodeUtf8(std::uint32_t cp, char out[4]) noexcept {
  if (cp < 0x80) {
    out[0] = static_cast<char>(cp);
    return 1;
  }
  if (cp < 0x800) {
    out[0] = static_cast<char>(0xC0 | (cp >> 6));
    out[1] = static_cast<char>(0x80 | (cp & 0x3F));
    return 2;
  }
  if (cp < 0x10000) {
    out[0] = static_cast<char>(0xE0 | (cp >> 12));
    out[1] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out[2] = static_cast<char>(0x80 | (cp & 0x3F));
    return 3;
  }
  out[0] = static_cast<char>(0xF0 | ((cp >> 18) & 0x07));
  out[1] = static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
  out[2] = static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
  out[3] = static_cast<char>(0x80 | (cp & 0x3F));
  return 4;
}

/// Appends the UTF-8 form of TEXT, a multibyte text of the process's current
/// locale, to OUT. Pure ASCII is copied without consulting the locale. Nothing
/// happens for an error status or a null or empty text. Text the locale cannot
/// convert: -52027; no memory: -52000 (OUT unchanged in both cases).
void mbsToUtf8(const char* text, qvhtl::String& out, qverr_Status* status) noexcept;

}  // namespace qvsstutf8
