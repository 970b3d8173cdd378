/*
 * Replaces a file with the given bytes in one call and turns a failure into an exception. The
 * raising function also serves the reader, so both report the path and the system's error alike.
 */
#include "impexp/file/TextFileWriter.h"

#include <string_view>

#include "TarvexSDI/BridgeErrors.h"
#include "impexp/importexport/ImpExpErrors.h"
#include "support/exception.h"
#include "support/files.h"
#include "support/xlator/payloadWriter.h"

namespace impexp {

TextFileWriter::TextFileWriter(const char* path) : path_(path ? path : "") {}

void raiseFileError(std::int32_t code, const qverr_ErrorSite* site, const std::string& path,
                    int error, const char* comment) {
    qverr::Exception e;
    (void)qvxlator::PayloadWriter::raise(&e.status, code, site).errnoError(error);
    // The payload is attached to e.status, so the comment and the path must be added before e is
    // thrown.
    qverr::ErrorPayload payload = qvxlator_attachTranslatorName(qverr::kTranslatorTarvex, &e.status);
    if (comment != nullptr)
        payload = payload.addComment(comment);
    (void)payload.addUsageString(tarvexsdi::kUsageTypeFilePath, path);
    throw e;
}

std::int32_t TextFileWriter::write(const char* bytes, std::size_t length) {
    if (const int error = qvsupport::replaceFile(path_, std::string_view(bytes, length)))
        raiseFileError(ivierrors::ERR_WRITING_FILE, QVERR_SITE(ivierrors::ERR_WRITING_FILE), path_,
                       error);
    return 0;
}

} // namespace impexp
