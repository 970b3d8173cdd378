// The session policy as the manager applies it: conflicts, automatic close,
// priorities, records of other and of ended processes, parent sessions, and
// the table's trust in what this process registered itself.
#include <gtest/gtest.h>

#include <condition_variable>
#include <csignal>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

#include "SlidStatus.h"
#include "helpers/StatusRecord.h"
#include "qvslid/ProcessLocalAutoCloseManager.h"
#include "qvslid/ProcessLocalMemory.h"
#include "qvslid/SessionInformationManager.h"

namespace slidtest {
namespace {

using testing_status::Record;
using namespace qvslid;

// Bit 31 is set, so the value does not fit a positive int32_t and the cast yields a negative code.
// The tests hand it to the manager as the code to report on a refusal and expect exactly it back.
constexpr std::int32_t kDeviceInUse = static_cast<std::int32_t>(0xBFFA402Eu);
const DeviceKey kDevice{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16};
const DeviceKey kOtherDevice{9};

// What a refusal must look like as a whole: the code passed in by the caller, the name and
// component beside it, and no elaboration. Comparing all of it catches a refusal that carries the
// right number for another reason.
Raised refused() { return {kDeviceInUse, "errorCodeIfResourceReserved", "mxlator_Tarvex", {}}; }

/// A process that lives until the object goes.
class LiveChild {
public:
    LiveChild() {
        pid_ = fork();
        // The child must not return into the test runner, or the tests would run twice. The loop
        // is needed because pause returns after a handled signal.
        if (pid_ == 0)
            for (;;)
                pause();
    }
    // SIGKILL cannot be caught or ignored, so the wait ends. Reaping the child also frees its
    // process entry, which would otherwise remain as a zombie.
    ~LiveChild() {
        kill(pid_, SIGKILL);
        waitpid(pid_, nullptr, 0);
    }
    // A pid alone can be given out again after a process ends; paired with the start time it names
    // one particular process.
    ProcessIdentity identity() const { return {pid_, readProcessStartTime(pid_)}; }

private:
    pid_t pid_;
};

/// The identity of a process that has ended and been reaped.
ProcessIdentity endedProcess() {
    const pid_t pid = fork();
    // _exit skips the exit handlers and the flushing of stdio buffers that the child copied from
    // the test process.
    if (pid == 0)
        _exit(0);
    // The start time has to be read before waitpid. An exited child keeps its process entry until
    // it is reaped, so this works whether or not the child has ended yet; afterwards there would
    // be nothing left to read.
    const ProcessIdentity identity{pid, readProcessStartTime(pid)};
    waitpid(pid, nullptr, 0);
    return identity;
}

// Runs a manager over a table in this process's own memory. Tests act through the manager or write
// records past it with inject, then compare closed_, the sessions the close function was called
// for, with what is left in the table.
class SessionInformationManagerTest : public ::testing::Test {
protected:
    // Also called from inside tests that want an empty table for each case, so it must work on a
    // fixture already in use. autoClose_, checker_ and unregisterOnClose_ keep their state across
    // such a call.
    void SetUp() override {
        current_ = this;
        closed_.clear();
        // The manager is built on *table_, so it has to go before the assignment below destroys
        // the old table.
        manager_.reset();
        Record status;
        table_ = std::make_unique<SessionInformationTable>(
            std::make_unique<ProcessLocalGrowableMemory>(&status));
        manager_ = std::make_unique<SessionInformationManager>(autoClose_, checker_, *table_,
                                                               &status);
        self_ = checker_.readStatFile(&status);
        // Must precede the registration of a session that needs a watcher: without a close
        // function such a registration fails, as WatchingWithoutACloseFunctionIsAnInternalFault
        // shows.
        autoClose_.setCloseFunction(&closeSession, &status);
        ASSERT_EQ(status.s.code, 0);
    }
    void TearDown() override { current_ = nullptr; }

    // The driver's close: unregisters the session from the table.
    static std::int32_t closeSession(std::uint32_t session) {
        // Noted before anything else, so closed_ lists the call even when unregisterOnClose_ is
        // false and the record stays.
        current_->closed_.push_back(session);
        if (current_->unregisterOnClose_) {
            Record status;
            // Takes the table itself, as a driver's close would. If another thread held it for
            // good at this point, the close would hang.
            const tScopedLock lock(*current_->manager_, &status);
            current_->manager_->unregisterSessionInThisProcess(lock, session, &status);
        }
        return 0;
    }

    static SessionRegistration registration(std::uint32_t session, std::uint32_t autoClose,
                                            std::uint64_t mask = kAllChannels) {
        SessionRegistration r;
        r.session = session;
        r.autoCloseBehavior = autoClose;
        r.channelMask = mask;
        r.channelCount = 64;
        r.resourceName = "PXI1Slot2";
        return r;
    }

    // Holds the table just for this one call. A test that already holds it can still call this,
    // because the same thread may take the lock in several levels.
    void registerHere(const SessionRegistration& r, Record& status) {
        const tScopedLock lock(*manager_, &status);
        manager_->registerSessionInThisProcess(lock, kDevice, r, &status);
    }
    void registerHere(const SessionRegistration& r) {
        Record status;
        registerHere(r, status);
        // A failed ASSERT in a helper leaves the helper, not the test; the test goes on but is
        // marked as failed.
        ASSERT_EQ(status.s.code, 0);
    }

    /// A record written straight into the table, as another writer would.
    void inject(std::uint32_t session, const ProcessIdentity& client,
                const ProcessIdentity& registrar, std::uint32_t autoClose,
                std::uint64_t mask = kAllChannels, std::int32_t priority = 0,
                std::uint32_t parent = kNoParentSession) {
        // Since the manager takes no part in this, it does not count the session among those this
        // process registered, even when client and registrar are both self_.
        SessionInfoContents c;
        c.deviceId = kDevice;
        c.session = session;
        c.client = client;
        c.registrar = registrar;
        c.autoCloseBehavior = autoClose;
        c.channelMask = mask;
        c.channelCount = 64;
        c.priority = priority;
        c.parentSession = parent;
        c.resourceName = "PXI1Slot2";
        Record status;
        const tScopedLock lock(*table_, &status);
        const SessionInfoRecord record(c, &status);
        table_->append(record, &status);
        ASSERT_EQ(status.s.code, 0);
    }

    /// closeConflictingSessions for a new session of this process.
    void openNew(Record& status, std::uint32_t usageClass = 0, std::uint64_t mask = kAllChannels,
                 std::int32_t priority = 0) {
        // Runs the conflict step alone and registers nothing, so afterwards the table holds just
        // what that step left. The requested coexistence lets the auto-close behaviour of the
        // recorded sessions decide.
        const tScopedLock lock(*manager_, &status);
        manager_->closeConflictingSessions(lock, kDevice, self_, kDeviceInUse, usageClass, mask,
                                           priority, kCoexistenceRespectAutoClose, &status);
    }

    bool canOpen(std::uint32_t usageClass, std::uint64_t mask) {
        Record status;
        const tScopedLock lock(*manager_, &status);
        // A conflict is an answer here, not an error: the result is false while the status stays
        // at 0, which the next line checks for both outcomes.
        const bool open = manager_->canOpenSessionInThisProcess(lock, kDevice, usageClass, mask,
                                                                 0, &status);
        EXPECT_EQ(status.s.code, 0);
        return open;
    }

    void unregister(std::uint32_t session, Record& status) {
        const tScopedLock lock(*manager_, &status);
        manager_->unregisterSessionInThisProcess(lock, session, &status);
    }

    /// Session handles of the device's live records, in table order.
    std::vector<std::uint64_t> sessions() {
        Record status;
        const tScopedLock lock(*manager_, &status);
        qvhtl::Vector<SessionInfoView> views;
        manager_->getSessions(lock, kDevice, views, &status);
        EXPECT_EQ(status.s.code, 0);
        // The views refer to records inside the table, so the handles are copied out while the
        // lock is still held.
        std::vector<std::uint64_t> out;
        for (const SessionInfoView& v : views)
            out.push_back(v.fields().session);
        return out;
    }

    /// Records of any device and any state.
    std::size_t recordCount() {
        Record status;
        const tScopedLock lock(*table_, &status);
        std::size_t n = 0;
        // Walks the raw records instead of asking the manager, which would skip those of ended
        // processes. The walk starts at null if the table refuses its size word, and otherwise
        // stops at end().
        for (std::uint8_t* p = table_->first(&status); p != nullptr && p != table_->end();
             p = table_->recordAt(p, &status).next())
            ++n;
        return n;
    }

    // Set by SetUp and cleared by TearDown; closeSession depends on it.
    static inline SessionInformationManagerTest* current_ = nullptr;
    ProcessChecker checker_;
    ProcessLocalAutoCloseManager autoClose_;
    std::unique_ptr<SessionInformationTable> table_;
    // Declared after the table, the auto-close manager and the checker it refers to. Members are
    // destroyed in reverse order, so the manager goes before them.
    std::unique_ptr<SessionInformationManager> manager_;
    ProcessIdentity self_;
    std::vector<std::uint32_t> closed_;
    // False imitates a driver whose close reports success but leaves the session's record in the
    // table.
    bool unregisterOnClose_ = true;
};

// The conflict is solved by calling the close function in this process, and that function removes
// the record. Session 2 then stands alone in the table, which shows that nothing of session 1 was
// left behind.
TEST_F(SessionInformationManagerTest, AnOwnSessionThatAllowsAutomaticCloseMakesWayForTheNewOne) {
    // Behaviour 2 of a session of this process is closed directly as well.
    for (std::uint32_t autoClose : {1u, 2u}) {
        SCOPED_TRACE(autoClose);
        closed_.clear();
        registerHere(registration(1, autoClose));
        Record status;
        openNew(status);
        EXPECT_EQ(status.s.code, 0);
        EXPECT_EQ(closed_, std::vector<std::uint32_t>{1});
        registerHere(registration(2, 0));
        EXPECT_EQ(sessions(), std::vector<std::uint64_t>{2});
        // Both rounds share one table, so it has to be empty again before the second behaviour is
        // tried.
        unregister(2, status);
        EXPECT_EQ(recordCount(), 0u);
    }
}

// A refusal must have no side effects: the close function is not called and the record of session
// 1 stays.
TEST_F(SessionInformationManagerTest, AnOwnSessionThatNeverClosesRefusesTheNewOne) {
    registerHere(registration(1, kAutoCloseNever));
    Record status;
    openNew(status);
    EXPECT_EQ(raised(status.s), refused());
    EXPECT_TRUE(closed_.empty());
    EXPECT_EQ(sessions(), std::vector<std::uint64_t>{1});
}

TEST_F(SessionInformationManagerTest, ASessionOfAnotherLiveProcess) {
    struct Case {
        std::uint32_t autoClose;
        std::int32_t recordPriority, newPriority;
        Raised expected;
    };
    // Outranking is strict. A recorded priority of 5 against a new 4 is refused at once, while 5
    // against 5 gets as far as the close request and ends in the timeout.
    const Case cases[] = {
        // Closing from the same process only: never from here.
        {1, 0, 0, refused()},
        // Closable from any process, but it outranks the new session.
        {2, 5, 4, refused()},
        // Closable: the request reaches no watcher in this form and times out.
        {2, 5, 5, {-52007, "qvapalerr_timeout", "mxlator_Tarvex", {}}},
    };
    // One child serves all cases; it has to outlive the loop, or record 7 would count as stale and
    // be erased instead of conflicting.
    LiveChild child;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.autoClose * 100 + c.newPriority);
        // Record 7 survives each case, so without a fresh table the next case would meet two
        // records. The trace shows 100, 204 and 205 for the three cases.
        SetUp();
        inject(7, child.identity(), child.identity(), c.autoClose, kAllChannels, c.recordPriority);
        Record status;
        openNew(status, 0, kAllChannels, c.newPriority);
        EXPECT_EQ(raised(status.s), c.expected);
        EXPECT_TRUE(closed_.empty());
        EXPECT_EQ(sessions(), std::vector<std::uint64_t>{7});
    }
}

// A record is stale as soon as either its client or its registrar has ended. Such records would
// refuse the new session if they were taken as live, since they never close automatically.
TEST_F(SessionInformationManagerTest, ARecordOfAnEndedProcessIsErasedAndDoesNotConflict) {
    const ProcessIdentity ended = endedProcess();
    LiveChild child;
    inject(7, ended, ended, kAutoCloseNever);
    inject(8, child.identity(), ended, kAutoCloseNever); // its registrar has ended
    // The masks 0x1 and 0x2 are disjoint, so this record would not conflict even if live. It must
    // be erased all the same: the scan tests for ended processes regardless of the channels.
    inject(9, ended, child.identity(), kAutoCloseNever, 0x1);
    Record status;
    openNew(status, 0, 0x2);
    EXPECT_EQ(status.s.code, 0);
    EXPECT_EQ(recordCount(), 0u);

    // isDeviceInUse erases what it meets as well; getSessions only skips.
    inject(7, ended, ended, kAutoCloseNever);
    EXPECT_EQ(sessions(), std::vector<std::uint64_t>{});
    EXPECT_EQ(recordCount(), 1u);
    // Held to the end of the test. recordCount takes the table again below, which works because it
    // is the same thread.
    const tScopedLock lock(*manager_, &status);
    EXPECT_FALSE(manager_->isDeviceInUse(lock, kDevice, &status));
    EXPECT_EQ(recordCount(), 0u);
    EXPECT_EQ(status.s.code, 0);
}

// Class 2 stands for the whole device and conflicts with 0 and 1 in both directions; 0 and 1
// conflict just with themselves. All masks cover all channels, so the class alone decides.
TEST_F(SessionInformationManagerTest, UsageClassesConflictWhenEqualOrWholeDevice) {
    struct Case {
        std::uint32_t recorded, requested;
        bool open;
    };
    const Case cases[] = {
        {0, 1, true}, {1, 0, true}, {0, 0, false}, {1, 1, false},
        {2, 0, false}, {2, 1, false}, {0, 2, false}, {1, 2, false},
    };
    for (const Case& c : cases) {
        // Recorded class in the tens, requested class in the units: 21 is a recorded 2 against a
        // requested 1.
        SCOPED_TRACE(c.recorded * 10 + c.requested);
        SetUp();
        SessionRegistration r = registration(1, kAutoCloseNever);
        r.usageClass = c.recorded;
        registerHere(r);
        EXPECT_EQ(canOpen(c.requested, kAllChannels), c.open);
    }
}

// Channels are compared before the usage class can matter: class 2 on 0xF00 shares no bit with
// 0x0F or 0xF0 and may open. 0x10 meets the other process's record and 0x01 the own one, so both
// kinds of record count.
TEST_F(SessionInformationManagerTest, DisjointChannelMasksNeverConflict) {
    LiveChild child;
    registerHere(registration(1, kAutoCloseNever, 0x0F));
    inject(7, child.identity(), child.identity(), kAutoCloseNever, 0xF0);
    EXPECT_TRUE(canOpen(2, 0xF00));
    EXPECT_FALSE(canOpen(0, 0x10));
    EXPECT_FALSE(canOpen(0, 0x01));
}

TEST_F(SessionInformationManagerTest, OwnSessionsThatAllowOverlapNeverConflict) {
    SessionRegistration r = registration(1, kAutoCloseNever);
    Record status;
    const tScopedLock lock(*manager_, &status);
    manager_->registerSession(lock, kDevice, self_, r, &status);
    // This query and the next differ in the coexistence argument alone, so the change from false
    // to true comes from allowing overlap within the same process.
    EXPECT_FALSE(manager_->canOpenSession(lock, kDevice, self_, 0, kAllChannels, 0, 0, &status));
    EXPECT_TRUE(manager_->canOpenSession(lock, kDevice, self_, 0, kAllChannels, 0,
                                         kCoexistenceAllowOverlapSameProcess, &status));
    EXPECT_EQ(status.s.code, 0);
}

// Unregistering 11 calls the close function for its parent 10, and closeSession in turn
// unregisters 10. That is why one call empties the table of both records.
TEST_F(SessionInformationManagerTest, UnregisteringASessionClosesItsParentUnlessDisabled) {
    registerHere(registration(10, kAutoCloseNever, 0x1));
    SessionRegistration child = registration(11, kAutoCloseNever, 0x2);
    child.parentSession = 10;
    registerHere(child);
    Record status;
    unregister(11, status);
    EXPECT_EQ(status.s.code, 0);
    EXPECT_EQ(closed_, std::vector<std::uint32_t>{10});
    EXPECT_EQ(recordCount(), 0u);

    closed_.clear();
    registerHere(registration(10, kAutoCloseNever, 0x1));
    registerHere(child);
    {
        const tScopedLock lock(*manager_, &status);
        // The switch belongs to the child, 11, not to the parent. Afterwards unregistering 11
        // removes its own record and leaves 10 open.
        manager_->disableParentAutoClose(lock, 11, &status);
    }
    unregister(11, status);
    EXPECT_EQ(status.s.code, 0);
    EXPECT_TRUE(closed_.empty());
    EXPECT_EQ(sessions(), std::vector<std::uint64_t>{10});
}

// A session whose watcher could not be stopped cleanly is unregistered all
// the same, and its parent closed: the failure is reported.
TEST_F(SessionInformationManagerTest, UnregisteringClosesTheParentWhateverTheWatchersStopGave) {
    // Forwards each call to the real manager and changes one outcome: a stop is carried out and
    // then reported as failed. The test can so tell a watcher that still runs from a stop that
    // merely gave an error.
    class FailingStops final : public AutoCloseManagerInterface {
    public:
        explicit FailingStops(AutoCloseManagerInterface& inner) : inner_(inner) {}
        void setCloseFunction(CloseFunction function, qverr_Status* status) noexcept override {
            inner_.setCloseFunction(function, status);
        }
        void startWatcher(const AutoCloseKey& key, qverr_Status* status) noexcept override {
            inner_.startWatcher(key, status);
        }
        void stopWatcher(const AutoCloseKey& key, qverr_Status* status) noexcept override {
            // The real stop comes first, so the watcher is gone by the time the error is set;
            // isWatching at the end of the test relies on this.
            inner_.stopWatcher(key, status);
            qverr_Status_setCode(status, -52007);
        }
        void close(const AutoCloseKey& key, std::uint32_t mode, qverr_Status* status) noexcept override {
            inner_.close(key, mode, status);
        }
        void closeDirect(const AutoCloseKey& key) noexcept override { inner_.closeDirect(key); }
        void reclaim(const AutoCloseKey& key) noexcept override { inner_.reclaim(key); }
        void reclaimEnded() noexcept override { inner_.reclaimEnded(); }

    private:
        AutoCloseManagerInterface& inner_;
    } stops(autoClose_);
    // closeSession would unregister from the fixture's manager_, but this test uses a manager and
    // table of its own. The close is therefore just noted in closed_.
    unregisterOnClose_ = false;
    Record status;
    SessionInformationTable table(std::make_unique<ProcessLocalGrowableMemory>(&status));
    SessionInformationManager manager(stops, checker_, table, &status);
    // Closing from any process needs a watcher, so unregistering 11 has one to stop. The parent
    // never closes automatically, which keeps the failing stop tied to the child.
    SessionRegistration child = registration(11, kAutoCloseFromAnyProcess, 0x2);
    child.parentSession = 10;
    {
        const tScopedLock lock(manager, &status);
        manager.registerSessionInThisProcess(lock, kDevice, registration(10, kAutoCloseNever, 0x1),
                                             &status);
        manager.registerSessionInThisProcess(lock, kDevice, child, &status);
        ASSERT_EQ(status.s.code, 0);
        manager.unregisterSessionInThisProcess(lock, 11, &status);
    }
    // The stop's error reaches the caller, yet the steps after it still ran: the parent was closed
    // and the watcher is no longer there.
    EXPECT_EQ(status.s.code, -52007);
    EXPECT_EQ(closed_, std::vector<std::uint32_t>{10});
    EXPECT_FALSE(autoClose_.isWatching({11, self_, self_}));
}

// Unregistering is harmless for a handle the manager does not know: it reports success and leaves
// the other records alone.
TEST_F(SessionInformationManagerTest, UnregisteringAnUnknownSessionSucceeds) {
    registerHere(registration(1, kAutoCloseNever));
    Record status;
    unregister(99, status);
    EXPECT_EQ(status.s.code, 0);
    EXPECT_EQ(sessions(), std::vector<std::uint64_t>{1});
}

TEST_F(SessionInformationManagerTest, RecordsThisProcessDidNotRegisterAreNotItsOwn) {
    // A record that names this process as client and registrar, written by
    // someone else: foreign, so closing from the same process does not apply.
    inject(7, self_, self_, kAutoCloseFromSameProcess);
    Record status;
    openNew(status);
    EXPECT_EQ(raised(status.s), refused());
    EXPECT_TRUE(closed_.empty());

    // Its parent is not closed either, nor can it be unregistered from here.
    SetUp();
    registerHere(registration(10, kAutoCloseNever, 0x1));
    // The record claims 10 as its parent. Were it believed, unregistering 8 would close a session
    // that this process really owns.
    inject(8, self_, self_, kAutoCloseNever, 0x2, 0, 10);
    Record unregisterStatus;
    unregister(8, unregisterStatus);
    EXPECT_EQ(unregisterStatus.s.code, 0);
    EXPECT_TRUE(closed_.empty());
    EXPECT_EQ(sessions(), (std::vector<std::uint64_t>{10, 8}));

    // A session of ours names a parent that this process never registered.
    SessionRegistration child = registration(11, kAutoCloseNever, 0x4);
    // No session 12345 was registered here, so the close function must not be called with that
    // handle, and the missing parent is not an error.
    child.parentSession = 12345;
    registerHere(child);
    unregister(11, unregisterStatus);
    EXPECT_EQ(unregisterStatus.s.code, 0);
    EXPECT_TRUE(closed_.empty());

    // A session of ours registered without a parent whose record is rewritten
    // to name another of our sessions: the parent given at registration counts.
    registerHere(registration(12, kAutoCloseNever, 0x8));
    {
        Record status;
        const tScopedLock lock(*table_, &status);
        // Rewriting the parent field leaves the record's length as it was, so next() still leads
        // to the following record.
        for (std::uint8_t* p = table_->first(&status); p != nullptr && p != table_->end();) {
            const SessionInfoView record = table_->recordAt(p, &status);
            if (record.fields().session == 12)
                record.setParentSession(10);
            p = record.next();
        }
        ASSERT_EQ(status.s.code, 0);
    }
    unregister(12, unregisterStatus);
    EXPECT_EQ(unregisterStatus.s.code, 0);
    EXPECT_TRUE(closed_.empty());
    EXPECT_EQ(sessions(), (std::vector<std::uint64_t>{10, 8}));
}

// The close is tried once: closed_ holds a single 1. The scan then finds the record still there
// and refuses, where trying again would go on for as long as the driver left the record in place.
TEST_F(SessionInformationManagerTest, ACloseThatLeavesTheRecordEndsTheScanRefused) {
    unregisterOnClose_ = false;
    registerHere(registration(1, kAutoCloseFromSameProcess));
    Record status;
    openNew(status);
    EXPECT_EQ(raised(status.s), refused());
    EXPECT_EQ(closed_, std::vector<std::uint32_t>{1});
    EXPECT_EQ(sessions(), std::vector<std::uint64_t>{1});
}

TEST_F(SessionInformationManagerTest, ADamagedRecordEndsEveryWalk) {
    registerHere(registration(1, kAutoCloseNever));
    {
        Record status;
        const tScopedLock lock(*table_, &status);
        const std::uint32_t zero = 0;
        // A record begins with its length. Zero would keep a walk on the same record for ever, so
        // the table has to refuse it rather than step by it.
        std::memcpy(table_->first(&status), &zero, sizeof zero);
    }
    const Raised damaged{static_cast<std::int32_t>(0xBFFA0013u),
                         "ivierrors::ERR_VALUE_NOT_SUPPORTED", "mxlator_Tarvex",
                         {"elaboration Oversized session information table data section"}};
    Record status;
    const tScopedLock lock(*manager_, &status);
    EXPECT_FALSE(manager_->isDeviceInUse(lock, kDevice, &status));
    EXPECT_EQ(raised(status.s), damaged);
    // A second status is needed because the first already carries the error; this way the scan is
    // shown to raise it itself. A damaged table also counts as one in which no session can be
    // opened.
    Record scan;
    EXPECT_FALSE(manager_->canOpenSession(lock, kDevice, self_, 0, kAllChannels, 0, 0, &scan));
    EXPECT_EQ(raised(scan.s), damaged);
}

TEST_F(SessionInformationManagerTest, DeviceQueriesSeeOnlyLiveRecordsOfTheDevice) {
    registerHere(registration(1, kAutoCloseNever, 0x3));
    registerHere(registration(2, kAutoCloseNever, 0xC));
    // Its client has ended, so mask 0x30 must be missing from the result although its registrar,
    // this process, is alive.
    inject(3, endedProcess(), self_, kAutoCloseNever, 0x30);
    Record status;
    const tScopedLock lock(*manager_, &status);
    qvhtl::Vector<std::uint64_t> masks;
    manager_->getChannelMasks(lock, kDevice, masks, &status);
    EXPECT_EQ(std::vector<std::uint64_t>(masks.begin(), masks.end()),
              (std::vector<std::uint64_t>{0x3, 0xC}));
    EXPECT_TRUE(manager_->isDeviceInUse(lock, kDevice, &status));
    EXPECT_FALSE(manager_->isDeviceInUse(lock, kOtherDevice, &status));
    // 0x4 overlaps the 0xC of session 2, so a similar session exists. The next two queries change
    // one value each: 1 in place of 0, then 0x40, which shares no bit with 0x3 or 0xC.
    EXPECT_TRUE(manager_->hasSimilarSession(lock, kDevice, kAutoCloseNever, 0, 0x4, &status));
    EXPECT_FALSE(manager_->hasSimilarSession(lock, kDevice, kAutoCloseNever, 1, 0x4, &status));
    EXPECT_FALSE(manager_->hasSimilarSession(lock, kDevice, kAutoCloseNever, 0, 0x40, &status));
    EXPECT_EQ(status.s.code, 0);
}

// The registration needs a watcher and fails for lack of a close function. The count of 0 shows
// that the failed registration leaves no record behind.
TEST_F(SessionInformationManagerTest, WatchingWithoutACloseFunctionIsAnInternalFault) {
    ProcessLocalAutoCloseManager bare;
    Record status;
    SessionInformationManager manager(bare, checker_, *table_, &status);
    const tScopedLock lock(manager, &status);
    manager.registerSessionInThisProcess(lock, kDevice, registration(1, kAutoCloseFromAnyProcess),
                                         &status);
    EXPECT_EQ(raised(status.s),
              (Raised{-52003, "qvapalerr_softwareFaultAPALInternalUseOnly", "mxlator_Tarvex",
                      {"elaboration You must set the CloseFunctionPtr prior to calling any "
                       "functions."}}));
    EXPECT_EQ(recordCount(), 0u);
}

// An area of this process whose lock, once armed, another thread takes the
// moment the test's thread has let go of all of it, and keeps until the test's
// thread shows up again: unlocking what it does not hold, or closing a session.
class HandedOverMemory final : public SharedMemoryInterface {
public:
    explicit HandedOverMemory(qverr_Status* status) : inner_(status) {}
    // Destroying a std::thread that is still joinable ends the program, so the other thread is let
    // go and joined first.
    ~HandedOverMemory() override { join(); }

    // Good for one hand-over: unlock clears it again. The other thread works on inner_ directly
    // and so neither reads this flag nor starts a further hand-over.
    void arm() { armed_ = true; }
    /// The other thread lets go, once it holds the lock.
    void giveBack() {
        // Does no harm without another thread or when repeated, since the next hand-over resets
        // back_ before its thread starts.
        const std::lock_guard<std::mutex> guard(mutex_);
        back_ = true;
        changed_.notify_all();
    }
    void join() {
        if (taker_.joinable()) {
            // Without this the other thread would wait for back_ for ever and the join would not
            // return.
            giveBack();
            taker_.join();
        }
    }

    void lock(qverr_Status* status) noexcept override { inner_.lock(status); }
    void unlock() noexcept override {
        // The caller holds nothing, so it is releasing a level that is not its own. Letting the
        // other thread go first keeps such a mistake from hanging the test, which can then fail on
        // its level counts.
        if (inner_.levelsHeldByThisThread() == 0) {
            giveBack();
            inner_.unlock();
            return;
        }
        inner_.unlock();
        // With two levels held, the first unlock leaves one and returns here; the second reaches
        // zero and starts the hand-over.
        if (!armed_ || inner_.levelsHeldByThisThread() != 0)
            return;
        armed_ = false;
        // Assigning to a joinable std::thread ends the program. Once the earlier thread is joined,
        // nobody else reads the two flags, so the next line may reset them without the mutex.
        join();
        back_ = held_ = false;
        taker_ = std::thread([this] {
            Record status;
            inner_.lock(&status);
            std::unique_lock<std::mutex> guard(mutex_);
            held_ = true;
            changed_.notify_all();
            // Waiting releases mutex_ but not the table's lock, so giveBack can get in while the
            // table stays taken.
            changed_.wait(guard, [this] { return back_; });
            guard.unlock();
            inner_.unlock();
        });
        std::unique_lock<std::mutex> guard(mutex_);
        // Returns only when the other thread has the table. The closer therefore meets a foreign
        // holder on each run, not just when the timing happens to allow it.
        changed_.wait(guard, [this] { return held_; });
    }
    bool isLocked() const noexcept override { return inner_.isLocked(); }
    std::int32_t levelsHeldByThisThread() const noexcept override {
        return inner_.levelsHeldByThisThread();
    }
    std::uint8_t* getAddress() noexcept override { return inner_.getAddress(); }
    std::size_t getSize() const noexcept override { return inner_.getSize(); }
    void ensureSize(std::uint64_t n, qverr_Status* status) noexcept override {
        inner_.ensureSize(n, status);
    }

private:
    ProcessLocalGrowableMemory inner_;
    bool armed_ = false;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool held_ = false;
    bool back_ = false;
    std::thread taker_;
};

// The same fixture with its table placed in a HandedOverMemory and a close function that ends the
// hand-over before it takes the table.
class HandedOverTable : public SessionInformationManagerTest {
protected:
    void SetUp() override {
        SessionInformationManagerTest::SetUp();
        Record status;
        auto memory = std::make_unique<HandedOverMemory>(&status);
        // The table owns the memory after the move below, so the pointer is taken beforehand. It
        // stays valid as long as table_ is not replaced.
        memory_ = memory.get();
        manager_.reset();
        table_ = std::make_unique<SessionInformationTable>(std::move(memory));
        manager_ = std::make_unique<SessionInformationManager>(autoClose_, checker_, *table_,
                                                               &status);
        // Replaces the closeSession that the base SetUp installed.
        autoClose_.setCloseFunction(&handOverClose, &status);
        ASSERT_EQ(status.s.code, 0);
    }
    void TearDown() override {
        // What a leaking manager kept, so that the table can go.
        while (table_->levelsHeldByThisThread() > 0)
            table_->unlock();
        // The other thread may still hold the table and works on memory the table owns, so it must
        // end before either is replaced or destroyed.
        memory_->join();
        SessionInformationManagerTest::TearDown();
    }

    // The driver's close, which takes the table like any other caller.
    static std::int32_t handOverClose(std::uint32_t session) {
        // The other thread keeps the table until told otherwise, so without this closeSession
        // would wait for the lock and never get it.
        static_cast<HandedOverTable*>(current_)->memory_->giveBack();
        return closeSession(session);
    }

    HandedOverMemory* memory_ = nullptr;
};

// The table is released around a close; another thread that takes it then
// holds levels of its own, which the closing thread must neither count nor
// take again: afterwards it holds what it held before, and once it lets go
// the table is free. Held once, and twice as an initialisation nested in
// another holds it; for the close of a conflicting session and of a parent.
TEST_F(HandedOverTable, AThreadThatTakesTheTableDuringACloseLeavesTheCloserItsOwnLevels) {
    // Each entry sets up its sessions, arms the memory and then makes the one call that closes
    // session 1. The caller's lock is held throughout, so the first full release after arming is
    // the one around the close.
    const std::function<void(const tScopedLock&, Record&)> closes[] = {
        [this](const tScopedLock& lock, Record& status) {
            registerHere(registration(1, kAutoCloseFromSameProcess));
            memory_->arm();
            manager_->closeConflictingSessionsInThisProcess(lock, kDevice, kDeviceInUse, 0,
                                                            kAllChannels, 0, &status);
        },
        [this](const tScopedLock& lock, Record& status) {
            registerHere(registration(1, kAutoCloseNever, 0x1));
            SessionRegistration child = registration(2, kAutoCloseNever, 0x2);
            child.parentSession = 1;
            registerHere(child);
            memory_->arm();
            manager_->unregisterSessionInThisProcess(lock, 2, &status);
        }};
    for (const auto& close : closes) {
        for (const int levels : {1, 2}) {
            SCOPED_TRACE(levels);
            closed_.clear();
            {
                Record status;
                const tScopedLock outer(*manager_, &status);
                // Declared after outer, so it is destroyed first and the levels are given up in
                // reverse order.
                std::optional<tScopedLock> inner;
                if (levels == 2)
                    inner.emplace(*manager_, &status);
                close(inner ? *inner : outer, status);
                EXPECT_EQ(status.s.code, 0);
                // The other thread's level must not show up here: a closer that held 2 has to hold
                // 2 again, not 1 or 3.
                EXPECT_EQ(manager_->levelsHeldByThisThread(), levels);
            }
            EXPECT_EQ(closed_, std::vector<std::uint32_t>{1});
            EXPECT_EQ(manager_->levelsHeldByThisThread(), 0);
            // The other thread might still be holding the table; after the join, a lock that is
            // still held can only be one left behind.
            memory_->join();
            EXPECT_FALSE(manager_->isLocked());
            // In this order each round gets a new table and the fixture is left set up, as the
            // framework's own final TearDown expects.
            TearDown();
            SetUp();
        }
    }
}

} // namespace
} // namespace slidtest
