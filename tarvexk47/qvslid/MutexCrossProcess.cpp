#include "qvslid/MutexCrossProcess.h"

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstddef>
#include <cstdint>

#include "qvslid/DriverStateFiles.h"
#include "qvslid/SessionInformationErrors.h"

namespace qvslid {

namespace {

// The descriptors of every open lock file of the process. A child forked
// without exec that kept its copies would keep the files open, and with them
// the locks a thread of its parent's holds, after the parent has ended: each
// is pointed at /dev/null in the child (not unlocked, which would release
// the parent's lock; its number stays taken, so the inherited object, which
// the child never uses, closes nothing of the child's).
//
// Without a lock: a program's own fork handlers may open and close sessions,
// before ours (prepare) and after them (child), and a lock held across fork
// would be taken again by the forking thread. Each slot holds the process
// that opened the file (high half) and the descriptor (low half), 0 when
// free, so that a child leaves the files it opened itself (in a handler of
// the program's that ran before ours) alone. Static storage, constant
// initialised and never destroyed: a lock file may outlive the statics, and
// nothing is left behind when the library unloads.
constexpr std::size_t kLockFileSlots = 4096;
std::atomic<std::uint64_t> g_lockFiles[kLockFileSlots];

std::uint64_t lockFileSlot(pid_t process, int fd) noexcept {
    return static_cast<std::uint64_t>(static_cast<std::uint32_t>(process)) << 32 |
           static_cast<std::uint32_t>(fd);
}

int descriptorOf(std::uint64_t slot) noexcept {
    return static_cast<int>(static_cast<std::uint32_t>(slot));
}

pid_t processOf(std::uint64_t slot) noexcept {
    return static_cast<pid_t>(slot >> 32);
}

void dropInheritedLockFiles() noexcept {
    const pid_t self = ::getpid();
    int null = -1;
    for (std::atomic<std::uint64_t>& entry : g_lockFiles) {
        const std::uint64_t slot = entry.load();
        if (slot == 0 || processOf(slot) == self)
            continue;
        if (null < 0)
            null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
        if (null >= 0)
            ::dup3(null, descriptorOf(slot), O_CLOEXEC);
        entry.store(0);
    }
    if (null >= 0)
        ::close(null);
}

// Registered while the library loads, before anything can fork past it.
const int g_forkHandlersRegistered = pthread_atfork(nullptr, nullptr, &dropInheritedLockFiles);

void addLockFile(int fd) noexcept {
    static_cast<void>(g_forkHandlersRegistered);
    const std::uint64_t slot = lockFileSlot(::getpid(), fd);
    for (std::atomic<std::uint64_t>& entry : g_lockFiles) {
        std::uint64_t free = 0;
        if (entry.load() == 0 && entry.compare_exchange_strong(free, slot))
            return;
    }
    // All taken: kept open by a child.
}

// Out of the list before it is closed, so that no other file that takes the
// number is pointed at /dev/null in a child; whoever listed it (a parent, in
// a child whose handler has not run yet), the number is free from now on.
void closeLockFile(std::FILE* file) noexcept {
    const int fd = ::fileno(file);
    for (std::atomic<std::uint64_t>& entry : g_lockFiles) {
        std::uint64_t slot = entry.load();
        if (slot != 0 && descriptorOf(slot) == fd && entry.compare_exchange_strong(slot, 0))
            break;
    }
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
