// Locks that a forked child takes over from a holder it does not have.
#include "support/forkAware.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <signal.h>
#include <sys/single_threaded.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "helpers/BeforeAnyTest.h"
#include "helpers/BoundedWait.h"
#include "helpers/ForkWhileCalling.h"
#include "helpers/FreshProcess.h"

namespace {

using qvsupport::ForkAwareCondition;
using qvsupport::ForkAwareMutex;

constexpr std::chrono::seconds kFaChildBound{60};

// What a lock's owner was told, and how often.
struct Adoptions {
    std::atomic<int> heldAtFork{0};
    std::atomic<int> free{0};
    static void adopt(void* owner, bool heldAtFork) noexcept {
        auto* self = static_cast<Adoptions*>(owner);
        ++(heldAtFork ? self->heldAtFork : self->free);
    }
};

/// Whether DONE came true within BOUND (polled each millisecond).
template <class Done> bool within(std::chrono::seconds bound, Done done) {
    const auto deadline = std::chrono::steady_clock::now() + bound;
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline)
            return done();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

/// Runs BODY in a forked child (its result the exit code), waited for within
/// the bound: -1 when it hung or died.
template <class Body> int inAChild(Body&& body) {
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0)
        ::_exit(body());
    if (pid < 0)
        return -2;
    std::string how;
    const int code = testing_fork::waitForChild(pid, kFaChildBound, nullptr, &how);
    if (code < 0)
        ADD_FAILURE() << how;
    return code;
}

// Tids of the calling test's worker threads, for the stall watchdog.
class Workers {
public:
    void add(pid_t tid) {
        const std::lock_guard guard(mutex_);
        tids_.push_back(tid);
    }
    /// The calling thread.
    void addThisThread() { add(qvtest::StallWatchdog::threadId()); }
    std::vector<pid_t> tids() {
        const std::lock_guard guard(mutex_);
        return tids_;
    }

private:
    std::mutex mutex_;
    std::vector<pid_t> tids_;
};

qvtest::KnownLocks lockNamed(const void* word, const char* name) {
    return {{reinterpret_cast<std::uintptr_t>(word), name}};
}

/// A watchdog over WORKERS (a lost wake-up leaves them asleep for good): its
/// report names the running test and, through WHERE, what its threads do.
class LockWatchdog : public qvtest::StallWatchdog {
public:
    LockWatchdog(const ForkAwareMutex& lock, Workers& workers, std::function<std::string()> where)
        : qvtest::StallWatchdog(
              lockNamed(&lock, "the tested lock"), [&workers] { return workers.tids(); },
              [test = currentTest(), where = std::move(where)] { return test + ": " + where(); }) {}

private:
    static std::string currentTest() {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        return info != nullptr ? std::string(info->test_suite_name()) + "." + info->name() : "";
    }
};

/// A thread that holds LOCK until let go.
class Holder {
public:
    explicit Holder(ForkAwareMutex& lock)
        : thread_([this, &lock] {
              lock.lock();
              holding_ = true;
              while (!letGo_.load())
                  std::this_thread::sleep_for(std::chrono::milliseconds(1));
              lock.unlock();
          }) {
        while (!holding_.load())
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~Holder() {
        letGo_ = true;
        thread_.join();
    }

private:
    std::atomic<bool> holding_{false};
    std::atomic<bool> letGo_{false};
    std::thread thread_;
};

// A program's child handler registered before the library's handlers (a
// constructor of the highest priority runs before every static of the test
// binary): it runs before the library's child handler.
std::atomic<ForkAwareMutex*> gTakenInProgramsHandler{nullptr};
std::atomic<int> gProgramsHandlerTook{0};
void programsChild() {
    if (ForkAwareMutex* lock = gTakenInProgramsHandler.load()) {
        lock->lock();
        gProgramsHandlerTook = lock->heldByThisThread() ? 1 : 2;
        lock->unlock();
    }
}
__attribute__((constructor(101))) void registerProgramsChildHandler() {
    ::pthread_atfork(nullptr, nullptr, &programsChild);
}

// The race for a take-over in a child: a late thread read the word of the
// vanished holder and is held in the window before it reads the holder until
// the racers took the hold over, each held it and let go.
struct TakeOverRace {
    static constexpr int kRacers = 8;
    std::atomic<const void*> lock{nullptr};
    std::atomic<bool> lateInWindow{false};
    std::atomic<int> racersDone{0};
    std::atomic<bool> windowTimedOut{false};
};
TakeOverRace gRace;
thread_local bool tLate = false;

void lateThreadsWindow(const void* lock) noexcept {
    if (!tLate || lock != gRace.lock.load() || gRace.lateInWindow.exchange(true))
        return;
    if (!within(std::chrono::seconds(30),
                [] { return gRace.racersDone.load() == TakeOverRace::kRacers; }))
        gRace.windowTimedOut = true;
}

// Before any test, whatever the order: a thread asleep in the lock wakes when
// its holder lets go, and a forked child takes over a hold of a thread it
// does not have. Every test that takes the library's locks rests on both; a
// fault of either is named here within seconds, not by whichever slow test a
// shuffle puts first.
const bool gFaBasicsChecked = qvtest::beforeAnyTest([] {
    // In a child of its own, whose wait judges it: a waiter never woken
    // leaves every thread of the child asleep.
    EXPECT_EQ(inAChild([] {
                  ForkAwareMutex lock;
                  std::optional<Holder> holder(std::in_place, lock);
                  std::atomic<pid_t> tid{0};
                  std::thread waiter([&] {
                      tid = qvtest::StallWatchdog::threadId();
                      const std::lock_guard guard(lock);
                  });
                  // Let go once the waiter sleeps in the lock: only that wakes it.
                  static_cast<void>(within(std::chrono::seconds(10), [&] {
                      return tid.load() != 0 &&
                             qvtest::waits::threadOf(::getpid(), tid.load()).state == "S";
                  }));
                  holder.reset();
                  waiter.join();
                  return 0;
              }),
              0)
        << "before the tests: a thread waiting for a hold its holder let go";
    ForkAwareMutex lock;
    const Holder holder(lock);
    EXPECT_EQ(inAChild([&] {
                  if (!lock.try_lock())
                      return 1;
                  lock.unlock();
                  return 0;
              }),
              0)
        << "before the tests: a forked child did not take over a hold of a thread it does not "
           "have";
});

} // namespace

TEST(ForkAwareMutex, ExcludesAndNestsOnOneThread) {
    ForkAwareMutex lock;
    long counter = 0;
    Workers workers;
    const LockWatchdog watchdog(lock, workers, [&] {
        return "4 threads taking the lock in turn (a thread waits in it, or in the join)";
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
            workers.addThisThread();
            for (int i = 0; i < 20000; ++i) {
                const std::lock_guard outer(lock);
                const std::lock_guard inner(lock);
                ++counter;
            }
        });
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(counter, 80000);
    EXPECT_FALSE(lock.heldByThisThread());
    ASSERT_TRUE(lock.try_lock());
    EXPECT_EQ(lock.depthHeldByThisThread(), 1u);
    lock.unlock();
}

TEST(ForkAwareMutex, TryLockFailsWhileAnotherThreadHoldsIt) {
    ForkAwareMutex lock;
    const Holder holder(lock);
    EXPECT_FALSE(lock.try_lock());
}

// A child forked while another thread held the lock takes it over at its first
// use, tells the owner so once, and the parent's holder keeps it.
TEST(ForkAwareMutex, AChildTakesOverAHoldOfAThreadItDoesNotHave) {
    Adoptions told;
    ForkAwareMutex lock(&Adoptions::adopt, &told);
    {
        const Holder holder(lock);
        EXPECT_EQ(inAChild([&] {
                      if (!lock.try_lock())
                          return 1;
                      if (told.heldAtFork != 1 || told.free != 0)
                          return 2;
                      lock.unlock();
                      lock.lock();
                      lock.unlock();
                      return told.heldAtFork == 1 && told.free == 0 ? 0 : 3;
                  }),
                  0);
        EXPECT_FALSE(lock.try_lock()) << "the parent's holder lost its hold";
    }
    EXPECT_EQ(told.heldAtFork + told.free, 0);
}

// Several threads of a child race to take over a hold of a thread the child
// does not have: one takes it over and its owner hears of it once, no two are
// inside together, and a thread that read the old holder's word before the
// take-over and found no holder after the hold was let go takes the lock as a
// free one (a take-over of its own would tell the owner again).
TEST(ForkAwareMutex, OneOfSeveralRacingChildThreadsTakesOverAHold) {
#if defined(QV_UNDER_TSAN)
    GTEST_SKIP() << "ThreadSanitizer's runtime starts no thread in a forked child of a process "
                    "with threads";
#endif
    Adoptions told;
    ForkAwareMutex lock(&Adoptions::adopt, &told);
    const Holder holder(lock);
    gRace.lock = &lock;
    qvsupport::forkaware::gTakeOverWindow = &lateThreadsWindow;
    const int code = inAChild([&] {
        std::atomic<int> inside{0};
        std::atomic<int> overlaps{0};
        const auto hold = [&] {
            const std::lock_guard guard(lock);
            if (inside.fetch_add(1) != 0)
                ++overlaps;
            std::this_thread::yield();
            inside.fetch_sub(1);
        };
        std::atomic<bool> lateDone{false};
        std::thread late([&] {
            tLate = true;
            hold();
            lateDone = true;
        });
        if (!within(std::chrono::seconds(30), [] { return gRace.lateInWindow.load(); })) {
            std::fprintf(stderr, "the late thread never read the old holder's word\n");
            late.detach();
            return 1;
        }
        // The racers and this thread, not the late one, which polls in the
        // window: a take-over that never comes leaves them all asleep, and the
        // child ends naming the lock instead of waiting out the window.
        Workers workers;
        workers.addThisThread();
        const LockWatchdog watchdog(lock, workers, [] {
            return "child threads racing to take over a hold of a thread the child does not "
                   "have (a racer waits in the lock, or this thread in a join)";
        });
        std::atomic<bool> go{false};
        std::vector<std::thread> racers;
        for (int t = 0; t < TakeOverRace::kRacers; ++t)
            racers.emplace_back([&] {
                workers.addThisThread();
                while (!go.load())
                    std::this_thread::yield();
                hold();
                ++gRace.racersDone;
                // Then handed over among all of them.
                if (within(std::chrono::seconds(30), [&] { return lateDone.load(); }))
                    for (int i = 0; i < 200; ++i)
                        hold();
            });
        go = true;
        late.join();
        for (std::thread& t : racers)
            t.join();
        if (told.heldAtFork == 1 && told.free == 0 && overlaps == 0 && !gRace.windowTimedOut)
            return 0;
        std::fprintf(stderr,
                     "child: taken over %d times, first use of a free lock told %d times, %d "
                     "overlapping holds, the racers %s\n",
                     told.heldAtFork.load(), told.free.load(), overlaps.load(),
                     gRace.windowTimedOut ? "did not all hold it within 30 s" : "all held it");
        return 2;
    });
    qvsupport::forkaware::gTakeOverWindow = nullptr;
    gRace.lock = nullptr;
    EXPECT_EQ(code, 0) << "its report is printed above";
    EXPECT_EQ(told.heldAtFork + told.free, 0);
}

// A lock free at the fork: the owner hears of the new process at its first use
// there, with nothing taken over; the parent never hears of it.
TEST(ForkAwareMutex, AChildsFirstUseOfAFreeLockIsToldToItsOwner) {
    Adoptions told;
    ForkAwareMutex lock(&Adoptions::adopt, &told);
    lock.lock();
    lock.unlock();
    EXPECT_EQ(inAChild([&] {
                  lock.lock();
                  lock.unlock();
                  lock.lock();
                  lock.unlock();
                  return told.free == 1 && told.heldAtFork == 0 ? 0 : 1;
              }),
              0);
    lock.lock();
    lock.unlock();
    EXPECT_EQ(told.heldAtFork + told.free, 0);
}

// The forking thread's own hold goes on in the child, nested as it was: the
// child's other threads wait for it, in that child and in a grandchild it
// forks in turn.
TEST(ForkAwareMutex, TheForkingThreadKeepsItsHoldInTheChild) {
    Adoptions told;
    ForkAwareMutex lock(&Adoptions::adopt, &told);
    lock.lock();
    lock.lock();
    const auto othersWait = [&] {
        bool taken = true;
        std::thread([&] {
            taken = lock.try_lock();
            if (taken)
                lock.unlock();
        }).join();
        return !taken;
    };
    EXPECT_EQ(inAChild([&] {
                  if (!lock.heldByThisThread() || lock.depthHeldByThisThread() != 2)
                      return 1;
                  if (!othersWait())
                      return 3;
                  const pid_t grandchild = ::fork();
                  if (grandchild == 0)
                      ::_exit(lock.heldByThisThread() && othersWait() ? 0 : 1);
                  int status = 0;
                  if (::waitpid(grandchild, &status, 0) != grandchild || !WIFEXITED(status) ||
                      WEXITSTATUS(status) != 0)
                      return 4;
                  lock.unlock();
                  lock.unlock();
                  // Free now, for the child's other threads.
                  bool taken = false;
                  std::thread([&] {
                      taken = lock.try_lock();
                      if (taken)
                          lock.unlock();
                  }).join();
                  return taken && told.heldAtFork == 0 ? 0 : 2;
              }),
              0);
    lock.unlock();
    lock.unlock();
}

// The forking thread lets go, in the child, of a hold it took before the fork
// (also after taking it again there), while 8 other threads of the child try
// the lock and then lock it in the middle of that unlock (held there, between
// the holder's clearing and the word's freeing, until each was refused and
// sleeps in the lock or got in): none gets in before the unlock returns, its
// owner hears of no take-over, no two are ever inside together, and all get in
// after it.
namespace {
struct ReleaseRace {
    static constexpr int kThreads = 8;
    std::atomic<ForkAwareMutex*> armed{nullptr};
    ForkAwareMutex* lock = nullptr;
    Workers* workers = nullptr;
    std::atomic<bool> windowOpen{false};
    // Per thread: 0 starting, 1 refused by the try and locking, 2 inside or done.
    std::atomic<int> stage[kThreads] = {};
    std::atomic<pid_t> tid[kThreads] = {};
    std::atomic<int> refused{0}, inside{0}, overlaps{0}, holds{0};
    int inWindow = -1; // got in while the unlock was held in its window
    bool judged = false;
    std::vector<std::thread> threads;
};
ReleaseRace* gRelease = nullptr;

void hold(ReleaseRace& race, int index) {
    race.tid[index] = qvtest::StallWatchdog::threadId();
    race.workers->addThisThread();
    if (!race.lock->try_lock()) {
        ++race.refused;
        race.stage[index] = 1;
        race.lock->lock();
    }
    race.stage[index] = 2;
    if (race.inside.fetch_add(1) != 0)
        ++race.overlaps;
    // One that got in through the window stays until the word freed under it
    // lets another in (inside now, or in and out already).
    if (race.windowOpen.load())
        within(std::chrono::seconds(10),
               [&] { return race.inside.load() > 1 || race.holds.load() > 0; });
    ++race.holds;
    race.inside.fetch_sub(1);
    race.lock->unlock();
}

// Whether thread INDEX sleeps in the lock's futex.
bool asleepInTheLock(const ReleaseRace& race, int index) {
    const pid_t tid = race.tid[index].load();
    if (tid == 0)
        return false;
    const qvtest::waits::Thread t = qvtest::waits::threadOf(::getpid(), tid);
    return t.call == SYS_futex && !t.arguments.empty() &&
           t.arguments[0] == reinterpret_cast<std::uintptr_t>(race.lock);
}

void tryAndLockInTheReleaseWindow(const void* lock) noexcept {
    ReleaseRace* race = gRelease;
    if (race == nullptr || lock != race->armed.load())
        return;
    race->armed = nullptr;
    race->windowOpen = true;
    for (int i = 0; i < ReleaseRace::kThreads; ++i)
        race->threads.emplace_back([race, i] { hold(*race, i); });
    race->judged = within(std::chrono::seconds(30), [race] {
        for (int i = 0; i < ReleaseRace::kThreads; ++i)
            if (race->stage[i].load() != 2 &&
                !(race->stage[i].load() == 1 && asleepInTheLock(*race, i)))
                return false;
        return true;
    });
    int in = 0;
    for (const std::atomic<int>& stage : race->stage)
        in += stage.load() == 2 ? 1 : 0;
    race->inWindow = in;
    race->windowOpen = false;
}
} // namespace

TEST(ForkAwareMutex, AChildThreadNeverTakesOverAHoldItsForkingThreadLetsGo) {
#if defined(QV_UNDER_TSAN)
    GTEST_SKIP() << "ThreadSanitizer's runtime starts no thread in a forked child of a process "
                    "with threads";
#endif
    for (const bool takenAgain : {false, true}) {
        SCOPED_TRACE(takenAgain ? "taken again in the child" : "held across the fork");
        Adoptions told;
        ForkAwareMutex lock(&Adoptions::adopt, &told);
        lock.lock();
        const int code = inAChild([&] {
            ReleaseRace race;
            race.lock = &lock;
            Workers workers;
            race.workers = &workers;
            workers.addThisThread();
            // Also makes the child's unlock take the road of a process with threads.
            const LockWatchdog watchdog(lock, workers, [] {
                return "8 child threads locking a hold the forking thread let go (one waits in "
                       "the lock, or this thread in a join)";
            });
            if (takenAgain) {
                lock.lock();
                lock.unlock();
            }
            gRelease = &race;
            race.armed = &lock;
            qvsupport::forkaware::gReleaseWindow = &tryAndLockInTheReleaseWindow;
            lock.unlock();
            qvsupport::forkaware::gReleaseWindow = nullptr;
            for (std::thread& t : race.threads)
                t.join();
            gRelease = nullptr;
            const bool freeAfter = lock.try_lock();
            if (freeAfter)
                lock.unlock();
            if (race.judged && race.inWindow == 0 && race.refused == ReleaseRace::kThreads &&
                race.overlaps == 0 && race.holds == ReleaseRace::kThreads && freeAfter &&
                told.heldAtFork == 0 && told.free == 1)
                return 0;
            std::fprintf(stderr,
                         "child: %s; %d of %d threads got in during the unlock's window, %d "
                         "tries refused, %d overlapping holds, %d holds, free after: %s, taken "
                         "over %d times, first use of a free lock told %d times\n",
                         race.inWindow < 0 ? "the unlock's window never ran"
                         : race.judged     ? "every thread judged the lock in the window"
                                           : "not every thread judged the lock within 30 s",
                         race.inWindow, ReleaseRace::kThreads, race.refused.load(),
                         race.overlaps.load(), race.holds.load(), freeAfter ? "yes" : "no",
                         told.heldAtFork.load(), told.free.load());
            return 1;
        });
        lock.unlock();
        EXPECT_EQ(code, 0) << "its report is printed above";
        EXPECT_EQ(told.heldAtFork + told.free, 0);
    }
}

// A grandchild takes over a hold its grandparent's thread had, in a child that
// never used the lock.
TEST(ForkAwareMutex, AGrandchildTakesOverAHoldOfItsGrandparent) {
    ForkAwareMutex lock;
    const Holder holder(lock);
    EXPECT_EQ(inAChild([&] {
                  const pid_t grandchild = ::fork();
                  if (grandchild == 0)
                      ::_exit(lock.try_lock() ? 0 : 1);
                  int status = 0;
                  return ::waitpid(grandchild, &status, 0) == grandchild && WIFEXITED(status)
                             ? WEXITSTATUS(status)
                             : 2;
              }),
              0);
}

// A program's child handler that runs before the library's own takes the lock
// over already.
TEST(ForkAwareMutex, AProgramsChildHandlerBeforeTheLibrarysTakesItOver) {
    ForkAwareMutex lock;
    const Holder holder(lock);
    gProgramsHandlerTook = 0;
    gTakenInProgramsHandler = &lock;
    const int code = inAChild([&] { return gProgramsHandlerTook.load() == 1 ? 0 : 1; });
    gTakenInProgramsHandler = nullptr;
    EXPECT_EQ(code, 0);
}

// A child forked while other threads take and give back the lock all the time
// always gets it.
TEST(ForkAwareMutex, ChildrenOfBusyThreadsAlwaysGetIt) {
    ForkAwareMutex lock;
    std::atomic<bool> stop{false};
    std::atomic<int> calls{0};
    Workers workers;
    // The forking thread waits for their calls without a bound of its own.
    const LockWatchdog watchdog(lock, workers, [&] {
        return "3 threads taking the lock while children are forked, " +
               std::to_string(calls.load()) + " holds done";
    });
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
            workers.addThisThread();
            while (!stop.load()) {
                const std::lock_guard guard(lock);
                ++calls;
            }
        });
    const std::vector<std::string> failures =
        testing_fork::forkWhileCalling(20, 3, calls, kFaChildBound, [&](pid_t) {
            for (int i = 0; i < 3; ++i) {
                const std::lock_guard guard(lock);
            }
            return 0;
        });
    stop = true;
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(failures, std::vector<std::string>{});
}

TEST(ForkAwareCondition, WakesAWaiterAndTimesOut) {
    ForkAwareMutex lock;
    ForkAwareCondition changed;
    bool ready = false;
    Workers workers;
    workers.addThisThread();
    const LockWatchdog watchdog(lock, workers, [] { return "a waiter and its notifier"; });
    std::thread notifier([&] {
        workers.addThisThread();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        const std::lock_guard guard(lock);
        ready = true;
        changed.notify_all();
    });
    {
        std::unique_lock guard(lock);
        changed.wait(guard, [&] { return ready; });
        EXPECT_TRUE(ready);
        EXPECT_TRUE(guard.owns_lock());
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(30);
        EXPECT_FALSE(changed.waitUntil(guard, deadline, [] { return false; }));
    }
    notifier.join();
}

namespace {

// Interrupts every given thread with a signal whose handler does nothing, over
// and over, until destroyed: a wait must go on waiting after it.
class SignalStorm {
public:
    explicit SignalStorm(std::vector<std::thread*> targets) {
        struct sigaction action {};
        action.sa_handler = [](int) {};
        sigemptyset(&action.sa_mask);
        sigaction(SIGUSR2, &action, &previous_);
        thread_ = std::thread([this, targets] {
            while (!stop_.load()) {
                for (std::thread* t : targets)
                    ::pthread_kill(t->native_handle(), SIGUSR2);
                ++sent_;
                std::this_thread::sleep_for(std::chrono::microseconds(200));
            }
        });
    }
    ~SignalStorm() {
        stop_ = true;
        thread_.join();
        // A signal sent last may still wait for its thread to run: ignoring it
        // first drops it, so the action put back (often "end the process")
        // never meets it.
        struct sigaction ignore {};
        ignore.sa_handler = SIG_IGN;
        sigemptyset(&ignore.sa_mask);
        sigaction(SIGUSR2, &ignore, nullptr);
        sigaction(SIGUSR2, &previous_, nullptr);
    }
    int sent() const { return sent_.load(); }

private:
    struct sigaction previous_ {};
    std::atomic<bool> stop_{false};
    std::atomic<int> sent_{0};
    std::thread thread_;
};

} // namespace

// Many threads hand the lock over, some holding it long enough that the others
// sleep: no hold overlaps another, no sleeper is forgotten (a wake-up lost
// stalls the watchdog), and the lock ends free. With signals or without.
TEST(ForkAwareMutex, HandsOverBetweenManyThreadsWithSleepersAndSignals) {
    for (const bool signals : {false, true}) {
        SCOPED_TRACE(signals ? "with signals" : "without signals");
        ForkAwareMutex lock;
        Workers workers;
        std::atomic<long> progress{0};
        const LockWatchdog watchdog(lock, workers, [&] {
            return "handing over the tested lock, " + std::to_string(progress.load()) +
                   " holds done";
        });
        constexpr int kThreads = 16;
        constexpr int kRounds = 2000;
        long counter = 0;
        int inside = 0;
        std::atomic<int> overlaps{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&, t] {
                workers.addThisThread();
                for (int i = 0; i < kRounds; ++i) {
                    const std::lock_guard guard(lock);
                    if (++inside != 1)
                        ++overlaps;
                    ++counter;
                    // Now and then long enough that the others go to sleep.
                    if ((i + t) % 200 == 0)
                        std::this_thread::sleep_for(std::chrono::microseconds(300));
                    --inside;
                    ++progress;
                }
            });
        {
            std::vector<std::thread*> targets;
            for (std::thread& t : threads)
                targets.push_back(&t);
            std::optional<SignalStorm> storm;
            if (signals)
                storm.emplace(targets);
            // Signalled only until every thread is done, never once joined.
            while (progress.load() != long{kThreads} * kRounds)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        for (std::thread& t : threads)
            t.join();
        EXPECT_EQ(overlaps.load(), 0);
        EXPECT_EQ(counter, long{kThreads} * kRounds);
        ASSERT_TRUE(lock.try_lock()) << "left taken";
        lock.unlock();
    }
}

// Each notify_one wakes a waiter while others still wait: with several
// waiters and as many notifications, every waiter gets its turn, none twice.
TEST(ForkAwareCondition, NotifyOneWakesEachOfSeveralWaiters) {
    ForkAwareMutex lock;
    ForkAwareCondition changed;
    Workers workers;
    std::atomic<int> woken{0};
    std::atomic<int> waitersSeen{0};
    // The waiters only: this thread polls the lock, which would read as
    // progress while they sleep for good.
    const LockWatchdog watchdog(lock, workers, [&] {
        return std::to_string(waitersSeen.load()) + " waiters seen waiting, " +
               std::to_string(woken.load()) + " woken";
    });
    constexpr int kWaiters = 6;
    int tokens = 0;
    int waiting = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < kWaiters; ++t)
        threads.emplace_back([&] {
            workers.addThisThread();
            std::unique_lock guard(lock);
            ++waiting;
            changed.wait(guard, [&] { return tokens > 0; });
            --tokens;
            ++woken;
        });
    for (;;) {
        {
            const std::lock_guard guard(lock);
            waitersSeen = waiting;
            if (waiting == kWaiters)
                break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < kWaiters; ++i) {
        const std::lock_guard guard(lock);
        ++tokens;
        changed.notify_one();
    }
    for (std::thread& t : threads)
        t.join();
    EXPECT_EQ(woken.load(), kWaiters);
    EXPECT_EQ(tokens, 0);
}

// A timed wait answers "timed out" only once its deadline passed, however
// often it is woken early: by notifications that change nothing and by
// signals.
TEST(ForkAwareCondition, ATimedWaitNeverEndsBeforeItsDeadline) {
    ForkAwareMutex lock;
    ForkAwareCondition changed;
    std::atomic<bool> signalling{false};
    std::atomic<bool> notifying{true};
    std::atomic<bool> done{false};
    // This thread only: the waiter's waits all end, and while this thread
    // is stuck the signals go on, which wake the waiter for ever.
    Workers workers;
    workers.addThisThread();
    const LockWatchdog watchdog(lock, workers, [&] {
        return std::string("the thread notifying a timed waiter, ") +
               (notifying.load() ? "notifying" : "no longer notifying");
    });
    std::thread waiter([&] {
        // Interrupted from the first round on, however late the signal thread runs.
        EXPECT_TRUE(within(std::chrono::seconds(60), [&] { return signalling.load(); }))
            << "no signal sent within 60 s";
        constexpr auto kWait = std::chrono::milliseconds(100);
        for (int round = 0; round < 3; ++round) {
            std::unique_lock guard(lock);
            const auto deadline = std::chrono::steady_clock::now() + kWait;
            EXPECT_FALSE(changed.waitUntil(guard, deadline, [] { return false; }));
            EXPECT_GE(std::chrono::steady_clock::now(), deadline);
            EXPECT_TRUE(guard.owns_lock());
        }
        // The relative form, left alone: false means the whole time passed.
        notifying = false;
        for (int timedOut = 0; timedOut < 3;) {
            std::unique_lock guard(lock);
            const auto before = std::chrono::steady_clock::now();
            if (!changed.waitFor(guard, std::chrono::milliseconds(30))) {
                EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(30));
                ++timedOut;
            }
        }
        done = true;
    });
    std::vector<std::thread*> targets{&waiter};
    {
        std::optional<SignalStorm> storm(std::in_place, targets);
        signalling = within(std::chrono::seconds(60), [&] { return storm->sent() > 0; });
        while (!done.load()) {
            if (notifying.load()) {
                const std::lock_guard guard(lock);
                changed.notify_all();
            } else if (storm) {
                storm.reset();
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    waiter.join();
}

#if !defined(NDEBUG)
// A wait under a nested hold would sleep holding the mutex: refused, readably.
TEST(ForkAwareConditionDeathTest, AWaitUnderANestedHoldIsRefused) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            ForkAwareMutex lock;
            ForkAwareCondition changed;
            const std::lock_guard outer(lock);
            std::unique_lock inner(lock);
            changed.waitFor(inner, std::chrono::milliseconds(1));
        },
        "a wait needs its mutex held once");
}
#endif

// A process that never had a second thread takes and gives the lock without
// atomics; the lock must still work when a thread appears while it is held.
TEST(ForkAwareMutex, DISABLED_WorksAcrossTheProcesssFirstThread) {
    ASSERT_NE(__libc_single_threaded, 0) << "the fresh process already has threads";
    ForkAwareMutex lock;
    lock.lock();
    lock.lock();
    EXPECT_EQ(lock.depthHeldByThisThread(), 2u);
    lock.unlock();
    std::atomic<bool> started{false};
    bool taken = false;
    std::thread other([&] {
        started = true;
        const std::lock_guard guard(lock);
        taken = true;
    });
    while (!started.load())
        std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_FALSE(taken);
    lock.unlock(); // the other thread sleeps on the word: this must wake it
    other.join();
    EXPECT_TRUE(taken);
    EXPECT_TRUE(lock.try_lock());
    lock.unlock();
}

TEST(ForkAwareMutex, WorksAcrossTheProcesssFirstThread) {
    const pid_t pid =
        testing_process::startDisabledTest("ForkAwareMutex", "WorksAcrossTheProcesssFirstThread");
    ASSERT_GT(pid, 0);
    std::string how;
    EXPECT_EQ(testing_fork::waitForChild(pid, kFaChildBound, nullptr, &how), 0) << how;
}
