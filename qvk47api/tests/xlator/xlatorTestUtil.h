// Helpers shared by the translator tests.
#pragma once

#include "helpers/TestPaths.h"
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include <gtest/gtest.h>
#include <rapidjson/document.h>

#include "helpers/ScopedEnv.h"
#include "support/status.h"
#include "support/xlator/translator.h"

namespace xlatortest {

/// A status record released at scope end.
struct Status {
    Status() { qverr_Status_init(&s); }
    ~Status() { qverr_Status_release(&s); }
    Status(const Status&) = delete;
    Status& operator=(const Status&) = delete;
    qverr_Status* get() { return &s; }
    int32_t code() const { return s.code; }
    std::string json() const { return s.json != nullptr ? s.json : ""; }
    rapidjson::Document payload() const {
        rapidjson::Document d;
        d.Parse(json().c_str());
        return d;
    }
    qverr_Status s;
};

/// A fresh directory under the build tree, removed at scope end.
class TempDir {
public:
    TempDir() {
        std::string pattern = std::string(QV_TEST_BINARY_DIR) + "/xlator_XXXXXX";
        char* made = mkdtemp(pattern.data());
        EXPECT_NE(made, nullptr);
        path_ = pattern;
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::string& path() const { return path_; }
    std::string operator/(const std::string& name) const { return path_ + "/" + name; }

    /// Writes text into path()/relative, creating the directories on the way.
    std::string write(const std::string& relative, const std::string& text) const {
        const std::string file = path_ + "/" + relative;
        std::filesystem::create_directories(std::filesystem::path(file).parent_path());
        std::ofstream(file, std::ios::binary) << text;
        return file;
    }

private:
    std::string path_;
};

/// Explanation file text holding the given entries ("<qverror ...>" blocks).
inline std::string explanationFile(const std::string& entries) {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<qvdocument>\n" + entries +
           "</qvdocument>\n";
}

inline std::string entry(int code, const std::string& text) {
    return "<qverror code=\"" + std::to_string(code) + "\">\n" + text + "\n</qverror>\n";
}

/// The caller's allocator of translator results.
inline void* allocate(void*, size_t size, void*, qverr_Status*) {
    return std::malloc(size);
}

/// Takes ownership of a translator result.
inline std::string take(char* text) {
    std::unique_ptr<char, decltype(&std::free)> owned(text, &std::free);
    return text != nullptr ? std::string(text) : std::string();
}

using testing_env::ScopedEnv;

} // namespace xlatortest
