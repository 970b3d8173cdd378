#include "hardware/HardwareErrors.h"

#include "support/xlator/payloadWriter.h"

namespace qvK47API {

void raiseHardwareError(std::int32_t code, const qverr_ErrorSite* site) {
    raiseHardwareError(code, site, [](const qverr::ErrorPayload&) {});
}

void raiseHardwareErrorWithComment(std::int32_t code, const qverr_ErrorSite* site,
                                   const char* comment) {
    raiseHardwareError(code, site,
                       [&](const qverr::ErrorPayload& p) { return p.addComment(comment); });
}

void raiseHardwareErrorWithMember(std::int32_t code, const qverr_ErrorSite* site,
                                  const char* member, const char* text) {
    qverr::Exception error;
    if (qvxlator::PayloadWriter::raise(&error.status, code, site).string(member, text).active()) {
        (void)qvxlator_attachTranslatorName(qverr::kTranslatorQvK47API, &error.status);
    }
    throw error;
}

} // namespace qvK47API
