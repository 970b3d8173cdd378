// The cross-process mutex, semaphore and shared areas against a second
// thread and second processes of this binary (started fresh, never forked),
// in the shared-state folder the test entry relocates into the build tree.
#include <grp.h>
#include <gtest/gtest.h>
#include <semaphore.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "helpers/FreshProcess.h"
#include "qvslid/PrivateSharedMemory.h"
#include "qvslid/CrossProcessSemaphore.h"
#include "qvslid/DriverStateFiles.h"
#include "qvslid/MutexCrossProcess.h"
#include "qvslid/SessionInformationManagerSingleton.h"
#include "qvslid/SharedMemorySegments.h"
#include "qvslid/SharedSegment.h"
#include "qvslid/SlidStatus.h"
#include "qvslid/SharedStateFolder.h"

namespace {

using qvslid::CrossProcessSemaphore;
using qvslid::FixedSizeSharedMemory;
using qvslid::GrowableSharedMemory;
using qvslid::MutexCrossProcess;

constexpr std::int32_t kXpsNotFound = -52006;

/// The objects of a test are named after the process that runs the test;
/// its second processes name them after their parent.
std::string xpsName(const char* what, pid_t owner = getpid()) {
    return "QvTest" + std::to_string(owner) + what;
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
    const std::string path = sharedstate::folder("/lock/") + name;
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

constexpr const char* kXpsGroupVariable = "QV_TEST_STATE_GROUP";
/// The name of the group test's objects, the same in each of its processes.
constexpr const char* kXpsGroupObjectsVariable = "QV_TEST_STATE_OBJECTS";
constexpr uid_t kXpsNobody = 65534;

/// The group test's object WHAT.
std::string xpsGroupObject(const char* what) {
    const char* name = std::getenv(kXpsGroupObjectsVariable);
    return std::string(name != nullptr ? name : "QvTestGroup") + what;
}

/// <sysconfdir> as the test entry relocates it.
std::string xpsSysconfDir() {
    qverr::ScopedStatus status;
    qvhtl::String dir;
    qvsysq_getPathRegistry(status.get())->lookup("sysconfdir", dir, status.get());
    return dir.c_str();
}

/// Whether every folder above PATH lets others through.
bool xpsOthersReach(const std::string& path) {
    for (std::size_t slash = path.find('/', 1); slash != std::string::npos;
         slash = path.find('/', slash + 1)) {
        if ((xpsMode(path.substr(0, slash)) & S_IXOTH) == 0)
            return false;
    }
    return true;
}

/// Makes this process the user "nobody", a member of the configured group
/// only when WITH_GROUP.
void xpsDropToNobody(bool withGroup) {
    const gid_t group = static_cast<gid_t>(std::atoi(std::getenv(kXpsGroupVariable)));
    ASSERT_EQ(::setgroups(withGroup ? 1 : 0, &group), 0);
    ASSERT_EQ(::setgid(kXpsNobody), 0);
    ASSERT_EQ(::setuid(kXpsNobody), 0);
}

/// A state of its own below the temporary folder (its <sharedstatedir> "var"
/// and <sysconfdir> "etc"), which others may enter as they may enter "/var/lib"
/// and "/etc"; removed with everything in it at scope end.
class XpsOpenState {
public:
    XpsOpenState() {
        std::string root = (std::filesystem::temp_directory_path() / "qvTestStateXXXXXX").string();
        if (::mkdtemp(root.data()) == nullptr)
            return;
        root_ = root;
        ::chmod(root_.c_str(), 0755);
        for (const char* sub : {"/var", "/etc"}) {
            ::mkdir((root_ + sub).c_str(), 0755);
            ::chmod((root_ + sub).c_str(), 0755);
        }
    }
    ~XpsOpenState() {
        std::error_code ignored;
        if (!root_.empty())
            std::filesystem::remove_all(root_, ignored);
    }
    XpsOpenState(const XpsOpenState&) = delete;
    XpsOpenState& operator=(const XpsOpenState&) = delete;

    const std::string& root() const { return root_; }
    /// The relocation answers of a process that uses it.
    std::string answers() const {
        return "QVRELOCATIONS_ANSWERS=sharedstatedir=" + root_ + "/var;sysconfdir=" + root_ + "/etc";
    }

private:
    std::string root_;
};

/// The installation step of a shared state, undone at the end of the scope:
/// the group setting, "tarvex" open to the group, "lock" and "shm" 2770.
class XpsGroupInstallation {
public:
    explicit XpsGroupInstallation(gid_t group) {
        qverr::ScopedStatus status;
        qvhtl::String folder;
        qvslid::createDriverStateDirectory("lock", folder, status.get());
        qvslid::createDriverStateDirectory("shm", folder, status.get());
        qvslid::createDirectoryWithParents((xpsSysconfDir() + "/tarvex").c_str(), status.get());
        EXPECT_EQ(status.code(), 0);
        ::chmod(xpsSysconfDir().c_str(), 0755);
        ::chmod((xpsSysconfDir() + "/tarvex").c_str(), 0755);
        std::ofstream(setting_) << ::getgrgid(group)->gr_name << "\n";
        ::chmod(setting_.c_str(), 0644);
        set(group, 0750, 02770);
    }
    ~XpsGroupInstallation() {
        std::remove(setting_.c_str());
        set(0, 0700, 0700);
    }

private:
    static void set(gid_t group, mode_t top, mode_t sub) {
        EXPECT_EQ(::chown(sharedstate::folder().c_str(), 0, group), 0);
        EXPECT_EQ(::chmod(sharedstate::folder().c_str(), top), 0);
        for (const char* name : {"/lock", "/shm"}) {
            EXPECT_EQ(::chown(sharedstate::folder(name).c_str(), 0, group), 0);
            EXPECT_EQ(::chmod(sharedstate::folder(name).c_str(), sub), 0);
        }
    }
    const std::string setting_ = xpsSysconfDir() + "/tarvex/session-group";
};

class CrossProcessState : public ::testing::Test {
protected:
    void SetUp() override {
        // Never in the machine's own folder: that is the installed driver's.
        if (!sharedstate::relocated())
            GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    }
    void TearDown() override {
        sharedstate::removeFiles(xpsName(""));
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

    // An unlock from a thread that does not hold it changes nothing.
    std::thread([&] { mutex.unlock(); }).join();
    EXPECT_TRUE(mutex.isLocked());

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
        const slidtest::Raised r = slidtest::raised(status.record);
        EXPECT_EQ(r.code, kXpsNotFound);
        EXPECT_EQ(r.constant, "qvapalerr_resourceNotFound");
        ASSERT_EQ(r.entries.size(), 6u);
        EXPECT_EQ(r.entries[0], "elaboration kSidlStateRefused");
        EXPECT_EQ(r.entries[1], "usage kUsageTypeFilePath=" + path);
        EXPECT_EQ(r.entries[2], "usage kSidlUsageTypeErrno=" + std::to_string(EISDIR));
        EXPECT_EQ(r.entries[3], "usage kSidlUsageTypeErrnoName=EISDIR, Is a directory");
        EXPECT_EQ(r.entries[4].rfind("usage kSidlUsageTypeFound=folder, owner ", 0), 0u) << r.entries[4];
        EXPECT_EQ(r.entries[5].rfind("usage kSidlUsageTypeWanted=a regular file of ", 0), 0u)
            << r.entries[5];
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
    {
        const qvslid::tScopedLock lock(memory, status.get());
        ASSERT_EQ(memory.getSize(), 4u);
        EXPECT_EQ(std::vector<std::uint8_t>(memory.getAddress(), memory.getAddress() + 4),
                  std::vector<std::uint8_t>(4, 0));
        memory.ensureSize(4, status.get());
        EXPECT_EQ(status.code(), 0);
        memory.ensureSize(5, status.get());
        EXPECT_EQ(slidtest::raised(status.record),
                  (slidtest::Raised{-52002, "qvapalerr_featureUnsupported", "mxlator_Tarvex", {}}));
    }
    EXPECT_TRUE(xpsExists(sharedstate::folder("/lock/") + name + "Mutex"));

    // A file in use that another user cut below the size is not mapped (its
    // bytes would fault).
    ASSERT_EQ(::truncate((sharedstate::folder("/shm/") + name + "SharedMemory").c_str(), 2), 0);
    qverr::ScopedStatus shortStatus;
    FixedSizeSharedMemory cut(name.c_str(), 4, shortStatus.get());
    EXPECT_EQ(shortStatus.code(), -52008);
}

TEST_F(CrossProcessState, GrowableAreaIsSharedAndGrowsForEveryProcess) {
    const std::string name = xpsName("Grow");
    const std::string contents = sharedstate::folder("/shm/") + name + "GrowableSharedMemoryContents";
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
    const std::string lockFile = sharedstate::folder("/lock/") + name + "Mutex";
    const std::string segment = sharedstate::folder("/shm/") + name + "SharedMemory";
    const std::string semaphoreFile = "/dev/shm/sem." + semaphore;
    EXPECT_EQ(xpsMode(sharedstate::folder()), 0700u);
    EXPECT_EQ(xpsMode(sharedstate::folder("/lock")), 0700u);
    EXPECT_EQ(xpsMode(sharedstate::folder("/shm")), 0700u);
    EXPECT_EQ(xpsMode(lockFile), 0600u);
    EXPECT_EQ(xpsMode(segment), 0600u);
    EXPECT_EQ(xpsMode(semaphoreFile), 0600u);

    // Each object opened to others is refused and left as it is.
    const std::string lockFolder = sharedstate::folder("/lock");
    const struct {
        const std::string& path;
        mode_t mode;
        mode_t original;
        const std::string& reported;
    } cases[] = {{lockFile, 0666, 0600, lockFile},
                 {segment, 0640, 0600, segment},
                 {semaphoreFile, 0604, 0600, semaphoreFile},
                 {lockFolder, 0755, 0700, lockFolder}};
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
        EXPECT_EQ(r.entries.at(1), "usage kUsageTypeFilePath=" + c.reported);
        EXPECT_EQ(xpsMode(c.path), c.mode);
        ASSERT_EQ(::chmod(c.path.c_str(), c.original), 0);
    }
}

TEST_F(CrossProcessState, DirectoriesAreMadeLevelByLevel) {
    const std::string base = sharedstate::folder() + "/" + xpsName("Dirs");
    const std::string file = base + "/file";
    qverr::ScopedStatus status;
    qvslid::createDirectoryWithParents((base + "/a/b").c_str(), status.get());
    EXPECT_EQ(status.code(), 0);
    EXPECT_EQ(xpsMode(base), 0700u);
    EXPECT_EQ(xpsMode(base + "/a/b"), 0700u);
    qvslid::createDirectoryWithParents((base + "/a/b").c_str(), status.get());
    EXPECT_EQ(status.code(), 0);
    std::ofstream(file) << "x";
    qvslid::createDirectoryWithParents(file.c_str(), status.get());
    EXPECT_EQ(status.code(), -52013);
    for (const std::string& path : {file, base + "/a/b", base + "/a", base})
        std::remove(path.c_str());
}

TEST_F(CrossProcessState, SizeWordNamingNoGrowableSizeIsRefused) {
    const std::string name = xpsName("Word");
    qverr::ScopedStatus status;
    GrowableSharedMemory first(name.c_str(), status.get());
    GrowableSharedMemory second(name.c_str(), status.get());
    ASSERT_EQ(status.code(), 0);
    {
        const qvslid::tScopedLock lock(first, status.get());
        first.ensureSize(4097, status.get());
    }
    const std::string sizeFile = sharedstate::folder("/shm/") + name + "GrowableSharedMemorySize";
    for (const std::uint32_t word : {5000u, 0u}) {
        SCOPED_TRACE(word);
        std::FILE* f = std::fopen(sizeFile.c_str(), "r+b");
        ASSERT_NE(f, nullptr);
        std::fwrite(&word, sizeof word, 1, f);
        std::fclose(f);
        qverr::ScopedStatus refused;
        second.lock(refused.get());
        EXPECT_EQ(refused.code(), static_cast<std::int32_t>(0xBFFA0013u));
        EXPECT_FALSE(second.isLocked());
    }
}

// The state lies in a folder of its own that other users can enter: the
// entry's folder in the build tree may lie below one they cannot (a home
// folder). The installation, and the member and the other user, run in a
// fresh process that uses that folder.
TEST_F(CrossProcessState, ConfiguredGroupSharesTheStateAndKeepsOthersOut) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to hand the state to a group and to drop to another user";
    const group* users = ::getgrnam("users");
    if (users == nullptr)
        GTEST_SKIP() << "needs the group \"users\" to configure";
    const XpsOpenState state;
    ASSERT_FALSE(state.root().empty()) << "no folder below " << std::filesystem::temp_directory_path();
    if (!xpsOthersReach(state.root() + "/var/tarvex") || !xpsOthersReach(state.root() + "/etc/tarvex"))
        GTEST_SKIP() << "the temporary folder " << state.root() << " keeps other users out";
    // Removed at the end whatever the processes left.
    semaphoreName("GroupSemaphore");
    EXPECT_EQ(testing_process::runDisabledTest(
                  "CrossProcessChild", "InstallsTheGroupState",
                  {state.answers(), std::string(kXpsGroupVariable) + "=" + std::to_string(users->gr_gid),
                   std::string(kXpsGroupObjectsVariable) + "=" + xpsName("Group")}),
              0);
}

TEST(CrossProcessChild, DISABLED_InstallsTheGroupState) {
    const gid_t group = static_cast<gid_t>(std::atoi(std::getenv(kXpsGroupVariable)));
    const std::string name = xpsGroupObject("");
    const std::string semaphore = xpsGroupObject("Semaphore");
    const XpsGroupInstallation installation(group);
    {
        qverr::ScopedStatus status;
        MutexCrossProcess mutex(name.c_str(), status.get());
        CrossProcessSemaphore created(semaphore.c_str(), status.get());
        ASSERT_EQ(status.code(), 0);
    }
    for (const std::string& path :
         {sharedstate::folder("/lock/") + name, "/dev/shm/sem." + semaphore}) {
        SCOPED_TRACE(path);
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0660u);
        EXPECT_EQ(info.st_gid, group);
    }
    EXPECT_EQ(testing_process::runDisabledTest("CrossProcessChild", "MemberUsesTheState"), 0);
    EXPECT_EQ(testing_process::runDisabledTest("CrossProcessChild", "OtherUserIsKeptOut"), 0);
    sem_unlink(("/" + semaphore).c_str());
}

TEST(CrossProcessChild, DISABLED_MemberUsesTheState) {
    xpsDropToNobody(true);
    qverr::ScopedStatus status;
    MutexCrossProcess mutex(xpsGroupObject("").c_str(), status.get());
    mutex.lock(status.get());
    EXPECT_EQ(status.code(), 0);
    mutex.unlock();
    CrossProcessSemaphore semaphore(xpsGroupObject("Semaphore").c_str(), status.get());
    FixedSizeSharedMemory made(xpsGroupObject("Made").c_str(), 4, status.get());
    EXPECT_EQ(status.code(), 0);
    struct stat info {};
    ASSERT_EQ(::stat((sharedstate::folder("/shm/") + xpsGroupObject("Made") + "SharedMemory").c_str(),
                     &info),
              0);
    EXPECT_EQ(info.st_mode & 07777, 0660u);
    EXPECT_EQ(info.st_gid, static_cast<gid_t>(std::atoi(std::getenv(kXpsGroupVariable))));
    // Only their owner may change them.
    EXPECT_NE(::chmod((sharedstate::folder("/lock/") + xpsGroupObject("")).c_str(), 0666), 0);
}

TEST(CrossProcessChild, DISABLED_OtherUserIsKeptOut) {
    xpsDropToNobody(false);
    qverr::ScopedStatus status;
    // The folders cannot even be looked into: their creation fails.
    MutexCrossProcess mutex(xpsGroupObject("").c_str(), status.get());
    EXPECT_EQ(status.code(), -52008);
    qverr::ScopedStatus semaphoreStatus;
    CrossProcessSemaphore semaphore(xpsGroupObject("Semaphore").c_str(), semaphoreStatus.get());
    EXPECT_LT(semaphoreStatus.code(), 0);
    EXPECT_NE(::chmod((sharedstate::folder("/lock/") + xpsGroupObject("")).c_str(), 0666), 0);
    EXPECT_NE(::chmod(("/dev/shm/sem." + xpsGroupObject("Semaphore")).c_str(), 0666), 0);
}

// Root's state, made private by its first use, in a top folder others may
// look into (0755, as an installation makes it): an ordinary user is told
// that the state belongs to another user, with the two ways out, and not to
// make root's folder its own (which would lock root out).
TEST_F(CrossProcessState, RootsStateIsAnotherUsersToAnOrdinaryUser) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to make root's state and to drop to another user";
    const XpsOpenState state;
    ASSERT_FALSE(state.root().empty()) << "no folder below " << std::filesystem::temp_directory_path();
    if (!xpsOthersReach(state.root() + "/var/tarvex"))
        GTEST_SKIP() << "the temporary folder " << state.root() << " keeps other users out";
    EXPECT_EQ(testing_process::runDisabledTest("CrossProcessChild", "MakesRootsState", {state.answers()}),
              0);
    EXPECT_EQ(testing_process::runDisabledTest(
                  "CrossProcessChild", "IsToldTheStateIsAnotherUsers",
                  {state.answers(), std::string(kXpsGroupVariable) + "=" + std::to_string(kXpsNobody)}),
              0);
}

TEST(CrossProcessChild, DISABLED_MakesRootsState) {
    qverr::ScopedStatus status;
    MutexCrossProcess mutex(xpsChildName("Roots").c_str(), status.get());
    FixedSizeSharedMemory segment(xpsChildName("Roots").c_str(), 4, status.get());
    ASSERT_EQ(status.code(), 0);
    EXPECT_EQ(xpsMode(sharedstate::folder("/lock")), 0700u);
    ASSERT_EQ(::chmod(sharedstate::folder().c_str(), 0755), 0);
}

TEST(CrossProcessChild, DISABLED_IsToldTheStateIsAnotherUsers) {
    xpsDropToNobody(false);
    for (const char* folder : {"/lock", "/shm"}) {
        SCOPED_TRACE(folder);
        qverr::ScopedStatus status;
        if (std::string(folder) == "/lock")
            MutexCrossProcess mutex(xpsChildName("Roots").c_str(), status.get());
        else
            qvslid::SharedSegment().open(4, xpsChildName("RootsSharedMemory").c_str(), status.get());
        const slidtest::Raised r = slidtest::raised(status.record);
        EXPECT_EQ(r.code, -52008);
        ASSERT_GE(r.entries.size(), 2u);
        EXPECT_EQ(r.entries[0], "elaboration kSidlStateOfAnotherUser");
        EXPECT_EQ(r.entries[1], "usage kUsageTypeFilePath=" + sharedstate::folder(folder));
    }
}

TEST_F(CrossProcessState, OnlyAUsableGroupSettingSharesTheState) {
    if (geteuid() != 0)
        GTEST_SKIP() << "needs root to write a setting file only root may write";
    const group* users = ::getgrnam("users");
    if (users == nullptr)
        GTEST_SKIP() << "needs the group \"users\" to configure";
    const gid_t group = users->gr_gid;
    const std::string folder = xpsSysconfDir() + "/tarvex";
    qverr::ScopedStatus status;
    qvslid::createDirectoryWithParents(folder.c_str(), status.get());
    ASSERT_EQ(::chmod(folder.c_str(), 0755), 0);
    const std::string setting = folder + "/session-group";
    const struct {
        const char* text;
        mode_t mode;
        bool grouped;
    } cases[] = {{"users\n", 0644, true},
                 {"users\nother\n", 0600, true},
                 {"users\n", 0666, false},           // others could rewrite it
                 {"qv-no-such-group\n", 0644, false}, // names no group
                 {"\n", 0644, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        std::ofstream(setting) << c.text;
        ASSERT_EQ(::chmod(setting.c_str(), c.mode), 0);
        const qvslid::StateAccess access = qvslid::stateAccess();
        EXPECT_EQ(access.grouped, c.grouped);
        EXPECT_EQ(access.fileMode(), c.grouped ? 0660u : 0600u);
        if (c.grouped) {
            EXPECT_EQ(access.group, group);
        }
    }
    std::remove(setting.c_str());
    EXPECT_FALSE(qvslid::stateAccess().grouped);
}

// A process killed while it makes a semaphore leaves nothing in /dev/shm:
// the semaphore is whole before it gets its name, and no temporary file of
// the C library's ("sem.XXXXXX") is ever left. Counted in a /dev/shm of its
// own (a fresh process), where what others leave does not count.
TEST(CrossProcessSemaphoreKills, AProcessKilledWhileItMakesSemaphoresLeavesNoTemporary) {
    if (!privateshm::runsHere())
        return;
    if (!privateshm::isPrivate())
        GTEST_SKIP() << "needs a /dev/shm of its own to count what is left there";
    const std::string prefix = xpsName("Kill");
    std::mt19937 random(20240106);
    for (int kill = 0; kill < 150; ++kill) {
        std::fflush(nullptr);
        const pid_t maker = ::fork();
        if (maker == 0) {
            for (unsigned i = 0;; ++i) {
                const std::string name = prefix + std::to_string(i % 4);
                qverr::ScopedStatus status;
                { CrossProcessSemaphore made(name.c_str(), status.get()); }
                CrossProcessSemaphore::remove(name.c_str());
            }
        }
        ASSERT_GT(maker, 0);
        std::this_thread::sleep_for(std::chrono::microseconds(500 + random() % 5000));
        ::kill(maker, SIGKILL);
        ::waitpid(maker, nullptr, 0);
    }
    std::vector<std::string> left;
    for (const auto& entry : std::filesystem::directory_iterator("/dev/shm")) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("sem." + prefix, 0) == 0)
            sem_unlink(("/" + name.substr(4)).c_str());
        else
            left.push_back(name);
    }
    EXPECT_EQ(left, std::vector<std::string>{});
}

// A file at a semaphore's name that is too short for one (planted by another
// member of the state's group, say) would fault at the first wait: it is
// refused before it is used, and left as it is. The attempts run in a
// process of their own, which such a fault would end.
TEST_F(CrossProcessState, ShortSemaphoreFileIsRefusedBeforeItIsUsed) {
    EXPECT_EQ(testing_process::runDisabledTest("CrossProcessChild", "RefusesShortSemaphoreFiles"), 0);
}

TEST(CrossProcessChild, DISABLED_RefusesShortSemaphoreFiles) {
    const struct {
        const char* what;
        long size; // -1: a FIFO, whose opening must not wait for a writer
        int error;
        const char* errnoText;
    } cases[] = {{"Empty", 0, EINVAL, "EINVAL, Invalid argument"},
                 {"Short", 8, EINVAL, "EINVAL, Invalid argument"},
                 {"Fifo", -1, EACCES, "EACCES, Permission denied"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string name = xpsName(c.what);
        const std::string path = "/dev/shm/sem." + name;
        ::unlink(path.c_str());
        // Gone however the case ends, a failed assertion included.
        const std::unique_ptr<const std::string, void (*)(const std::string*)> removed(
            &path, [](const std::string* planted) { ::unlink(planted->c_str()); });
        if (c.size < 0) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        } else {
            std::ofstream(path) << std::string(static_cast<std::size_t>(c.size), '\0');
            ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
        }
        {
            qverr::ScopedStatus status;
            CrossProcessSemaphore semaphore(name.c_str(), status.get());
            const slidtest::Raised r = slidtest::raised(status.record);
            EXPECT_EQ(r.code, kXpsNotFound);
            ASSERT_GE(r.entries.size(), 4u);
            // A pipe is refused for its kind; a short file cannot be used.
            EXPECT_EQ(r.entries[0], c.size < 0 ? "elaboration kSidlStateRefused"
                                               : "elaboration kSidlInvalidFileHandle");
            EXPECT_EQ(r.entries[1], "usage kUsageTypeFilePath=" + path);
            EXPECT_EQ(r.entries[2], "usage kSidlUsageTypeErrno=" + std::to_string(c.error));
            EXPECT_EQ(r.entries[3], std::string("usage kSidlUsageTypeErrnoName=") + c.errnoText);
            if (c.size < 0) {
                ASSERT_EQ(r.entries.size(), 6u);
                EXPECT_EQ(r.entries[4].rfind("usage kSidlUsageTypeFound=named pipe, owner ", 0), 0u)
                    << r.entries[4];
            }
            if (status.code() == 0) {
                qverr::ScopedStatus wait;
                semaphore.timedWait(0, wait.get());
            }
        }
        struct stat info {};
        ASSERT_EQ(::lstat(path.c_str(), &info), 0);
        EXPECT_EQ(S_ISFIFO(info.st_mode), c.size < 0);
        if (c.size >= 0) {
            EXPECT_EQ(info.st_size, c.size);
        }
    }
}

// Whoever may write into the top folder "tarvex" could put folders of their
// own in place of "lock" and "shm": only a folder of this user or root that
// no one else may write is used (root's 0755 is how an installation makes
// it). In a state of its own, changed by a fresh process.
TEST_F(CrossProcessState, TopFolderOthersCouldWriteIsRefused) {
    const sharedstate::OwnState state(xpsName("Top"));
    EXPECT_EQ(testing_process::runDisabledTest("CrossProcessChild", "ChecksTheTopFolder"), 0);
}

TEST(CrossProcessChild, DISABLED_ChecksTheTopFolder) {
    qverr::ScopedStatus made;
    qvhtl::String folder;
    qvslid::createDriverStateDirectory("lock", folder, made.get());
    qvslid::createDriverStateDirectory("shm", folder, made.get());
    ASSERT_EQ(made.code(), 0);
    const std::string top = sharedstate::folder();
    const uid_t self = ::geteuid();
    // Neither the caller (the tests may run as nobody) nor root.
    const uid_t other = self != kXpsNobody ? kXpsNobody : kXpsNobody - 1;
    const struct {
        const char* what;
        uid_t owner;
        mode_t mode;
        bool used;
    } cases[] = {{"this user's", self, 0700, true},
                 {"root's, open to look into", 0, 0755, true},
                 {"another user's", other, 0700, false},
                 {"writable by others", self, 0777, false},
                 {"writable by others, sticky", self, 01777, false},
                 {"writable by the group of a private state", self, 0770, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (::chown(top.c_str(), c.owner, static_cast<gid_t>(-1)) != 0) {
            std::printf("skipped \"%s\": this user may not give the folder to another\n", c.what);
            continue;
        }
        ASSERT_EQ(::chmod(top.c_str(), c.mode), 0);
        qverr::ScopedStatus lockStatus;
        MutexCrossProcess mutex(xpsName("TopMutex").c_str(), lockStatus.get());
        qverr::ScopedStatus segmentStatus;
        FixedSizeSharedMemory segment(xpsName("TopSegment").c_str(), 4, segmentStatus.get());
        if (c.used) {
            EXPECT_EQ(lockStatus.code(), 0);
            EXPECT_EQ(segmentStatus.code(), 0);
        } else {
            const slidtest::Raised r = slidtest::raised(lockStatus.record);
            EXPECT_EQ(r.code, kXpsNotFound);
            ASSERT_GE(r.entries.size(), 2u);
            // The folder at fault, not the file below it.
            EXPECT_EQ(r.entries[1], "usage kUsageTypeFilePath=" + top);
            EXPECT_EQ(segmentStatus.code(), kXpsNotFound);
        }
        // Left as it is.
        struct stat info {};
        ASSERT_EQ(::stat(top.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, c.mode);
        EXPECT_EQ(info.st_uid, c.owner);
    }
    // The session table is refused the same way.
    ASSERT_EQ(::chown(top.c_str(), self, static_cast<gid_t>(-1)), 0);
    ASSERT_EQ(::chmod(top.c_str(), 0777), 0);
    qverr::ScopedStatus status;
    EXPECT_EQ(qvslid::SessionInformationManagerSingleton::getManager(status.get()), nullptr);
    EXPECT_EQ(status.code(), kXpsNotFound);
}

// A child forked without exec shares its parent's open lock and segment
// files, so unlocking or closing its copies would take the parent's lock
// and in-use marks with them: a third process would then enter while the
// parent holds the lock, or find the area unused and clear it. The child
// leaves them alone. In a process of its own, which forks.
TEST_F(CrossProcessState, ForkedChildLeavesTheParentsLockAndAreaAlone) {
    EXPECT_EQ(testing_process::runDisabledTest("CrossProcessChild", "ForksWithAnAreaMapped"), 0);
}

TEST(CrossProcessChild, DISABLED_ForksWithAnAreaMapped) {
    qverr::ScopedStatus status;
    auto area = std::make_unique<GrowableSharedMemory>(xpsName("Fork").c_str(), status.get());
    {
        const qvslid::tScopedLock lock(*area, status.get());
        ASSERT_EQ(status.code(), 0);
        for (int i = 0; i < 100; ++i)
            area->getAddress()[i] = static_cast<std::uint8_t>(i + 1);
    }
    const auto forkAnd = [](auto&& inChild) {
        std::fflush(nullptr);
        const pid_t child = ::fork();
        if (child == 0) {
            inChild();
            _exit(0);
        }
        int result = -1;
        return child > 0 && ::waitpid(child, &result, 0) == child && WIFEXITED(result) &&
               WEXITSTATUS(result) == 0;
    };
    EXPECT_TRUE(forkAnd([&] { area.reset(); }));
    EXPECT_EQ(testing_process::runDisabledTest("CrossProcessChild", "FindsTheForkedArea"), 0);
    {
        std::optional<qvslid::tScopedLock> held;
        held.emplace(*area, status.get());
        ASSERT_EQ(status.code(), 0);
        EXPECT_TRUE(forkAnd([&] { held.reset(); }));
        EXPECT_FALSE(xpsLockFileFree(xpsName("ForkMutex")));
    }
    EXPECT_TRUE(xpsLockFileFree(xpsName("ForkMutex")));
    area.reset();
    sharedstate::removeFiles(xpsName(""));
}

TEST(CrossProcessChild, DISABLED_FindsTheForkedArea) {
    qverr::ScopedStatus status;
    GrowableSharedMemory area(xpsChildName("Fork").c_str(), status.get());
    const qvslid::tScopedLock lock(area, status.get());
    ASSERT_EQ(status.code(), 0);
    for (int i = 0; i < 100; ++i)
        ASSERT_EQ(area.getAddress()[i], i + 1) << "the area was cleared";
}
