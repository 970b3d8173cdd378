// The handle table of one C API: hands out handles, refuses a second session
// under a name already open, and keeps one reference to every session in it.
#pragma once

#include <atomic>
#include <cstdint>
#include <limits>
#include <memory>
#include <mutex>
#include <new>
#include <utility>
#include <vector>

#include "atat/Session.h"
#include "support/forkAware.h"
#include "support/forkAwareReaders.h"
#include "support/unicode.h"

namespace atat {

/// S derives from atat::Session. The mutex is recursive and fork-aware: a
/// child forked while a thread of its parent held it takes it over.
/// Sessions still in the table when it goes are neither closed nor released.
///
/// The pairs are replaced whole at each change, the new set published in one
/// store: a thread of a parent that forked in the middle of a change leaves
/// the child the set published last, never a half-changed one. Look-ups read
/// the set without the mutex; a replaced set is freed once none reads it.
template <class H, class S> class SessionManager {
public:
    using Handle = H;
    using SessionType = S;

    SessionManager() = default;
    /// The library's own tables are never destroyed (releaseStorage at unload).
    ~SessionManager() { delete current.load(std::memory_order_relaxed); }
    SessionManager(const SessionManager&) = delete;
    SessionManager& operator=(const SessionManager&) = delete;

    qvsupport::ForkAwareMutex& getMutex() { return mutex; }

    /// For tests only (set by a test, or by the device library for a test
    /// program that defines its hook): called by an add that gives its
    /// handle at each step, under the mutex (kHandleGiven: the opener holds
    /// the handle, the table not yet the session; kAdded: both).
    enum class AddStep { kHandleGiven, kAdded };
    static inline std::atomic<void (*)(AddStep) noexcept> addStepHook{nullptr};

    /// The caller holds the mutex. Takes one reference for the table and
    /// returns the session's handle; 0 (nothing taken) when the table is full
    /// or a session of the same name ignoring case is in it. Handles count up
    /// from 1, wrap past the largest value and skip those in use.
    /// GIVEN, when not null, receives the handle before the table holds the
    /// session, and a child forked in between finishes the add at its first
    /// use of the table: there the table never holds a session whose handle
    /// its opener does not hold.
    H addSession(S* session, H* given = nullptr) {
        const std::lock_guard lock(mutex);
        constexpr H kLast = std::numeric_limits<H>::max();
        const Pairs& now = pairs();
        if (now.entries.size() == static_cast<std::size_t>(kLast) || now.nextHandle == 0)
            return 0;
        if (hasSessionNamed(session->getName()))
            return 0;
        auto next = std::make_unique<Pairs>(now);
        const H handle = next->nextHandle;
        next->entries.emplace_back(handle, session);
        next->index.rebuild(next->entries);
        if (next->entries.size() == static_cast<std::size_t>(kLast)) {
            next->nextHandle = 0;
        } else {
            do {
                next->nextHandle = next->nextHandle == kLast ? 1 : next->nextHandle + 1;
            } while (next->index.find(next->nextHandle) != nullptr);
        }
        session->addReference();
        if (given != nullptr) {
            adding = {handle, session};
            std::atomic_signal_fence(std::memory_order_seq_cst);
            *given = handle;
            std::atomic_signal_fence(std::memory_order_seq_cst);
            step(AddStep::kHandleGiven);
        }
        publish(next.release());
        std::atomic_signal_fence(std::memory_order_seq_cst);
        if (given != nullptr)
            step(AddStep::kAdded);
        adding = {};
        return handle;
    }

    /// Puts the session of `handle`, with one reference taken for the caller,
    /// or null into `out`, releasing the session `out` held before.
    void findSession(H handle, S*& out) {
        S* found = nullptr;
        if (mutex.adoptedHere()) {
            // Every call looks its session up: threads on sessions of their
            // own must not wait for each other here.
            const qvsupport::ForkAwareReaders::Section reading(readers);
            found = referenced(current.load(std::memory_order_seq_cst), handle);
        } else {
            const std::lock_guard lock(mutex);
            found = referenced(current.load(std::memory_order_relaxed), handle);
        }
        S* previous = std::exchange(out, found);
        if (previous != nullptr)
            Session::releaseReference(previous);
    }

    /// Names are compared ignoring case.
    bool hasSessionNamed(const char* name) {
        const std::lock_guard lock(mutex);
        for (const auto& entry : pairs().entries)
            if (sameName(entry.second->getName(), name))
                return true;
        return false;
    }

    /// Erases the pair; the table's reference passes to the caller. Null for
    /// an unknown handle.
    S* removeSession(H handle) {
        const std::lock_guard lock(mutex);
        const Pairs& now = pairs();
        S* session = now.index.find(handle);
        if (session == nullptr)
            return nullptr;
        auto next = std::make_unique<Pairs>(now);
        for (auto it = next->entries.begin(); it != next->entries.end(); ++it) {
            if (it->first == handle) {
                next->entries.erase(it);
                break;
            }
        }
        next->index.rebuild(next->entries);
        publish(next.release());
        return session;
    }

    /// When the library unloads (at the end of the process, after every exit
    /// handler): the pairs' storage is given back, the mutex stays, so that a
    /// call still running in another thread finds an empty table and refuses
    /// its handle. Sessions still in the table are neither closed nor released.
    void releaseStorage() noexcept {
        const std::lock_guard lock(mutex);
        publish(nullptr);
    }

    /// Test hook: the handle the next added session receives.
    void setNextHandle(H handle) {
        const std::lock_guard lock(mutex);
        auto next = std::make_unique<Pairs>(pairs());
        next->nextHandle = handle;
        publish(next.release());
    }
    std::size_t size() {
        const std::lock_guard lock(mutex);
        return pairs().entries.size();
    }

private:
    /// The pairs by handle, open addressing over a power of two of slots, at
    /// least twice the pairs (so a search always meets a free slot): a call's
    /// look-up costs the same with any number of sessions open, and takes no
    /// division as a hash table's bucket does. Handles count up, so the
    /// handle itself spreads them. Rebuilt whole at each change of the pairs.
    class HandleIndex {
    public:
        void rebuild(const std::vector<std::pair<H, S*>>& entries) {
            std::size_t size = 4;
            while (size < 2 * entries.size())
                size *= 2;
            slots.assign(size, std::pair<H, S*>{H{}, nullptr});
            for (const auto& entry : entries) {
                std::size_t i = static_cast<std::size_t>(entry.first) & (size - 1);
                while (slots[i].second != nullptr)
                    i = (i + 1) & (size - 1);
                slots[i] = entry;
            }
        }
        /// Null for a handle not in use.
        S* find(H handle) const noexcept {
            if (slots.empty())
                return nullptr;
            const std::size_t mask = slots.size() - 1;
            for (std::size_t i = static_cast<std::size_t>(handle) & mask;; i = (i + 1) & mask) {
                if (slots[i].second == nullptr || slots[i].first == handle)
                    return slots[i].second;
            }
        }

    private:
        std::vector<std::pair<H, S*>> slots;
    };

    struct Pairs {
        H nextHandle = 1;
        std::vector<std::pair<H, S*>> entries;
        HandleIndex index;
    };

    // The session of HANDLE in NOW with one reference taken, or null.
    static S* referenced(const Pairs* now, H handle) {
        if (now == nullptr)
            return nullptr;
        S* session = now->index.find(handle);
        if (session != nullptr)
            session->addReference();
        return session;
    }

    // Under the mutex.
    const Pairs& pairs() {
        static const Pairs kNone;
        const Pairs* now = current.load(std::memory_order_relaxed);
        return now != nullptr ? *now : kNone;
    }
    // Under the mutex. The pairs replaced are freed once no look-up reads them.
    void publish(Pairs* next) noexcept {
        const Pairs* replaced = current.exchange(next, std::memory_order_seq_cst);
        if (replaced != nullptr) {
            readers.waitForReaders();
            delete replaced;
        }
    }

    // The first use of the table in a forked child, under the mutex, before
    // any of the child's threads can hold a session: what the parent's other
    // threads held is theirs for ever (Session::leftByVanishedThreads). A
    // change they were making is dropped with what it had made so far.
    // An add whose opener already held the handle is finished: its session
    // would otherwise stay out of the table with its reference counted, and
    // its opener's close of the handle would find nothing.
    static void adopt(void* table, bool heldAtFork) noexcept {
        auto* self = static_cast<SessionManager*>(table);
        if (heldAtFork) {
            new (&self->leftAtFork) std::vector<S*>;
            self->finishAdd();
        }
        self->adding = {};
        const Pairs* now = self->current.load(std::memory_order_relaxed);
        if (now == nullptr)
            return;
        for (const auto& entry : now->entries) {
            if (entry.second->leftByVanishedThreads()) {
                try {
                    self->leftAtFork.push_back(entry.second);
                } catch (...) {
                }
            }
        }
    }

    static void step(AddStep at) noexcept {
        if (const auto hook = addStepHook.load(std::memory_order_relaxed))
            hook(at);
    }

    // In a child, under the mutex, before any of its threads reads the table.
    void finishAdd() noexcept {
        if (adding.second == nullptr)
            return;
        const Pairs& now = pairs();
        if (now.index.find(adding.first) != nullptr)
            return; // published before the fork
        try {
            auto next = std::make_unique<Pairs>(now);
            next->entries.push_back(adding);
            next->index.rebuild(next->entries);
            while (next->index.find(next->nextHandle) != nullptr)
                next->nextHandle = next->nextHandle == std::numeric_limits<H>::max()
                                       ? 1
                                       : next->nextHandle + 1;
            // No reader of the child holds the set replaced.
            delete current.exchange(next.release(), std::memory_order_seq_cst);
        } catch (...) {
        }
    }

    static bool sameName(const char* a, const char* b) {
        return qvunicode::compareIgnoringCase(a ? a : "", b ? b : "") == 0;
    }

    std::atomic<Pairs*> current{nullptr};
    // Under the mutex: an add whose handle the opener holds, until the table
    // holds its session.
    std::pair<H, S*> adding{H{}, nullptr};
    qvsupport::ForkAwareMutex mutex{&adopt, this};
    qvsupport::ForkAwareReaders readers;
    /// Sessions a thread of a parent process was using at a fork: never
    /// destroyed here, and kept reachable for the leak check.
    std::vector<S*> leftAtFork;
};

} // namespace atat
