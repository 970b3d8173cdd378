// The lifetime mark of a process: held while the process lives whatever its
// run reads like to others, free once it has ended (a forked child of its
// holder keeps none of it), and the list of what the process made, handed to
// whoever proves it ended.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "SharedStateFolder.h"
#include "qvslid/ProcessChecker.h"
#include "qvslid/ProcessLifetimeMark.h"

namespace {

using qvslid::Liveness;
using qvslid::ProcessChecker;
using qvslid::ProcessIdentity;
using qvslid::ProcessLifetimeMark;

/// What a reclaim handed over: the run and the line.
using Reclaimed = std::vector<std::pair<ProcessIdentity, std::string>>;

class ProcessLifetimeMarkTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!sharedstate::relocated())
            GTEST_SKIP() << "needs the shared-state folder relocated (run through ctest)";
    }
    void TearDown() override {
        for (const pid_t pid : processes_) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
        sharedstate::removeFiles(base_);
    }

    bool markExists(const ProcessIdentity& run) const {
        return ::access((sharedstate::folder("/lock/") + ProcessLifetimeMark::fileName(base_, run)).c_str(),
                        F_OK) == 0;
    }
    Reclaimed reclaimEnded() const {
        Reclaimed handed;
        ProcessLifetimeMark::reclaimEnded(base_, [&](const ProcessIdentity& run, std::string_view line) {
            handed.emplace_back(run, std::string(line));
        });
        return handed;
    }
    Reclaimed reclaimListOf(const ProcessIdentity& run) const {
        Reclaimed handed;
        ProcessLifetimeMark::reclaimListOf(base_, run,
                                           [&](const ProcessIdentity& ended, std::string_view line) {
                                               handed.emplace_back(ended, std::string(line));
                                           });
        return handed;
    }

    /// A process that holds a mark with LINES listed, of a run with its id and
    /// a start time its stat file does not show (as a process of another time
    /// namespace reads to others), and has forked a child that outlives it:
    /// both wait to be killed. The run, and the two ids.
    struct Holder {
        ProcessIdentity run;
        pid_t pid = -1;
        pid_t child = -1;
    };
    Holder startHolder(const std::vector<std::string>& lines) {
        int ready[2];
        Holder holder;
        if (::pipe(ready) != 0)
            return holder;
        std::fflush(nullptr);
        const pid_t pid = ::fork();
        if (pid == 0) {
            ProcessLifetimeMark mark(base_);
            const ProcessIdentity run{::getpid(), qvslid::readProcessStartTime(::getpid()) + 100000};
            pid_t child = -1;
            if (mark.hold(run)) {
                for (const std::string& line : lines)
                    mark.add(line);
                child = ::fork();
                // Told by the child, which has let go of the mark by then.
                if (child == 0) {
                    child = ::getpid();
                    if (::write(ready[1], &child, sizeof child) != sizeof child)
                        ::_exit(1);
                    for (;;)
                        ::pause();
                }
            }
            if (child < 0 && ::write(ready[1], &child, sizeof child) != sizeof child)
                ::_exit(1);
            for (;;)
                ::pause();
        }
        ::close(ready[1]);
        pid_t child = -1;
        if (pid > 0 && ::read(ready[0], &child, sizeof child) == sizeof child && child > 0) {
            holder = {{pid, qvslid::readProcessStartTime(pid) + 100000}, pid, child};
            processes_.push_back(child);
        }
        ::close(ready[0]);
        if (pid > 0)
            processes_.push_back(pid);
        return holder;
    }

    const std::string base_ = "QvTestMark" + std::to_string(::getpid());
    std::vector<pid_t> processes_;
};

TEST_F(ProcessLifetimeMarkTest, AHeldMarkTellsItsRunAliveUntilItsProcessEnds) {
    const Holder holder = startHolder({"first", "second"});
    ASSERT_GT(holder.child, 0);
    const ProcessChecker marked(base_.c_str());
    EXPECT_EQ(marked.liveness(holder.run), Liveness::alive);
    EXPECT_EQ(ProcessChecker().liveness(holder.run), Liveness::ended) << "its stat file tells otherwise";
    // A process without a mark is told by its stat file.
    qverr::ScopedStatus status;
    EXPECT_EQ(marked.liveness(ProcessChecker().readStatFile(status.get())), Liveness::alive);
    EXPECT_TRUE(reclaimEnded().empty());
    EXPECT_TRUE(markExists(holder.run));

    ::kill(holder.pid, SIGKILL);
    ::waitpid(holder.pid, nullptr, 0);
    // Its child, forked while it held the mark, lives on and holds none of it.
    EXPECT_EQ(::kill(holder.child, 0), 0);
    EXPECT_EQ(marked.liveness(holder.run), Liveness::ended);
    EXPECT_EQ(reclaimEnded(), (Reclaimed{{holder.run, "first"}, {holder.run, "second"}}));
    EXPECT_FALSE(markExists(holder.run));
    EXPECT_TRUE(reclaimEnded().empty());
}

// One run's list is handed over once while its mark stays, free, for the
// records of the run that may still be met; the first use of the state in a
// process removes it.
TEST_F(ProcessLifetimeMarkTest, OneRunsListIsHandedOverOnceAndItsMarkStays) {
    const Holder holder = startHolder({"only"});
    ASSERT_GT(holder.child, 0);
    EXPECT_TRUE(reclaimListOf(holder.run).empty()) << "handed over while held";
    ::kill(holder.pid, SIGKILL);
    ::waitpid(holder.pid, nullptr, 0);
    EXPECT_EQ(reclaimListOf(holder.run), (Reclaimed{{holder.run, "only"}}));
    EXPECT_TRUE(reclaimListOf(holder.run).empty());
    EXPECT_TRUE(markExists(holder.run));
    EXPECT_EQ(ProcessChecker(base_.c_str()).liveness(holder.run), Liveness::ended);
    EXPECT_TRUE(reclaimEnded().empty());
    EXPECT_FALSE(markExists(holder.run));
}

// A process that ends normally takes its mark with it once it lists
// nothing; one that still lists objects leaves it for a reclaim.
TEST_F(ProcessLifetimeMarkTest, AMarkGoesWithItsProcessOnceItListsNothing) {
    qverr::ScopedStatus status;
    const ProcessIdentity self = ProcessChecker().readStatFile(status.get());
    {
        ProcessLifetimeMark mark(base_);
        ASSERT_TRUE(mark.hold(self));
        ASSERT_TRUE(mark.hold(self));
        EXPECT_TRUE(markExists(self));
        mark.add("made");
        mark.add("made");
        mark.drop("made");
    }
    EXPECT_FALSE(markExists(self));
    {
        ProcessLifetimeMark mark(base_);
        ASSERT_TRUE(mark.hold(self));
        mark.add("left");
        mark.add("kept");
        mark.drop("left");
    }
    EXPECT_TRUE(markExists(self));
    EXPECT_EQ(reclaimEnded(), (Reclaimed{{self, "kept"}}));
    EXPECT_FALSE(markExists(self));
}

// A process that ends while its calls run ends its mark whatever it lists,
// once: a file made at its path afterwards stays, and no mark is made again.
// A forked child that ends its copy leaves its parent's mark; a child forked
// once its parent ended the mark makes one of its own.
TEST_F(ProcessLifetimeMarkTest, AnEndedMarkGoesOnceAndOnlyInItsProcess) {
    qverr::ScopedStatus status;
    const ProcessIdentity self = ProcessChecker().readStatFile(status.get());
    const std::string path = sharedstate::folder("/lock/") + ProcessLifetimeMark::fileName(base_, self);
    {
        ProcessLifetimeMark mark(base_);
        ASSERT_TRUE(mark.hold(self));
        mark.add("running");
        std::fflush(nullptr);
        pid_t child = ::fork();
        if (child == 0) {
            mark.end();
            ::_exit(markExists(self) ? 0 : 1);
        }
        ASSERT_GT(child, 0);
        int how = -1;
        ASSERT_EQ(::waitpid(child, &how, 0), child);
        EXPECT_TRUE(WIFEXITED(how) && WEXITSTATUS(how) == 0) << "the child removed its parent's mark";
        EXPECT_TRUE(markExists(self));

        mark.end();
        EXPECT_FALSE(markExists(self));
        EXPECT_FALSE(mark.hold(self));
        EXPECT_FALSE(markExists(self));

        child = ::fork();
        if (child == 0) {
            const ProcessIdentity own{::getpid(), qvslid::readProcessStartTime(::getpid())};
            const bool held = mark.hold(own) && markExists(own);
            mark.end();
            ::_exit(held && !markExists(own) ? 0 : 1);
        }
        ASSERT_GT(child, 0);
        ASSERT_EQ(::waitpid(child, &how, 0), child);
        EXPECT_TRUE(WIFEXITED(how) && WEXITSTATUS(how) == 0) << "the child made no mark of its own";

        // Made at its path by someone else since: not the mark's to remove.
        std::fclose(std::fopen(path.c_str(), "w"));
        mark.end();
    }
    EXPECT_TRUE(markExists(self));
    ::unlink(path.c_str());
}

} // namespace
