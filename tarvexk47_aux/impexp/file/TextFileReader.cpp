#include "impexp/file/TextFileReader.h"

#include <sys/stat.h>

#include "TarvexSDI/BridgeErrors.h"
#include "impexp/importexport/ImpExpErrors.h"
#include "support/exception.h"

namespace impexp {

namespace {

[[noreturn]] void raiseReadFailure(const std::string& path) {
    QVERR_RAISE_DETAILS(ivierrors::ERR_READING_FILE, qverr::kTranslatorTarvex,
                        [&](qverr::ErrorPayload p) {
                            (void)p.addComment("Failed to read file")
                                .addUsageString(tarvexsdi::kUsageTypeFilePath, path);
                        });
}

} // namespace

TextFileReader::TextFileReader(const char* path)
    : path_(path ? path : ""), file_(path ? std::fopen(path, "rb") : nullptr) {
    // A folder opens for reading on Linux, and seeking gives it no usable size.
    struct stat status {};
    if (file_ && (fstat(fileno(file_.get()), &status) != 0 || S_ISDIR(status.st_mode)))
        file_.reset();
    if (!file_) {
        QVERR_RAISE_DETAILS(ivierrors::ERR_READING_FILE, qverr::kTranslatorTarvex,
                            [&](qverr::ErrorPayload p) {
                                (void)p.addUsageString(tarvexsdi::kUsageTypeFilePath, path_);
                            });
    }
}

std::uint64_t TextFileReader::size() {
    if (std::fseek(file_.get(), 0, SEEK_END) != 0)
        raiseReadFailure(path_);
    const long end = std::ftell(file_.get());
    if (end < 0)
        raiseReadFailure(path_);
    std::rewind(file_.get());
    return static_cast<std::uint64_t>(end);
}

std::string TextFileReader::read() {
    std::string text(size(), '\0');
    const std::size_t got = std::fread(text.data(), 1, text.size(), file_.get());
    if (std::ferror(file_.get()) || got < text.size())
        raiseReadFailure(path_);
    return text;
}

} // namespace impexp
