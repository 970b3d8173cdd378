#include "qvslid/SessionInformationManagerSingleton.h"

#include <atomic>
#include <cstdlib>
#include <mutex>
#include <new>
#include <utility>

#include "qvslid/SessionInformationErrors.h"
#include "qvslid/SharedMemorySegments.h"
#include "support/atUnload.h"

namespace qvslid {

namespace {

SessionInformationManagerSingleton g_singleton;
std::atomic<bool> g_exitHookRegistered{false};
std::atomic<bool> g_exitHookRan{false};

void endWatchersOfTheProcess(void*) {
    g_exitHookRan.store(true);
    g_singleton.stopWatchers(true);
}

// After every exit handler, before this library's statics go (they do only
// when no call is in progress): the watchers that threads, or exit handlers
// registered before the first session, started after the hook above ran. A
// request still pending is turned off: other libraries may be going. Then
// the names the process made go, also while calls keep what they name.
__attribute__((destructor)) void endWatchersStartedLate() {
    if (g_exitHookRan.load())
        g_singleton.stopWatchers(false);
    g_singleton.endNames();
}

constexpr const char* kTableName = "TarvexSessionInformation";
constexpr const char* kAutoCloseMutexName = "TarvexSessionInformationAutoCloseManagerMutex";

void raiseMemoryFull(qverr_Status* status) {
    raise(status, kErrorManagerMemoryFull, QVSLID_SITE(kErrorManagerMemoryFull));
}

} // namespace

SessionInformationManagerInterface*
SessionInformationManagerSingleton::getManager(qverr_Status* status) noexcept {
    return g_singleton.manager(status);
}

void SessionInformationManagerSingleton::endWatchersAtExit() noexcept {
    // From a shared library, the hook runs at its unload too. A forked child
    // inherits the hook, which then ends the child's own watchers.
    if (!g_exitHookRegistered.exchange(true))
        qvsupport::runAtUnload(&endWatchersOfTheProcess);
}

SessionInformationManagerSingleton::SessionInformationManagerSingleton()
    : m_processChecker(kTableName), m_sharedObjectsFactory(kTableName, sizeof(std::uint32_t)),
      m_threadFactory(m_sharedObjectsFactory),
      m_signallerFactory(m_sharedObjectsFactory) {}

void SessionInformationManagerSingleton::stopWatchers(bool serve) noexcept {
    AutoCloseManager* autoClose = nullptr;
    {
        const std::lock_guard guard(m_mutex);
        if (!m_ownership.inherited())
            autoClose = m_autoCloseManager.get();
    }
    if (autoClose != nullptr)
        autoClose->stopAll(serve);
}

void SessionInformationManagerSingleton::endNames() noexcept {
    LockableInterface* autoCloseMutex = nullptr;
    {
        const std::lock_guard guard(m_mutex);
        if (m_ownership.inherited())
            return;
        // Without the mutex this process made neither a mark nor objects; a
        // call that makes it from now on ends them as it does (create).
        m_namesEnded = true;
        autoCloseMutex = m_autoCloseMutex.get();
    }
    if (autoCloseMutex != nullptr)
        endNamesUnder(*autoCloseMutex);
}

void SessionInformationManagerSingleton::endNamesUnder(LockableInterface& autoCloseMutex) noexcept {
    qverr::ScopedStatus status;
    const tScopedLock lock(autoCloseMutex, status.get());
    if (lock.taken())
        m_sharedObjectsFactory.endOfProcess();
}

SessionInformationManagerSingleton::~SessionInformationManagerSingleton() {
    // The watchers end first, while everything they use exists; a request
    // still pending is turned off (what the close function uses may be gone
    // by now). Without m_mutex: a watcher closing its session takes it.
    stopWatchers(false);
    const std::lock_guard guard(m_mutex);
    m_made.store(nullptr);
    m_manager.reset();
    m_autoCloseManager.reset();
    m_autoCloseMutex.reset();
    m_table.reset();
}

SessionInformationManagerInterface*
SessionInformationManagerSingleton::manager(qverr_Status* status) noexcept {
    if (failed(status))
        return nullptr;
    // A forked child's copy of m_made is its parent's manager: it takes the
    // locked path, which drops what it inherited.
    if (!m_ownership.inherited())
        if (SessionInformationManagerInterface* made = m_made.load())
            return made;
    const std::lock_guard guard(m_mutex);
    if (m_ownership.inherited())
        forgetInherited();
    if (!m_manager) {
        // A failed creation is not kept: a shortage of descriptors or memory
        // passes, and the next caller tries again with what this one built.
        create(status);
        if (m_manager)
            m_made.store(m_manager.get());
    }
    return failed(status) ? nullptr : m_manager.get();
}

void SessionInformationManagerSingleton::forgetInherited() noexcept {
    m_made.store(nullptr);
    if (std::exchange(m_leaveInherited, false)) {
        // Half made by a thread that is not here: left as they are.
        static_cast<void>(m_manager.release());
        static_cast<void>(m_autoCloseManager.release());
        static_cast<void>(m_autoCloseMutex.release());
        static_cast<void>(m_table.release());
    }
    m_manager.reset();
    m_autoCloseManager.reset();
    m_autoCloseMutex.reset();
    m_table.reset();
    m_namesEnded = false;
    m_ownership.adopt();
}

void SessionInformationManagerSingleton::create(qverr_Status* status) noexcept {
    if (!m_table) {
        std::unique_ptr<GrowableSharedMemory> memory(new (std::nothrow)
                                                         GrowableSharedMemory(kTableName, status));
        if (!memory) {
            raiseMemoryFull(status);
            return;
        }
        if (failed(status))
            return;
        std::unique_ptr<SessionInformationTable> table(
            new (std::nothrow) SessionInformationTable(std::move(memory)));
        if (!table) {
            raiseMemoryFull(status);
            return;
        }
        {
            tScopedLock lock(*table, status);
            table->initialise(status);
        }
        // Kept only once it is initialised: the next attempt makes it anew.
        if (failed(status))
            return;
        m_table = std::move(table);
    }
    if (!m_autoCloseMutex) {
        std::unique_ptr<MutexCrossProcess> mutex(new (std::nothrow)
                                                     MutexCrossProcess(kAutoCloseMutexName, status));
        if (!mutex) {
            raiseMemoryFull(status);
            return;
        }
        if (failed(status))
            return;
        m_autoCloseMutex = std::move(mutex);
        if (m_namesEnded)
            endNamesUnder(*m_autoCloseMutex);
    }
    if (!m_autoCloseManager) {
        m_autoCloseManager.reset(new (std::nothrow) AutoCloseManager(
            m_threadFactory, m_signallerFactory, *m_autoCloseMutex));
        if (!m_autoCloseManager) {
            raiseMemoryFull(status);
            return;
        }
    }
    std::unique_ptr<SessionInformationManager> manager(new (std::nothrow) SessionInformationManager(
        *m_autoCloseManager, m_processChecker, *m_table, status));
    if (!manager)
        raiseMemoryFull(status);
    else if (!failed(status))
        m_manager = std::move(manager);
}

} // namespace qvslid
