#include "impexp/file/TextFileReader.h"

#include <cerrno>

#include "TarvexSDI/BridgeErrors.h"
#include "impexp/importexport/ImpExpErrors.h"
#include "impexp/importexport/JSONStringParser.h"
#include "support/exception.h"
#include "support/files.h"

namespace impexp {

TextFileReader::TextFileReader(const char* path, std::size_t limit)
    : path_(path ? path : ""), limit_(limit) {}

std::string TextFileReader::read() {
    std::string bytes;
    const int error = path_.empty() ? ENOENT : qvsupport::readRegularFile(path_, limit_, bytes);
    if (error == 0)
        return bytes;
    if (error == EFBIG)
        raiseInvalidJSON();
    if (error == EIO) {
        QVERR_RAISE_DETAILS(ivierrors::ERR_READING_FILE, qverr::kTranslatorTarvex,
                            [&](qverr::ErrorPayload p) {
                                (void)p.addComment("Failed to read file")
                                    .addUsageString(tarvexsdi::kUsageTypeFilePath, path_);
                            });
    }
    QVERR_RAISE_DETAILS(ivierrors::ERR_READING_FILE, qverr::kTranslatorTarvex,
                        [&](qverr::ErrorPayload p) {
                            (void)p.addUsageString(tarvexsdi::kUsageTypeFilePath, path_);
                        });
}

} // namespace impexp
