// Locks that a forked child takes over from a holder it does not have.
#include "support/forkAware.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <thread>
#include <vector>

#include "helpers/ForkWhileCalling.h"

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

} // namespace

TEST(ForkAwareMutex, ExcludesAndNestsOnOneThread) {
    ForkAwareMutex lock;
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&] {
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
    std::vector<std::thread> threads;
    for (int t = 0; t < 3; ++t)
        threads.emplace_back([&] {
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
    std::thread notifier([&] {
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
