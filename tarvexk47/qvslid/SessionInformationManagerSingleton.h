// The process's session-information manager and everything it stands on,
// created on first use. The table lives in the machine-wide growable area
// "TarvexSessionInformation"; the manager sees it only through its interfaces.
// A child forked without exec that uses the driver gets a manager of its own:
// its parent's stays with its parent.
#pragma once

#include <atomic>
#include <memory>

#include "qvslid/CrossProcessAutoClose.h"
#include "qvslid/ForkOwnership.h"
#include "qvslid/MutexCrossProcess.h"
#include "qvslid/SessionInformationManager.h"
#include "support/forkAware.h"

namespace qvslid {

class SessionInformationManagerSingleton {
public:
    /// The manager of the process, created on first use; null when the status
    /// holds an error. A failed creation is not kept: the next call tries
    /// again, with what the failed one built.
    static SessionInformationManagerInterface* getManager(qverr_Status* status) noexcept;

    /// From the first call on, the process's watchers are ended (a pending
    /// request served) by an exit hook, or at unload, that runs before the
    /// statics of the libraries loaded or first used until then are destroyed:
    /// the close function a watcher runs uses them. Called once a session is
    /// fully made, so that what its close uses exists already.
    static void endWatchersAtExit() noexcept;

    /// An instance of its own (the process's one is built at load).
    SessionInformationManagerSingleton();
    ~SessionInformationManagerSingleton();
    SessionInformationManagerSingleton(const SessionInformationManagerSingleton&) = delete;
    SessionInformationManagerSingleton& operator=(const SessionInformationManagerSingleton&) = delete;

    /// getManager of this instance.
    SessionInformationManagerInterface* manager(qverr_Status* status) noexcept;

    /// Ends this instance's watchers (AutoCloseManager::stopAll), without
    /// m_mutex: a watcher closing its session takes it.
    void stopWatchers(bool serve) noexcept;
    /// At the end of the process, whatever its calls do: the names of the
    /// objects this instance made in the system and its lifetime mark go
    /// (CrossProcessAutoCloseSharedObjectsFactory::endOfProcess), under the
    /// automatic-close mutex.
    void endNames() noexcept;

private:
    void create(qverr_Status* status) noexcept;
    /// endNames under AUTO_CLOSE_MUTEX.
    void endNamesUnder(LockableInterface& autoCloseMutex) noexcept;
    /// Drops what a forked child inherited (its locks, marks and watchers are
    /// left to the parent), so that the child makes its own.
    void forgetInherited() noexcept;
    // A child forked while a thread of its parent was making these objects
    // leaves them as they are, half made.
    static void adopt(void* singleton, bool heldAtFork) noexcept {
        if (heldAtFork)
            static_cast<SessionInformationManagerSingleton*>(singleton)->m_leaveInherited = true;
    }

    // Destroyed in reverse: mutex, manager, automatic close (its watchers
    // joined), its mutex, table, factories.
    ProcessChecker m_processChecker;
    CrossProcessAutoCloseSharedObjectsFactory m_sharedObjectsFactory;
    CrossProcessAutoCloseThreadFactory m_threadFactory;
    CrossProcessAutoCloseThreadSignallerFactory m_signallerFactory;
    std::unique_ptr<SessionInformationTable> m_table;
    std::unique_ptr<MutexCrossProcess> m_autoCloseMutex;
    std::unique_ptr<AutoCloseManager> m_autoCloseManager;
    std::unique_ptr<SessionInformationManager> m_manager;
    // m_manager once made: handed out without m_mutex, which creation holds
    // while it takes the table's lock, so that a caller that holds the table's
    // lock (an accessory's nested initialisation) takes no lock here.
    std::atomic<SessionInformationManagerInterface*> m_made{nullptr};
    // Never held across a fork: a child takes it over from a thread it does
    // not have, and nothing of the machine-wide table is part of a fork.
    qvsupport::ForkAwareMutex m_mutex{&adopt, this};
    bool m_leaveInherited = false;
    // Set by endNames, under m_mutex.
    bool m_namesEnded = false;
    ForkOwnership m_ownership;
};

} // namespace qvslid
