// Reads a configuration document file whole, as opaque bytes.
#pragma once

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
    /// Opens PATH for reading without waiting (a named pipe without a writer
    /// would block the session); 0xBFFA0003 with the path when it cannot, or
    /// when PATH names anything but a regular file.
    explicit TextFileReader(const char* path);
    ~TextFileReader() override;
    TextFileReader(const TextFileReader&) = delete;
    TextFileReader& operator=(const TextFileReader&) = delete;

    /// The file's size when it was opened.
    std::uint64_t size() const noexcept { return size_; }
    /// Every byte of the file (NUL bytes and line ends as they are);
    /// 0xBFFA0003 when it cannot be read whole.
    std::string read() override;

private:
    std::string path_;
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

} // namespace impexp
