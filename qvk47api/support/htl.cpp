#include "support/htl.h"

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
