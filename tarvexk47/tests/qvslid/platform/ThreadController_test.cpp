// The plug-in's thread controller: named threads, refusal of a second start,
// scheduling settings.
#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <sys/prctl.h>

#include <condition_variable>
#include <mutex>
#include <string>

#include "qvslid/platform/ThreadController.h"

using tarvexk47::nQVAPAL000::iThread;
using tarvexk47::nQVAPAL000::tThreadController;

namespace {

/// Records its thread's name and policy, and optionally waits to be released.
class Body : public iThread {
public:
    explicit Body(bool waitForRelease = false) : waiting_(waitForRelease) {}

    void run() override {
        // The kernel's thread names take at most 16 bytes with the terminating null.
        char name[16] = "";
        prctl(PR_GET_NAME, name, 0, 0, 0);
        int policy = -1;
        sched_param parameters{};
        pthread_getschedparam(pthread_self(), &policy, &parameters);
        std::unique_lock<std::mutex> lock(mutex_);
        name_ = name;
        policy_ = policy;
        // Set under the same lock as the name and policy, so whoever sees the start also sees both
        // values.
        started_ = true;
        changed_.notify_all();
        // Waiting gives up the mutex, so release and the readers can get in. Without
        // waitForRelease the condition already holds and the thread goes straight on. The run is
        // counted only after this, so runs_ means finished runs.
        changed_.wait(lock, [this] { return !waiting_; });
        ++runs_;
    }

    void waitUntilStarted() {
        std::unique_lock<std::mutex> lock(mutex_);
        // The condition is checked before sleeping, so a start that came before this call isn't
        // missed.
        changed_.wait(lock, [this] { return started_; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        waiting_ = false;
        changed_.notify_all();
    }
    std::string name() {
        std::lock_guard<std::mutex> lock(mutex_);
        return name_;
    }
    int policy() {
        std::lock_guard<std::mutex> lock(mutex_);
        return policy_;
    }
    int runs() {
        std::lock_guard<std::mutex> lock(mutex_);
        return runs_;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool waiting_;
    bool started_ = false;
    std::string name_;
    // Not a scheduling policy, so a body that never ran can't pass for one that did.
    int policy_ = -1;
    int runs_ = 0;
};

// Takes the source as well, because refusals come from two places: the controller itself for a
// second start, and "thread" for a creation that failed.
void expectFailure(const nQVAPALS100::tStatus& status, int64_t code, const char* source, int64_t line) {
    EXPECT_EQ(status.code, code);
    EXPECT_STREQ(status.file, source);
    EXPECT_EQ(status.line, line);
    EXPECT_STREQ(status.component, "tarvexk47");
}

} // namespace

TEST(ThreadController, SecondStartWithoutJoinFailsAndTheFirstThreadKeepsRunning) {
    // Held in its run until released, so the controller is sure to be busy at the second start.
    // Both bodies are declared before the controller and so outlive it.
    Body first(true);
    Body second;
    tThreadController controller;
    nQVAPALS100::tStatus status;
    controller.startDefault(&first, status);
    ASSERT_EQ(status.code, 0);
    first.waitUntilStarted();

    nQVAPALS100::tStatus refused;
    controller.startDefault(&second, refused);
    expectFailure(refused, -52016, "tThreadController", 56);
    EXPECT_TRUE(controller.isRunning());

    // Must come before the join, which would otherwise wait forever for a body that is itself
    // waiting for release.
    first.release();
    controller.join();
    EXPECT_FALSE(controller.isRunning());
    EXPECT_EQ(first.runs(), 1);
    EXPECT_EQ(second.runs(), 0);

    // After the join the controller starts again; a second join does nothing.
    nQVAPALS100::tStatus again;
    controller.startDefault(&second, again);
    EXPECT_EQ(again.code, 0);
    controller.join();
    controller.join();
    EXPECT_EQ(second.runs(), 1);
}

TEST(ThreadController, ThreadsCarryTheirNameCutToWhatTheKernelKeeps) {
    // A null name stands for startDefault, which supplies its own. The other has 20 characters, of
    // which Linux keeps 15 and the terminating null, so it ends at "o".
    const struct {
        const char* given;
        const char* seen;
    } cases[] = {{nullptr, "tarvexk47"}, {"abcdefghijklmnopqrst", "abcdefghijklmno"}};
    for (const auto& c : cases) {
        Body body;
        tThreadController controller;
        nQVAPALS100::tStatus status;
        if (c.given == nullptr)
            controller.startDefault(&body, status);
        else
            controller.start(&body, 0, c.given, status);
        ASSERT_EQ(status.code, 0);
        // The body's values are final only once its thread has ended.
        controller.join();
        EXPECT_EQ(body.name(), c.seen);
        EXPECT_EQ(body.policy(), SCHED_OTHER);
    }
}

TEST(ThreadController, InvalidSchedulingStartsNothing) {
    Body body;
    tThreadController controller;
    nQVAPALS100::tStatus status;
    controller.start(&body, -1, "bad", status);
    expectFailure(status, -52008, "thread", 632);
    EXPECT_FALSE(controller.isRunning());
    // Joining when no thread was started must return at once.
    controller.join();
    EXPECT_EQ(body.runs(), 0);

    // A status that already holds an error starts nothing either.
    nQVAPALS100::tStatus failed;
    // Any nonzero code will do; it must also come back unchanged, not replaced by an error of the
    // controller.
    failed.code = -1;
    controller.startDefault(&body, failed);
    EXPECT_EQ(failed.code, -1);
    EXPECT_FALSE(controller.isRunning());
}

TEST(ThreadController, PositivePriorityAsksForRoundRobin) {
    Body body;
    tThreadController controller;
    nQVAPALS100::tStatus status;
    controller.start(&body, 1, "rt", status);
    // Comes before the status is looked at, which works for both outcomes: it waits for a thread
    // that was started and returns at once if there is none.
    controller.join();
    // Whether the process may use real-time scheduling depends on where the test runs, so both
    // outcomes pass, but a refusal must carry exactly this error and must not have run the body.
    if (status.code == 0) {
        EXPECT_EQ(body.policy(), SCHED_RR);
    } else {
        // Without the right to real-time scheduling the creation is refused.
        expectFailure(status, -52008, "thread", 632);
        EXPECT_EQ(body.runs(), 0);
    }
}
