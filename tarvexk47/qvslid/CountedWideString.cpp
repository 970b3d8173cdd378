/*
 * Reads the length word in front of a counted wide string, frees such a block, and converts its
 * characters to multibyte text or a number. Hex parsing runs on the converted text, and failures
 * travel through the caller's status. Conversion stops at the terminating 0 and does not consult
 * the length word.
 */
#include "qvslid/CountedWideString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "qvslid/SlidErrors.h"
#include "support/exception.h"
#include "support/qvapal_status.h"

namespace qvslid {

namespace {
std::uint32_t* lengthWord(wchar_t* chars) noexcept {
  // CHARS must not be null: callers test that before stepping back.
  return reinterpret_cast<std::uint32_t*>(chars) - 1;
}
}  // namespace

std::uint32_t tCountedArray::size() const noexcept { return m_chars != nullptr ? *lengthWord(m_chars) : 0; }

void tCountedArray::destroy() noexcept {
  if (m_chars == nullptr) return;
  // The allocation starts at the length word, so that address is freed, not m_chars.
  std::free(lengthWord(m_chars));
  m_chars = nullptr;
}

void wideStringToText(const tCountedArray& holder, qvhtl::String& text, qverr_Status* status) noexcept {
  const wchar_t* chars = holder.chars() != nullptr ? holder.chars() : L"";
  // Own conversion state (wcstombs shares one per process); the length is asked first
  // because a character may need several bytes.
  std::mbstate_t state{};
  const wchar_t* cursor = chars;
  const std::size_t length = std::wcsrtombs(nullptr, &cursor, 0, &state);
  if (length == static_cast<std::size_t>(-1)) {
    raise(status, kErrorUnconvertibleText, QVSLID_SITE(kErrorUnconvertibleText));
    return;
  }
  char* buffer = static_cast<char*>(std::malloc(length + 1));
  if (buffer == nullptr) {
    raise(status, kErrorSoftwareFault, QVSLID_SITE(kErrorSoftwareFault),
          [](const qverr::ErrorPayload& p) { return p.addElaboration(kElaborationMemoryFull); });
    return;
  }
  state = std::mbstate_t{};
  cursor = chars;
  const std::size_t written = std::wcsrtombs(buffer, &cursor, length + 1, &state);
  // For "1F" length is 2 and the 0 lands at index 2, the buffer's last byte.
  buffer[written == static_cast<std::size_t>(-1) ? 0 : written] = '\0';
  if (status->code >= 0) text.assign(buffer, status);
  std::free(buffer);
}

void parseHexFromWideString(const tCountedArray& holder, std::uint32_t& value, qverr_Status* status) noexcept {
  if (status->code < 0) return;
  qvhtl::String text;
  wideStringToText(holder, text, status);
  if (status->code < 0) return;
  unsigned int parsed = 0;
  // "0x1Fz" gives 31, since scanning stops at the z; empty text gives EOF and falls through to the
  // error.
  if (std::sscanf(text.c_str(), "%x", &parsed) == 1) {
    value = parsed;
    return;
  }
  raise(status, kErrorSoftwareFault, QVSLID_SITE(kErrorSoftwareFault),
        [](const qverr::ErrorPayload& p) { return p.addElaboration(kElaborationIntegerNotFound); });
}

}  // namespace qvslid
