#include "impexp/file/TextFileWriter.h"

#include <string_view>

#include "TarvexSDI/BridgeErrors.h"
#include "impexp/importexport/ImpExpErrors.h"
#include "support/exception.h"
#include "support/files.h"

namespace impexp {

TextFileWriter::TextFileWriter(const char* path) : path_(path ? path : "") {}

std::int32_t TextFileWriter::write(const char* bytes, std::size_t length) {
    if (qvsupport::replaceFile(path_, std::string_view(bytes, length)) != 0) {
        QVERR_RAISE_DETAILS(ivierrors::ERR_WRITING_FILE, qverr::kTranslatorTarvex,
                            [&](qverr::ErrorPayload p) {
                                (void)p.addUsageString(tarvexsdi::kUsageTypeFilePath, path_);
                            });
    }
    return 0;
}

} // namespace impexp
