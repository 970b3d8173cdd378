// Property texts of the system configuration library: counted wide strings
// (a malloc'd block of a 32-bit length word, the characters and a 0), held by
// a pointer to the first character, and their conversions.
#pragma once

#include <cstdint>

#include "support/htl.h"
#include "support/status.h"

namespace qvslid {

/// Holder of one counted wide string handed out by the library. It frees the
/// block when destroyed.
class tCountedArray {
 public:
  tCountedArray() noexcept = default;
  tCountedArray(const tCountedArray&) = delete;
  tCountedArray& operator=(const tCountedArray&) = delete;
  ~tCountedArray() { destroy(); }

  /// Forgets the held text without freeing it (for a holder about to be
  /// filled by the library).
  void reset() noexcept { m_chars = nullptr; }
  /// The out argument to hand to the library.
  wchar_t** get() noexcept { return &m_chars; }
  /// The length word, 0 without text.
  std::uint32_t size() const noexcept;
  /// Frees the block and holds nothing.
  void destroy() noexcept;

  const wchar_t* chars() const noexcept { return m_chars; }

 private:
  wchar_t* m_chars = nullptr;
};

/// Replaces TEXT by the held characters converted to multibyte text in the
/// current locale. A character the locale cannot convert gives 0xBFFA914D and
/// leaves TEXT unchanged; -52003 ("Memory full") when no buffer can be had.
void wideStringToText(const tCountedArray& holder, qvhtl::String& text, qverr_Status* status) noexcept;

/// Reads the hexadecimal number at the start of the held text (leading blanks
/// and "0x" allowed) into VALUE. A text without a number gives -52003
/// ("Integer not found in string!") and leaves VALUE unchanged.
void parseHexFromWideString(const tCountedArray& holder, std::uint32_t& value, qverr_Status* status) noexcept;

}  // namespace qvslid
