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

// Checks from which files the default calibration password is taken, and how two password digests
// are compared. Each fixture test gets its own temporary folder with one path for the setting
// file, which the test creates, replaces or leaves out before reading it. Modes and owners matter
// as much as contents, so files are made with exact permissions, and the tests take the effective
// user into account because only root can give files away.
class CalibrationPasswordSetting : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tmp = std::getenv("TMPDIR");
        // An unset and an empty TMPDIR both lead to /tmp.
        std::string pattern =
            std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qvpw-XXXXXX";
        // mkdtemp replaces the X characters in place, so the string holds the real folder name
        // only after this call. The new folder has mode 0700.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory = pattern;
        path = directory + "/calibration-password";
    }
    void TearDown() override {
        // The file has to go first, since rmdir removes only an empty folder.
        std::remove(path.c_str());
        ::rmdir(directory.c_str());
    }
    void write(const std::string& contents, mode_t mode) {
        // Removing the old entry first gives a new file with the current user as owner. It also
        // keeps the write from following a link left at this path.
        std::remove(path.c_str());
        std::ofstream(path, std::ios::binary | std::ios::trunc) << contents;
        // The mode is set explicitly because the umask limits the one used at creation: with umask
        // 022 a file meant to be 0646 would lack the write bit for others.
        ASSERT_EQ(::chmod(path.c_str(), mode), 0);
    }

    std::string directory;
    std::string path;
};

TEST_F(CalibrationPasswordSetting, MissingFileLeavesTheBuiltInDefault) {
    EXPECT_FALSE(qvK47API::readDefaultPasswordSetting(path).has_value());
    // A path that exists but is a folder gives no setting either.
    EXPECT_FALSE(qvK47API::readDefaultPasswordSetting(directory).has_value());
}

TEST_F(CalibrationPasswordSetting, RootOwnedFileGivesItsFirstLine) {
    if (::geteuid() != 0) {
        GTEST_SKIP() << "files of this test can be owned by root only when it runs as root";
    }
    struct Case {
        std::string contents;
        std::string password;
    };
    // Long enough to show that the first line is not cut to a short buffer. The carriage return of
    // a Windows line end, in contrast, is not part of the password.
    const std::string longLine(1000, 'P');
    for (const Case& c : {Case{"ABCD\n", "ABCD"}, Case{"ABCD\r\nrest\n", "ABCD"}, Case{"", ""},
                          Case{"\n", ""}, Case{"two words", "two words"},
                          Case{longLine + "\nrest", longLine}}) {
        write(c.contents, 0644);
        const auto setting = qvK47API::readDefaultPasswordSetting(path);
        ASSERT_TRUE(setting.has_value()) << c.contents;
        EXPECT_EQ(*setting, c.password);
    }
}

// Whoever could change the file, or the folder it is in, could choose the password.
TEST_F(CalibrationPasswordSetting, FileOthersCouldChangeIsIgnored) {
    // Changing an owner needs root. Without root the files belong to the test's user, which is
    // already an owner other than root, so the chown steps are left out.
    const bool root = ::geteuid() == 0;
    const uid_t other = 65534;
    // The link's target is itself a 0644 file in a 0700 folder, so that in the link cases the link
    // is the reason for the refusal.
    const std::string proper = directory + "/proper";
    std::ofstream(proper) << "EVIL\n";
    ASSERT_EQ(::chmod(proper.c_str(), 0644), 0);
    struct Case {
        const char* what;
        mode_t fileMode, folderMode;
        bool otherOwner, link;
    } cases[] = {
        {"file writable by others", 0646, 0700, false, false},
        {"file writable by the group", 0664, 0700, false, false},
        {"folder writable by others", 0644, 0707, false, false},
        {"folder writable by the group", 0644, 0770, false, false},
        {"file owned by another user", 0644, 0700, true, false},
        {"link to a root-owned file", 0644, 0700, false, true},
        {"link of another user to a root-owned file", 0644, 0700, true, true},
    };
    for (const Case& c : cases) {
        std::remove(path.c_str());
        if (c.link) {
            ASSERT_EQ(::symlink(proper.c_str(), path.c_str()), 0);
            if (c.otherOwner && root) {
                // lchown changes the link itself; chown would follow it and change the target.
                ASSERT_EQ(::lchown(path.c_str(), other, other), 0);
            }
        } else {
            write("EVIL\n", c.fileMode);
            if (c.otherOwner && root) {
                ASSERT_EQ(::chown(path.c_str(), other, other), 0);
            }
        }
        // Applied after the file is in place, and put back to 0700 below so that one case's folder
        // mode does not carry over to the next.
        ASSERT_EQ(::chmod(directory.c_str(), c.folderMode), 0);
        EXPECT_FALSE(qvK47API::readDefaultPasswordSetting(path).has_value()) << c.what;
        ASSERT_EQ(::chmod(directory.c_str(), 0700), 0);
    }
    // TearDown removes only the setting file, and its rmdir would fail with this one left over.
    std::remove(proper.c_str());
}

TEST(CalibrationPasswordDigest, EqualOnlyWhenEveryByteIs) {
    const qvK47API::PasswordDigest a =
        garnelNonvolatileMap::GarnelCalFlash::hashPassword("QORV");
    EXPECT_TRUE(qvK47API::digestsEqual(a, a));
    // Flips a single bit in the first, an inner and the last byte, so a comparison that stops
    // early or skips an end is noticed.
    for (std::size_t at : {std::size_t{0}, std::size_t{17}, a.size() - 1}) {
        qvK47API::PasswordDigest b = a;
        b[at] ^= 0x01;
        EXPECT_FALSE(qvK47API::digestsEqual(a, b)) << at;
    }
}

} // namespace
