// Reads a configuration document file whole, as opaque bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace impexp {

class TextFileReaderInterface {
public:
    virtual std::string read() = 0;
    virtual ~TextFileReaderInterface() = default;
};

class TextFileReader final : public TextFileReaderInterface {
public:
    /// The file PATH, to be read whole; at most LIMIT bytes.
    explicit TextFileReader(const char* path, std::size_t limit = SIZE_MAX);
    TextFileReader(const TextFileReader&) = delete;
    TextFileReader& operator=(const TextFileReader&) = delete;

    /// Every byte of the file (NUL bytes and line ends as they are). The file
    /// is opened without waiting (a named pipe without a writer would block
    /// the session) and read only when it is a regular file: else, or when it
    /// cannot be opened, 0xBFFA0003 with the path; a read that fails
    /// 0xBFFA0003 with the comment "Failed to read file" and the path (both
    /// with the system's error); a file above the limit 0xBFFA87B6 ("Invalid
    /// JSON File!!!").
    std::string read() override;

private:
    std::string path_;
    std::size_t limit_;
};

} // namespace impexp
