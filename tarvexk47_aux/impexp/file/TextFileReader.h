// Reads a configuration document file whole, as opaque bytes.
#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace impexp {

class TextFileReaderInterface {
public:
    virtual std::string read() = 0;
    virtual ~TextFileReaderInterface() = default;
};

class TextFileReader final : public TextFileReaderInterface {
public:
    /// Opens PATH for reading; 0xBFFA0003 with the path when it cannot or
    /// PATH names a folder.
    explicit TextFileReader(const char* path);
    TextFileReader(const TextFileReader&) = delete;
    TextFileReader& operator=(const TextFileReader&) = delete;

    /// The file's size, found by seeking to its end; 0xBFFA0003 when seeking
    /// cannot tell it (a pipe).
    std::uint64_t size();
    /// Every byte of the file (NUL bytes and line ends as they are);
    /// 0xBFFA0003 when it cannot be read whole.
    std::string read() override;

private:
    struct Closer {
        void operator()(std::FILE* file) const noexcept { std::fclose(file); }
    };

    std::string path_;
    std::unique_ptr<std::FILE, Closer> file_;
};

} // namespace impexp
