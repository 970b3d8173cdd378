/*
 * Raises an error code on a status record and adds the translator name only if it was taken.
 */
#include "qvslid/DeviceLookupErrors.h"

namespace qvslid {

qverr::ErrorPayload raiseTarvex(qverr_Status* status, int32_t code, const qverr_ErrorSite* site) noexcept {
  if (!qverr_Status_setCodeWithConstant(status, code, site, nullptr)) return {};
  return qvxlator_attachTranslatorName(qverr::kTranslatorTarvex, status);
}

}  // namespace qvslid
