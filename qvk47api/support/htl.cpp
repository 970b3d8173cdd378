/*
 * Raises the string and vector templates' memory and parameter errors into a status record, and
 * compares texts without regard to case.
 */
#include "support/htl.h"

#include <cctype>

#include "support/exception.h"
#include "support/qvapal_status.h"

namespace qvhtl::detail {

void raiseMemoryFull(qverr_Status* status) noexcept {
  qverr_Status_setCodeWithConstant(status, static_cast<std::int32_t>(qvapalerr_memoryFull),
                                   QVERR_SITE(qvapalerr_memoryFull), nullptr);
}

void raiseInvalidParameter(qverr_Status* status) noexcept {
  qverr_Status_setCodeWithConstant(status, static_cast<std::int32_t>(qvapalerr_invalidParameter),
                                   QVERR_SITE(qvapalerr_invalidParameter), nullptr);
}

}  // namespace qvhtl::detail

namespace qvhtl {

int compareNoCase(std::string_view a, std::string_view b) noexcept {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // The cast keeps bytes above 127 from reaching tolower as negative numbers, for which it is
    // undefined.
    const int x = std::tolower(static_cast<unsigned char>(a[i]));
    const int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  // All shared characters matched, so length decides: "ab" against "ABC" gives -1.
  if (a.size() == b.size()) return 0;
  return a.size() < b.size() ? -1 : 1;
}

}  // namespace qvhtl
