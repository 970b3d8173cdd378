#include "qvslid/CountedWideString.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <cwchar>

#include "qvslid/DeviceLookupErrors.h"
#include "support/exception.h"
#include "support/qvapal_status.h"

namespace qvslid {

namespace {
std::uint32_t* lengthWord(wchar_t* chars) noexcept {
  return reinterpret_cast<std::uint32_t*>(chars) - 1;
}
}  // namespace

std::uint32_t tCountedArray::size() const noexcept { return m_chars != nullptr ? *lengthWord(m_chars) : 0; }

void tCountedArray::destroy() noexcept {
  if (m_chars == nullptr) return;
  std::free(lengthWord(m_chars));
  m_chars = nullptr;
}

void wideStringToText(const tCountedArray& holder, qvhtl::String& text, qverr_Status* status) noexcept {
  const wchar_t* chars = holder.chars() != nullptr ? holder.chars() : L"";
  const std::size_t n = std::wcslen(chars);
  char* buffer = static_cast<char*>(std::malloc(n + 1));
  if (buffer == nullptr) {
    (void)raiseTarvex(status, kErrorSoftwareFault, QVERR_SITE(qvapalerr_softwareFaultAPALInternalUseOnly))
        .addElaboration(kElaborationMemoryFull);
    return;
  }
  if (std::wcstombs(buffer, chars, n) == static_cast<std::size_t>(-1)) buffer[0] = '\0';
  buffer[n] = '\0';
  if (status->code >= 0) text.assign(buffer, status);
  std::free(buffer);
}

void parseHexFromWideString(const tCountedArray& holder, std::uint32_t& value, qverr_Status* status) noexcept {
  if (status->code < 0) return;
  qvhtl::String text;
  wideStringToText(holder, text, status);
  if (status->code < 0) return;
  unsigned int parsed = 0;
  if (std::sscanf(text.c_str(), "%x", &parsed) == 1) {
    value = parsed;
    return;
  }
  (void)raiseTarvex(status, kErrorSoftwareFault, QVERR_SITE(qvapalerr_softwareFaultAPALInternalUseOnly))
      .addElaboration(kElaborationIntegerNotFound);
}

}  // namespace qvslid
