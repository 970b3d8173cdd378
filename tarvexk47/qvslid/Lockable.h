// The lock interface of the session bookkeeping and its scoped lock.
#pragma once

#include <cstdint>

#include "support/status.h"

namespace qvslid {

/// A lock that reports failures into a status record. Implementations are
/// recursive for the thread that holds them.
class LockableInterface {
public:
    virtual ~LockableInterface() = default;
    /// Nothing when the status already holds an error.
    virtual void lock(qverr_Status* status) noexcept = 0;
    virtual void unlock() noexcept = 0;
    /// True while any thread holds it.
    virtual bool isLocked() const noexcept = 0;
    /// How many times the calling thread has locked it and not unlocked it
    /// yet: 0 while another thread, or none, holds it.
    virtual std::int32_t levelsHeldByThisThread() const noexcept = 0;
};

/// Locks for one scope; unlocks only when its own lock succeeded.
class tScopedLock {
public:
    tScopedLock(LockableInterface& lockable, qverr_Status* status) noexcept
        : m_lockable(lockable) {
        m_lockable.lock(status);
        m_taken = status->code >= 0;
    }
    tScopedLock(const tScopedLock&) = delete;
    tScopedLock& operator=(const tScopedLock&) = delete;
    ~tScopedLock() {
        if (m_taken)
            m_lockable.unlock();
    }

    bool taken() const noexcept { return m_taken; }

private:
    LockableInterface& m_lockable;
    bool m_taken = false;
};

} // namespace qvslid
