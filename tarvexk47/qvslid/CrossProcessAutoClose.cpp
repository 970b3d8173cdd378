#include "qvslid/CrossProcessAutoClose.h"

#include <unistd.h>

#include <charconv>
#include <cstring>
#include <iterator>
#include <map>
#include <new>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "qvslid/SessionInformationErrors.h"
#include "qvslid/SharedMemorySegments.h"
#include "support/libraryCalls.h"

namespace qvslid {

namespace {

constexpr std::size_t kStateSize = sizeof(std::uint32_t);

// The names of a watched session's objects: base name, stem, suffix.
constexpr const char* kStateSegmentStem = "CrossProcessAutoCloseThreadSharedMemory";
constexpr const char* kSemaphoreStem = "CrossProcessAutoCloseThreadSemaphore";
constexpr const char* kReciprocalStem = "CrossProcessAutoCloseThreadReciprocalSemaphore";

std::atomic<std::uint32_t> g_replyTimeout{kAutoCloseReplyTimeout};

// How often a canceller waiting for this process's own watcher looks whether
// it has ended without answering.
constexpr std::uint32_t kOwnWatcherPoll = 100;

// The state word; a segment that cannot be locked or is too small reads as
// cancelled.
std::uint32_t readState(SharedMemoryInterface& segment) noexcept {
    if (segment.getAddress() == nullptr || segment.getSize() < kStateSize)
        return kAutoCloseCancelled;
    std::uint32_t state;
    std::memcpy(&state, segment.getAddress(), kStateSize);
    return state;
}

void writeState(SharedMemoryInterface& segment, std::uint32_t state) noexcept {
    if (segment.getAddress() != nullptr && segment.getSize() >= kStateSize)
        std::memcpy(segment.getAddress(), &state, kStateSize);
}

std::string suffixOf(const AutoCloseKey& key) {
    char text[3 * 16];
    std::snprintf(text, sizeof text, "_%d_%d_%d", static_cast<std::int32_t>(key.session),
                  static_cast<std::int32_t>(static_cast<std::uint32_t>(key.registrar.processId)),
                  static_cast<std::int32_t>(static_cast<std::uint32_t>(key.registrar.startTime)));
    return text;
}

/// The three numbers of a suffix of suffixOf (session, registering process
/// id and start time, each as written); false for any other text.
bool parseSuffix(std::string_view suffix, std::int32_t (&numbers)[3]) noexcept {
    for (std::int32_t& number : numbers) {
        if (suffix.empty() || suffix.front() != '_')
            return false;
        suffix.remove_prefix(1);
        const auto [end, error] = std::from_chars(suffix.data(), suffix.data() + suffix.size(), number);
        if (error != std::errc() || end == suffix.data())
            return false;
        suffix.remove_prefix(static_cast<std::size_t>(end - suffix.data()));
    }
    return suffix.empty();
}

/// Objects that borrow those of a watcher of this process, which outlive them.
class BorrowedObjects final : public CrossProcessAutoCloseSharedObjectsInterface {
public:
    explicit BorrowedObjects(CrossProcessAutoCloseSharedObjectsInterface& objects) noexcept
        : m_objects(objects) {}
    SharedMemoryInterface& getStateSegment() noexcept override { return m_objects.getStateSegment(); }
    SemaphoreInterface& getSemaphore() noexcept override { return m_objects.getSemaphore(); }
    SemaphoreInterface& getReciprocalSemaphore() noexcept override {
        return m_objects.getReciprocalSemaphore();
    }

private:
    CrossProcessAutoCloseSharedObjectsInterface& m_objects;
};

void drain(SemaphoreInterface& semaphore) noexcept {
    for (;;) {
        qverr::ScopedStatus quiet;
        if (!semaphore.timedWait(0, quiet.get()))
            return;
    }
}

void raiseMemoryFull(qverr_Status* status) noexcept {
    raise(status, kErrorMemoryFull, QVSLID_SITE(kErrorMemoryFull));
}

} // namespace

// ---- names and shared objects ----------------------------------------------

CrossProcessAutoCloseNames CrossProcessAutoCloseNames::of(const std::string& baseName,
                                                          const AutoCloseKey& key) {
    const std::string suffix = suffixOf(key);
    return {baseName + kStateSegmentStem + suffix, baseName + kSemaphoreStem + suffix,
            baseName + kReciprocalStem + suffix};
}

CrossProcessAutoCloseSharedObjects::CrossProcessAutoCloseSharedObjects(
    std::unique_ptr<SharedMemoryInterface> stateSegment, std::unique_ptr<SemaphoreInterface> semaphore,
    std::unique_ptr<SemaphoreInterface> reciprocal) noexcept
    : m_stateSegment(std::move(stateSegment)), m_semaphore(std::move(semaphore)),
      m_reciprocal(std::move(reciprocal)) {}

CrossProcessAutoCloseSharedObjects::~CrossProcessAutoCloseSharedObjects() {
    m_reciprocal.reset();
    m_semaphore.reset();
    m_stateSegment.reset();
}

CrossProcessAutoCloseSharedObjectsFactory::CrossProcessAutoCloseSharedObjectsFactory(
    const char* baseName, std::size_t segmentSize)
    : m_baseName(baseName), m_segmentSize(segmentSize), m_mark(baseName) {}

std::unique_ptr<CrossProcessAutoCloseSharedObjectsInterface>
CrossProcessAutoCloseSharedObjectsFactory::create(const AutoCloseKey& key,
                                                  qverr_Status* status) noexcept {
    if (failed(status))
        return nullptr;
    // Once the process ended its names it makes none: the end of the process
    // may cut the making short, and nothing would list what it left.
    if (m_mark.hasEnded()) {
        qvsupport::refusedCall(status);
        return nullptr;
    }
    // Listed first: a process killed at any point afterwards leaves nothing
    // of them unlisted. Only a run of this process's is its to list.
    const ProcessIdentity self{::getpid(), readProcessStartTime(::getpid())};
    if (key.registrar == self && m_mark.hold(self)) {
        try {
            m_mark.add(suffixOf(key));
        } catch (const std::bad_alloc&) {
            raiseMemoryFull(status);
            return nullptr;
        }
    }
    return open(key, false, status);
}

std::unique_ptr<CrossProcessAutoCloseSharedObjectsInterface>
CrossProcessAutoCloseSharedObjectsFactory::openExisting(const AutoCloseKey& key,
                                                        qverr_Status* status) noexcept {
    return open(key, true, status);
}

std::unique_ptr<CrossProcessAutoCloseSharedObjectsInterface>
CrossProcessAutoCloseSharedObjectsFactory::open(const AutoCloseKey& key, bool mustExist,
                                                qverr_Status* status) noexcept {
    if (failed(status))
        return nullptr;
    try {
        const CrossProcessAutoCloseNames names = CrossProcessAutoCloseNames::of(m_baseName, key);
        std::unique_ptr<SemaphoreInterface> semaphore;
        if (mustExist) {
            // The semaphore tells whether the objects exist: a watcher makes
            // them all and its process removes them all, each under the
            // automatic-close mutex the caller holds.
            qverr::ScopedStatus probe;
            semaphore.reset(new CrossProcessSemaphore(names.semaphore.c_str(), probe.get(), true));
            if (probe.code() == static_cast<std::int32_t>(qvapalerr_objectNotFound))
                return nullptr;
            qverr_Status_merge(status, probe.get(), nullptr);
            if (failed(status))
                return nullptr;
        }
        std::unique_ptr<SharedMemoryInterface> segment(
            new FixedSizeSharedMemory(names.stateSegment.c_str(), m_segmentSize, status));
        if (failed(status))
            return nullptr;
        if (!semaphore)
            semaphore.reset(new CrossProcessSemaphore(names.semaphore.c_str(), status));
        if (failed(status))
            return nullptr;
        std::unique_ptr<SemaphoreInterface> reciprocal(
            new CrossProcessSemaphore(names.reciprocalSemaphore.c_str(), status));
        if (failed(status))
            return nullptr;
        return std::make_unique<CrossProcessAutoCloseSharedObjects>(
            std::move(segment), std::move(semaphore), std::move(reciprocal));
    } catch (const std::bad_alloc&) {
        raiseMemoryFull(status);
        return nullptr;
    }
}

void CrossProcessAutoCloseSharedObjectsFactory::remove(const AutoCloseKey& key) noexcept {
    // Once the process ended its names, every object it made has lost them.
    if (m_mark.hasEnded())
        return;
    try {
        const CrossProcessAutoCloseNames names = CrossProcessAutoCloseNames::of(m_baseName, key);
        CrossProcessSemaphore::remove(names.semaphore.c_str());
        CrossProcessSemaphore::remove(names.reciprocalSemaphore.c_str());
        FixedSizeSharedMemory::remove(names.stateSegment.c_str());
        m_mark.drop(suffixOf(key));
    } catch (const std::bad_alloc&) {
        // Left in place (and listed), as they would be without removal.
    }
}

void CrossProcessAutoCloseSharedObjectsFactory::endOfProcess() noexcept {
    if (m_mark.hasEnded())
        return;
    if (m_mark.isHeld()) {
        const StateAccess access = stateAccess();
        const StateFolder shm("shm", access);
        const StateFolder lock("lock", access);
        const ProcessIdentity self{::getpid(), readProcessStartTime(::getpid())};
        // Watchers may still run (a close in progress took one off the map):
        // they keep the objects they hold.
        for (const std::string& line : m_mark.lines())
            removeListed(self, line, shm, lock);
    }
    m_mark.end();
}

void CrossProcessAutoCloseSharedObjectsFactory::markThisProcess() noexcept {
    m_mark.hold({::getpid(), readProcessStartTime(::getpid())});
}

void CrossProcessAutoCloseSharedObjectsFactory::removeListed(const ProcessIdentity& run,
                                                             std::string_view suffix,
                                                             const StateFolder& shm,
                                                             const StateFolder& lock) noexcept {
    // A line names objects of the run that listed it, never anything else.
    std::int32_t numbers[3];
    if (!parseSuffix(suffix, numbers) ||
        static_cast<std::uint32_t>(numbers[1]) != static_cast<std::uint32_t>(run.processId) ||
        static_cast<std::uint32_t>(numbers[2]) != static_cast<std::uint32_t>(run.startTime))
        return;
    try {
        const std::string tail(suffix);
        CrossProcessSemaphore::remove((m_baseName + kSemaphoreStem + tail).c_str());
        CrossProcessSemaphore::remove((m_baseName + kReciprocalStem + tail).c_str());
        FixedSizeSharedMemory::remove((m_baseName + kStateSegmentStem + tail).c_str(), shm, lock);
    } catch (const std::bad_alloc&) {
        // Left for no one: the list goes with the mark.
    }
}

void CrossProcessAutoCloseSharedObjectsFactory::removeOfEndedProcesses() noexcept {
    const StateAccess access = stateAccess();
    const StateFolder shm("shm", access);
    const StateFolder lock("lock", access);
    ProcessLifetimeMark::reclaimEnded(
        m_baseName, [&](const ProcessIdentity& run, std::string_view line) {
            removeListed(run, line, shm, lock);
        });
}

void CrossProcessAutoCloseSharedObjectsFactory::removeOfEndedProcess(const ProcessIdentity& run) noexcept {
    const StateAccess access = stateAccess();
    const StateFolder shm("shm", access);
    const StateFolder lock("lock", access);
    ProcessLifetimeMark::reclaimListOf(
        m_baseName, run, [&](const ProcessIdentity& ended, std::string_view line) {
            removeListed(ended, line, shm, lock);
        });
}

// ---- the watcher ------------------------------------------------------------

CrossProcessAutoCloseThread::CrossProcessAutoCloseThread(
    std::unique_ptr<CrossProcessAutoCloseSharedObjectsInterface> objects, std::uint32_t session,
    CloseFunction closeFunction) noexcept
    : m_objects(std::move(objects)), m_session(session), m_closeFunction(closeFunction) {}

void CrossProcessAutoCloseThread::run() {
    runOnce();
    m_ended.store(true);
}

void CrossProcessAutoCloseThread::runOnce() noexcept {
    SharedMemoryInterface& state = m_objects->getStateSegment();
    {
        // A failed wait is not reported; the state word decides.
        qverr::ScopedStatus wait;
        m_objects->getSemaphore().wait(wait.get());
    }
    qverr::ScopedStatus status;
    state.lock(status.get());
    if (failed(status.get()))
        return;
    bool locked = true;
    if (readState(state) == kAutoCloseRequested) {
        // The close unregisters the session, which needs the segment's lock
        // of no one here but takes the table's and the manager's.
        state.unlock();
        if (m_closeFunction != nullptr)
            static_cast<void>(m_closeFunction(m_session));
        qverr::ScopedStatus relock;
        state.lock(relock.get());
        locked = !failed(relock.get());
    }
    m_objects->getReciprocalSemaphore().post();
    if (locked)
        state.unlock();
}

CrossProcessAutoCloseThreadFactory::CrossProcessAutoCloseThreadFactory(
    CrossProcessAutoCloseSharedObjectsFactoryInterface& objects)
    : m_objects(objects) {}

void CrossProcessAutoCloseThreadFactory::setCloseFunction(CloseFunction function,
                                                          qverr_Status* status) noexcept {
    if (!failed(status))
        m_closeFunction = function;
}

std::unique_ptr<CrossProcessAutoCloseThreadInterface>
CrossProcessAutoCloseThreadFactory::create(const AutoCloseKey& key, qverr_Status* status) noexcept {
    std::unique_ptr<CrossProcessAutoCloseSharedObjectsInterface> objects = m_objects.create(key, status);
    if (!objects)
        return nullptr;
    SharedMemoryInterface& state = objects->getStateSegment();
    SemaphoreInterface& semaphore = objects->getSemaphore();
    SemaphoreInterface& reciprocal = objects->getReciprocalSemaphore();
    std::unique_ptr<CrossProcessAutoCloseThreadInterface> thread(new (std::nothrow)
                                                                     CrossProcessAutoCloseThread(
                                                                         std::move(objects),
                                                                         key.session,
                                                                         m_closeFunction));
    if (!thread) {
        raiseMemoryFull(status);
        return nullptr;
    }
    tScopedLock lock(state, status);
    if (!lock.taken())
        return nullptr;
    // Posts left by a request no earlier watcher of these names answered
    // would wake this one at once, and its answer would satisfy the next
    // requester without a close: they are taken first.
    drain(semaphore);
    drain(reciprocal);
    writeState(state, kAutoCloseArmed);
    return thread;
}

// ---- the requesting side -----------------------------------------------------

void setAutoCloseReplyTimeout(std::uint32_t milliseconds) noexcept {
    g_replyTimeout.store(milliseconds);
}

CrossProcessAutoCloseThreadSignaller::CrossProcessAutoCloseThreadSignaller(
    std::unique_ptr<CrossProcessAutoCloseSharedObjectsInterface> objects,
    const CrossProcessAutoCloseThreadInterface* watcher) noexcept
    : m_objects(std::move(objects)), m_watcher(watcher), m_replyTimeout(g_replyTimeout.load()) {}

void CrossProcessAutoCloseThreadSignaller::awaitCancelAnswer(qverr_Status* status) noexcept {
    SemaphoreInterface& reply = m_objects->getReciprocalSemaphore();
    if (m_watcher == nullptr) {
        reply.timedWait(m_replyTimeout, status);
        return;
    }
    // A thread of this process answers however late it is run, and needs no
    // lock its canceller holds: it is waited for until it answers, or until
    // it has ended without answering (it could not lock its state word).
    while (!m_watcher->hasEnded()) {
        qverr::ScopedStatus slice;
        if (reply.timedWait(kOwnWatcherPoll, slice.get()))
            return;
        if (slice.code() != kErrorTimeout.code) {
            qverr_Status_merge(status, slice.get(), nullptr);
            return;
        }
    }
}

bool CrossProcessAutoCloseThreadSignaller::cancel(qverr_Status* status) noexcept {
    if (failed(status))
        return false;
    SharedMemoryInterface& state = m_objects->getStateSegment();
    state.lock(status);
    if (failed(status))
        return false;
    const std::uint32_t current = readState(state);
    if (current == kAutoCloseRequested || current == kAutoCloseArmed)
        writeState(state, kAutoCloseCancelled);
    if (current == kAutoCloseRequested) {
        // A requester that ended between its request and its post would
        // leave the watcher waiting for ever, and its joiner with it: one
        // post more is left to no one (a watcher answers once and ends, and
        // the next one of these names drains them).
        m_objects->getSemaphore().post();
    }
    if (current != kAutoCloseArmed) {
        state.unlock();
        return false;
    }
    m_objects->getSemaphore().post();
    state.unlock();
    awaitCancelAnswer(status);
    return true;
}

void CrossProcessAutoCloseThreadSignaller::endWatch(qverr_Status* status) noexcept {
    if (failed(status))
        return;
    SharedMemoryInterface& state = m_objects->getStateSegment();
    state.lock(status);
    if (failed(status))
        return;
    const std::uint32_t current = readState(state);
    if (current == kAutoCloseArmed)
        writeState(state, kAutoCloseCancelled);
    // A pending request is woken for too: its requester may have ended
    // before its post.
    if (current == kAutoCloseArmed || current == kAutoCloseRequested)
        m_objects->getSemaphore().post();
    state.unlock();
}

bool CrossProcessAutoCloseThreadSignaller::requestClose(qverr_Status* status) noexcept {
    if (failed(status))
        return false;
    SharedMemoryInterface& state = m_objects->getStateSegment();
    state.lock(status);
    if (failed(status))
        return false;
    const std::uint32_t current = readState(state);
    if (current != kAutoCloseArmed && current != kAutoCloseRequested) {
        // Cancelled: the session's own process is closing it (a request
        // written over the cancel would have the watcher close it too, and
        // wait for the table lock its process holds while it waits for the
        // watcher). Or no watcher armed it: nothing would answer.
        state.unlock();
        return false;
    }
    // A request already on its way is posted for again: its requester may
    // have ended between writing it and posting, and the watcher would never
    // wake. A post more than the watcher takes is left to no one (it answers
    // once and ends; the next watcher of these names drains them).
    writeState(state, kAutoCloseRequested);
    m_objects->getSemaphore().post();
    state.unlock();
    // A request already on its way gets one answer for all that wait on it:
    // each passes it on.
    SemaphoreInterface& reply = m_objects->getReciprocalSemaphore();
    const bool answered = reply.timedWait(m_replyTimeout, status);
    if (answered)
        reply.post();
    return answered;
}

CrossProcessAutoCloseThreadSignallerFactory::CrossProcessAutoCloseThreadSignallerFactory(
    CrossProcessAutoCloseSharedObjectsFactoryInterface& objects)
    : m_objects(objects) {}

std::unique_ptr<CrossProcessAutoCloseThreadSignallerInterface>
CrossProcessAutoCloseThreadSignallerFactory::borrow(CrossProcessAutoCloseThreadInterface& watcher,
                                                    qverr_Status* status) noexcept {
    if (failed(status))
        return nullptr;
    std::unique_ptr<CrossProcessAutoCloseSharedObjectsInterface> borrowed(
        new (std::nothrow) BorrowedObjects(watcher.objects()));
    std::unique_ptr<CrossProcessAutoCloseThreadSignallerInterface> signaller;
    if (borrowed)
        signaller.reset(new (std::nothrow)
                            CrossProcessAutoCloseThreadSignaller(std::move(borrowed), &watcher));
    if (!signaller)
        raiseMemoryFull(status);
    return signaller;
}

std::unique_ptr<CrossProcessAutoCloseThreadSignallerInterface>
CrossProcessAutoCloseThreadSignallerFactory::create(const AutoCloseKey& key,
                                                    qverr_Status* status) noexcept {
    // Never made here: objects a requester made would wait for a watcher
    // that does not exist, and stay behind.
    std::unique_ptr<CrossProcessAutoCloseSharedObjectsInterface> objects =
        m_objects.openExisting(key, status);
    if (!objects)
        return nullptr;
    std::unique_ptr<CrossProcessAutoCloseThreadSignallerInterface> signaller(
        new (std::nothrow) CrossProcessAutoCloseThreadSignaller(std::move(objects)));
    if (!signaller)
        raiseMemoryFull(status);
    return signaller;
}

// ---- the manager ---------------------------------------------------------------

bool AutoCloseManager::KeyOrder::operator()(const AutoCloseKey& a,
                                            const AutoCloseKey& b) const noexcept {
    return std::tie(a.session, a.client.processId, a.client.startTime, a.registrar.processId,
                    a.registrar.startTime) < std::tie(b.session, b.client.processId,
                                                      b.client.startTime, b.registrar.processId,
                                                      b.registrar.startTime);
}

AutoCloseManager::AutoCloseManager(CrossProcessAutoCloseThreadFactoryInterface& threads,
                                   CrossProcessAutoCloseThreadSignallerFactoryInterface& signallers,
                                   LockableInterface& autoCloseMutex)
    : m_threads(threads), m_signallers(signallers), m_autoCloseMutex(autoCloseMutex) {}

AutoCloseManager::~AutoCloseManager() {
    stopAll(false);
    // A forked child's copy: the watchers are its parent's threads, on its
    // parent's sessions.
    m_watchers.clear();
}

void AutoCloseManager::stopAll(bool serve) noexcept {
    if (m_ownership.inherited())
        return;
    // Every watcher is told to stop under the mutex; the joins wait outside
    // it, since a watcher busy closing its session takes the mutex to stop
    // its own watch.
    std::vector<std::pair<AutoCloseKey, Watcher>> stopped;
    {
        qverr::ScopedStatus status;
        tScopedLock lock(m_autoCloseMutex, status.get());
        try {
            stopped.reserve(m_watchers.size());
        } catch (const std::bad_alloc&) {
            return; // left to the next stop
        }
        for (auto& [key, watcher] : m_watchers) {
            qverr::ScopedStatus stop;
            if (std::unique_ptr<CrossProcessAutoCloseThreadSignallerInterface> signaller =
                    m_signallers.borrow(*watcher.thread, stop.get())) {
                if (serve)
                    signaller->endWatch(stop.get());
                else
                    signaller->cancel(stop.get());
            }
            stopped.emplace_back(key, watcher);
        }
        m_watchers.clear();
    }
    for (auto& [key, watcher] : stopped)
        watcher.controller->join();
    qverr::ScopedStatus status;
    tScopedLock lock(m_autoCloseMutex, status.get());
    if (!lock.taken())
        return;
    for (auto& [key, watcher] : stopped) {
        watcher = Watcher{};
        m_threads.remove(key);
    }
}

std::unique_ptr<CrossProcessAutoCloseThreadSignallerInterface>
AutoCloseManager::signallerFor(const AutoCloseKey& key, qverr_Status* status) noexcept {
    // Its watcher waits on the objects it opened: whatever their names lead
    // to now (removed from outside, or made anew by another) would not
    // reach it.
    const auto watched = m_watchers.find(key);
    if (watched != m_watchers.end())
        return m_signallers.borrow(*watched->second.thread, status);
    return m_signallers.create(key, status);
}

bool AutoCloseManager::checkCloseFunction(qverr_Status* status) const noexcept {
    if (m_closeFunction.load() != nullptr)
        return true;
    raise(status, kErrorInternalUseOnly, QVSLID_SITE(kErrorInternalUseOnly),
          [](const qverr::ErrorPayload& p) { return p.addElaboration(kElaborationNoCloseFunction); });
    return false;
}

void AutoCloseManager::setCloseFunction(CloseFunction function, qverr_Status* status) noexcept {
    if (failed(status))
        return;
    m_closeFunction = function;
    m_threads.setCloseFunction(function, status);
}

void AutoCloseManager::startWatcher(const AutoCloseKey& key, qverr_Status* status) noexcept {
    if (failed(status) || !checkCloseFunction(status))
        return;
    tScopedLock lock(m_autoCloseMutex, status);
    if (!lock.taken())
        return;
    // A watcher of the key that has ended (it handled a request) makes way.
    forgetEnded();
    std::unique_ptr<CrossProcessAutoCloseThreadInterface> created = m_threads.create(key, status);
    if (!created)
        return;
    if (m_watchers.find(key) != m_watchers.end())
        return;
    try {
        Watcher watcher{std::shared_ptr<CrossProcessAutoCloseThreadInterface>(std::move(created)),
                        std::make_shared<tarvexk47::nQVAPAL000::tThreadController>()};
        nQVAPALS100::tStatus platform;
        watcher.controller->startDefault(watcher.thread.get(), platform);
        qvapal_mergeIntoStatus(platform, status);
        if (!failed(status))
            m_watchers.emplace(key, std::move(watcher));
    } catch (const std::bad_alloc&) {
        raiseMemoryFull(status);
    }
}

void AutoCloseManager::joinAndForget(const AutoCloseKey& key) noexcept {
    const auto found = m_watchers.find(key);
    if (found == m_watchers.end())
        return;
    found->second.controller->join();
    m_watchers.erase(found);
    // Under the mutex, as requesters open them: none finds them any more.
    m_threads.remove(key);
}

void AutoCloseManager::forgetEnded() noexcept {
    for (auto it = m_watchers.begin(); it != m_watchers.end();) {
        const auto next = std::next(it);
        if (it->second.thread->hasEnded()) {
            const AutoCloseKey key = it->first; // the entry goes
            joinAndForget(key);
        }
        it = next;
    }
}

void AutoCloseManager::stopWatcher(const AutoCloseKey& key, qverr_Status* status) noexcept {
    if (failed(status) || !checkCloseFunction(status))
        return;
    // The watcher is this process's thread and answers however late the
    // machine runs it: it is waited for outside the mutex, which every
    // process needs to start, stop or ask a watcher of any session. Its node
    // leaves the map meanwhile (no stop of all joins it twice), and comes
    // back when the watch goes on (a request is pending).
    Watcher watcher;
    std::unique_ptr<CrossProcessAutoCloseThreadSignallerInterface> signaller;
    {
        tScopedLock lock(m_autoCloseMutex, status);
        if (!lock.taken())
            return;
        forgetEnded();
        const auto found = m_watchers.find(key);
        if (found == m_watchers.end())
            return;
        signaller = m_signallers.borrow(*found->second.thread, status);
        if (!signaller)
            return;
        watcher = found->second;
        m_watchers.erase(found);
    }
    const bool answered = signaller->cancel(status);
    signaller.reset();
    if (answered)
        watcher.controller->join();
    qverr::ScopedStatus relock;
    tScopedLock lock(m_autoCloseMutex, relock.get());
    qverr_Status_merge(status, relock.get(), nullptr);
    if (!lock.taken())
        return; // the objects go with the next reclaim
    if (answered) {
        // Under the mutex, as requesters open them: none finds them any more.
        m_threads.remove(key);
        return;
    }
    try {
        m_watchers.emplace(key, std::move(watcher));
    } catch (const std::bad_alloc&) {
        // Joined when it has ended; its objects go with the next reclaim.
        watcher.controller->join();
    }
}

void AutoCloseManager::close(const AutoCloseKey& key, std::uint32_t mode,
                             qverr_Status* status) noexcept {
    if (failed(status))
        return;
    if (mode != kAutoCloseFromAnyProcess) {
        closeDirect(key);
        return;
    }
    m_autoCloseMutex.lock(status);
    if (failed(status))
        return;
    const bool watchedHere = m_watchers.find(key) != m_watchers.end();
    // The watcher's objects stay with its node while the mutex is released:
    // a stop meanwhile keeps the node while a request is pending.
    std::shared_ptr<CrossProcessAutoCloseThreadInterface> watcher;
    if (watchedHere)
        watcher = m_watchers.find(key)->second.thread;
    std::unique_ptr<CrossProcessAutoCloseThreadSignallerInterface> signaller =
        signallerFor(key, status);
    if (signaller) {
        // The closing side takes the mutex to stop its watch while it
        // unregisters the session.
        m_autoCloseMutex.unlock();
        const bool answered = signaller->requestClose(status);
        qverr::ScopedStatus relock;
        m_autoCloseMutex.lock(relock.get());
        qverr_Status_merge(status, relock.get(), nullptr);
        if (failed(relock.get()))
            return;
        if (watchedHere && answered && !failed(status))
            joinAndForget(key);
    }
    m_autoCloseMutex.unlock();
}

void AutoCloseManager::closeDirect(const AutoCloseKey& key) noexcept {
    if (CloseFunction function = m_closeFunction.load())
        static_cast<void>(function(key.session));
}

void AutoCloseManager::reclaim(const AutoCloseKey& key) noexcept {
    qverr::ScopedStatus status;
    tScopedLock lock(m_autoCloseMutex, status.get());
    if (lock.taken() && m_watchers.find(key) == m_watchers.end())
        m_threads.removeOfEndedProcess(key.registrar);
}

void AutoCloseManager::reclaimEnded() noexcept {
    qverr::ScopedStatus status;
    tScopedLock lock(m_autoCloseMutex, status.get());
    if (!lock.taken())
        return;
    m_threads.markThisProcess();
    m_threads.removeOfEndedProcesses();
}

bool AutoCloseManager::isWatching(const AutoCloseKey& key) noexcept {
    qverr::ScopedStatus status;
    tScopedLock lock(m_autoCloseMutex, status.get());
    return m_watchers.find(key) != m_watchers.end();
}

} // namespace qvslid
