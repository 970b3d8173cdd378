/*
 * Turns the error number of one whole-file read into the bytes or an exception, telling a file
 * that is too big and a failed read apart from the other errors.
 */
#include "impexp/file/TextFileReader.h"

#include <cerrno>

#include "TarvexSDI/BridgeErrors.h"
#include "impexp/file/TextFileWriter.h"
#include "impexp/importexport/ImpExpErrors.h"
#include "impexp/importexport/JSONStringParser.h"
#include "support/exception.h"
#include "support/files.h"

namespace impexp {

TextFileReader::TextFileReader(const char* path, std::size_t limit)
    : path_(path ? path : ""), limit_(limit) {}

std::string TextFileReader::read() {
    std::string bytes;
    // The constructor stores a null path as an empty one, which is reported as ENOENT without a
    // read.
    const int error = path_.empty() ? ENOENT : qvsupport::readRegularFile(path_, limit_, bytes);
    if (error == 0)
        return bytes;
    if (error == EFBIG)
        raiseInvalidJSON();
    if (error == EIO)
        raiseFileError(ivierrors::ERR_READING_FILE, QVERR_SITE(ivierrors::ERR_READING_FILE), path_,
                       error, "Failed to read file");
    raiseFileError(ivierrors::ERR_READING_FILE, QVERR_SITE(ivierrors::ERR_READING_FILE), path_,
                   error);
}

} // namespace impexp
