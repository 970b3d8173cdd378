// Named semaphores: open modes, name limits, waits and removal.
#include <gtest/gtest.h>
#include <semaphore.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <string>
#include <thread>

#include "qvslid/platform/Semaphore.h"

using tarvexk47::nQVAPAL000::tSemaphore;

namespace {

// Checks every field the tests rely on, since the code alone can't tell two failures apart: a wait
// without a timeout and a timed one both end in -52007, but report 473 and 469. The line numbers
// are fixed values of the status, so a change to them in the semaphore has to be repeated in these
// tests.
void expectFailure(const nQVAPALS100::tStatus& status, int64_t code, int64_t line) {
    EXPECT_EQ(status.code, code);
    EXPECT_STREQ(status.file, "tSemaphore");
    EXPECT_EQ(status.line, line);
    EXPECT_STREQ(status.component, "tarvexk47");
}

class SemaphoreTest : public ::testing::Test {
protected:
    // A name of this process and test, removed again at the end.
    void SetUp() override {
        // The process id keeps test programs running at the same time apart, and the counter keeps
        // the tests of one process apart: the first gets a name ending in _0, the next _1. A named
        // semaphore outlives its process, so a reused name could meet an old count.
        static std::atomic<int> counter{0};
        name_ = "qvtest_sem_" + std::to_string(getpid()) + "_" + std::to_string(counter++);
    }
    // Runs after a failed ASSERT too. The result is ignored because a test may already have
    // removed the name. Tests pass the name without the slash that sem_unlink needs here.
    void TearDown() override { sem_unlink(("/" + name_).c_str()); }
    const char* name() const { return name_.c_str(); }

private:
    std::string name_;
};

} // namespace

TEST_F(SemaphoreTest, ZeroWaitOnAZeroCountFailsAtOnce) {
    tSemaphore semaphore;
    nQVAPALS100::tStatus status;
    semaphore.open(0, name(), tSemaphore::kCreateNew, 0660, status);
    ASSERT_EQ(status.code, 0);
    EXPECT_FALSE(semaphore.wait(tSemaphore::kNoWait, status));
    expectFailure(status, -52007, 473);

    // The first wait left its error in status, and a wait given that status would return without
    // trying, so the timed wait needs a status of its own.
    nQVAPALS100::tStatus timed;
    EXPECT_FALSE(semaphore.wait(20, timed));
    expectFailure(timed, -52007, 469);

    // A status that holds an error waits for nothing, even with a count.
    EXPECT_EQ(semaphore.post(), 0);
    // The status still holds -52007, so the count just posted must stay. The next wait, with a
    // fresh status, proves it by taking that count.
    EXPECT_FALSE(semaphore.wait(tSemaphore::kNoWait, status));
    nQVAPALS100::tStatus fresh;
    EXPECT_TRUE(semaphore.wait(1000, fresh));
    EXPECT_EQ(fresh.code, 0);
}

TEST_F(SemaphoreTest, ForeverWaitBlocksUntilPosted) {
    tSemaphore semaphore;
    nQVAPALS100::tStatus status;
    semaphore.open(0, name(), tSemaphore::kCreateNew, 0660, status);
    ASSERT_EQ(status.code, 0);
    std::atomic<bool> acquired{false};
    // Written by the waiter thread without a lock, so it may be read only after the join. The flag
    // above is atomic because it is read while the thread still runs.
    nQVAPALS100::tStatus waitStatus;
    std::thread waiter([&] { acquired = semaphore.wait(tSemaphore::kWaitForever, waitStatus); });
    // Gives the waiter time to block. On a slow machine it may not have started yet, in which case
    // the check below passes without proving anything, but it can't fail wrongly.
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(acquired);
    EXPECT_EQ(semaphore.post(), 0);
    waiter.join();
    EXPECT_TRUE(acquired);
    EXPECT_EQ(waitStatus.code, 0);

    // waitForever takes a count posted through another handle of the name.
    tSemaphore other;
    other.open(0, name(), tSemaphore::kOpenExisting, 0660, status);
    ASSERT_EQ(status.code, 0);
    EXPECT_EQ(other.post(), 0);
    semaphore.waitForever();
    // The count went 0, 1, 0: waitForever took the one posted through the other handle, so nothing
    // is left for either.
    EXPECT_FALSE(other.wait(tSemaphore::kNoWait, status));
}

TEST_F(SemaphoreTest, OpenModesAgainstExistingAndMissingNames) {
    {
        tSemaphore missing;
        nQVAPALS100::tStatus status;
        missing.open(0, name(), tSemaphore::kOpenExisting, 0660, status);
        expectFailure(status, -52010, 233);
        EXPECT_FALSE(missing.isOpen());
    }
    tSemaphore created;
    nQVAPALS100::tStatus status;
    created.open(2, name(), tSemaphore::kOpenOrCreate, 0600, status);
    ASSERT_EQ(status.code, 0);
    EXPECT_TRUE(created.created());
    struct stat info {};
    // The C library on Linux keeps a named semaphore as a file of this name, which lets the test
    // read its permissions. The mask drops the file type bits, and a common umask such as 022
    // takes nothing away from 0600.
    ASSERT_EQ(::stat((std::string("/dev/shm/sem.") + name()).c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    // Takes the initial count down from 2 to 1 to 0, so the third wait fails. The reopening below
    // depends on the count being 0.
    EXPECT_TRUE(created.wait(tSemaphore::kNoWait, status));
    EXPECT_TRUE(created.wait(tSemaphore::kNoWait, status));
    EXPECT_FALSE(created.wait(tSemaphore::kNoWait, status));

    tSemaphore exclusive;
    nQVAPALS100::tStatus refused;
    exclusive.open(0, name(), tSemaphore::kCreateNew, 0660, refused);
    expectFailure(refused, -52013, 241);
    EXPECT_FALSE(exclusive.isOpen());

    // Opening an existing one in mode 1 keeps its count.
    tSemaphore reopened;
    nQVAPALS100::tStatus again;
    // The initial count of 5 must be ignored. Were it applied, the wait without a timeout below
    // would succeed instead of finding the drained count.
    reopened.open(5, name(), tSemaphore::kOpenOrCreate, 0660, again);
    EXPECT_EQ(again.code, 0);
    EXPECT_FALSE(reopened.created());
    EXPECT_FALSE(reopened.wait(tSemaphore::kNoWait, again));
}

TEST_F(SemaphoreTest, NamesLongerThan249CharactersFailBeforeAnySystemCall) {
    // Pads the name to exactly 249 characters: one of 20 gets 229 more. It still starts with this
    // test's own name, so it stays unique.
    const std::string longest = std::string(name()) + std::string(249 - std::string(name()).size(), 'x');
    tSemaphore fits;
    nQVAPALS100::tStatus status;
    // TearDown unlinks only the short name. The long one goes when this object is destroyed, as it
    // was created with kCreateNew.
    fits.open(0, longest.c_str(), tSemaphore::kCreateNew, 0660, status);
    EXPECT_EQ(status.code, 0);

    const std::string oneMore = longest + "y";
    // A null name is refused with the same code and line as one of 250 characters. The cast gives
    // both list elements one type, which the loop needs to deduce it.
    for (const char* tooLong : {oneMore.c_str(), static_cast<const char*>(nullptr)}) {
        tSemaphore semaphore;
        nQVAPALS100::tStatus refused;
        semaphore.open(0, tooLong, tSemaphore::kCreateNew, 0660, refused);
        // Line 178 is the length check; the system's refusal would be line 215.
        expectFailure(refused, -52005, 178);
        EXPECT_FALSE(semaphore.isOpen());
    }
}

TEST_F(SemaphoreTest, DestroyRemovesOnlyTheNameCreatedExclusively) {
    nQVAPALS100::tStatus status;
    {
        // No destroy call here: leaving the scope alone must remove the name, which the open after
        // it shows by finding nothing.
        tSemaphore exclusive;
        exclusive.open(0, name(), tSemaphore::kCreateNew, 0660, status);
        ASSERT_EQ(status.code, 0);
    }
    tSemaphore afterExclusive;
    afterExclusive.open(0, name(), tSemaphore::kOpenExisting, 0660, status);
    EXPECT_EQ(status.code, -52010);

    // The failed open left -52010 in status, and an open given an error does nothing, so this part
    // starts with a new one.
    nQVAPALS100::tStatus shared;
    {
        tSemaphore created;
        created.open(0, name(), tSemaphore::kOpenOrCreate, 0660, shared);
        ASSERT_EQ(shared.code, 0);
        created.destroy();
        EXPECT_FALSE(created.isOpen());
        // A second destroy, and the destructor after it, meet a semaphore that is already closed
        // and must change nothing.
        created.destroy();
    }
    tSemaphore afterShared;
    afterShared.open(0, name(), tSemaphore::kOpenExisting, 0660, shared);
    EXPECT_EQ(shared.code, 0);

    // Nothing happens on a status that already holds an error.
    tSemaphore untouched;
    nQVAPALS100::tStatus failed;
    // The name exists at this point, left by the kOpenOrCreate part, so only the error already in
    // the status can keep this open from succeeding.
    failed.code = -1;
    untouched.open(0, name(), tSemaphore::kOpenExisting, 0660, failed);
    EXPECT_FALSE(untouched.isOpen());
    EXPECT_EQ(failed.code, -1);
}

// The semaphore is the one sem_open makes and opens: a count posted on either
// side is taken on the other, whichever side made it.
TEST_F(SemaphoreTest, SharesTheSemaphoreOfTheCLibrarysOpen) {
    const std::string stored = std::string("/") + name();
    for (const bool madeHere : {true, false}) {
        tSemaphore ours;
        nQVAPALS100::tStatus status;
        sem_t* theirs = SEM_FAILED;
        if (madeHere) {
            ours.open(0, name(), tSemaphore::kCreateNew, 0600, status);
            // Without O_CREAT, sem_open only opens what exists, so success means that both sides
            // use the same name.
            theirs = sem_open(stored.c_str(), 0);
        } else {
            theirs = sem_open(stored.c_str(), O_CREAT | O_EXCL, 0600, 0);
            ours.open(0, name(), tSemaphore::kOpenExisting, 0600, status);
        }
        ASSERT_EQ(status.code, 0);
        ASSERT_NE(theirs, SEM_FAILED);
        // The count goes 0, 1, 0 from their side to ours, then 1 and 0 the other way. The last
        // sem_trywait fails because nothing is left over.
        EXPECT_EQ(sem_post(theirs), 0);
        EXPECT_TRUE(ours.wait(tSemaphore::kNoWait, status));
        EXPECT_EQ(ours.post(), 0);
        EXPECT_EQ(sem_trywait(theirs), 0);
        EXPECT_NE(sem_trywait(theirs), 0);
        sem_close(theirs);
        ours.destroy();
        // Needed in the second round, where ours only opened the name and destroy leaves it in
        // place. In the first round destroy has already removed it, and the failure is ignored.
        sem_unlink(stored.c_str());
    }
}

// A file at the name that cannot hold a semaphore, or is no file, is refused
// as an invalid semaphore before anything is mapped or waited on.
TEST_F(SemaphoreTest, RefusesAShortFileAndAFifoAtTheName) {
    const std::string path = std::string("/dev/shm/sem.") + name();
    for (const bool fifo : {false, true}) {
        if (fifo) {
            ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
        } else {
            FILE* file = std::fopen(path.c_str(), "w");
            ASSERT_NE(file, nullptr);
            // Five bytes, fewer than a sem_t takes up.
            std::fputs("short", file);
            std::fclose(file);
        }
        // kCreateNew is left out: it refuses a name that exists with another code, whatever is
        // stored there.
        for (const tSemaphore::Mode mode : {tSemaphore::kOpenExisting, tSemaphore::kOpenOrCreate}) {
            tSemaphore semaphore;
            nQVAPALS100::tStatus status;
            semaphore.open(0, name(), mode, 0600, status);
            EXPECT_EQ(status.code, -52005) << fifo << " " << mode;
            EXPECT_FALSE(semaphore.isOpen());
        }
        ::unlink(path.c_str());
    }
}
