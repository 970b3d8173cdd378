// The handle table of one C API: hands out handles, refuses a second session
// under a name already open, and keeps one reference to every session in it.
#pragma once

#include <sys/types.h>
#include <unistd.h>

#include <cstdint>
#include <limits>
#include <mutex>
#include <unordered_map>
#include <utility>
#include <vector>

#include "atat/Session.h"
#include "support/forkHeldMutex.h"
#include "support/unicode.h"

namespace atat {

/// S derives from atat::Session. The mutex is recursive, and the API's prepare
/// handler holds it across a fork for the forking thread.
/// Sessions still in the table when it goes are neither closed nor released.
template <class H, class S> class SessionManager {
public:
    using Handle = H;
    using SessionType = S;

    SessionManager() = default;
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

    qvsupport::ForkHeldMutex& getMutex() { return mutex; }

    /// The API's prepare handler: holds the table across the fork.
    void holdAcrossFork() {
        mutex.lock();
        forkingProcess = ::getpid();
    }
    /// The API's parent and child handlers. A program's child handler that
    /// runs before the child's may already have called the library: the
    /// table then took over its sessions at that call.
    void releaseAfterFork() {
        takeOverAfterFork();
        forkingProcess = 0;
        mutex.unlock();
    }

    /// The caller holds the mutex. Takes one reference for the table and
    /// returns the session's handle; 0 (nothing taken) when the table is full
    /// or a session of the same name ignoring case is in it. Handles count up
    /// from 1, wrap past the largest value and skip those in use.
    H addSession(S* session) {
        takeOverAfterFork();
        constexpr H kLast = std::numeric_limits<H>::max();
        if (entries.size() == static_cast<std::size_t>(kLast) || nextHandle == 0)
            return 0;
        if (hasSessionNamed(session->getName()))
            return 0;
        const H handle = nextHandle;
        entries.reserve(entries.size() + 1);
        index.emplace(handle, session);
        entries.emplace_back(handle, session);
        session->addReference();
        if (entries.size() == static_cast<std::size_t>(kLast)) {
            nextHandle = 0;
            return handle;
        }
        do {
            nextHandle = nextHandle == kLast ? 1 : nextHandle + 1;
        } while (contains(nextHandle));
        return handle;
    }

    /// Puts the session of `handle`, with one reference taken for the caller,
    /// or null into `out`, releasing the session `out` held before.
    void findSession(H handle, S*& out) {
        S* found = nullptr;
        {
            const std::lock_guard lock(mutex);
            takeOverAfterFork();
            const auto it = index.find(handle);
            if (it != index.end()) {
                found = it->second;
                found->addReference();
            }
        }
        S* previous = std::exchange(out, found);
        if (previous != nullptr)
            Session::releaseReference(previous);
    }

    /// The caller holds the mutex. Names are compared ignoring case.
    bool hasSessionNamed(const char* name) {
        const std::lock_guard lock(mutex);
        takeOverAfterFork();
        for (const auto& entry : entries)
            if (sameName(entry.second->getName(), name))
                return true;
        return false;
    }

    /// The caller holds the mutex. Erases the pair; the table's reference
    /// passes to the caller. Null for an unknown handle.
    S* removeSession(H handle) {
        const std::lock_guard lock(mutex);
        takeOverAfterFork();
        const auto found = index.find(handle);
        if (found == index.end())
            return nullptr;
        S* session = found->second;
        index.erase(found);
        for (auto it = entries.begin(); it != entries.end(); ++it) {
            if (it->first == handle) {
                entries.erase(it);
                break;
            }
        }
        return session;
    }

    /// When the library unloads (at the end of the process, after every exit
    /// handler): the pairs' storage is given back, the mutex stays, so that a
    /// call still running in another thread finds an empty table and refuses
    /// its handle. Sessions still in the table are neither closed nor released.
    void releaseStorage() noexcept {
        const std::lock_guard lock(mutex);
        std::vector<std::pair<H, S*>>().swap(entries);
        std::unordered_map<H, S*>().swap(index);
    }

    /// Test hook: the handle the next added session receives.
    void setNextHandle(H handle) {
        const std::lock_guard lock(mutex);
        nextHandle = handle;
    }
    std::size_t size() {
        const std::lock_guard lock(mutex);
        return entries.size();
    }

private:
    // Under the mutex. The first use of the table in a forked child, before
    // any of the child's threads can hold a session: what the parent's other
    // threads held is theirs for ever (Session::leftByVanishedThreads). Only
    // between a prepare handler and its parent or child handler does this
    // ask for the process id.
    void takeOverAfterFork() {
        if (forkingProcess == 0 || ::getpid() == forkingProcess)
            return;
        forkingProcess = 0;
        for (const auto& entry : entries)
            if (entry.second->leftByVanishedThreads())
                leftAtFork.push_back(entry.second);
    }

    static bool sameName(const char* a, const char* b) {
        return qvunicode::compareIgnoringCase(a ? a : "", b ? b : "") == 0;
    }
    bool contains(H handle) const { return index.count(handle) != 0; }

    H nextHandle = 1;
    std::vector<std::pair<H, S*>> entries;
    /// The same pairs by handle: a call's look-up costs the same with any
    /// number of sessions open.
    std::unordered_map<H, S*> index;
    qvsupport::ForkHeldMutex mutex;
    /// Set between the prepare handler and the parent's or child's handler.
    pid_t forkingProcess = 0;
    /// Sessions a thread of a parent process was using at a fork: never
    /// destroyed here, and kept reachable for the leak check.
    std::vector<S*> leftAtFork;
};

} // namespace atat
