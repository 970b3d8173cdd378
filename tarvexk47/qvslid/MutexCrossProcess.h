// A mutex that excludes the threads of this process and every other process
// that opens the same name: an in-process recursive mutex ordered before an
// exclusive lock on the name's lock file, which hands over in turn (a process
// that waits goes before the holder's threads take it back). A forked child
// never takes or releases a mutex it inherited: the lock file's lock is its
// parent's.
#pragma once

#include <pthread.h>

#include <atomic>
#include <cstdint>
#include <cstdio>

#include "qvslid/ForkOwnership.h"
#include "qvslid/Lockable.h"
#include "qvslid/platform/CriticalSection.h"
#include "qvslid/platform/FileLock.h"

namespace qvslid {

class MutexCrossProcess final : public LockableInterface {
public:
    /// Opens (creating) the lock file <sharedstatedir>/tarvex/lock/NAME. When
    /// it cannot be opened, or is open to others: -52006 with the elaboration
    /// "kSidlInvalidFileHandle", the path and the errno; the object then
    /// exists but every lock fails.
    MutexCrossProcess(const char* name, qverr_Status* status) noexcept;
    MutexCrossProcess(const MutexCrossProcess&) = delete;
    MutexCrossProcess& operator=(const MutexCrossProcess&) = delete;
    ~MutexCrossProcess() override;

    /// Waits for the other threads, then for the other processes. The holding
    /// thread may lock again; a failed file lock leaves the mutex free. In a
    /// forked child the mutex it inherited fails with -52003.
    void lock(qverr_Status* status) noexcept override;
    /// Only the outermost unlock releases: the file lock first. Nothing in a
    /// forked child.
    void unlock() noexcept override;
    /// False in a forked child.
    bool isLocked() const noexcept override {
        return !m_ownership.inherited() && m_count.load() != 0;
    }
    /// 0 in a forked child.
    std::int32_t levelsHeldByThisThread() const noexcept override;

private:
    std::FILE* m_lockFile = nullptr;
    // Priority inheritance where it matters: on a real-time kernel.
    CodeMart::CqvCS m_mutex;
    std::atomic<pthread_t> m_owner{};
    std::atomic<bool> m_owned{false};
    std::atomic<std::int32_t> m_count{0};
    qvafa::FileLockImpl m_fileLock;
    ForkOwnership m_ownership;
};

} // namespace qvslid
