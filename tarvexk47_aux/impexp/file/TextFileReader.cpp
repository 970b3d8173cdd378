#include "impexp/file/TextFileReader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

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

TextFileReader::TextFileReader(const char* path) : path_(path ? path : "") {
    // Checked on the open descriptor: whatever the name leads to when it is
    // opened is what is read.
    fd_ = path ? ::open(path, O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY) : -1;
    struct stat status {};
    if (fd_ >= 0 && (::fstat(fd_, &status) != 0 || !S_ISREG(status.st_mode))) {
        ::close(fd_);
        fd_ = -1;
    }
    if (fd_ < 0) {
        QVERR_RAISE_DETAILS(ivierrors::ERR_READING_FILE, qverr::kTranslatorTarvex,
                            [&](qverr::ErrorPayload p) {
                                (void)p.addUsageString(tarvexsdi::kUsageTypeFilePath, path_);
                            });
    }
    size_ = static_cast<std::uint64_t>(status.st_size);
}

TextFileReader::~TextFileReader() {
    ::close(fd_);
}

std::string TextFileReader::read() {
    std::string text(size_, '\0');
    std::size_t got = 0;
    while (got < text.size()) {
        const ssize_t n =
            ::pread(fd_, text.data() + got, text.size() - got, static_cast<off_t>(got));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            raiseReadFailure(path_);
        got += static_cast<std::size_t>(n);
    }
    return text;
}

} // namespace impexp
