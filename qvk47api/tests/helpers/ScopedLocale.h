// The process's character locale switched for the scope of a test.
#pragma once

#include <gtest/gtest.h>

#include <clocale>
#include <string>

namespace testing_env {

/// Sets LC_CTYPE to NAME and restores the old one at scope end.
class ScopedCharacterLocale {
public:
    explicit ScopedCharacterLocale(const char* name) : old_(std::setlocale(LC_CTYPE, nullptr)) {
        EXPECT_NE(std::setlocale(LC_CTYPE, name), nullptr) << name;
    }
    ~ScopedCharacterLocale() { std::setlocale(LC_CTYPE, old_.c_str()); }
    ScopedCharacterLocale(const ScopedCharacterLocale&) = delete;
    ScopedCharacterLocale& operator=(const ScopedCharacterLocale&) = delete;

private:
    std::string old_;
};

} // namespace testing_env
