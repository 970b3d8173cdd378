// The driver's registry of open sessions: before a new session takes a
// device, conflicting recorded sessions are closed when they allow it and do
// not outrank it, else the new session is refused; then it is recorded, and
// its record is removed when it closes.
//
// Every operation after unlock takes the caller's scoped lock on the manager
// as the sign that the table lock is held; none takes or checks it itself.
// Every operation does nothing (false) when the status already holds an
// error.
//
// The table can be written by others, so the manager trusts only what this
// process registered itself: a record naming this process as its registrar
// counts as this process's own only when this process registered it, and a
// parent session is closed only when this process registered it.
#pragma once

#include <cstdint>
#include <vector>

#include "qvslid/AutoCloseManager.h"
#include "qvslid/SessionInformationTable.h"
#include "qvslid/SessionPolicy.h"
#include "support/htl.h"

namespace qvslid {

/// Every channel bit.
inline constexpr std::uint64_t kAllChannels = ~std::uint64_t{0};

class SessionInformationManagerInterface : public LockableInterface {
public:
    virtual void setCloseFunction(const tScopedLock& lock, CloseFunction function,
                                  qverr_Status* status) noexcept = 0;
    /// True when no conflicting session refuses the new one (nothing closed).
    virtual bool canOpenSession(const tScopedLock& lock, const DeviceKey& device,
                                const ProcessIdentity& client, std::uint32_t usageClass,
                                std::uint64_t channelMask, std::int32_t priority,
                                std::uint32_t coexistence, qverr_Status* status) noexcept = 0;
    virtual bool canOpenSessionInThisProcess(const tScopedLock& lock, const DeviceKey& device,
                                             std::uint32_t usageClass, std::uint64_t channelMask,
                                             std::int32_t priority,
                                             qverr_Status* status) noexcept = 0;
    /// closeConflictingSessions for the calling process, usage class 2, every
    /// channel, priority 0.
    virtual void reserveWholeDevice(const tScopedLock& lock, const DeviceKey& device,
                                    std::int32_t errorCode, qverr_Status* status) noexcept = 0;
    /// Closes the conflicting sessions when all of them can be closed; else
    /// (errorCode not 0) errorCode goes into the status.
    virtual void closeConflictingSessions(const tScopedLock& lock, const DeviceKey& device,
                                          const ProcessIdentity& client, std::int32_t errorCode,
                                          std::uint32_t usageClass, std::uint64_t channelMask,
                                          std::int32_t priority, std::uint32_t coexistence,
                                          qverr_Status* status) noexcept = 0;
    virtual void closeConflictingSessionsInThisProcess(const tScopedLock& lock,
                                                       const DeviceKey& device,
                                                       std::int32_t errorCode,
                                                       std::uint32_t usageClass,
                                                       std::uint64_t channelMask,
                                                       std::int32_t priority,
                                                       qverr_Status* status) noexcept = 0;
    /// True when a live record of the device exists; dead records met are erased.
    virtual bool isDeviceInUse(const tScopedLock& lock, const DeviceKey& device,
                               qverr_Status* status) noexcept = 0;
    /// True when a live record of the device has the same behaviour and usage
    /// class and shares a channel; dead records met are erased.
    virtual bool hasSimilarSession(const tScopedLock& lock, const DeviceKey& device,
                                   std::uint32_t autoCloseBehavior, std::uint32_t usageClass,
                                   std::uint64_t channelMask, qverr_Status* status) noexcept = 0;
    /// Records the session; its watcher starts first when its behaviour is 2.
    virtual void registerSession(const tScopedLock& lock, const DeviceKey& device,
                                 const ProcessIdentity& client,
                                 const SessionRegistration& registration,
                                 qverr_Status* status) noexcept = 0;
    /// registerSession for the calling process, coexistence 0.
    virtual void registerSessionInThisProcess(const tScopedLock& lock, const DeviceKey& device,
                                              const SessionRegistration& registration,
                                              qverr_Status* status) noexcept = 0;
    /// The masks of the device's live records in table order; dead records
    /// met are erased.
    virtual void getChannelMasks(const tScopedLock& lock, const DeviceKey& device,
                                 qvhtl::Vector<std::uint64_t>& masks,
                                 qverr_Status* status) noexcept = 0;
    /// The device's live records in table order, valid while the lock is held;
    /// nothing is erased.
    virtual void getSessions(const tScopedLock& lock, const DeviceKey& device,
                             qvhtl::Vector<SessionInfoView>& sessions,
                             qverr_Status* status) noexcept = 0;
    /// The session's record no longer names a parent session.
    virtual void disableParentAutoClose(const tScopedLock& lock, std::uint32_t session,
                                        qverr_Status* status) noexcept = 0;
    /// Removes the session's record (its watcher stopped), then closes its
    /// parent session, whatever the watcher's stop gave; nothing when there
    /// is no such record.
    virtual void unregisterSession(const tScopedLock& lock, std::uint32_t session,
                                   const ProcessIdentity& client, qverr_Status* status) noexcept = 0;
    virtual void unregisterSessionInThisProcess(const tScopedLock& lock, std::uint32_t session,
                                                qverr_Status* status) noexcept = 0;
};

class SessionInformationManager final : public SessionInformationManagerInterface {
public:
    /// Nothing is owned. Removes the records left over (stale) at once, and
    /// the objects of the watchers of ended processes.
    SessionInformationManager(AutoCloseManagerInterface& autoCloseManager,
                              const ProcessCheckerInterface& processChecker,
                              SessionInformationTable& table, qverr_Status* status) noexcept;
    /// Removes the stale records, this process's own among them.
    ~SessionInformationManager() override;
    SessionInformationManager(const SessionInformationManager&) = delete;
    SessionInformationManager& operator=(const SessionInformationManager&) = delete;

    void lock(qverr_Status* status) noexcept override { m_table.lock(status); }
    void unlock() noexcept override { m_table.unlock(); }
    bool isLocked() const noexcept override { return m_table.isLocked(); }
    std::int32_t levelsHeldByThisThread() const noexcept override {
        return m_table.levelsHeldByThisThread();
    }

    void setCloseFunction(const tScopedLock& lock, CloseFunction function,
                          qverr_Status* status) noexcept override;
    bool canOpenSession(const tScopedLock& lock, const DeviceKey& device,
                        const ProcessIdentity& client, std::uint32_t usageClass,
                        std::uint64_t channelMask, std::int32_t priority,
                        std::uint32_t coexistence, qverr_Status* status) noexcept override;
    bool canOpenSessionInThisProcess(const tScopedLock& lock, const DeviceKey& device,
                                     std::uint32_t usageClass, std::uint64_t channelMask,
                                     std::int32_t priority, qverr_Status* status) noexcept override;
    void reserveWholeDevice(const tScopedLock& lock, const DeviceKey& device,
                            std::int32_t errorCode, qverr_Status* status) noexcept override;
    void closeConflictingSessions(const tScopedLock& lock, const DeviceKey& device,
                                  const ProcessIdentity& client, std::int32_t errorCode,
                                  std::uint32_t usageClass, std::uint64_t channelMask,
                                  std::int32_t priority, std::uint32_t coexistence,
                                  qverr_Status* status) noexcept override;
    void closeConflictingSessionsInThisProcess(const tScopedLock& lock, const DeviceKey& device,
                                               std::int32_t errorCode, std::uint32_t usageClass,
                                               std::uint64_t channelMask, std::int32_t priority,
                                               qverr_Status* status) noexcept override;
    bool isDeviceInUse(const tScopedLock& lock, const DeviceKey& device,
                       qverr_Status* status) noexcept override;
    bool hasSimilarSession(const tScopedLock& lock, const DeviceKey& device,
                           std::uint32_t autoCloseBehavior, std::uint32_t usageClass,
                           std::uint64_t channelMask, qverr_Status* status) noexcept override;
    void registerSession(const tScopedLock& lock, const DeviceKey& device,
                         const ProcessIdentity& client, const SessionRegistration& registration,
                         qverr_Status* status) noexcept override;
    void registerSessionInThisProcess(const tScopedLock& lock, const DeviceKey& device,
                                      const SessionRegistration& registration,
                                      qverr_Status* status) noexcept override;
    void getChannelMasks(const tScopedLock& lock, const DeviceKey& device,
                         qvhtl::Vector<std::uint64_t>& masks,
                         qverr_Status* status) noexcept override;
    void getSessions(const tScopedLock& lock, const DeviceKey& device,
                     qvhtl::Vector<SessionInfoView>& sessions,
                     qverr_Status* status) noexcept override;
    void disableParentAutoClose(const tScopedLock& lock, std::uint32_t session,
                                qverr_Status* status) noexcept override;
    void unregisterSession(const tScopedLock& lock, std::uint32_t session,
                           const ProcessIdentity& client, qverr_Status* status) noexcept override;
    void unregisterSessionInThisProcess(const tScopedLock& lock, std::uint32_t session,
                                        qverr_Status* status) noexcept override;

private:
    // A session this process registered: its handle, client process and the
    // parent session given at registration (the table's copy can be forged).
    struct OwnSession {
        std::uint32_t session;
        ProcessIdentity client;
        std::uint32_t parent;
        bool is(std::uint32_t s, const ProcessIdentity& c) const noexcept {
            return session == s && client == c;
        }
    };

    void removeStaleSessions(qverr_Status* status) noexcept;
    /// Erases RECORD at POSITION, which is stale; the objects of its watcher
    /// go too when its registering process has ended. The position that now
    /// holds the next record.
    std::uint8_t* eraseRecord(std::uint8_t* position, const SessionInfoFields& record,
                              qverr_Status* status) noexcept;
    /// The conflict scan; closing, it closes every conflicting record. With
    /// UNDECIDED, a conflicting record of another process whose client or
    /// registering process cannot be told alive or ended refuses, and its id
    /// goes there.
    bool scan(const DeviceKey& device, const ProcessIdentity& client, std::uint32_t usageClass,
              std::uint64_t channelMask, std::int32_t priority, std::uint32_t coexistence,
              bool closing, qverr_Status* status, std::int64_t* undecided = nullptr) noexcept;
    /// Visits the device's records; a dead one is erased when eraseDead, and
    /// visit(view, fields) returns true to stop. False on a damaged table.
    template <class Visit>
    bool forEachRecordOfDevice(const DeviceKey& device, bool eraseDead, qverr_Status* status,
                               Visit&& visit) noexcept;
    bool registeredHere(const SessionInfoFields& record,
                        const ProcessIdentity& self) const noexcept;
    bool registeredHere(std::uint32_t session) const noexcept;
    std::vector<OwnSession>::iterator ownSession(std::uint32_t session,
                                                 const ProcessIdentity& client) noexcept;
    bool isRecorded(const DeviceKey& device, const AutoCloseKey& key,
                    qverr_Status* status) noexcept;
    /// Unlocks the table around a close; lock errors are merged into status.
    template <class Close>
    void withTableUnlocked(qverr_Status* status, Close&& close) noexcept;

    AutoCloseManagerInterface& m_autoCloseManager;
    const ProcessCheckerInterface& m_processChecker;
    SessionPolicy m_policy;
    SessionInformationTable& m_table;
    std::vector<OwnSession> m_ownSessions;
};

} // namespace qvslid
