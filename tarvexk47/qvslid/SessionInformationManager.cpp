/*
 * Keeps the table of open sessions that processes share, and decides from it whether a new session
 * may have a device. Methods walk the table under its lock, and many of them erase the records of
 * ended processes on the way. Conflicts are settled by scan, which first only judges and then, on
 * a second run, has the auto-close manager close the holders. m_ownSessions lists what this
 * manager registered itself and must stay in step with the table, since it tells own records from
 * foreign ones. The lock is given up while a session is being closed or a watcher stopped, so
 * table positions do not survive those steps.
 */
#include "qvslid/SessionInformationManager.h"

#include <algorithm>

#include "qvslid/SessionInformationErrors.h"

namespace qvslid {

SessionInformationManager::SessionInformationManager(AutoCloseManagerInterface& autoCloseManager,
                                                     const ProcessCheckerInterface& processChecker,
                                                     SessionInformationTable& table,
                                                     qverr_Status* status) noexcept
    : m_autoCloseManager(autoCloseManager), m_processChecker(processChecker),
      m_policy(processChecker), m_table(table) {
    removeStaleSessions(status);
    // What killed processes left, their records included or not (a table that
    // every process had left starts empty).
    if (!failed(status))
        m_autoCloseManager.reclaimEnded();
}

// A destructor has no caller to report to, so the sweep gets a status of its own that ends here.
SessionInformationManager::~SessionInformationManager() {
    qverr::ScopedStatus status;
    removeStaleSessions(status.get());
}

// Sweeps the whole table, whatever the device, and erases what the policy calls stale. It takes
// the lock itself, unlike the methods that are handed a tScopedLock, and does nothing if the lock
// is not obtained.
void SessionInformationManager::removeStaleSessions(qverr_Status* status) noexcept {
    tScopedLock lock(m_table, status);
    if (!lock.taken())
        return;
    // From here on registeredHere is false for every record until something is registered again.
    m_ownSessions.clear();
    // The loop has no step expression: an erase yields the next position itself, while a kept
    // record is passed with next(). Advancing after an erase as well would skip a record.
    for (std::uint8_t* p = m_table.first(status); p != nullptr && p != m_table.end();) {
        const SessionInfoView record = m_table.recordAt(p, status);
        if (!record)
            return;
        const SessionInfoFields fields = record.fields();
        if (m_policy.isSessionStale(fields, status))
            p = eraseRecord(p, fields, status);
        else
            p = record.next();
        if (failed(status))
            return;
    }
}

// Erases a record whose session has ended and returns the position to continue from. The fields
// must have been read beforehand, because they are still needed after the record has left the
// table.
std::uint8_t* SessionInformationManager::eraseRecord(std::uint8_t* position,
                                                     const SessionInfoFields& record,
                                                     qverr_Status* status) noexcept {
    std::uint8_t* next = m_table.erase(position, status);
    // A watcher's process that was killed removed nothing of its own: what
    // it listed goes once it is proven ended.
    if (!failed(status) && record.autoCloseBehavior == kAutoCloseFromAnyProcess)
        m_autoCloseManager.reclaim(AutoCloseKey::of(record));
    return next;
}

// Calls visit for each live record of the device until visit returns true. Dead records are never
// visited; eraseDead only decides whether they also leave the table. The result is true both for a
// stopped and for a completed walk, so callers learn what was found through the variables their
// visitor captures.
template <class Visit>
bool SessionInformationManager::forEachRecordOfDevice(const DeviceKey& device, bool eraseDead,
                                                      qverr_Status* status,
                                                      Visit&& visit) noexcept {
    for (std::uint8_t* p = m_table.first(status); p != nullptr && p != m_table.end();) {
        const SessionInfoView record = m_table.recordAt(p, status);
        if (!record)
            return false;
        if (!record.sameDevice(device)) {
            p = record.next();
            continue;
        }
        const SessionInfoFields fields = record.fields();
        if (!m_policy.isSessionAlive(fields, status)) {
            if (eraseDead)
                p = eraseRecord(p, fields, status);
            else
                p = record.next();
            if (failed(status))
                return false;
            continue;
        }
        if (visit(record, fields))
            return true;
        p = record.next();
    }
    // The liveness check may have failed on the last record, hence the test after the loop.
    return !failed(status);
}

// Tells whether this manager registered the record. The handle is compared together with the
// client, because one registrar may register for several processes whose handle numbers coincide.
bool SessionInformationManager::registeredHere(const SessionInfoFields& record,
                                               const ProcessIdentity& self) const noexcept {
    const auto session = static_cast<std::uint32_t>(record.session);
    return record.registrar() == self &&
           std::any_of(m_ownSessions.begin(), m_ownSessions.end(),
                       [&](const OwnSession& own) { return own.is(session, record.client()); });
}

// Finds the first matching entry, or end() if there is none. The iterator is invalid once
// m_ownSessions grows or an entry is erased.
std::vector<SessionInformationManager::OwnSession>::iterator
SessionInformationManager::ownSession(std::uint32_t session,
                                      const ProcessIdentity& client) noexcept {
    return std::find_if(m_ownSessions.begin(), m_ownSessions.end(),
                        [&](const OwnSession& own) { return own.is(session, client); });
}

// Matches on the handle alone, for a parent session, which is stored without a client.
bool SessionInformationManager::registeredHere(std::uint32_t session) const noexcept {
    return std::any_of(m_ownSessions.begin(), m_ownSessions.end(),
                       [&](const OwnSession& own) { return own.session == session; });
}

// Looks for a live record with this key. Dead records do not count, so a holder that was killed
// while being asked to close is reported as gone even though its record is still in the table.
bool SessionInformationManager::isRecorded(const DeviceKey& device, const AutoCloseKey& key,
                                           qverr_Status* status) noexcept {
    bool found = false;
    forEachRecordOfDevice(device, false, status,
                          [&](const SessionInfoView&, const SessionInfoFields& fields) {
                              found = AutoCloseKey::of(fields) == key;
                              // Stops at the first match; otherwise the next record would
                              // overwrite found.
                              return found;
                          });
    return found;
}

template <class Close>
void SessionInformationManager::withTableUnlocked(qverr_Status* status, Close&& close) noexcept {
    // Every level this thread holds is released (an initialisation nested in
    // another holds two), since the closing code runs on another thread or in
    // another process and must take the lock; all of them are taken again.
    // Only this thread's: another thread may take the table as soon as it is
    // free, and its levels are not ours to count.
    const std::int32_t levels = m_table.levelsHeldByThisThread();
    for (std::int32_t i = 0; i < levels; ++i)
        m_table.unlock();
    // Other threads and processes may change the table during this call, so callers must treat
    // earlier positions and views as stale afterwards.
    close();
    // A separate status, so that a failure already held in status does not keep the levels from
    // being taken again.
    qverr::ScopedStatus relock;
    for (int i = 0; i < levels && !failed(relock.get()); ++i)
        m_table.lock(relock.get());
    qverr_Status_merge(status, relock.get(), nullptr);
}

// Checks the wanted session against each record of the device. With closing false it closes
// nothing, and true means that each conflicting session could be closed. With closing true it
// closes them one by one, and true means that none is left. Either way it erases dead records it
// meets. False without a failure means that a holder keeps the device; undecided then receives a
// process id if that holder's state could not be determined.
bool SessionInformationManager::scan(const DeviceKey& device, const ProcessIdentity& client,
                                     std::uint32_t usageClass, std::uint64_t channelMask,
                                     std::int32_t priority, std::uint32_t coexistence,
                                     bool closing, qverr_Status* status,
                                     std::int64_t* undecided) noexcept {
    const ProcessIdentity self = m_processChecker.readStatFile(status);
    if (failed(status))
        return false;
    for (std::uint8_t* p = m_table.first(status); p != nullptr && p != m_table.end();) {
        const SessionInfoView record = m_table.recordAt(p, status);
        if (!record)
            return false;
        if (!record.sameDevice(device)) {
            p = record.next();
            continue;
        }
        const SessionInfoFields f = record.fields();
        // Own records skip the liveness check, and the looser rules for sessions of the same
        // process apply to them further down.
        const bool own = f.client() == client && registeredHere(f, self);
        if (!own && !m_policy.isSessionAlive(f, status)) {
            p = eraseRecord(p, f, status);
            if (failed(status))
                return false;
            continue;
        }
        if (!m_policy.usageClassesConflict(f.usageClass, usageClass)) {
            p = record.next();
            continue;
        }
        // Masks 0b0110 and 0b0011 share bit 1 and overlap; 0b0100 and 0b0011 share nothing, so
        // both sessions can exist side by side.
        const bool overlap = (f.channelMask & channelMask) != 0;
        bool conflicts = overlap;
        // The rule for foreign sessions: only fromAnyProcess lets another process close them, and
        // their coexistence setting plays no part.
        bool closable = f.autoCloseBehavior == kAutoCloseFromAnyProcess;
        // Within one process, permission to overlap from either the existing or the wanted session
        // removes the conflict, and fromSameProcess is enough for closing.
        if (own) {
            conflicts = overlap && f.coexistenceBehavior != kCoexistenceAllowOverlapSameProcess &&
                        coexistence != kCoexistenceAllowOverlapSameProcess;
            closable = f.autoCloseBehavior != kAutoCloseNever;
        }
        if (!conflicts) {
            p = record.next();
            continue;
        }
        // A holder that may have ended, or not, keeps its device: it is
        // neither asked (nothing might answer) nor taken for ended.
        if (!own && undecided != nullptr) {
            // The registrar is tested as well as the client, since either may be the one whose
            // state is unclear. The first such process is the one reported.
            for (const ProcessIdentity& run : {f.registrar(), f.client()})
                if (m_processChecker.liveness(run) == Liveness::undecided) {
                    *undecided = run.processId;
                    return false;
                }
        }
        // A holder of equal priority gives way: for a request with priority 5, a holder with 5 can
        // be closed, while one with 6 keeps the device.
        if (f.priority > priority || !closable)
            return false;
        if (!closing) {
            p = record.next();
            continue;
        }
        // Built before the lock is released, as the record may have moved or gone by the time it
        // is needed again.
        const AutoCloseKey key = AutoCloseKey::of(f);
        // Within this block the name means the status of the close call and hides the bool
        // parameter.
        qverr::ScopedStatus closing;
        withTableUnlocked(status,
                          [&] { m_autoCloseManager.close(key, f.autoCloseBehavior, closing.get()); });
        // A holder that ended while it was asked (killed) never answers, and
        // its session ended with it: its record goes like any dead one.
        qverr::ScopedStatus scratch;
        // If the close failed but the session is no longer alive, its error is dropped and the
        // restarted walk erases the record. A failure of this extra check stays in scratch.
        if (!failed(closing.get()) || m_policy.isSessionAlive(f, scratch.get()))
            qverr_Status_merge(status, closing.get(), nullptr);
        // A close function that leaves the record would make the scan meet it
        // again for ever.
        if (failed(status) || isRecorded(device, key, status))
            return false;
        // Back to the start, because the table was unlocked and p may no longer mark a record.
        // Sessions added meanwhile are judged too.
        p = m_table.first(status);
    }
    return !failed(status);
}

// The tScopedLock argument is not read; it makes the caller produce a lock object before calling.
void SessionInformationManager::setCloseFunction(const tScopedLock&, CloseFunction function,
                                                 qverr_Status* status) noexcept {
    m_autoCloseManager.setCloseFunction(function, status);
}

// True does not mean that the device is free: sessions that could be closed automatically do not
// stand in the way. None is closed here, though dead records may be erased.
bool SessionInformationManager::canOpenSession(const tScopedLock&, const DeviceKey& device,
                                               const ProcessIdentity& client,
                                               std::uint32_t usageClass,
                                               std::uint64_t channelMask, std::int32_t priority,
                                               std::uint32_t coexistence,
                                               qverr_Status* status) noexcept {
    if (failed(status))
        return false;
    // The value is not used afterwards, but passing the pointer makes scan refuse when a holder's
    // state is unclear.
    std::int64_t undecided = 0;
    return scan(device, client, usageClass, channelMask, priority, coexistence, false, status,
                &undecided);
}

bool SessionInformationManager::canOpenSessionInThisProcess(const tScopedLock& lock,
                                                            const DeviceKey& device,
                                                            std::uint32_t usageClass,
                                                            std::uint64_t channelMask,
                                                            std::int32_t priority,
                                                            qverr_Status* status) noexcept {
    const ProcessIdentity self = m_processChecker.readStatFile(status);
    // With this coexistence value the new session claims no overlap itself; an existing own
    // session that allows it still does not conflict.
    return canOpenSession(lock, device, self, usageClass, channelMask, priority,
                          kCoexistenceRespectAutoClose, status);
}

// Asks for the whole device at priority 0, so a conflicting holder with any priority above 0 keeps
// it and the call ends with errorCode.
void SessionInformationManager::reserveWholeDevice(const tScopedLock& lock,
                                                   const DeviceKey& device, std::int32_t errorCode,
                                                   qverr_Status* status) noexcept {
    const ProcessIdentity self = m_processChecker.readStatFile(status);
    closeConflictingSessions(lock, device, self, errorCode, kUsageClassWholeDevice, kAllChannels, 0,
                             kCoexistenceRespectAutoClose, status);
}

// Closes what stands in the way of a new session, or reports errorCode. If one holder can be
// closed and another has the behaviour never, the first run already returns false and both stay
// open.
void SessionInformationManager::closeConflictingSessions(
    const tScopedLock&, const DeviceKey& device, const ProcessIdentity& client,
    std::int32_t errorCode, std::uint32_t usageClass, std::uint64_t channelMask,
    std::int32_t priority, std::uint32_t coexistence, qverr_Status* status) noexcept {
    if (failed(status))
        return;
    // Nothing is closed unless everything that conflicts can be closed.
    std::int64_t undecided = 0;
    bool open = scan(device, client, usageClass, channelMask, priority, coexistence, false, status,
                     &undecided);
    if (open)
        open = scan(device, client, usageClass, channelMask, priority, coexistence, true, status,
                    &undecided);
    // An errorCode of 0 makes a refusal silent, and a failure already in status is not replaced by
    // the general refusal.
    if (!open && errorCode != 0 && !failed(status)) {
        if (qverr_Status_setCodeWithConstant(status, errorCode,
                                             QVSLID_SITE(kErrorResourceReserved), nullptr)) {
            const qverr::ErrorPayload payload =
                qvxlator_attachTranslatorName(qverr::kTranslatorTarvex, status);
            // The process that may still hold the device, for whoever can see
            // it (first: the message of the IVI error functions is short).
            if (undecided != 0)
                static_cast<void>(payload
                                      .addUsageInt32(kSidlUsageTypeHolderProcess,
                                                     static_cast<std::int32_t>(undecided))
                                      .addElaboration(kSidlHolderUndecided));
        }
    }
}

void SessionInformationManager::closeConflictingSessionsInThisProcess(
    const tScopedLock& lock, const DeviceKey& device, std::int32_t errorCode,
    std::uint32_t usageClass, std::uint64_t channelMask, std::int32_t priority,
    qverr_Status* status) noexcept {
    const ProcessIdentity self = m_processChecker.readStatFile(status);
    closeConflictingSessions(lock, device, self, errorCode, usageClass, channelMask, priority,
                             kCoexistenceRespectAutoClose, status);
}

// Stops at the first live record. A failure also gives false, so the status must be checked before
// the device is taken to be unused.
bool SessionInformationManager::isDeviceInUse(const tScopedLock&, const DeviceKey& device,
                                              qverr_Status* status) noexcept {
    if (failed(status))
        return false;
    bool inUse = false;
    forEachRecordOfDevice(device, true, status, [&](const SessionInfoView&, const SessionInfoFields&) {
        inUse = true;
        return true;
    });
    return inUse && !failed(status);
}

// Looks for one live session with the same auto-close behaviour and usage class and at least one
// common channel. A channelMask of 0 therefore matches nothing.
bool SessionInformationManager::hasSimilarSession(const tScopedLock&, const DeviceKey& device,
                                                  std::uint32_t autoCloseBehavior,
                                                  std::uint32_t usageClass,
                                                  std::uint64_t channelMask,
                                                  qverr_Status* status) noexcept {
    if (failed(status))
        return false;
    bool similar = false;
    forEachRecordOfDevice(device, true, status,
                          [&](const SessionInfoView&, const SessionInfoFields& f) {
                              similar = f.autoCloseBehavior == autoCloseBehavior &&
                                        f.usageClass == usageClass &&
                                        (f.channelMask & channelMask) != 0;
                              return similar;
                          });
    return similar && !failed(status);
}

// Adds a session in three places: a watcher if other processes may close it, m_ownSessions, and
// the table. The record is built first and appended last, so a failure on the way never leaves a
// record to take back, only the entry and the watcher.
void SessionInformationManager::registerSession(const tScopedLock&, const DeviceKey& device,
                                                const ProcessIdentity& client,
                                                const SessionRegistration& r,
                                                qverr_Status* status) noexcept {
    const ProcessIdentity self = m_processChecker.readStatFile(status);
    if (failed(status))
        return;
    SessionInfoContents contents;
    static_cast<SessionRegistration&>(contents) = r;
    contents.deviceId = device;
    contents.client = client;
    contents.registrar = self;
    // A missing name is stored as an empty one, so that the record is built from a valid string.
    if (contents.resourceName == nullptr)
        contents.resourceName = "";
    const SessionInfoRecord record(contents, status);
    if (failed(status))
        return;

    const AutoCloseKey key{r.session, client, self};
    const bool watched = r.autoCloseBehavior == kAutoCloseFromAnyProcess;
    if (watched) {
        m_autoCloseManager.startWatcher(key, status);
        if (failed(status))
            return;
    }
    bool remembered = false;
    // The method is noexcept, so an exception leaving it would end the process; it becomes a
    // status instead.
    try {
        m_ownSessions.push_back(OwnSession{r.session, client, r.parentSession});
        remembered = true;
    } catch (const std::bad_alloc&) {
        raise(status, kErrorMemoryFull, QVSLID_SITE(kErrorMemoryFull));
    }
    if (!failed(status))
        m_table.append(record, status);
    if (failed(status)) {
        // The new entry is still the last one, as nothing has been added since.
        if (remembered)
            m_ownSessions.pop_back();
        if (watched) {
            // Status already holds the failure that led here, so stopping the watcher gets its own
            // and is merged in afterwards.
            qverr::ScopedStatus stop;
            m_autoCloseManager.stopWatcher(key, stop.get());
            qverr_Status_merge(status, stop.get(), nullptr);
        }
    }
}

void SessionInformationManager::registerSessionInThisProcess(const tScopedLock& lock,
                                                             const DeviceKey& device,
                                                             const SessionRegistration& r,
                                                             qverr_Status* status) noexcept {
    const ProcessIdentity self = m_processChecker.readStatFile(status);
    // A copy, because the caller's registration is const and its coexistence setting is overridden
    // here.
    SessionRegistration registration = r;
    registration.coexistenceBehavior = kCoexistenceRespectAutoClose;
    registerSession(lock, device, self, registration, status);
}

// Gives one mask per live record, in table order and with duplicates kept. After a failure the
// list may be incomplete.
void SessionInformationManager::getChannelMasks(const tScopedLock&, const DeviceKey& device,
                                                qvhtl::Vector<std::uint64_t>& masks,
                                                qverr_Status* status) noexcept {
    if (failed(status))
        return;
    masks.clear();
    forEachRecordOfDevice(device, true, status,
                          [&](const SessionInfoView&, const SessionInfoFields& f) {
                              masks.insertRange(masks.end(), &f.channelMask, &f.channelMask + 1,
                                                status);
                              return failed(status);
                          });
}

void SessionInformationManager::getSessions(const tScopedLock&, const DeviceKey& device,
                                            qvhtl::Vector<SessionInfoView>& sessions,
                                            qverr_Status* status) noexcept {
    if (failed(status))
        return;
    sessions.clear();
    // Dead records are skipped but not erased: the collected views refer to the table, and an
    // erase during the walk could change what they show. For the same reason they are of use only
    // while the table stays unchanged.
    forEachRecordOfDevice(device, false, status,
                          [&](const SessionInfoView& record, const SessionInfoFields&) {
                              sessions.insertRange(sessions.end(), &record, &record + 1, status);
                              return failed(status);
                          });
}

// Detaches a session from its parent, so that unregistering it no longer closes the parent. Only
// the first matching record is changed, and an unknown handle changes nothing.
void SessionInformationManager::disableParentAutoClose(const tScopedLock&, std::uint32_t session,
                                                       qverr_Status* status) noexcept {
    const ProcessIdentity self = m_processChecker.readStatFile(status);
    for (std::uint8_t* p = m_table.first(status); p != nullptr && p != m_table.end();) {
        const SessionInfoView record = m_table.recordAt(p, status);
        if (!record)
            return;
        const SessionInfoFields f = record.fields();
        if (f.session == session && registeredHere(f, self)) {
            record.setParentSession(kNoParentSession);
            // Both copies must change, since unregisterSession reads the parent from this entry.
            // The lookup cannot miss, as registeredHere has just found it.
            ownSession(session, f.client())->parent = kNoParentSession;
            return;
        }
        p = record.next();
    }
}

// Takes out one record with its entry, stops its watcher and then closes its parent. Nothing
// happens if this manager did not register the session for that client.
void SessionInformationManager::unregisterSession(const tScopedLock&, std::uint32_t session,
                                                  const ProcessIdentity& client,
                                                  qverr_Status* status) noexcept {
    const ProcessIdentity self = m_processChecker.readStatFile(status);
    for (std::uint8_t* p = m_table.first(status); p != nullptr && p != m_table.end();) {
        const SessionInfoView record = m_table.recordAt(p, status);
        if (!record)
            return;
        const SessionInfoFields f = record.fields();
        if (f.session != session || f.client() != client || !registeredHere(f, self)) {
            p = record.next();
            continue;
        }
        // Read before the erase, after which p no longer marks this record.
        const bool watched = f.autoCloseBehavior == kAutoCloseFromAnyProcess;
        const AutoCloseKey key = AutoCloseKey::of(f);
        // Kept apart so that closing the parent depends on this erase alone and not on an earlier
        // failure in status.
        qverr::ScopedStatus erase;
        m_table.erase(p, erase.get());
        qverr_Status_merge(status, erase.get(), nullptr);
        // One entry per record: a handle registered twice keeps its other one.
        // The parent is the one given at registration, not the table's copy.
        std::uint32_t parent = kNoParentSession;
        const auto own = ownSession(session, client);
        if (own != m_ownSessions.end()) {
            parent = own->parent;
            m_ownSessions.erase(own);
        }
        // Evaluated after the session's own entry has gone. A parent that is not registered here,
        // for instance because it was closed before, is left alone.
        const bool closeParent =
            !failed(erase.get()) && parent != kNoParentSession && registeredHere(parent);
        // The watcher, a thread of this process, is waited for without the
        // table, which other processes need meanwhile for their own
        // sessions. The record has gone first: none of them asks it to close
        // the session any more, nor is refused the device for it.
        if (watched) {
            qverr::ScopedStatus stop;
            withTableUnlocked(status, [&] { m_autoCloseManager.stopWatcher(key, stop.get()); });
            qverr_Status_merge(status, stop.get(), nullptr);
        }
        // Whatever its watcher's stop gave, the session is closing: so is
        // its parent.
        if (closeParent)
            withTableUnlocked(status, [&] { m_autoCloseManager.closeDirect({parent, {}, {}}); });
        return;
    }
}

void SessionInformationManager::unregisterSessionInThisProcess(const tScopedLock& lock,
                                                               std::uint32_t session,
                                                               qverr_Status* status) noexcept {
    const ProcessIdentity self = m_processChecker.readStatFile(status);
    unregisterSession(lock, session, self, status);
}

} // namespace qvslid
