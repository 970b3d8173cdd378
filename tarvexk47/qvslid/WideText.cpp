/*
 * Converts text between multibyte or UTF-8 bytes and wide strings. The locale conversion measures
 * first, then fills a temporary, so OUT is touched only once the conversion is complete; the two
 * UTF-8 conversions empty OUT first and append one character at a time. All three return at once
 * on an error status.
 */
#include "qvslid/WideText.h"

#include <cstring>
#include <cwchar>

#include "qvslid/SlidErrors.h"
#include "support/utf8.h"

namespace qvslid {

static_assert(sizeof(wchar_t) == 4, "4-byte characters");

void mbsToWide(const char* text, WideString& out, qverr_Status* status) noexcept {
    if (failed(status))
        return;
    if (text == nullptr || *text == '\0') {
        out.erase(0, out.length());
        return;
    }
    // Own conversion state: mbstowcs shares one per process.
    std::mbstate_t state{};
    const char* cursor = text;
    const std::size_t length = std::mbsrtowcs(nullptr, &cursor, 0, &state);
    if (length == static_cast<std::size_t>(-1)) {
        raise(status, kErrorUnconvertibleText, QVSLID_SITE(kErrorUnconvertibleText));
        return;
    }
    WideString wide;
    wide.reserve(length, status);
    if (!failed(status)) {
        // The second pass must begin with a fresh conversion state and the same start, or it need
        // not match the count.
        state = std::mbstate_t{};
        cursor = text;
        std::mbsrtowcs(wide.data(), &cursor, length + 1, &state);
        out.assignRange(wide.c_str(), length, status);
    }
    // A memory failure keeps the support's site and names the translator too.
    if (failed(status))
        (void)qvxlator_attachTranslatorName(qverr::kTranslatorTarvex, status);
}

void utf8ToWide(const char* text, WideString& out, qverr_Status* status) noexcept {
  if (status->code < 0) return;
  out.erase(0, out.size());
  if (text == nullptr) return;
  const char* end = text + std::strlen(text);
  out.reserve(static_cast<std::size_t>(end - text), status);  // never more units than bytes
  for (const char* cursor = text; cursor < end && status->code >= 0;) {
    const std::uint32_t c = qvsstutf8::decodeUtf8(cursor, end);
    wchar_t units[2];
    std::size_t count = 1;
    // Above 0xFFFF the character becomes a surrogate pair even though wchar_t has 4 bytes: 0x1F600
    // gives 0xD83D and 0xDE00.
    if (c > 0xFFFF) {
      units[0] = static_cast<wchar_t>(0xD800 + ((c - 0x10000) >> 10));
      units[1] = static_cast<wchar_t>(0xDC00 + (c & 0x3FF));
      count = 2;
    } else {
      units[0] = static_cast<wchar_t>(c);
    }
    out.append(units, units + count, status);
  }
}

void wideToUtf8(const wchar_t* text, qvhtl::String& out, qverr_Status* status) noexcept {
  if (status->code < 0) return;
  out.erase(0, out.size());
  if (text == nullptr) return;
  for (const wchar_t* p = text; *p != 0 && status->code >= 0; ++p) {
    std::uint32_t c = static_cast<std::uint32_t>(*p);
    // Reading p[1] stays inside the text, because *p is not the terminator. The pair 0xD83D,
    // 0xDE00 gives 0x10000 + 0xF400 + 0x200 = 0x1F600, and the extra step skips its second half.
    if (c >= 0xD800 && c < 0xDC00 && p[1] >= 0xDC00 && p[1] < 0xE000) {
      c = 0x10000 + ((c - 0xD800) << 10) + (static_cast<std::uint32_t>(p[1]) - 0xDC00);
      ++p;
    }
    char bytes[4];
    const int n = qvsstutf8::encodeUtf8(c, bytes);
    out.append(bytes, bytes + n, status);
  }
}

} // namespace qvslid
