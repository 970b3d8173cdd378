/*
 * Builds and throws the engine's exceptions: a fresh exception's status takes the code and the
 * raise site, the debug text joins its payload, and the throw follows whether or not the text
 * could be added.
 */
#include "qvmrecacq/EngineErrors.h"

#include "support/errorPayload.h"
#include "support/xlator/payloadWriter.h"

namespace qvmrecacq {

void raiseEngineError(const EngineError& error, const qverr_ErrorSite* site, const char* debugText,
                      const char* key) {
    qverr::Exception exception;
    // A null text leaves the payload with its site alone.
    if (qverr_Status_setCodeWithConstant(&exception.status, error.code, site, nullptr) &&
        debugText != nullptr) {
        // Out of memory the payload keeps its site; the code stays.
        char* at = qverr_Status_reserveJson(&exception.status, 0);
        qverr_Status_addStringMember(&exception.status, at, key, debugText);
    }
    throw exception;
}

void raiseExplainedEngineError(const EngineError& error, const qverr_ErrorSite* site,
                               const char* debugText) {
    qverr::Exception exception;
    // The translator is named only while the payload writer is still active after the text.
    if (qvxlator::PayloadWriter::raise(&exception.status, error.code, site)
            .string(kDebugKey, debugText)
            .active()) {
        (void)qvxlator_attachTranslatorName(qverr::kTranslatorQvK47API, &exception.status);
    }
    throw exception;
}

} // namespace qvmrecacq
