#include "hardware/throwIfApalStatusFailed.h"

#include <exception>

#include "support/exception.h"
#include "support/json.h"

namespace qvK47API {

void convertApalStatus(nQVAPALS100::tStatus& apalStatus, qverr_Status* status) {
    if (apalStatus.code == 0) {
        return;
    }
    if (!qverr_Status_setCode(status, static_cast<std::int32_t>(apalStatus.code)) ||
        !apalStatus.isFull()) {
        return;
    }
    // Out of memory the payload stays as far as it got; the code is kept.
    const qvjson_GrowCallback grow{qverr_Status_growCursor, status};
    char* at = qverr_Status_setJson(status, nullptr);
    if (apalStatus.file[0] != '\0') {
        at = qvjson_addStringMember(at, "file", apalStatus.file, &grow);
    }
    at = qvjson_addUIntMember(at, "line", static_cast<std::uint32_t>(apalStatus.line), &grow);
    if (apalStatus.component[0] != '\0') {
        qvjson_addStringMember(at, "component", apalStatus.component, &grow);
    }
}

void throwIfApalStatusFailed(nQVAPALS100::tStatus& apalStatus) {
    if (apalStatus.code >= 0 || std::uncaught_exceptions() > 0) {
        return;
    }
    qverr::Exception error;
    convertApalStatus(apalStatus, &error.status);
    throw error;
}

} // namespace qvK47API
