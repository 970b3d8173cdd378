/*
 * Converts text of the process locale to UTF-8 by way of wide characters, with a shortcut for pure
 * ASCII, and appends to the caller's string after the whole conversion has succeeded.
 */
#include "support/utf8.h"

#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "support/exception.h"

namespace qvsstutf8 {

void mbsToUtf8(const char* text, qvhtl::String& out, qverr_Status* status) noexcept {
  if (status->code < 0 || text == nullptr || *text == '\0') return;
  const std::size_t length = std::strlen(text);
  bool ascii = true;
  // The scan ends at the first byte of 0x80 or above, so one such byte sends the whole text
  // through the locale.
  for (std::size_t i = 0; i < length && ascii; ++i) ascii = static_cast<unsigned char>(text[i]) < 0x80;
  if (ascii) {
    out.append(text, text + length, status);
    return;
  }
  // Own conversion states: mbstowcs shares one per process.
  std::mbstate_t state{};
  const char* cursor = text;
  // With a null target this pass just counts, without the terminator, and leaves cursor alone.
  const std::size_t wide = std::mbsrtowcs(nullptr, &cursor, 0, &state);
  if (wide == static_cast<std::size_t>(-1)) {
    const int32_t err = -52027;
    qverr_Status_setCodeWithConstant(status, err, QVERR_SITE(err), nullptr);
    return;
  }
  auto* buffer = static_cast<wchar_t*>(std::malloc((wide + 1) * sizeof(wchar_t)));
  if (buffer == nullptr) {
    const int32_t err = -52000;
    qverr_Status_setCodeWithConstant(status, err, QVERR_SITE(err), nullptr);
    return;
  }
  state = std::mbstate_t{};
  cursor = text;
  std::mbsrtowcs(buffer, &cursor, wide + 1, &state);
  // Built aside so that a failed append leaves OUT as it was.
  qvhtl::String utf8;
  // encodeUtf8 writes at most 4 bytes per code point, so wide * 4 is enough.
  utf8.reserve(wide * 4, status);
  for (std::size_t i = 0; i < wide && status->code >= 0; ++i) {
    char bytes[4];
    const int n = encodeUtf8(static_cast<std::uint32_t>(buffer[i]), bytes);
    utf8.append(bytes, bytes + n, status);
  }
  std::free(buffer);
  out.append(utf8.begin(), utf8.end(), status);
}

}  // namespace qvsstutf8
