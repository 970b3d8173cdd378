// Automatic close through the watcher of a session: requests, stops, the
// state word, and objects another user could reach, in the shared-state
// folder the test entry relocates into the build tree.
#include <gtest/gtest.h>
#include <semaphore.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "SharedStateFolder.h"
#include "SlidStatus.h"
#include "helpers/BoundedWait.h"
#include "helpers/FreshProcess.h"
#include "qvslid/CrossProcessAutoClose.h"
#include "qvslid/MutexCrossProcess.h"
#include "qvslid/ProcessLocalMemory.h"
#include "qvslid/SessionInformationManager.h"
#include "qvslid/SharedMemorySegments.h"

namespace {

using namespace qvslid;

constexpr std::int32_t kDeviceInUseXac = static_cast<std::int32_t>(0xBFFA402Eu);

// What the close function saw.
struct XacClosed {
    std::uint32_t session;
    std::thread::id thread;
};
std::mutex g_xacClosedMutex;
std::vector<XacClosed> g_xacClosed;

std::int32_t xacClose(std::uint32_t session) {
    const std::lock_guard<std::mutex> guard(g_xacClosedMutex);
    g_xacClosed.push_back({session, std::this_thread::get_id()});
    return 0;
}

// The driver's close: the session leaves the table (on the watcher's thread).
SessionInformationManager* g_xacTableManager = nullptr;

std::int32_t xacCloseAndUnregister(std::uint32_t session) {
    xacClose(session);
    qverr::ScopedStatus status;
    const tScopedLock lock(*g_xacTableManager, status.get());
    g_xacTableManager->unregisterSessionInThisProcess(lock, session, status.get());
    return status.code();
}

std::vector<XacClosed> xacClosed() {
    const std::lock_guard<std::mutex> guard(g_xacClosedMutex);
    return g_xacClosed;
}

class CrossProcessAutoClose : public ::testing::Test {
protected:
    void SetUp() override {
        // Never in the machine's own folder: that is the installed driver's.
        if (!sharedstate::relocated())
            GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
        {
            const std::lock_guard<std::mutex> guard(g_xacClosedMutex);
            g_xacClosed.clear();
        }
        qverr::ScopedStatus status;
        self_ = checker_.readStatFile(status.get());
        mutex_ = std::make_unique<MutexCrossProcess>((base_ + "Mutex").c_str(), status.get());
        manager_ = std::make_unique<AutoCloseManager>(threads_, signallers_, *mutex_);
        ASSERT_EQ(status.code(), 0);
    }
    void TearDown() override {
        manager_.reset();
        for (const AutoCloseKey& key : keys_) {
            const CrossProcessAutoCloseNames names = CrossProcessAutoCloseNames::of(base_, key);
            sem_unlink(("/" + names.semaphore).c_str());
            sem_unlink(("/" + names.reciprocalSemaphore).c_str());
        }
        segments_.clear();
        sharedstate::removeFiles(base_);
    }

    // The key's state segment stays mapped here, so its word outlives the
    // watcher (the first user of a segment clears it).
    AutoCloseKey key(std::uint32_t session) {
        keys_.push_back({session, self_, self_});
        qverr::ScopedStatus status;
        segments_.push_back(std::make_unique<FixedSizeSharedMemory>(
            CrossProcessAutoCloseNames::of(base_, keys_.back()).stateSegment.c_str(), 4,
            status.get()));
        EXPECT_EQ(status.code(), 0);
        return keys_.back();
    }
    void withCloseFunction() {
        qverr::ScopedStatus status;
        manager_->setCloseFunction(&xacClose, status.get());
        ASSERT_EQ(status.code(), 0);
    }
    void start(const AutoCloseKey& k) {
        qverr::ScopedStatus status;
        manager_->startWatcher(k, status.get());
        ASSERT_EQ(status.code(), 0);
        ASSERT_TRUE(manager_->isWatching(k));
    }
    FixedSizeSharedMemory& segmentOf(const AutoCloseKey& k) {
        return *segments_.at(std::find(keys_.begin(), keys_.end(), k) - keys_.begin());
    }
    std::uint32_t state(const AutoCloseKey& k) {
        qverr::ScopedStatus status;
        const tScopedLock lock(segmentOf(k), status.get());
        std::uint32_t value = 0xFFFFFFFF;
        if (status.code() == 0)
            std::memcpy(&value, segmentOf(k).getAddress(), sizeof value);
        return value;
    }
    void setState(const AutoCloseKey& k, std::uint32_t value) {
        qverr::ScopedStatus status;
        const tScopedLock lock(segmentOf(k), status.get());
        ASSERT_EQ(status.code(), 0);
        std::memcpy(segmentOf(k).getAddress(), &value, sizeof value);
    }
    /// A key whose state segment this test does not keep mapped (nor made).
    AutoCloseKey unmappedKey(std::uint32_t session) {
        keys_.push_back({session, self_, self_});
        return keys_.back();
    }
    /// How many of the key's semaphores and state files exist.
    int objectsLeft(const AutoCloseKey& k) const {
        const CrossProcessAutoCloseNames names = CrossProcessAutoCloseNames::of(base_, k);
        int left = 0;
        for (const std::string& path :
             {"/dev/shm/sem." + names.semaphore, "/dev/shm/sem." + names.reciprocalSemaphore,
              sharedstate::folder("/shm/") + names.stateSegment + "SharedMemory",
              sharedstate::folder("/lock/") + names.stateSegment + "Mutex"})
            left += ::access(path.c_str(), F_OK) == 0 ? 1 : 0;
        return left;
    }

    const std::string base_ = "QvTestAutoClose" + std::to_string(getpid());
    ProcessChecker checker_;
    ProcessIdentity self_;
    CrossProcessAutoCloseSharedObjectsFactory objects_{base_.c_str(), 4};
    CrossProcessAutoCloseThreadFactory threads_{objects_};
    CrossProcessAutoCloseThreadSignallerFactory signallers_{objects_};
    std::unique_ptr<MutexCrossProcess> mutex_;
    std::unique_ptr<AutoCloseManager> manager_;
    std::vector<AutoCloseKey> keys_;
    std::vector<std::unique_ptr<FixedSizeSharedMemory>> segments_;
};

TEST(CrossProcessAutoCloseNames, CarryTheSessionAndTheRegisteringProcess) {
    const AutoCloseKey k{0xFFFFFFFEu, {11, 12}, {0x100000007, 0xFFFFFFFF}};
    const CrossProcessAutoCloseNames names = CrossProcessAutoCloseNames::of("B", k);
    EXPECT_EQ(names.stateSegment, "BCrossProcessAutoCloseThreadSharedMemory_-2_7_-1");
    EXPECT_EQ(names.semaphore, "BCrossProcessAutoCloseThreadSemaphore_-2_7_-1");
    EXPECT_EQ(names.reciprocalSemaphore, "BCrossProcessAutoCloseThreadReciprocalSemaphore_-2_7_-1");
}

// A close with mode 2 goes through the session's watcher, which closes it on
// its own thread and is then joined; any other mode closes on the caller's.
TEST_F(CrossProcessAutoClose, WatcherClosesOnRequestAndOtherModesCloseDirectly) {
    withCloseFunction();
    const AutoCloseKey watched = key(5);
    start(watched);
    EXPECT_EQ(state(watched), kAutoCloseArmed);
    qverr::ScopedStatus status;
    manager_->close(watched, kAutoCloseFromAnyProcess, status.get());
    EXPECT_EQ(status.code(), 0);
    ASSERT_EQ(xacClosed().size(), 1u);
    EXPECT_EQ(xacClosed()[0].session, 5u);
    EXPECT_NE(xacClosed()[0].thread, std::this_thread::get_id());
    EXPECT_FALSE(manager_->isWatching(watched));
    EXPECT_EQ(state(watched), kAutoCloseRequested);

    manager_->close(key(6), kAutoCloseFromSameProcess, status.get());
    EXPECT_EQ(status.code(), 0);
    ASSERT_EQ(xacClosed().size(), 2u);
    EXPECT_EQ(xacClosed()[1].session, 6u);
    EXPECT_EQ(xacClosed()[1].thread, std::this_thread::get_id());
}

// An armed watcher is woken by the stop, answers without closing and is
// joined; a second start of a watched key changes nothing. Its objects go
// with it, and a request made afterwards neither waits for an answer nor
// makes them again.
TEST_F(CrossProcessAutoClose, StoppingAnArmedWatcherJoinsItWithoutClosing) {
    withCloseFunction();
    const AutoCloseKey k = key(7);
    start(k);
    start(k);
    EXPECT_EQ(objectsLeft(k), 4);
    qverr::ScopedStatus status;
    manager_->stopWatcher(k, status.get());
    EXPECT_EQ(status.code(), 0);
    EXPECT_FALSE(manager_->isWatching(k));
    EXPECT_EQ(state(k), kAutoCloseCancelled);
    EXPECT_TRUE(xacClosed().empty());
    EXPECT_EQ(objectsLeft(k), 0);
    manager_->close(k, kAutoCloseFromAnyProcess, status.get());
    EXPECT_EQ(status.code(), 0);
    EXPECT_TRUE(xacClosed().empty());
    EXPECT_EQ(objectsLeft(k), 0);

    // A post no watcher answered does not end the next watcher of the same
    // names: it still closes on request.
    {
        CrossProcessSemaphore leftover(CrossProcessAutoCloseNames::of(base_, k).semaphore.c_str(),
                                       status.get());
        ASSERT_EQ(status.code(), 0);
        leftover.post();
    }
    start(k);
    qverr::ScopedStatus again;
    manager_->close(k, kAutoCloseFromAnyProcess, again.get());
    EXPECT_EQ(again.code(), 0);
    ASSERT_EQ(xacClosed().size(), 1u);
    EXPECT_EQ(xacClosed()[0].session, 7u);
}

namespace {

// A watcher of this process that the machine runs late: it begins its watch
// only once released. One WITHOUT_ANSWER ends once woken without answering,
// as a watcher that cannot lock its state word does.
class XacLateWatcher final : public CrossProcessAutoCloseThreadInterface {
public:
    XacLateWatcher(std::unique_ptr<CrossProcessAutoCloseThreadInterface> watcher,
                   const std::atomic<bool>& released, bool withoutAnswer)
        : m_watcher(std::move(watcher)), m_released(released), m_withoutAnswer(withoutAnswer) {}
    void run() override {
        qvtest::waitForThreads("the test to release a held watcher",
                               [&] { return m_released.load(); });
        if (!m_withoutAnswer) {
            m_watcher->run();
            return;
        }
        qverr::ScopedStatus wait;
        m_watcher->objects().getSemaphore().wait(wait.get());
        m_ended = true;
    }
    bool hasEnded() const noexcept override {
        return m_withoutAnswer ? m_ended.load() : m_watcher->hasEnded();
    }
    CrossProcessAutoCloseSharedObjectsInterface& objects() noexcept override {
        return m_watcher->objects();
    }

private:
    std::unique_ptr<CrossProcessAutoCloseThreadInterface> m_watcher;
    const std::atomic<bool>& m_released;
    const bool m_withoutAnswer;
    std::atomic<bool> m_ended{false};
};

/// The driver's watchers, made late.
class XacLateThreads final : public CrossProcessAutoCloseThreadFactoryInterface {
public:
    XacLateThreads(CrossProcessAutoCloseThreadFactoryInterface& threads, bool withoutAnswer)
        : m_threads(threads), m_withoutAnswer(withoutAnswer) {}
    void setCloseFunction(CloseFunction function, qverr_Status* status) noexcept override {
        m_threads.setCloseFunction(function, status);
    }
    std::unique_ptr<CrossProcessAutoCloseThreadInterface>
    create(const AutoCloseKey& key, qverr_Status* status) noexcept override {
        std::unique_ptr<CrossProcessAutoCloseThreadInterface> made = m_threads.create(key, status);
        if (!made)
            return nullptr;
        return std::make_unique<XacLateWatcher>(std::move(made), released, m_withoutAnswer);
    }
    void remove(const AutoCloseKey& key) noexcept override { m_threads.remove(key); }
    void markThisProcess() noexcept override { m_threads.markThisProcess(); }
    void removeOfEndedProcesses() noexcept override { m_threads.removeOfEndedProcesses(); }
    void removeOfEndedProcess(const ProcessIdentity& run) noexcept override {
        m_threads.removeOfEndedProcess(run);
    }

    std::atomic<bool> released{false};

private:
    CrossProcessAutoCloseThreadFactoryInterface& m_threads;
    const bool m_withoutAnswer;
};

} // namespace

// A stop of this process's own watcher waits for its answer however late the
// machine runs it, far past the time another process's watcher is given:
// the stop succeeds, joins it and removes its objects. A watcher that ends
// without answering ends the wait.
TEST_F(CrossProcessAutoClose, StoppingWaitsForALateWatcherOfThisProcess) {
    struct ShortReply {
        ShortReply() { setAutoCloseReplyTimeout(50); }
        ~ShortReply() { setAutoCloseReplyTimeout(kAutoCloseReplyTimeout); }
    } shortReply;
    for (const bool withoutAnswer : {false, true}) {
        SCOPED_TRACE(withoutAnswer ? "ends without answering" : "answers late");
        XacLateThreads late(threads_, withoutAnswer);
        AutoCloseManager manager(late, signallers_, *mutex_);
        const AutoCloseKey k = unmappedKey(withoutAnswer ? 72 : 71);
        qverr::ScopedStatus status;
        manager.setCloseFunction(&xacClose, status.get());
        manager.startWatcher(k, status.get());
        ASSERT_EQ(status.code(), 0);
        std::thread release([&late] {
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            late.released = true;
        });
        manager.stopWatcher(k, status.get());
        release.join();
        EXPECT_EQ(status.code(), 0);
        EXPECT_FALSE(manager.isWatching(k));
        EXPECT_EQ(objectsLeft(k), 0);
        EXPECT_TRUE(xacClosed().empty());
    }
}

// A stop while a request is pending turns it off: the watcher, woken by the
// request, answers without closing; its node stays until the manager goes.
TEST_F(CrossProcessAutoClose, StoppingDuringAPendingRequestCancelsIt) {
    withCloseFunction();
    const AutoCloseKey k = key(8);
    start(k);
    setState(k, kAutoCloseRequested);
    qverr::ScopedStatus status;
    manager_->stopWatcher(k, status.get());
    EXPECT_EQ(status.code(), 0);
    EXPECT_EQ(state(k), kAutoCloseCancelled);
    EXPECT_TRUE(manager_->isWatching(k));

    const CrossProcessAutoCloseNames names = CrossProcessAutoCloseNames::of(base_, k);
    CrossProcessSemaphore semaphore(names.semaphore.c_str(), status.get());
    CrossProcessSemaphore reciprocal(names.reciprocalSemaphore.c_str(), status.get());
    ASSERT_EQ(status.code(), 0);
    semaphore.post();
    EXPECT_TRUE(reciprocal.timedWait(kAutoCloseReplyTimeout, status.get()));
    EXPECT_TRUE(xacClosed().empty());
    // Until this process starts or stops a watcher again, the ended one
    // keeps its objects; a request finds its watch cancelled and asks
    // nothing (no one would answer).
    manager_->close(k, kAutoCloseFromAnyProcess, status.get());
    EXPECT_EQ(status.code(), 0);
    EXPECT_TRUE(xacClosed().empty());
    EXPECT_EQ(objectsLeft(k), 4);
    manager_.reset(); // joins the ended watcher
    EXPECT_TRUE(xacClosed().empty());
    EXPECT_EQ(objectsLeft(k), 0);
}

// A request never turns a cancelled watch back into a close: the session's
// own process is closing it, and waits for the watcher's answer while it
// holds the table lock that a close would need. The watcher, woken, answers
// without closing.
TEST_F(CrossProcessAutoClose, RequestLeavesACancelledWatchAlone) {
    withCloseFunction();
    const AutoCloseKey k = key(14);
    start(k);
    setState(k, kAutoCloseCancelled);
    qverr::ScopedStatus status;
    std::unique_ptr<CrossProcessAutoCloseThreadSignallerInterface> requester =
        signallers_.create(k, status.get());
    ASSERT_TRUE(requester);
    EXPECT_FALSE(requester->requestClose(status.get()));
    EXPECT_EQ(status.code(), 0);
    EXPECT_EQ(state(k), kAutoCloseCancelled);

    const CrossProcessAutoCloseNames names = CrossProcessAutoCloseNames::of(base_, k);
    CrossProcessSemaphore semaphore(names.semaphore.c_str(), status.get());
    CrossProcessSemaphore reciprocal(names.reciprocalSemaphore.c_str(), status.get());
    ASSERT_EQ(status.code(), 0);
    semaphore.post();
    EXPECT_TRUE(reciprocal.timedWait(kAutoCloseReplyTimeout, status.get()));
    EXPECT_TRUE(xacClosed().empty());
}

// Two requests that meet on one armed watcher: it closes once, and its one
// answer reaches both.
TEST_F(CrossProcessAutoClose, OneAnswerReachesEveryWaitingRequester) {
    withCloseFunction();
    const AutoCloseKey k = key(15);
    start(k);
    std::atomic<int> answered{0};
    std::vector<std::thread> requesters;
    for (int i = 0; i < 2; ++i) {
        requesters.emplace_back([&] {
            qverr::ScopedStatus status;
            std::unique_ptr<CrossProcessAutoCloseThreadSignallerInterface> requester =
                signallers_.create(k, status.get());
            if (requester && requester->requestClose(status.get()) && status.code() == 0)
                ++answered;
        });
    }
    for (std::thread& t : requesters)
        t.join();
    EXPECT_EQ(answered.load(), 2);
    ASSERT_EQ(xacClosed().size(), 1u);
    EXPECT_EQ(xacClosed()[0].session, 15u);
}

// A client that keeps opening and closing sessions leaves no semaphores or
// state files behind, however each watch ends: stopped while armed, closed
// on this process's request, or closed on another's (then its watcher ends
// on its own and goes with the next start or stop here).
TEST_F(CrossProcessAutoClose, ObjectsOfAWatcherGoOnceItHasEnded) {
    withCloseFunction();
    const AutoCloseKey k = unmappedKey(31);
    for (int cycle = 0; cycle < 20; ++cycle) {
        SCOPED_TRACE(cycle);
        start(k);
        ASSERT_EQ(objectsLeft(k), 4);
        qverr::ScopedStatus status;
        manager_->stopWatcher(k, status.get());
        EXPECT_EQ(status.code(), 0);
        ASSERT_EQ(objectsLeft(k), 0);
    }

    start(k);
    qverr::ScopedStatus status;
    manager_->close(k, kAutoCloseFromAnyProcess, status.get());
    EXPECT_EQ(status.code(), 0);
    EXPECT_EQ(objectsLeft(k), 0);

    start(k);
    {
        std::unique_ptr<CrossProcessAutoCloseThreadSignallerInterface> requester =
            signallers_.create(k, status.get());
        ASSERT_TRUE(requester);
        EXPECT_TRUE(requester->requestClose(status.get()));
    }
    EXPECT_EQ(status.code(), 0);
    ASSERT_EQ(xacClosed().size(), 2u);
    EXPECT_EQ(objectsLeft(k), 4);
    // The watcher ends just after its answer: stops of a key not watched
    // here go on until it has been joined (a bound only a hang reaches).
    const AutoCloseKey other = unmappedKey(32);
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (manager_->isWatching(k) && std::chrono::steady_clock::now() < giveUp) {
        manager_->stopWatcher(other, status.get());
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_FALSE(manager_->isWatching(k));
    EXPECT_EQ(objectsLeft(k), 0);
    EXPECT_EQ(objectsLeft(other), 0);
}

namespace {
/// The threads of this process.
std::size_t xacThreads() {
    std::size_t n = 0;
    std::error_code error;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", error);
         it != std::filesystem::directory_iterator(); it.increment(error))
        ++n;
    return n;
}
} // namespace

// A session handle in use again after its session was closed on another
// process's request (its watcher ended, not yet joined) is watched again:
// the ended watcher makes way when the new one starts.
TEST_F(CrossProcessAutoClose, KeyInUseAgainAfterItsWatcherEndedIsWatchedAgain) {
    withCloseFunction();
    const AutoCloseKey k = unmappedKey(33);
    const std::size_t threads = xacThreads();
    for (int round = 1; round <= 2; ++round) {
        SCOPED_TRACE(round);
        start(k);
        qverr::ScopedStatus status;
        std::unique_ptr<CrossProcessAutoCloseThreadSignallerInterface> requester =
            signallers_.create(k, status.get());
        ASSERT_TRUE(requester);
        EXPECT_TRUE(requester->requestClose(status.get()));
        EXPECT_EQ(status.code(), 0);
        ASSERT_EQ(xacClosed().size(), static_cast<std::size_t>(round));
        // Its watcher ends just after its answer (a bound only a hang reaches).
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (xacThreads() > threads && std::chrono::steady_clock::now() < giveUp)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        EXPECT_EQ(xacThreads(), threads);
    }
}

// The manager going stops every watcher it still has.
TEST_F(CrossProcessAutoClose, DestructionStopsEveryWatcher) {
    withCloseFunction();
    const AutoCloseKey a = key(9), b = key(10);
    start(a);
    start(b);
    manager_.reset();
    EXPECT_EQ(state(a), kAutoCloseCancelled);
    EXPECT_EQ(state(b), kAutoCloseCancelled);
    EXPECT_TRUE(xacClosed().empty());
}

TEST_F(CrossProcessAutoClose, WatchingNeedsACloseFunction) {
    const slidtest::Raised noCloseFunction{
        -52003, "qvapalerr_softwareFaultAPALInternalUseOnly", "mxlator_Tarvex",
        {"elaboration You must set the CloseFunctionPtr prior to calling any functions."}};
    qverr::ScopedStatus status;
    SessionInformationTable table(std::make_unique<ProcessLocalGrowableMemory>(status.get()));
    SessionInformationManager manager(*manager_, checker_, table, status.get());
    ASSERT_EQ(status.code(), 0);
    SessionRegistration r;
    r.session = 11;
    r.autoCloseBehavior = kAutoCloseFromAnyProcess;
    r.channelMask = kAllChannels;
    r.channelCount = 64;
    r.resourceName = "PXI1Slot2";
    {
        const tScopedLock lock(manager, status.get());
        manager.registerSessionInThisProcess(lock, DeviceKey{1}, r, status.get());
    }
    EXPECT_EQ(slidtest::raised(status.record), noCloseFunction);
    const AutoCloseKey k = key(11);
    EXPECT_FALSE(manager_->isWatching(k));
    qverr::ScopedStatus stop;
    manager_->stopWatcher(k, stop.get());
    EXPECT_EQ(slidtest::raised(stop.record), noCloseFunction);
}

// An initialisation nested in another holds the table lock twice; the
// watcher, on its own thread, still gets the lock to unregister the session
// it closes.
TEST_F(CrossProcessAutoClose, NestedTableHolderLetsTheWatcherClose) {
    qverr::ScopedStatus status;
    SessionInformationTable table(std::make_unique<ProcessLocalGrowableMemory>(status.get()));
    SessionInformationManager manager(*manager_, checker_, table, status.get());
    g_xacTableManager = &manager;
    manager_->setCloseFunction(&xacCloseAndUnregister, status.get());
    ASSERT_EQ(status.code(), 0);
    const AutoCloseKey k = key(21);
    SessionRegistration r;
    r.session = 21;
    r.autoCloseBehavior = kAutoCloseFromAnyProcess;
    r.channelMask = kAllChannels;
    r.channelCount = 64;
    r.resourceName = "PXI1Slot2";
    const DeviceKey device{2};
    {
        const tScopedLock outer(manager, status.get());
        manager.registerSessionInThisProcess(outer, device, r, status.get());
        ASSERT_EQ(status.code(), 0);
        const tScopedLock inner(manager, status.get());
        manager.closeConflictingSessions(inner, device, self_, kDeviceInUseXac, 0, kAllChannels,
                                         0, kCoexistenceRespectAutoClose, status.get());
        EXPECT_EQ(status.code(), 0);
        EXPECT_TRUE(manager.isLocked());
    }
    ASSERT_EQ(xacClosed().size(), 1u);
    EXPECT_EQ(xacClosed()[0].session, 21u);
    EXPECT_FALSE(manager_->isWatching(k));
    {
        const tScopedLock lock(manager, status.get());
        EXPECT_FALSE(manager.isDeviceInUse(lock, device, status.get()));
    }
    EXPECT_FALSE(manager.isLocked());
    manager_.reset();
    g_xacTableManager = nullptr;
}

// A semaphore of a watched session that others can open is never used:
// neither a watcher nor a request goes through it.
TEST_F(CrossProcessAutoClose, ObjectsOpenToOthersAreRefused) {
    withCloseFunction();
    const AutoCloseKey k = key(12);
    const CrossProcessAutoCloseNames names = CrossProcessAutoCloseNames::of(base_, k);
    {
        qverr::ScopedStatus status;
        CrossProcessSemaphore created(names.semaphore.c_str(), status.get());
        ASSERT_EQ(status.code(), 0);
    }
    ASSERT_EQ(::chmod(("/dev/shm/sem." + names.semaphore).c_str(), 0666), 0);
    qverr::ScopedStatus status;
    manager_->startWatcher(k, status.get());
    EXPECT_EQ(status.code(), -52006);
    EXPECT_FALSE(manager_->isWatching(k));
    qverr::ScopedStatus request;
    manager_->close(k, kAutoCloseFromAnyProcess, request.get());
    EXPECT_EQ(request.code(), -52006);
    EXPECT_TRUE(xacClosed().empty());
}

// A zero-byte file at the name of a watcher's semaphore, planted before the
// session starts its watch, would fault the first wait of the starting
// process: the watch is refused instead. In a process of its own, which such
// a fault would end.
TEST_F(CrossProcessAutoClose, ShortSemaphoreFileRefusesTheWatch) {
    EXPECT_EQ(testing_process::runDisabledTest("CrossProcessAutoClose", "WatchOverAShortSemaphoreFile"),
              0);
}

TEST_F(CrossProcessAutoClose, DISABLED_WatchOverAShortSemaphoreFile) {
    withCloseFunction();
    const AutoCloseKey k = unmappedKey(13);
    const std::string path = "/dev/shm/sem." + CrossProcessAutoCloseNames::of(base_, k).semaphore;
    std::ofstream{path};
    ASSERT_EQ(::chmod(path.c_str(), 0600), 0);
    qverr::ScopedStatus status;
    manager_->startWatcher(k, status.get());
    const slidtest::Raised r = slidtest::raised(status.record);
    EXPECT_EQ(r.code, -52006);
    ASSERT_GE(r.entries.size(), 2u);
    EXPECT_EQ(r.entries[1], "usage kUsageTypeFilePath=" + path);
    EXPECT_FALSE(manager_->isWatching(k));
    struct stat info {};
    ASSERT_EQ(::stat(path.c_str(), &info), 0);
    EXPECT_EQ(info.st_size, 0);
}

} // namespace

namespace {

/// A process that made the objects of watchers of SESSIONS through a factory
/// of BASE (so listed in its lifetime mark), and was then killed: its run.
ProcessIdentity xacKilledMaker(const std::string& base, const std::vector<std::uint32_t>& sessions) {
    int ready[2];
    if (::pipe(ready) != 0)
        return {};
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        CrossProcessAutoCloseSharedObjectsFactory factory(base.c_str(), 4);
        qverr::ScopedStatus status;
        const ProcessIdentity self = ProcessChecker().readStatFile(status.get());
        std::vector<std::unique_ptr<CrossProcessAutoCloseSharedObjectsInterface>> made;
        for (const std::uint32_t session : sessions)
            made.push_back(factory.create({session, self, self}, status.get()));
        const char done = status.code() == 0 ? 1 : 0;
        if (::write(ready[1], &done, 1) != 1)
            ::_exit(1);
        for (;;)
            ::pause();
    }
    ::close(ready[1]);
    char done = 0;
    const bool made = child > 0 && ::read(ready[0], &done, 1) == 1 && done == 1;
    ::close(ready[0]);
    const ProcessIdentity run{child, readProcessStartTime(child)};
    if (child > 0) {
        ::kill(child, SIGKILL);
        ::waitpid(child, nullptr, 0);
    }
    return made ? run : ProcessIdentity{};
}

} // namespace

// Objects go only when a process of this state folder listed them and its
// lifetime mark proves it ended: those of a killed process that listed them
// go; those its name carries but no mark here lists (made for another state
// folder, whose processes share /dev/shm) stay, and so do those of this live
// process.
TEST_F(CrossProcessAutoClose, AReclaimRemovesOnlyWhatEndedProcessesOfThisStateListed) {
    const ProcessIdentity killed = xacKilledMaker(base_, {51, 52});
    ASSERT_NE(killed.processId, 0);
    const AutoCloseKey listed51{51, killed, killed}, listed52{52, killed, killed};
    const AutoCloseKey elsewhere{53, killed, killed};
    keys_.insert(keys_.end(), {listed51, listed52, elsewhere});
    {
        qverr::ScopedStatus status;
        const CrossProcessAutoCloseNames names = CrossProcessAutoCloseNames::of(base_, elsewhere);
        CrossProcessSemaphore semaphore(names.semaphore.c_str(), status.get());
        CrossProcessSemaphore reciprocal(names.reciprocalSemaphore.c_str(), status.get());
        ASSERT_EQ(status.code(), 0);
    }
    const AutoCloseKey live = unmappedKey(54);
    {
        qverr::ScopedStatus status;
        ASSERT_TRUE(objects_.create(live, status.get()));
    }
    ASSERT_EQ(objectsLeft(listed51), 4);
    ASSERT_EQ(objectsLeft(listed52), 4);
    ASSERT_EQ(objectsLeft(elsewhere), 2);
    objects_.removeOfEndedProcesses();
    EXPECT_EQ(objectsLeft(listed51), 0);
    EXPECT_EQ(objectsLeft(listed52), 0);
    EXPECT_EQ(objectsLeft(elsewhere), 2);
    EXPECT_EQ(objectsLeft(live), 4);
    objects_.remove(live);
    EXPECT_EQ(objectsLeft(live), 0);
}

// A process that ends while its calls run removes the names of every object
// it listed, a watcher's in the map or one a stop in progress took off it,
// and its mark: what holds the objects keeps using them. From then on a watch
// is refused (-52032) and makes nothing. Each name goes once: names made anew
// since stay when the watchers go, and no mark is made again.
TEST_F(CrossProcessAutoClose, AnEndingProcessRemovesEveryNameItMadeOnce) {
    withCloseFunction();
    const AutoCloseKey watched = unmappedKey(71), offTheMap = unmappedKey(72), late = unmappedKey(73);
    start(watched);
    qverr::ScopedStatus status;
    const std::unique_ptr<CrossProcessAutoCloseSharedObjectsInterface> held =
        objects_.create(offTheMap, status.get());
    ASSERT_TRUE(held);
    ASSERT_EQ(objectsLeft(watched), 4);
    ASSERT_EQ(objectsLeft(offTheMap), 4);
    const std::string mark =
        sharedstate::folder("/lock/") + ProcessLifetimeMark::fileName(base_, self_);
    ASSERT_EQ(::access(mark.c_str(), F_OK), 0);
    // A forked child's end leaves its parent's names alone.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        objects_.endOfProcess();
        ::_exit(0);
    }
    ASSERT_GT(child, 0);
    ASSERT_EQ(::waitpid(child, nullptr, 0), child);
    EXPECT_EQ(objectsLeft(watched), 4);
    EXPECT_EQ(objectsLeft(offTheMap), 4);
    EXPECT_EQ(::access(mark.c_str(), F_OK), 0);
    {
        const tScopedLock lock(*mutex_, status.get());
        objects_.endOfProcess();
    }
    EXPECT_EQ(objectsLeft(watched), 0);
    EXPECT_EQ(objectsLeft(offTheMap), 0);
    EXPECT_NE(::access(mark.c_str(), F_OK), 0);
    held->getSemaphore().post();
    EXPECT_TRUE(held->getSemaphore().timedWait(1000, status.get()));

    {
        qverr::ScopedStatus refused;
        manager_->startWatcher(late, refused.get());
        EXPECT_EQ(refused.code(), -52032);
        EXPECT_FALSE(manager_->isWatching(late));
        EXPECT_EQ(objectsLeft(late), 0);
    }

    {
        const CrossProcessAutoCloseNames names = CrossProcessAutoCloseNames::of(base_, watched);
        CrossProcessSemaphore semaphore(names.semaphore.c_str(), status.get());
        CrossProcessSemaphore reciprocal(names.reciprocalSemaphore.c_str(), status.get());
    }
    manager_->stopWatcher(watched, status.get());
    EXPECT_FALSE(manager_->isWatching(watched));
    EXPECT_EQ(objectsLeft(watched), 2);
    {
        const tScopedLock lock(*mutex_, status.get());
        objects_.markThisProcess();
        objects_.endOfProcess();
    }
    EXPECT_NE(::access(mark.c_str(), F_OK), 0);
    EXPECT_EQ(objectsLeft(watched), 2);
    EXPECT_EQ(status.code(), 0);
}

// A watcher whose semaphores and state files were removed by their names
// (from outside, or by another process) is stopped, asked to close and ended
// through the objects it holds: nothing waits for it for ever. In a process
// of its own, which a hang would keep: it is killed at its bound.
TEST_F(CrossProcessAutoClose, WatchersWhoseNamesWereRemovedAreStillReached) {
    EXPECT_EQ(testing_process::runDisabledTest("CrossProcessAutoClose", "ReachesWatchersWithoutNames",
                                               {}, std::chrono::seconds(60)),
              0);
}

TEST_F(CrossProcessAutoClose, DISABLED_ReachesWatchersWithoutNames) {
    withCloseFunction();
    auto removeNames = [&](const AutoCloseKey& k) {
        const CrossProcessAutoCloseNames names = CrossProcessAutoCloseNames::of(base_, k);
        sem_unlink(("/" + names.semaphore).c_str());
        sem_unlink(("/" + names.reciprocalSemaphore).c_str());
        sharedstate::removeFiles(names.stateSegment);
        ASSERT_EQ(objectsLeft(k), 0);
    };
    const AutoCloseKey stopped = unmappedKey(61), asked = unmappedKey(62), ending = unmappedKey(63);
    for (const AutoCloseKey& k : {stopped, asked, ending}) {
        start(k);
        removeNames(k);
    }
    qverr::ScopedStatus status;
    manager_->stopWatcher(stopped, status.get());
    EXPECT_EQ(status.code(), 0);
    EXPECT_FALSE(manager_->isWatching(stopped));
    manager_->close(asked, kAutoCloseFromAnyProcess, status.get());
    EXPECT_EQ(status.code(), 0);
    ASSERT_EQ(xacClosed().size(), 1u);
    EXPECT_EQ(xacClosed()[0].session, 62u);
    EXPECT_FALSE(manager_->isWatching(asked));
    // The last one is ended with the manager.
    manager_.reset();
    EXPECT_EQ(xacClosed().size(), 1u);
}
