// Files replaced whole: what a replacement keeps of the old file.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "support/files.h"
#include "xlator/xlatorTestUtil.h"

namespace {

std::string contents(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

mode_t modeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info.st_mode;
}

std::size_t entriesIn(const std::string& folder) {
    std::size_t n = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(folder))
        ++n;
    return n;
}

TEST(ReplaceFile, NewFileIsPrivateAndAnOldOneKeepsItsMode) {
    const xlatortest::TempDir dir;
    const std::string path = dir / "new.bin";
    ASSERT_EQ(qvsupport::replaceFile(path, std::string("a\0b", 3)), 0);
    EXPECT_EQ(contents(path), std::string("a\0b", 3));
    EXPECT_EQ(modeOf(path) & 07777, 0600u);

    ASSERT_EQ(::chmod(path.c_str(), 0640), 0);
    ASSERT_EQ(qvsupport::replaceFile(path, ""), 0);
    EXPECT_EQ(contents(path), "");
    EXPECT_EQ(modeOf(path) & 07777, 0640u);
    EXPECT_EQ(entriesIn(dir.path()), 1u);
}

TEST(ReplaceFile, ALinkKeepsPointingAtTheReplacedFile) {
    const xlatortest::TempDir dir;
    const std::string target = dir.write("data/target.xml", "old");
    const std::string link = dir / "link.xml";
    ASSERT_EQ(::symlink("data/target.xml", link.c_str()), 0);
    ASSERT_EQ(qvsupport::replaceFile(link, "new"), 0);
    EXPECT_TRUE(S_ISLNK(modeOf(link)));
    EXPECT_EQ(contents(target), "new");
    EXPECT_EQ(entriesIn(dir / "data"), 1u);
}

TEST(ReplaceFile, AFolderOrMissingFolderIsNotReplaced) {
    const xlatortest::TempDir dir;
    EXPECT_EQ(qvsupport::replaceFile(dir.path(), "x"), EISDIR);
    EXPECT_TRUE(std::filesystem::is_directory(dir.path()));
    EXPECT_EQ(qvsupport::replaceFile(dir / "no/such.xml", "x"), ENOENT);
    EXPECT_EQ(entriesIn(dir.path()), 0u);
}

} // namespace
