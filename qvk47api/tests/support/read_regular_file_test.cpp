// Files read whole from a caller's path: only regular ones, bounded, without blocking.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "support/files.h"
#include "xlator/xlatorTestUtil.h"

namespace {

TEST(ReadRegularFile, EveryByteUpToTheLimitAndNotOneMore) {
    const xlatortest::TempDir dir;
    // The explicit length keeps the embedded NUL, which would otherwise end the string after "x".
    // The CR LF pair shows that line ends are not translated.
    const std::string bytes("x\0y\r\n", 5);
    const std::string path = dir.write("five.bin", bytes);
    std::string read = "left over";
    // The limit is inclusive, and the old content of the output string is replaced, not appended
    // to.
    EXPECT_EQ(qvsupport::readRegularFile(path, 5, read), 0);
    EXPECT_EQ(read, bytes);
    EXPECT_EQ(qvsupport::readRegularFile(path, 4, read), EFBIG);
    EXPECT_EQ(qvsupport::readRegularFile(dir.write("empty.bin", ""), 0, read), 0);
    EXPECT_EQ(read, "");
}

TEST(ReadRegularFile, OtherKindsOfFileAreRefusedWithoutWaiting) {
    const xlatortest::TempDir dir;
    // Nobody opens the writing end, so an ordinary blocking open for reading would hang here.
    const std::string fifo = dir / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string link = dir / "link";
    ASSERT_EQ(::symlink(dir.write("target", "linked").c_str(), link.c_str()), 0);
    const struct {
        std::string path;
        int error;
    } cases[] = {
        {fifo, EINVAL},
        {"/dev/zero", EINVAL},
        {dir.path(), EISDIR},
        {dir / "missing", ENOENT},
        {dir / "target/below", ENOTDIR},
    };
    std::string read;
    // The path below "target" fails with ENOTDIR because the symlink step above created that name
    // as a regular file.
    for (const auto& c : cases)
        EXPECT_EQ(qvsupport::readRegularFile(c.path, 1 << 20, read), c.error) << c.path;
    // A link to a regular file reads that file: opening it is the caller's choice.
    EXPECT_EQ(qvsupport::readRegularFile(link, 100, read), 0);
    EXPECT_EQ(read, "linked");
}

} // namespace
