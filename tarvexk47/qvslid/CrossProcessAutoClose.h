// Automatic close across processes. A session that allows closing from any
// process is watched by a thread of its own process, which waits on a named
// semaphore; a requester writes "close requested" into the session's shared
// state word, posts the semaphore and waits for the watcher's answer on a
// second, reciprocal semaphore. Sessions of any other mode are closed
// directly through the close function.
//
// Objects of one watched session, with base name B and suffix
// X = "_" session "_" registering process id "_" registering start time
// (each written as a signed 32-bit number):
//   state word   B + "CrossProcessAutoCloseThreadSharedMemory" + X (4 bytes)
//   semaphore    B + "CrossProcessAutoCloseThreadSemaphore" + X
//   reciprocal   B + "CrossProcessAutoCloseThreadReciprocalSemaphore" + X
// They follow the access rule of the shared state: an object of another
// owner or group, or open to others, is refused and never used. Only a
// watcher makes them (under the automatic-close mutex); a requester opens
// them only when they exist. Once a watcher has ended and been joined, its
// process removes them under the same mutex, so nothing opens them again:
// those that still have them open (a requester waiting for an answer) keep
// using them. A watcher is stopped through the objects it holds, never
// through their names, which someone may have removed. The process lists them
// in its lifetime mark in the state folder before it makes them
// (ProcessLifetimeMark.h): those of a process that was killed are removed,
// under the same mutex, by a process of the same state folder that finds
// its mark free, and nothing else is.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "qvslid/AutoCloseManager.h"
#include "qvslid/CrossProcessSemaphore.h"
#include "qvslid/DriverStateFiles.h"
#include "qvslid/ForkOwnership.h"
#include "qvslid/Lockable.h"
#include "qvslid/ProcessLifetimeMark.h"
#include "qvslid/SharedMemory.h"
#include "qvslid/platform/ThreadController.h"

namespace qvslid {

/// The state word of a watched session.
enum AutoCloseState : std::uint32_t {
    kAutoCloseFresh = 0,          ///< segment just created, no watcher yet
    kAutoCloseRequested = 1,      ///< a close was requested
    kAutoCloseArmed = 2,          ///< the watcher waits
    kAutoCloseCancelled = 3,      ///< the watch was cancelled (also: unreadable)
};

/// Milliseconds a requester or a canceller waits for the answer of another
/// process's watcher, and a requester for that of this process's own.
inline constexpr std::uint32_t kAutoCloseReplyTimeout = 1000;

/// The wait of this process's requesters and cancellers from now on
/// (kAutoCloseReplyTimeout unless set): a run of many busy processes, where a
/// holder may answer late, sets more.
void setAutoCloseReplyTimeout(std::uint32_t milliseconds) noexcept;

/// The names of a watched session's shared objects.
struct CrossProcessAutoCloseNames {
    std::string stateSegment;
    std::string semaphore;
    std::string reciprocalSemaphore;

    static CrossProcessAutoCloseNames of(const std::string& baseName, const AutoCloseKey& key);
};

class CrossProcessAutoCloseSharedObjectsInterface {
public:
    virtual ~CrossProcessAutoCloseSharedObjectsInterface() = default;
    virtual SharedMemoryInterface& getStateSegment() noexcept = 0;
    virtual SemaphoreInterface& getSemaphore() noexcept = 0;
    virtual SemaphoreInterface& getReciprocalSemaphore() noexcept = 0;
};

class CrossProcessAutoCloseSharedObjects final : public CrossProcessAutoCloseSharedObjectsInterface {
public:
    CrossProcessAutoCloseSharedObjects(std::unique_ptr<SharedMemoryInterface> stateSegment,
                                       std::unique_ptr<SemaphoreInterface> semaphore,
                                       std::unique_ptr<SemaphoreInterface> reciprocal) noexcept;
    /// Reciprocal semaphore, semaphore, then the state segment.
    ~CrossProcessAutoCloseSharedObjects() override;

    SharedMemoryInterface& getStateSegment() noexcept override { return *m_stateSegment; }
    SemaphoreInterface& getSemaphore() noexcept override { return *m_semaphore; }
    SemaphoreInterface& getReciprocalSemaphore() noexcept override { return *m_reciprocal; }

private:
    std::unique_ptr<SharedMemoryInterface> m_stateSegment;
    std::unique_ptr<SemaphoreInterface> m_semaphore;
    std::unique_ptr<SemaphoreInterface> m_reciprocal;
};

class CrossProcessAutoCloseSharedObjectsFactoryInterface {
public:
    virtual ~CrossProcessAutoCloseSharedObjectsFactoryInterface() = default;
    /// The key's objects, opened or created; null with the error in the
    /// status when one cannot be (nothing further is opened).
    virtual std::unique_ptr<CrossProcessAutoCloseSharedObjectsInterface>
    create(const AutoCloseKey& key, qverr_Status* status) noexcept = 0;
    /// The key's objects when its semaphore exists (a watcher made them);
    /// null without an error when it does not.
    virtual std::unique_ptr<CrossProcessAutoCloseSharedObjectsInterface>
    openExisting(const AutoCloseKey& key, qverr_Status* status) noexcept = 0;
    /// Removes the key's objects from the system (and from this process's
    /// list).
    virtual void remove(const AutoCloseKey& key) noexcept = 0;
    /// Makes and holds this process's lifetime mark (once).
    virtual void markThisProcess() noexcept = 0;
    /// Removes the objects that processes of this state folder listed, whose
    /// marks prove them ended.
    virtual void removeOfEndedProcesses() noexcept = 0;
    /// The same for the process RUN alone.
    virtual void removeOfEndedProcess(const ProcessIdentity& run) noexcept = 0;
};

/// Under the automatic-close mutex, but for openExisting.
class CrossProcessAutoCloseSharedObjectsFactory final
    : public CrossProcessAutoCloseSharedObjectsFactoryInterface {
public:
    CrossProcessAutoCloseSharedObjectsFactory(const char* baseName, std::size_t segmentSize);
    /// Lists the key in this process's mark (held first) when it names this
    /// process as its registering one, then makes the objects; refused once
    /// the process ended its names (endOfProcess).
    std::unique_ptr<CrossProcessAutoCloseSharedObjectsInterface>
    create(const AutoCloseKey& key, qverr_Status* status) noexcept override;
    std::unique_ptr<CrossProcessAutoCloseSharedObjectsInterface>
    openExisting(const AutoCloseKey& key, qverr_Status* status) noexcept override;
    void remove(const AutoCloseKey& key) noexcept override;
    void markThisProcess() noexcept override;
    void removeOfEndedProcesses() noexcept override;
    void removeOfEndedProcess(const ProcessIdentity& run) noexcept override;
    /// The process ends, its calls may still run: the objects it listed lose
    /// their names (whoever holds them open keeps using them), then its mark
    /// goes, each once. From then on it makes neither objects (create is
    /// refused, -52032) nor a mark. Nothing in a forked child of what its
    /// parent made.
    void endOfProcess() noexcept;

private:
    std::unique_ptr<CrossProcessAutoCloseSharedObjectsInterface>
    open(const AutoCloseKey& key, bool mustExist, qverr_Status* status) noexcept;
    /// Removes the objects of the watcher that SUFFIX (a line of an ended
    /// run's list) names, when it names RUN as its registering process.
    void removeListed(const ProcessIdentity& run, std::string_view suffix, const StateFolder& shm,
                      const StateFolder& lock) noexcept;

    std::string m_baseName;
    std::size_t m_segmentSize;
    ProcessLifetimeMark m_mark;
};

/// The watcher of one session: a thread body.
class CrossProcessAutoCloseThreadInterface : public tarvexk47::nQVAPAL000::iThread {
public:
    /// True once run has returned, or is about to.
    virtual bool hasEnded() const noexcept = 0;
    /// The objects it waits on, for as long as it exists.
    virtual CrossProcessAutoCloseSharedObjectsInterface& objects() noexcept = 0;
};

class CrossProcessAutoCloseThread final : public CrossProcessAutoCloseThreadInterface {
public:
    CrossProcessAutoCloseThread(std::unique_ptr<CrossProcessAutoCloseSharedObjectsInterface> objects,
                                std::uint32_t session, CloseFunction closeFunction) noexcept;
    /// Waits for a post; closes the session when the state word asks for it,
    /// answers on the reciprocal semaphore and ends.
    void run() override;
    bool hasEnded() const noexcept override { return m_ended.load(); }
    CrossProcessAutoCloseSharedObjectsInterface& objects() noexcept override { return *m_objects; }

private:
    void runOnce() noexcept;

    std::unique_ptr<CrossProcessAutoCloseSharedObjectsInterface> m_objects;
    std::uint32_t m_session;
    CloseFunction m_closeFunction;
    std::atomic<bool> m_ended{false};
};

class CrossProcessAutoCloseThreadFactoryInterface {
public:
    virtual ~CrossProcessAutoCloseThreadFactoryInterface() = default;
    virtual void setCloseFunction(CloseFunction function, qverr_Status* status) noexcept = 0;
    /// A watcher over the key's objects, its state word armed.
    virtual std::unique_ptr<CrossProcessAutoCloseThreadInterface>
    create(const AutoCloseKey& key, qverr_Status* status) noexcept = 0;
    /// Removes the objects of the key's watcher, which has ended.
    virtual void remove(const AutoCloseKey& key) noexcept = 0;
    /// Makes and holds this process's lifetime mark (once).
    virtual void markThisProcess() noexcept = 0;
    /// Removes the objects of every watcher whose process is proven ended.
    virtual void removeOfEndedProcesses() noexcept = 0;
    /// Those of the process RUN, when it is proven ended.
    virtual void removeOfEndedProcess(const ProcessIdentity& run) noexcept = 0;
};

class CrossProcessAutoCloseThreadFactory final : public CrossProcessAutoCloseThreadFactoryInterface {
public:
    explicit CrossProcessAutoCloseThreadFactory(
        CrossProcessAutoCloseSharedObjectsFactoryInterface& objects);
    void setCloseFunction(CloseFunction function, qverr_Status* status) noexcept override;
    std::unique_ptr<CrossProcessAutoCloseThreadInterface>
    create(const AutoCloseKey& key, qverr_Status* status) noexcept override;
    void remove(const AutoCloseKey& key) noexcept override { m_objects.remove(key); }
    void markThisProcess() noexcept override { m_objects.markThisProcess(); }
    void removeOfEndedProcesses() noexcept override { m_objects.removeOfEndedProcesses(); }
    void removeOfEndedProcess(const ProcessIdentity& run) noexcept override {
        m_objects.removeOfEndedProcess(run);
    }

private:
    CrossProcessAutoCloseSharedObjectsFactoryInterface& m_objects;
    CloseFunction m_closeFunction = nullptr;
};

/// The requesting side of one watched session.
class CrossProcessAutoCloseThreadSignallerInterface {
public:
    virtual ~CrossProcessAutoCloseThreadSignallerInterface() = default;
    /// Ends the watch: an armed watcher is woken and answers without closing
    /// (true once it answered, or once another process's watcher timed out or
    /// this process's own ended); a pending request is turned off and its
    /// watcher woken, in case its requester ended before it could (false),
    /// and a watch that has ended is left alone (false).
    virtual bool cancel(qverr_Status* status) noexcept = 0;
    /// Ends the watch as its process ends, without waiting: an armed watcher
    /// is woken and answers without closing; a pending request is served (its
    /// watcher is woken for it, whether its requester still lives or not).
    virtual void endWatch(qverr_Status* status) noexcept = 0;
    /// Asks an armed watcher to close its session, or joins a request on its
    /// way (waking the watcher again, in case that requester ended before it
    /// could); true when the watcher answered in time. A watch that was
    /// cancelled or never armed is not asked (false, nothing reported).
    virtual bool requestClose(qverr_Status* status) noexcept = 0;
};

class CrossProcessAutoCloseThreadSignaller final : public CrossProcessAutoCloseThreadSignallerInterface {
public:
    /// WATCHER: this process's watcher over OBJECTS, which outlives the
    /// signaller; null for another process's.
    explicit CrossProcessAutoCloseThreadSignaller(
        std::unique_ptr<CrossProcessAutoCloseSharedObjectsInterface> objects,
        const CrossProcessAutoCloseThreadInterface* watcher = nullptr) noexcept;
    bool cancel(qverr_Status* status) noexcept override;
    void endWatch(qverr_Status* status) noexcept override;
    bool requestClose(qverr_Status* status) noexcept override;

private:
    /// Waits for the answer to a cancel.
    void awaitCancelAnswer(qverr_Status* status) noexcept;

    std::unique_ptr<CrossProcessAutoCloseSharedObjectsInterface> m_objects;
    const CrossProcessAutoCloseThreadInterface* m_watcher;
    std::uint32_t m_replyTimeout;
};

class CrossProcessAutoCloseThreadSignallerFactoryInterface {
public:
    virtual ~CrossProcessAutoCloseThreadSignallerFactoryInterface() = default;
    /// A signaller over the objects of the key's watcher; null without an
    /// error when no watcher made them or they were removed.
    virtual std::unique_ptr<CrossProcessAutoCloseThreadSignallerInterface>
    create(const AutoCloseKey& key, qverr_Status* status) noexcept = 0;
    /// A signaller over the objects of WATCHER, a watcher of this process
    /// that outlives the signaller (they are not opened again by their names).
    virtual std::unique_ptr<CrossProcessAutoCloseThreadSignallerInterface>
    borrow(CrossProcessAutoCloseThreadInterface& watcher, qverr_Status* status) noexcept = 0;
};

class CrossProcessAutoCloseThreadSignallerFactory final
    : public CrossProcessAutoCloseThreadSignallerFactoryInterface {
public:
    explicit CrossProcessAutoCloseThreadSignallerFactory(
        CrossProcessAutoCloseSharedObjectsFactoryInterface& objects);
    std::unique_ptr<CrossProcessAutoCloseThreadSignallerInterface>
    create(const AutoCloseKey& key, qverr_Status* status) noexcept override;
    std::unique_ptr<CrossProcessAutoCloseThreadSignallerInterface>
    borrow(CrossProcessAutoCloseThreadInterface& watcher, qverr_Status* status) noexcept override;

private:
    CrossProcessAutoCloseSharedObjectsFactoryInterface& m_objects;
};

/// Automatic close of this process's sessions and of other processes'.
/// Nothing given is owned. The automatic-close mutex guards the watcher map.
/// A watcher that has ended is joined, and its objects removed, when it is
/// stopped, by the next start or stop, or at the latest when the manager goes.
class AutoCloseManager final : public AutoCloseManagerInterface {
public:
    AutoCloseManager(CrossProcessAutoCloseThreadFactoryInterface& threads,
                     CrossProcessAutoCloseThreadSignallerFactoryInterface& signallers,
                     LockableInterface& autoCloseMutex);
    /// Stops every watcher of this process, whatever it answers, joins it and
    /// removes its objects. In a forked child, whose watchers are its
    /// parent's, it only forgets them.
    ~AutoCloseManager() override;
    AutoCloseManager(const AutoCloseManager&) = delete;
    AutoCloseManager& operator=(const AutoCloseManager&) = delete;

    void setCloseFunction(CloseFunction function, qverr_Status* status) noexcept override;
    /// -52003 without a close function; a key watched already changes nothing.
    void startWatcher(const AutoCloseKey& key, qverr_Status* status) noexcept override;
    /// -52003 without a close function. A watcher that answered the stop is
    /// joined and forgotten; one handling a request stays until it has ended.
    void stopWatcher(const AutoCloseKey& key, qverr_Status* status) noexcept override;
    /// Mode 2 through the watcher (the mutex released while it answers), any
    /// other mode directly. A session whose watcher's objects do not exist
    /// is not asked (nothing would answer).
    void close(const AutoCloseKey& key, std::uint32_t mode, qverr_Status* status) noexcept override;
    void closeDirect(const AutoCloseKey& key) noexcept override;
    /// Under the mutex; a key this process watches is left alone.
    void reclaim(const AutoCloseKey& key) noexcept override;
    /// Under the mutex: marks this process first.
    void reclaimEnded() noexcept override;

    /// Whether this process watches the key.
    bool isWatching(const AutoCloseKey& key) noexcept;

    /// Ends every watcher of this process and joins it (outside the mutex: a
    /// watcher busy closing its session takes it), then removes its objects.
    /// SERVE: a pending request is served first, for a process that ends
    /// while what the close function uses still exists; otherwise it is
    /// turned off. Nothing in a forked child's copy (they are its parent's).
    void stopAll(bool serve) noexcept;

private:
    struct KeyOrder {
        bool operator()(const AutoCloseKey& a, const AutoCloseKey& b) const noexcept;
    };
    struct Watcher {
        std::shared_ptr<CrossProcessAutoCloseThreadInterface> thread;
        std::shared_ptr<tarvexk47::nQVAPAL000::tThreadController> controller;
    };

    bool checkCloseFunction(qverr_Status* status) const noexcept;
    /// A signaller for the key: over the objects of this process's watcher
    /// when it watches the key (mutex held), else over those its name opens.
    std::unique_ptr<CrossProcessAutoCloseThreadSignallerInterface>
    signallerFor(const AutoCloseKey& key, qverr_Status* status) noexcept;
    /// Joins the key's watcher, forgets it and removes its objects (mutex held).
    void joinAndForget(const AutoCloseKey& key) noexcept;
    /// joinAndForget for every watcher that has ended (mutex held).
    void forgetEnded() noexcept;

    std::atomic<CloseFunction> m_closeFunction{nullptr};
    CrossProcessAutoCloseThreadFactoryInterface& m_threads;
    CrossProcessAutoCloseThreadSignallerFactoryInterface& m_signallers;
    LockableInterface& m_autoCloseMutex;
    std::map<AutoCloseKey, Watcher, KeyOrder> m_watchers;
    ForkOwnership m_ownership;
};

} // namespace qvslid
