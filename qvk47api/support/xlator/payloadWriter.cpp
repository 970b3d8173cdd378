#include "support/xlator/payloadWriter.h"

#include <cstdio>
#include <cstring>

namespace qvxlator {

PayloadWriter PayloadWriter::raise(qverr_Status* status, int32_t code,
                                   const qverr_ErrorSite* site) noexcept {
    char* at = nullptr;
    if (qverr_Status_setCodeWithConstant(status, code, site, nullptr)) {
        at = qverr_Status_reserveJson(status, 2);
    }
    return PayloadWriter(status, at);
}

PayloadWriter& PayloadWriter::errnoError(int error) noexcept {
    // The C library's untranslated text: strerror_r translates it under the
    // locale's lock, which a child forked meanwhile would find taken for ever
    // at its own setlocale.
    char unknown[32];
    const char* message = strerrordesc_np(error);
    if (message == nullptr) {
        std::snprintf(unknown, sizeof unknown, "Unknown error %d", error);
        message = unknown;
    }
    return beginObject("internal_error")
        .string("api", "errno")
        .integer("code", error)
        .string("string", message)
        .endObject();
}

} // namespace qvxlator
