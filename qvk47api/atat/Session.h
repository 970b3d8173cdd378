// Base of the sessions the C APIs hand out as handles: a mutex for the derived
// session's operations and a reference count that decides when the session is
// destroyed.
#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

#include "support/forkAware.h"

namespace atat {

/// A flag that the holder of a lock raises for a scope in which it writes
/// what the lock guards, so that a child forked meanwhile, taking the lock
/// over, knows that a thread it lacks left those writes half done. Nested
/// scopes keep the outer one's flag raised. Plain stores by the holder only:
/// a fork copies what it finds.
class HeldChange {
public:
    /// Nothing for a null flag.
    explicit HeldChange(std::atomic<bool>* flag) noexcept
        : raised(flag != nullptr && !flag->load(std::memory_order_relaxed) ? flag : nullptr) {
        if (raised != nullptr) {
            raised->store(true, std::memory_order_relaxed);
            // Before any write of the change, also for the compiler.
            std::atomic_signal_fence(std::memory_order_seq_cst);
        }
    }
    ~HeldChange() {
        if (raised != nullptr) {
            std::atomic_signal_fence(std::memory_order_seq_cst);
            raised->store(false, std::memory_order_relaxed);
        }
    }
    HeldChange(const HeldChange&) = delete;
    HeldChange& operator=(const HeldChange&) = delete;

private:
    // The outermost scope's flag, null in a nested one.
    std::atomic<bool>* raised;
};

/// On a cache line boundary: the mutex, the flags and the reference count
/// share one line wherever the allocator puts a session.
class alignas(64) Session {
public:
    Session();
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;
    virtual ~Session();

    /// The session's name; the handle tables refuse a second session on it.
    virtual const char* getName() = 0;

    /// Locked by the derived session around every operation on its state
    /// (through SessionLock). A child forked while a thread of its parent held
    /// it takes it over, and finds the session left half-changed when that
    /// thread was changing it (see Change).
    /// Re-entrant on the holding thread: an operation may call another
    /// operation of the same session (a callback of the session's own code
    /// does), and the inner one sees the state exactly as the outer one left
    /// it; it may not wait on a condition over this mutex (a wait under a
    /// nested hold would sleep holding it, and is refused in builds with
    /// assertions). A callback into the caller's code runs under the hold, so
    /// it must not wait for another thread that uses the session.
    qvsupport::ForkAwareMutex& getMutex() { return mutex; }

    /// In a forked child: a thread of the parent was changing the session at
    /// the fork, and may have left its state half-changed. Such a session can
    /// only be closed (it is never destroyed here); every other operation is
    /// refused.
    bool leftHalfChanged() const noexcept { return halfChanged.load(); }
    void markLeftHalfChanged() noexcept { halfChanged = true; }
    /// Throws 0xBFFA1190 with an elaboration saying why, for a session left
    /// half-changed.
    [[noreturn]] static void refuseLeftHalfChanged();

    /// The holder of the mutex changes the session's state for the scope: a
    /// child forked meanwhile refuses the session. An operation that only
    /// reads leaves the mark as it is; a write inside it is marked where it is
    /// made, for its whole run. No change for a null session.
    class Change;

    /// Adds one holder; returns the new count.
    int32_t addReference() { return ++refCount; }
    /// The same as addReference.
    int32_t acquire() { return ++refCount; }
    /// Drops one holder without ever destroying the session; returns the new count.
    int32_t decrementReference() { return --refCount; }
    int32_t getReferenceCount() const { return refCount.load(); }

    /// Drops one holder and deletes the session when that was the last one.
    static void releaseReference(Session* session);

    /// Blocks until at most one holder (the caller) is left, sleeping 5 ms per
    /// round and tracing every 1001 rounds. There is no time-out: the closer
    /// waits for every user of the session to let go. A negative count throws
    /// 0xBFFA4001 at once. References of threads that are not in this process
    /// (see leftByVanishedThreads) are not waited for.
    void waitUntilRefCountIsOne();

    /// In a forked child, by its table, before any thread of the child holds
    /// a reference: every reference but the table's belonged to a thread of
    /// the parent, which never lets go here. They stay counted, so that the
    /// session, whose state such a thread may have left half-changed, is never
    /// destroyed in the child; a close no longer waits for them. Returns
    /// whether there were any.
    bool leftByVanishedThreads();

protected:
    /// Whether a part of the session with a lock of its own was being changed
    /// by a thread of the parent at the fork (it holds this mutex too).
    virtual bool partLeftHalfChanged() const noexcept { return false; }
    /// In a forked child, under the mutex taken over from a thread of the
    /// parent that only read: drops what that thread's reads left below the
    /// session (a fetch's request and data in the acquisition engine).
    virtual void dropWhatVanishedReadsLeft() noexcept {}

private:
    static void adoptMutex(void* owner, bool heldAtFork) noexcept {
        auto* session = static_cast<Session*>(owner);
        if (!heldAtFork)
            return;
        // A thread that only read left the session whole.
        if (session->changing.load(std::memory_order_relaxed) || session->partLeftHalfChanged())
            session->markLeftHalfChanged();
        else
            session->dropWhatVanishedReadsLeft();
        session->changing.store(false, std::memory_order_relaxed);
    }

    qvsupport::ForkAwareMutex mutex{&adoptMutex, this};
    std::atomic<bool> halfChanged{false};
    // Stored by the holder as a change begins and ends, on the line its hold
    // writes anyway (the holder's name): a line of its own would move between
    // processors on every change, inside the hold.
    std::atomic<bool> changing{false};
    std::atomic<int32_t> refCount{0};
    std::atomic<int32_t> vanishedReferences{0};
};

class Session::Change : public HeldChange {
public:
    explicit Change(Session& session) noexcept : HeldChange(&session.changing) {}
    explicit Change(Session* session) noexcept
        : HeldChange(session != nullptr ? &session->changing : nullptr) {}
};

/// Tag of a SessionLock for an operation known to only read the session.
struct OnlyReads {};
inline constexpr OnlyReads kOnlyReads{};

/// Holds a session's mutex for one operation; a session left half-changed at
/// a fork is refused (0xBFFA1190) before the operation touches it. The
/// operation is a change of the session for its whole run (Session::Change),
/// unless it is known to only read (kOnlyReads).
class SessionLock {
public:
    explicit SessionLock(Session& session)
        : lock(session.getMutex()), change(notLeftHalfChanged(session)) {}
    SessionLock(Session& session, OnlyReads)
        : lock(session.getMutex()), change(static_cast<Session*>(nullptr)) {
        notLeftHalfChanged(session);
    }
    SessionLock(const SessionLock&) = delete;
    SessionLock& operator=(const SessionLock&) = delete;

private:
    static Session* notLeftHalfChanged(Session& session) {
        if (session.leftHalfChanged())
            Session::refuseLeftHalfChanged();
        return &session;
    }

    // The mark ends before the mutex is let go.
    std::lock_guard<qvsupport::ForkAwareMutex> lock;
    Session::Change change;
};

/// Deleter of a pointer that holds one reference:
/// std::unique_ptr<S, atat::ReleaseReference>.
struct ReleaseReference {
    void operator()(Session* session) const { Session::releaseReference(session); }
};

namespace detail {
/// One round of waitUntilRefCountIsOne's wait (5 ms until a wall-clock
/// deadline). Replaceable so that tests need not wait in real time.
using SessionWaitSleep = void (*)();
extern SessionWaitSleep sessionWaitSleep;
void sleepFiveMilliseconds();
} // namespace detail

} // namespace atat
