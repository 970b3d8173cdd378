// The process's session-information manager and everything it stands on,
// created on first use. The table lives in the machine-wide growable area
// "TarvexSessionInformation"; the manager sees it only through its interfaces.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "qvslid/MutexCrossProcess.h"
#include "qvslid/CrossProcessAutoClose.h"
#include "qvslid/SessionInformationManager.h"

namespace qvslid {

class SessionInformationManagerSingleton {
public:
    /// The manager of the process, created on first use; null when the status
    /// holds an error. A failed creation fails every later call with the
    /// same error.
    static SessionInformationManagerInterface* getManager(qverr_Status* status) noexcept;

    /// An instance of its own (the process's one is built at load).
    SessionInformationManagerSingleton();
    ~SessionInformationManagerSingleton();
    SessionInformationManagerSingleton(const SessionInformationManagerSingleton&) = delete;
    SessionInformationManagerSingleton& operator=(const SessionInformationManagerSingleton&) = delete;

    /// getManager of this instance.
    SessionInformationManagerInterface* manager(qverr_Status* status) noexcept;

private:
    void create(qverr_Status* status) noexcept;

    // Destroyed in reverse: mutex, manager, automatic close (its watchers
    // joined), its mutex, table, factories.
    qverr::ScopedStatus m_status;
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
    std::recursive_mutex m_mutex;
};

} // namespace qvslid
