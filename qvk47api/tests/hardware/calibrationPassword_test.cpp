// The calibration password's default setting and the digest comparison.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "hardware/CalibrationPassword.h"

namespace {

class CalibrationPasswordSetting : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qvpw-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory = pattern;
        path = directory + "/calibration-password";
    }
    void TearDown() override {
        std::remove(path.c_str());
        ::rmdir(directory.c_str());
    }
    void write(const std::string& contents, mode_t mode) {
        std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }

    std::string directory;
    std::string path;
};

TEST_F(CalibrationPasswordSetting, MissingFileLeavesTheBuiltInDefault) {
    EXPECT_FALSE(qvK47API::readDefaultPasswordSetting(path).has_value());
    EXPECT_FALSE(qvK47API::readDefaultPasswordSetting(directory).has_value());
}

TEST_F(CalibrationPasswordSetting, RootOwnedFileGivesItsFirstLine) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "files of this test can be owned by root only when it runs as root";
    }
    struct Case {
        const char* contents;
        const char* password;
    };
    for (const Case& c : {Case{"ABCD\n", "ABCD"}, Case{"ABCD\r\nrest\n", "ABCD"},
                          Case{"", ""}, Case{"\n", ""}, Case{"two words", "two words"}}) {
        write(c.contents, 0644);
        const auto setting = qvK47API::readDefaultPasswordSetting(path);
        ASSERT_TRUE(setting.has_value()) << c.contents;
        EXPECT_EQ(*setting, c.password);
    }
}

TEST_F(CalibrationPasswordSetting, FileOthersCouldChangeIsIgnored) {
    write("EVIL\n", 0666);
    EXPECT_FALSE(qvK47API::readDefaultPasswordSetting(path).has_value());
    if (::geteuid() == 0) {
        write("EVIL\n", 0644);
        ASSERT_EQ(::chown(path.c_str(), 1, 1), 0);
        EXPECT_FALSE(qvK47API::readDefaultPasswordSetting(path).has_value());
    }
}

TEST(CalibrationPasswordDigest, EqualOnlyWhenEveryByteIs) {
    const qvK47API::PasswordDigest a =
        garnelNonvolatileMap::GarnelCalFlash::hashPassword("QORV");
    EXPECT_TRUE(qvK47API::digestsEqual(a, a));
    for (std::size_t at : {std::size_t{0}, std::size_t{17}, a.size() - 1}) {
        qvK47API::PasswordDigest b = a;
        b[at] ^= 0x01;
        EXPECT_FALSE(qvK47API::digestsEqual(a, b)) << at;
    }
}

} // namespace
