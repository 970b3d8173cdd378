// The cross-process mutex, semaphore and shared areas against a second
// thread and second processes of this binary (started fresh, never forked),
// in the shared-state folder the test entry relocates into the build tree.
#include <dirent.h>
#include <gtest/gtest.h>
#include <semaphore.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "helpers/FreshProcess.h"
#include "qvslid/CrossProcessSemaphore.h"
#include "qvslid/DriverStateFiles.h"
#include "qvslid/MutexCrossProcess.h"
#include "qvslid/SharedMemorySegments.h"
#include "qvslid/SlidStatus.h"
#include "support/installPaths.h"

namespace {

using qvslid::CrossProcessSemaphore;
using qvslid::FixedSizeSharedMemory;
using qvslid::GrowableSharedMemory;
using qvslid::MutexCrossProcess;

constexpr std::int32_t kXpsNotFound = -52006;

/// <sharedstatedir>/tarvex + SUB.
std::string xpsStateFolder(const char* sub = "") {
    qverr::ScopedStatus status;
    qvhtl::String root;
    qvsysq_getPathRegistry(status.get())->lookup("sharedstatedir", root, status.get());
    return std::string(root.c_str()) + "/tarvex" + sub;
}

/// The objects of a test are named after the process that runs the test;
/// its second processes name them after their parent.
std::string xpsName(const char* what, pid_t owner = getpid()) {
    return "QvTest" + std::to_string(owner) + what;
}

/// Removes the lock and shared files this process's tests made.
void xpsRemoveOwnFiles() {
    const std::string prefix = xpsName("");
    for (const char* sub : {"/lock", "/shm"}) {
        const std::string folder = xpsStateFolder(sub);
        DIR* dir = ::opendir(folder.c_str());
        if (dir == nullptr)
            continue;
        while (const dirent* entry = ::readdir(dir)) {
            const std::string name = entry->d_name;
            if (name.rfind(prefix, 0) != 0)
                continue;
            const std::string path = folder + "/" + name;
            if (::unlink(path.c_str()) != 0)
                ::rmdir(path.c_str());
        }
        ::closedir(dir);
    }
}

std::string xpsChildName(const char* what) { return xpsName(what, getppid()); }

mode_t xpsMode(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0)
        return 0;
    return info.st_mode & 07777;
}

bool xpsExists(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

/// Whether another open file of the lock file could take its lock now.
bool xpsLockFileFree(const std::string& name) {
    const std::string path = xpsStateFolder("/lock/") + name;
    std::FILE* file = std::fopen(path.c_str(), "r");
    if (file == nullptr)
        return false;
    qvafa::FileLockImpl lock;
    qverr::ScopedStatus status;
    lock.attach(file, status.get());
    const bool free = lock.tryLock(status.get());
    EXPECT_EQ(status.code(), 0);
    if (free)
        lock.unlock();
    std::fclose(file);
    return free;
}

class CrossProcessState : public ::testing::Test {
protected:
    void SetUp() override {
        // Never in the machine's own folder: that is the installed driver's.
        if (xpsStateFolder().rfind("/var/lib/", 0) == 0)
            GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    }
    void TearDown() override {
        xpsRemoveOwnFiles();
        for (const std::string& name : semaphores_)
            sem_unlink(("/" + name).c_str());
    }
    /// A semaphore name removed from the system after the test.
    std::string semaphoreName(const char* what) {
        semaphores_.push_back(xpsName(what));
        return semaphores_.back();
    }

private:
    std::vector<std::string> semaphores_;
};

} // namespace

TEST_F(CrossProcessState, MutexHoldsUntilTheLastOfThreeUnlocks) {
    const std::string name = xpsName("Mutex");
    qverr::ScopedStatus status;
    MutexCrossProcess mutex(name.c_str(), status.get());
    ASSERT_EQ(status.code(), 0);
    for (int i = 0; i < 3; ++i)
        mutex.lock(status.get());
    ASSERT_EQ(status.code(), 0);

    std::atomic<bool> otherThreadHeld{false};
    std::thread other([&] {
        qverr::ScopedStatus s;
        mutex.lock(s.get());
        otherThreadHeld = true;
        mutex.unlock();
    });
    EXPECT_FALSE(xpsLockFileFree(name));
    mutex.unlock();
    mutex.unlock();
    EXPECT_TRUE(mutex.isLocked());
    EXPECT_FALSE(xpsLockFileFree(name));
    EXPECT_EQ(testing_process::runDisabledTest("CrossProcessChild", "LockFileIsHeld"), 0);
    EXPECT_FALSE(otherThreadHeld);
    mutex.unlock();
    other.join();
    EXPECT_TRUE(otherThreadHeld);
    EXPECT_FALSE(mutex.isLocked());
    EXPECT_TRUE(xpsLockFileFree(name));
    EXPECT_EQ(testing_process::runDisabledTest("CrossProcessChild", "LocksTheMutex"), 0);
    // An unlock too many changes nothing.
    mutex.unlock();
    mutex.lock(status.get());
    EXPECT_TRUE(mutex.isLocked());
    mutex.unlock();
    EXPECT_FALSE(mutex.isLocked());
}

TEST(CrossProcessChild, DISABLED_LockFileIsHeld) { EXPECT_FALSE(xpsLockFileFree(xpsChildName("Mutex"))); }

TEST(CrossProcessChild, DISABLED_LocksTheMutex) {
    qverr::ScopedStatus status;
    MutexCrossProcess mutex(xpsChildName("Mutex").c_str(), status.get());
    mutex.lock(status.get());
    EXPECT_EQ(status.code(), 0);
    EXPECT_TRUE(mutex.isLocked());
    mutex.unlock();
}

TEST_F(CrossProcessState, LockFileThatCannotBeOpenedFailsEveryLock) {
    const std::string name = xpsName("Blocked");
    qverr::ScopedStatus status;
    qvhtl::String folder;
    qvslid::createDriverStateDirectory("lock", folder, status.get());
    const std::string path = std::string(folder.c_str()) + "/" + name;
    ASSERT_EQ(::mkdir(path.c_str(), 0700), 0);
    {
        MutexCrossProcess mutex(name.c_str(), status.get());
        EXPECT_EQ(slidtest::raised(status.record),
                  (slidtest::Raised{kXpsNotFound,
                                    "qvapalerr_resourceNotFound",
                                    "mxlator_Tarvex",
                                    {"elaboration kSidlInvalidFileHandle",
                                     "usage kUsageTypeFilePath=" + path,
                                     "usage kSidlUsageTypeErrno=" + std::to_string(EISDIR)}}));
        qverr::ScopedStatus later;
        mutex.lock(later.get());
        EXPECT_LT(later.code(), 0);
        EXPECT_FALSE(mutex.isLocked());
    }
}

TEST_F(CrossProcessState, FixedSegmentIsZeroedAndDoesNotGrow) {
    const std::string name = xpsName("Fixed");
    // Left-over bytes of an earlier user are cleared by the first user.
    {
        qverr::ScopedStatus status;
        qvhtl::String folder;
        qvslid::createDriverStateDirectory("shm", folder, status.get());
        std::ofstream(std::string(folder.c_str()) + "/" + name + "SharedMemory") << "garbage";
        ::chmod((std::string(folder.c_str()) + "/" + name + "SharedMemory").c_str(), 0600);
    }
    qverr::ScopedStatus status;
    FixedSizeSharedMemory memory(name.c_str(), 4, status.get());
    ASSERT_EQ(status.code(), 0);
    const qvslid::tScopedLock lock(memory, status.get());
    ASSERT_EQ(memory.getSize(), 4u);
    EXPECT_EQ(std::vector<std::uint8_t>(memory.getAddress(), memory.getAddress() + 4),
              std::vector<std::uint8_t>(4, 0));
    memory.ensureSize(4, status.get());
    EXPECT_EQ(status.code(), 0);
    memory.ensureSize(5, status.get());
    EXPECT_EQ(slidtest::raised(status.record),
              (slidtest::Raised{-52002, "qvapalerr_featureUnsupported", "mxlator_Tarvex", {}}));
    EXPECT_TRUE(xpsExists(xpsStateFolder("/lock/") + name + "Mutex"));
}

TEST_F(CrossProcessState, GrowableAreaIsSharedAndGrowsForEveryProcess) {
    const std::string name = xpsName("Grow");
    const std::string contents = xpsStateFolder("/shm/") + name + "GrowableSharedMemoryContents";
    {
        qverr::ScopedStatus status;
        qvhtl::String folder;
        qvslid::createDriverStateDirectory("shm", folder, status.get());
        std::ofstream(contents + "4096") << std::string(4096, '\xFF');
        ::chmod((contents + "4096").c_str(), 0600);
    }
    qverr::ScopedStatus status;
    GrowableSharedMemory memory(name.c_str(), status.get());
    ASSERT_EQ(status.code(), 0);
    {
        const qvslid::tScopedLock lock(memory, status.get());
        ASSERT_EQ(memory.getSize(), 4096u);
        EXPECT_EQ(std::vector<std::uint8_t>(memory.getAddress(), memory.getAddress() + 4096),
                  std::vector<std::uint8_t>(4096, 0));
        for (int i = 0; i < 100; ++i)
            memory.getAddress()[i] = static_cast<std::uint8_t>(i + 1);
    }
    EXPECT_EQ(testing_process::runDisabledTest("CrossProcessChild", "GrowsTheArea"), 0);
    const qvslid::tScopedLock lock(memory, status.get());
    ASSERT_EQ(status.code(), 0);
    ASSERT_EQ(memory.getSize(), 8192u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(memory.getAddress()[i], i + 1);
    EXPECT_EQ(memory.getAddress()[5000], 0x5A);
    EXPECT_EQ(memory.getAddress()[8191], 0);
    EXPECT_TRUE(xpsExists(contents + "8192"));
}

TEST(CrossProcessChild, DISABLED_GrowsTheArea) {
    qverr::ScopedStatus status;
    GrowableSharedMemory memory(xpsChildName("Grow").c_str(), status.get());
    const qvslid::tScopedLock lock(memory, status.get());
    ASSERT_EQ(status.code(), 0);
    // Mapped as the first process left it, not cleared.
    ASSERT_EQ(memory.getSize(), 4096u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(memory.getAddress()[i], i + 1);
    memory.ensureSize(4097, status.get());
    ASSERT_EQ(status.code(), 0);
    ASSERT_EQ(memory.getSize(), 8192u);
    for (int i = 0; i < 100; ++i)
        EXPECT_EQ(memory.getAddress()[i], i + 1);
    EXPECT_EQ(memory.getAddress()[4096], 0);
    memory.getAddress()[5000] = 0x5A;
}

TEST_F(CrossProcessState, SemaphoreIsPostedByAnotherProcess) {
    const std::string name = semaphoreName("Semaphore");
    qverr::ScopedStatus status;
    CrossProcessSemaphore semaphore(name.c_str(), status.get());
    ASSERT_EQ(status.code(), 0);
    EXPECT_FALSE(semaphore.timedWait(0, status.get()));
    EXPECT_EQ(status.code(), -52007);
    EXPECT_EQ(testing_process::runDisabledTest("CrossProcessChild", "PostsTheSemaphore"), 0);
    qverr::ScopedStatus again;
    EXPECT_TRUE(semaphore.timedWait(0, again.get()));
    EXPECT_EQ(again.code(), 0);
    semaphore.post();
    semaphore.wait(again.get());
    EXPECT_FALSE(semaphore.timedWait(0, again.get()));
}

TEST(CrossProcessChild, DISABLED_PostsTheSemaphore) {
    qverr::ScopedStatus status;
    CrossProcessSemaphore semaphore(xpsChildName("Semaphore").c_str(), status.get());
    ASSERT_EQ(status.code(), 0);
    semaphore.post();
}

TEST_F(CrossProcessState, StateIsPrivateToTheUserAndOpenObjectsAreRefused) {
    const std::string name = xpsName("Private");
    const std::string semaphore = semaphoreName("PrivateSemaphore");
    {
        qverr::ScopedStatus status;
        FixedSizeSharedMemory memory(name.c_str(), 4, status.get());
        CrossProcessSemaphore created(semaphore.c_str(), status.get());
        ASSERT_EQ(status.code(), 0);
    }
    const std::string lockFile = xpsStateFolder("/lock/") + name + "Mutex";
    const std::string segment = xpsStateFolder("/shm/") + name + "SharedMemory";
    const std::string semaphoreFile = "/dev/shm/sem." + semaphore;
    EXPECT_EQ(xpsMode(xpsStateFolder()), 0700u);
    EXPECT_EQ(xpsMode(xpsStateFolder("/lock")), 0700u);
    EXPECT_EQ(xpsMode(xpsStateFolder("/shm")), 0700u);
    EXPECT_EQ(xpsMode(lockFile), 0600u);
    EXPECT_EQ(xpsMode(segment), 0600u);
    EXPECT_EQ(xpsMode(semaphoreFile), 0600u);

    // Each object opened to others is refused and left as it is.
    const struct {
        const std::string& path;
        mode_t mode;
    } cases[] = {{lockFile, 0666}, {segment, 0640}, {semaphoreFile, 0604}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        ASSERT_EQ(::chmod(c.path.c_str(), c.mode), 0);
        qverr::ScopedStatus status;
        if (&c.path == &semaphoreFile)
            CrossProcessSemaphore refused(semaphore.c_str(), status.get());
        else
            FixedSizeSharedMemory refused(name.c_str(), 4, status.get());
        const slidtest::Raised r = slidtest::raised(status.record);
        EXPECT_EQ(r.code, kXpsNotFound);
        EXPECT_EQ(r.entries.at(1), "usage kUsageTypeFilePath=" + c.path);
        EXPECT_EQ(xpsMode(c.path), c.mode);
        ASSERT_EQ(::chmod(c.path.c_str(), 0600), 0);
    }
}
