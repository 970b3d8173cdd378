// Whole-file lock: exclusion between open files and the reported failure.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "helpers/PayloadJson.h"
#include "helpers/StatusRecord.h"
#include "qvslid/platform/FileLock.h"

using qvafa::FileLockImpl;
using LockStatus = testing_status::Record;

namespace {

// Gives each test a file of its own, removed afterwards, and a way to probe the lock from outside.
class FileLockTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Must be a writable array, because mkstemp replaces the X characters in place. Only the
        // name is kept; the tests open the file anew.
        char name[] = "/tmp/qvfilelockXXXXXX";
        const int fd = mkstemp(name);
        ASSERT_GE(fd, 0);
        ::close(fd);
        path_ = name;
    }
    void TearDown() override { std::remove(path_.c_str()); }

    // Every call makes a separate open file. flock() ties a lock to the open file and not to the
    // process, so two of them exclude each other even inside one test. "r+" opens without
    // truncating.
    std::FILE* openFile() { return std::fopen(path_.c_str(), "r+"); }

    /// Whether another open file of the same path could take the lock now.
    bool otherCanLock() {
        std::FILE* other = openFile();
        // Asks for an exclusive lock without waiting, so a shared lock held elsewhere is enough to
        // make it fail.
        const bool free = flock(fileno(other), LOCK_EX | LOCK_NB) == 0;
        // Closing also drops the lock the probe may just have taken, so probing leaves the file as
        // it was.
        std::fclose(other);
        return free;
    }

private:
    std::string path_;
};

} // namespace

TEST_F(FileLockTest, LockExcludesOtherOpenFilesUntilUnlocked) {
    std::FILE* file = openFile();
    ASSERT_NE(file, nullptr);
    FileLockImpl lock;
    LockStatus status;
    lock.attach(file, &status);
    lock.lock(&status);
    EXPECT_EQ(status.s.code, 0);
    EXPECT_FALSE(otherCanLock());
    EXPECT_EQ(lock.unlock(), 0);
    EXPECT_TRUE(otherCanLock());
    std::fclose(file);
}

TEST_F(FileLockTest, FailedLockReportsTheSystemError) {
    FileLockImpl lock;
    LockStatus status;
    // Attaching no file is not yet an error; the failure appears when lock() reaches the system,
    // which answers EBADF for the invalid descriptor.
    lock.attach(nullptr, &status);
    lock.lock(&status);
    EXPECT_EQ(status.s.code, -52008);
    testing_payload::Payload payload(status.s);
    ASSERT_TRUE(payload.valid) << status.text();
    EXPECT_EQ(payload.member("error_constant"), "qvapalerr_osFault");
    EXPECT_EQ(payload.member("file"), "FileLockImpl");
    EXPECT_EQ(payload.member("line"), "218");
    EXPECT_EQ(payload.member("component"), "tarvexk47");
    EXPECT_EQ(testing_status::member(status.s, "internal_error", "api"), "errno");
    // The expected text comes from strerror(), so the check follows the wording of the C library
    // in use.
    EXPECT_EQ(testing_status::member(status.s, "internal_error", "string"), std::strerror(EBADF));
    EXPECT_EQ(payload.doc["internal_error"]["code"].GetInt(), EBADF);
    EXPECT_EQ(lock.unlock(), -1);
}

// Checks both steps apart: first attach() is given the failed status and must not take the file,
// then lock() is given it on a properly attached object.
TEST_F(FileLockTest, StatusHoldingAnErrorLocksNothing) {
    std::FILE* file = openFile();
    ASSERT_NE(file, nullptr);
    FileLockImpl lock;
    LockStatus failed;
    qverr_Status_setCode(&failed.s, -1);
    lock.attach(file, &failed);
    LockStatus fresh;
    lock.lock(&fresh);  // attached to no descriptor
    EXPECT_EQ(fresh.s.code, -52008);

    FileLockImpl attached;
    LockStatus ok;
    attached.attach(file, &ok);
    // The object could lock here, so the free file seen below shows that the status alone held it
    // back; the old code -1 stays as well.
    attached.lock(&failed);
    EXPECT_EQ(failed.s.code, -1);
    EXPECT_TRUE(otherCanLock());
    std::fclose(file);
}

// The two objects use separate open files of one path, so they compete as two processes would. A
// refusal because of a held lock returns false with the status still 0; callers tell it from a
// real fault by the status.
TEST_F(FileLockTest, TryLockTakesWhatIsFreeWithoutWaiting) {
    std::FILE* first = openFile();
    std::FILE* second = openFile();
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    FileLockImpl a;
    FileLockImpl b;
    LockStatus status;
    a.attach(first, &status);
    b.attach(fileno(second));
    // Shared with shared; exclusive with nothing.
    EXPECT_TRUE(a.tryLock(&status, true));
    EXPECT_TRUE(b.tryLock(&status, true));
    EXPECT_FALSE(otherCanLock());
    EXPECT_EQ(b.unlock(), 0);
    // Asks for exclusive, the default, while the other object still holds its shared lock.
    EXPECT_FALSE(b.tryLock(&status));
    EXPECT_EQ(status.s.code, 0);
    // The shared holder alone turns its lock exclusive.
    EXPECT_TRUE(a.tryLock(&status));
    // An exclusive lock keeps out even a shared request.
    EXPECT_FALSE(b.tryLock(&status, true));
    EXPECT_EQ(status.s.code, 0);
    // A single unlock is enough after the shared and the exclusive request, because the second
    // converted the lock instead of adding one.
    EXPECT_EQ(a.unlock(), 0);
    EXPECT_TRUE(otherCanLock());

    // A fault other than a held lock is reported as lock() reports it.
    FileLockImpl none;
    EXPECT_FALSE(none.tryLock(&status));
    EXPECT_EQ(status.s.code, -52008);
    std::fclose(first);
    std::fclose(second);
}
