// Raises an error into a status record the way the libraries do, adds the
// details a translator needs, and prints the record.
#include <cstdio>

#include "support/errorCodes.h"
#include "support/errorPayload.h"
#include "support/exception.h"
#include "support/status.h"

int main() {
    qverr_Status status;
    qverr_Status_init(&status);

    // An attribute was given a value it cannot take.
    const qverr_ErrorSite* site = QVERR_SITE(qverr::kErrorInvalidValue);
    if (qverr_Status_setCodeWithConstant(&status, qverr::kErrorInvalidValue, site, nullptr)) {
        // Each add returns the writer to continue with: the buffer may have moved.
        qverr::ErrorPayload p = qvxlator_attachTranslatorName(qverr::kTranslatorQvK47API, &status);
        p = p.addUsageUint32(qverr::kUsageTypeAttributeIdentifier, 1250001)
                .addUsageString(qverr::kUsageTypeChannelName, "0")
                .addUsageFloat(qverr::kUsageTypeInvalidValue, 0.0015)
                .addUsageFloatList(qverr::kUsageTypeValidValues, {0.05, 0.2, 1.0, 5.0});
    }
    // A later error does not replace the first one.
    qverr_Status_setCode(&status, qverr::kErrorBusy);

    std::printf("code:    %d (0x%08X)\n", status.code, static_cast<unsigned>(status.code));
    std::printf("payload: %s\n", status.json);

    // The same error thrown inside a library and turned back into a status at
    // its C boundary.
    qverr_Status boundary;
    qverr_Status_init(&boundary);
    try {
        QVERR_RAISE_DETAILS(
            qverr::kErrorBusy, qverr::kTranslatorQvK47API,
            [](qverr::ErrorPayload p) { return p.addComment("acquisition in progress"); });
    } catch (...) {
        atat::translateException(&boundary);
    }
    std::printf("code:    %d (0x%08X)\n", boundary.code, static_cast<unsigned>(boundary.code));
    std::printf("payload: %s\n", boundary.json);

    qverr_Status_release(&boundary);
    qverr_Status_release(&status);
    return 0;
}
