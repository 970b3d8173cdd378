#include "qvslid/MutexCrossProcess.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <mutex>
#include <new>
#include <set>

#include "qvslid/DriverStateFiles.h"
#include "qvslid/SessionInformationErrors.h"

namespace qvslid {

namespace {

// The descriptors of every open lock file of the process. A child forked
// without exec that kept its copies would keep the files open, and with them
// the locks a thread of its parent's holds, after the parent has ended: each
// is pointed at /dev/null in the child (not unlocked, which would release
// the parent's lock; its number stays taken, so the inherited object, which
// the child never uses, closes nothing of the child's). Never destroyed: a
// lock file may outlive the statics.
std::mutex& lockFilesMutex() {
    static std::mutex* mutex = new std::mutex;
    return *mutex;
}

std::set<int>& lockFiles() {
    static std::set<int>* files = new std::set<int>;
    return *files;
}

void takeLockFiles() { lockFilesMutex().lock(); }

void releaseLockFiles() { lockFilesMutex().unlock(); }

void dropInheritedLockFiles() {
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null >= 0) {
        for (const int fd : lockFiles())
            ::dup3(null, fd, O_CLOEXEC);
        ::close(null);
    }
    lockFilesMutex().unlock();
}

// Registered while the library loads, before anything can fork past it.
const int g_forkHandlersRegistered = [] {
    lockFilesMutex();
    lockFiles();
    return pthread_atfork(&takeLockFiles, &releaseLockFiles, &dropInheritedLockFiles);
}();

void addLockFile(int fd) noexcept {
    static_cast<void>(g_forkHandlersRegistered);
    const std::lock_guard<std::mutex> guard(lockFilesMutex());
    try {
        lockFiles().insert(fd);
    } catch (const std::bad_alloc&) {
        // Kept open by a child as before.
    }
}

// Under the list's lock, so that no other lock file takes the number between.
void closeLockFile(std::FILE* file) noexcept {
    const std::lock_guard<std::mutex> guard(lockFilesMutex());
    lockFiles().erase(::fileno(file));
    std::fclose(file);
}

} // namespace

MutexCrossProcess::MutexCrossProcess(const char* name, qverr_Status* status) noexcept {
    if (failed(status))
        return;
    qvhtl::String directory;
    createDriverStateDirectory("lock", directory, status);
    if (failed(status))
        return;
    const StateFile file = openStateFile(directory.c_str(), name, stateAccess());
    if (file.descriptor >= 0) {
        m_lockFile = ::fdopen(file.descriptor, "w");
        if (m_lockFile != nullptr) {
            addLockFile(file.descriptor);
        } else {
            const int error = errno;
            ::close(file.descriptor);
            qvhtl::String path;
            stateFailurePath(directory.c_str(), name, StateFile{}, path, status);
            raiseInvalidFileHandle(status, path.c_str(), error,
                                   QVSLID_SITE(kErrorResourceNotFound));
        }
    } else if (!raiseStateRefusal(status, directory.c_str(), name, file)) {
        qvhtl::String path;
        stateFailurePath(directory.c_str(), name, file, path, status);
        raiseInvalidFileHandle(status, path.c_str(), file.error,
                               QVSLID_SITE(kErrorResourceNotFound));
    }
    m_fileLock.attach(m_lockFile, status);
}

MutexCrossProcess::~MutexCrossProcess() {
    if (m_lockFile != nullptr)
        closeLockFile(m_lockFile);
}

void MutexCrossProcess::lock(qverr_Status* status) noexcept {
    if (failed(status))
        return;
    if (m_ownership.inherited()) {
        raise(status, kErrorInternalUseOnly, QVSLID_SITE(kErrorInternalUseOnly));
        return;
    }
    if (!m_owned.load() || !pthread_equal(m_owner.load(), pthread_self())) {
        m_mutex.lock(0);
        m_fileLock.lock(status);
        if (failed(status)) {
            m_mutex.unlock();
            return;
        }
        m_owner.store(pthread_self());
        m_owned.store(true);
    }
    ++m_count;
}

void MutexCrossProcess::unlock() noexcept {
    if (m_ownership.inherited())
        return;
    std::int32_t count = m_count.load();
    if (count == 0 || !m_owned.load() || !pthread_equal(m_owner.load(), pthread_self()))
        return;
    if (count > 1) {
        --m_count;
        return;
    }
    m_count.store(0);
    m_owned.store(false);
    m_owner.store(pthread_t{});
    m_fileLock.unlock();
    m_mutex.unlock();
}

std::int32_t MutexCrossProcess::levelsHeldByThisThread() const noexcept {
    // Only the holding thread writes its own id as the owner, so another
    // thread never reads it as its own.
    if (m_ownership.inherited() || !m_owned.load() ||
        !pthread_equal(m_owner.load(), pthread_self()))
        return 0;
    return m_count.load();
}

} // namespace qvslid
