// Writes a rendered configuration document to a file, replacing the file as a
// whole: a write that fails leaves the previous file as it was.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

struct qverr_ErrorSite;

namespace impexp {

/// Raises CODE at SITE for the configuration file PATH: the comment (when
/// given), the path ("kUsageTypeFilePath") and the system's error ERROR under
/// "internal_error", as the calibration files report theirs.
[[noreturn]] void raiseFileError(std::int32_t code, const qverr_ErrorSite* site,
                                 const std::string& path, int error,
                                 const char* comment = nullptr);

class TextFileWriterInterface {
public:
    virtual std::int32_t write(const char* bytes, std::size_t length) = 0;
    virtual ~TextFileWriterInterface() = default;
};

class TextFileWriter final : public TextFileWriterInterface {
public:
    explicit TextFileWriter(const char* path);
    TextFileWriter(const TextFileWriter&) = delete;
    TextFileWriter& operator=(const TextFileWriter&) = delete;

    /// The file holds exactly these bytes afterwards; returns 0. A failure
    /// raises 0xBFFA0004 with the path and the system's error.
    std::int32_t write(const char* bytes, std::size_t length) override;

private:
    std::string path_;
};

} // namespace impexp
