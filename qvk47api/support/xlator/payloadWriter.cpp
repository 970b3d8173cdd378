#include "support/xlator/payloadWriter.h"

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
    char buffer[256];
    buffer[0] = '\0';
    // GNU strerror_r may return a static text instead of filling the buffer.
    const char* message = strerror_r(error, buffer, sizeof buffer);
    beginObject("internal_error").string("api", "errno").integer("code", error);
    if (message != nullptr && message[0] != '\0') {
        string("string", message);
    }
    return endObject();
}

} // namespace qvxlator
