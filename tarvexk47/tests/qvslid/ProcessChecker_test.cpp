// Process runs: the start time of a process whatever its name, and the test
// whether a run still lives.
#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <fstream>
#include <pthread.h>
#include <sstream>
#include <string>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include "SlidStatus.h"
#include "helpers/StatusRecord.h"
#include "qvslid/ProcessChecker.h"

namespace slidtest {
namespace {

using testing_status::Record;
using qvslid::ProcessChecker;
using qvslid::readProcessStartTime;

/// A child process that renames itself to NAME when told and then waits to
/// be killed.
class NamedChild {
public:
    explicit NamedChild(const char* name) {
        if (pipe(go_) != 0 || pipe(done_) != 0)
            return;
        pid_ = fork();
        if (pid_ == 0) {
            char byte;
            if (read(go_[0], &byte, 1) == 1) {
                prctl(PR_SET_NAME, name);
                if (write(done_[1], &byte, 1) != 1)
                    _exit(1);
            }
            for (;;)
                pause();
        }
    }
    ~NamedChild() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        for (int fd : {go_[0], go_[1], done_[0], done_[1]})
            close(fd);
    }
    bool rename() {
        char byte = 'x';
        return write(go_[1], &byte, 1) == 1 && read(done_[0], &byte, 1) == 1;
    }
    pid_t pid() const { return pid_; }

private:
    pid_t pid_ = -1;
    int go_[2] = {-1, -1};
    int done_[2] = {-1, -1};
};

TEST(ProcessChecker, ANameWithBlanksAndParenthesesDoesNotShiftTheStartTime) {
    // One blank made the 22nd token a different field; several, or a ')' in
    // the name, as well.
    for (const char* name : {"a b", "a b) c d e", "(x) (y)"}) {
        SCOPED_TRACE(name);
        NamedChild child(name);
        ASSERT_GT(child.pid(), 0);
        const std::uint64_t before = readProcessStartTime(child.pid());
        ASSERT_NE(before, 0u);
        ASSERT_TRUE(child.rename());
        EXPECT_EQ(readProcessStartTime(child.pid()), before);
        EXPECT_EQ(readProcessStartTime(child.pid()), before);
        Record status;
        EXPECT_TRUE(ProcessChecker().isAlive(child.pid(), before, &status));
        EXPECT_EQ(status.s.code, 0);
    }
}

TEST(ProcessChecker, StartTimeIsTheTwentySecondFieldOfTheText) {
    // Fields 3 to 21 of a stat line, then field 22 (start time) and two more.
    const std::string before = " S 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 17 18 ";
    const struct {
        std::string text;
        std::uint64_t startTime;
    } cases[] = {
        {"42 (init)" + before + "987654321 7 8\n", 987654321u},
        {"42 (a) b) 1 2)" + before + "55", 55u},
        {"42 (init)" + before + "18446744073709551615", 18446744073709551615u},
        // Too short, no name, no number, a number too large: nothing.
        {"42 (init)" + before, 0u},
        {"42 init" + before + "55", 0u},
        {"42 (init)" + before + "x55", 0u},
        {"42 (init)" + before + "18446744073709551616", 0u},
        {std::string("42 (init) S 1\0 3", 17) + before + "55", 0u},
    };
    for (const auto& c : cases)
        EXPECT_EQ(qvslid::parseStartTime(c.text), c.startTime) << c.text;
}

TEST(ProcessChecker, ARunIsAliveOnlyWithItsOwnStartTime) {
    Record status;
    const ProcessChecker checker;
    const qvslid::ProcessIdentity self = checker.readStatFile(&status);
    ASSERT_EQ(status.s.code, 0);
    EXPECT_EQ(self.processId, getpid());
    EXPECT_NE(self.startTime, 0u);
    EXPECT_TRUE(checker.isAlive(self, &status));
    // The same id with another start time is a later process that reused it.
    EXPECT_FALSE(checker.isAlive(self.processId, self.startTime + 1, &status));
    EXPECT_FALSE(checker.isAlive(0, self.startTime, &status));
    EXPECT_FALSE(checker.isAlive(-1, self.startTime, &status));
    EXPECT_EQ(status.s.code, 0);
}

TEST(ProcessChecker, AReapedProcessIsNotAlive) {
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    ASSERT_GT(pid, 0);
    const std::uint64_t startTime = readProcessStartTime(pid);
    waitpid(pid, nullptr, 0);
    Record status;
    EXPECT_FALSE(ProcessChecker().isAlive(pid, startTime, &status));
    EXPECT_EQ(readProcessStartTime(pid), 0u);
}

/// The state letter of PID's stat file once it is STATE and, when THREADS is
/// not 0, its thread count (field 20) is THREADS; 0 when that never comes
/// within a bound only a fault reaches.
char waitForState(pid_t pid, char state, int threads = 0) {
    for (int i = 0; i < 10000; ++i) {
        std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
        std::string line;
        std::getline(stat, line);
        const std::size_t close = line.rfind(')');
        if (close != std::string::npos && close + 2 < line.size() && line[close + 2] == state) {
            std::istringstream fields(line.substr(close + 2));
            std::string field;
            for (int n = 3; n <= 20; ++n)
                fields >> field;
            if (threads == 0 || field == std::to_string(threads))
                return state;
        }
        usleep(1000);
    }
    return 0;
}

// A process that has ended is not alive, reaped or not: a zombie answers
// signal 0 and keeps its stat file, but none of its threads runs. (Its
// leader reads as a zombie while its other threads still end: under
// ThreadSanitizer a child has the runtime's thread too, so wait for the last.)
TEST(ProcessChecker, AnEndedProcessNotYetReapedIsNotAlive) {
    const pid_t pid = fork();
    if (pid == 0)
        _exit(0);
    ASSERT_GT(pid, 0);
    const std::uint64_t startTime = readProcessStartTime(pid);
    ASSERT_EQ(waitForState(pid, 'Z', 1), 'Z');
    Record status;
    EXPECT_FALSE(ProcessChecker().isAlive(pid, startTime, &status));
    EXPECT_EQ(ProcessChecker().liveness({pid, startTime}), qvslid::Liveness::ended);
    EXPECT_EQ(status.s.code, 0);
    waitpid(pid, nullptr, 0);
}

// A main thread that ended before the other threads makes its process read
// as a zombie; the process still runs.
TEST(ProcessChecker, AProcessWhoseMainThreadEndedFirstIsAlive) {
    const pid_t pid = fork();
    if (pid == 0) {
        pthread_t other;
        if (pthread_create(&other, nullptr, [](void*) -> void* {
                for (;;)
                    pause();
            }, nullptr) != 0)
            _exit(1);
        // The main thread alone ends (pthread_exit would unwind through the
        // test frame's handlers).
        syscall(SYS_exit, 0);
    }
    ASSERT_GT(pid, 0);
    const std::uint64_t startTime = readProcessStartTime(pid);
    EXPECT_EQ(waitForState(pid, 'Z'), 'Z');
    Record status;
    EXPECT_TRUE(ProcessChecker().isAlive(pid, startTime, &status));
    EXPECT_EQ(ProcessChecker().liveness({pid, startTime}), qvslid::Liveness::alive);
    EXPECT_EQ(ProcessChecker().liveness({pid, startTime + 1}), qvslid::Liveness::ended);
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
}

TEST(ProcessChecker, EndedIsAZombieWithoutThreadsLeft) {
    // Fields 3 (state) to 21, thread count in field 20.
    const auto line = [](const char* state, const char* threads) {
        return std::string("42 (a) b) ") + state + " 1 2 3 4 5 6 7 8 9 10 11 12 13 14 15 16 " +
               threads + " 0 987654321 7 8\n";
    };
    const struct {
        std::string text;
        bool ended;
    } cases[] = {{line("Z", "1"), true},  {line("X", "1"), true},  {line("Z", "2"), false},
                 {line("S", "1"), false}, {line("R", "1"), false}, {line("D", "1"), false},
                 {"42 (a)", false}};
    for (const auto& c : cases) {
        EXPECT_EQ(qvslid::parseHasEnded(c.text), c.ended) << c.text;
        if (c.text.size() > 10) {
            EXPECT_EQ(qvslid::parseStartTime(c.text), 987654321u) << c.text;
        }
    }
}

/// Reads every stat file but that of g_hiddenProcess, as a user would whom
/// /proc (mounted hidepid) shows only its own processes.
std::atomic<std::int64_t> g_hiddenProcess{0};

long statFileOfAllButTheHidden(std::int64_t processId, char* buffer, std::size_t size) {
    if (processId == g_hiddenProcess.load())
        return -1;
    std::ifstream stat("/proc/" + std::to_string(processId) + "/stat", std::ios::binary);
    stat.read(buffer, static_cast<std::streamsize>(size - 1));
    return stat.gcount() > 0 ? static_cast<long>(stat.gcount()) : -1;
}

/// The seam set for a scope, put back at its end.
struct HiddenProcess {
    explicit HiddenProcess(pid_t pid) {
        g_hiddenProcess = pid;
        qvslid::setStatFileReader(&statFileOfAllButTheHidden);
    }
    ~HiddenProcess() { qvslid::setStatFileReader(nullptr); }
};

// A stat file that cannot be read (another user's process behind /proc
// mounted hidepid) tells nothing while signal 0 reaches its process: the run
// may be it or a later one of the same id, so it counts as alive, undecided.
// A process that signal 0 does not reach has ended all the same.
TEST(ProcessChecker, AStatFileThatCannotBeReadLeavesARunUndecided) {
    NamedChild child("hidden");
    ASSERT_GT(child.pid(), 0);
    const std::uint64_t startTime = readProcessStartTime(child.pid());
    ASSERT_NE(startTime, 0u);
    // An id above any the kernel hands out: no process has it.
    const qvslid::ProcessIdentity ended{0x7FFFFFFF, startTime};
    {
        const HiddenProcess hidden(child.pid());
        for (const std::uint64_t start : {startTime, startTime + 1}) {
            SCOPED_TRACE(start);
            EXPECT_EQ(ProcessChecker().liveness({child.pid(), start}), qvslid::Liveness::undecided);
            Record status;
            EXPECT_TRUE(ProcessChecker().isAlive(child.pid(), start, &status));
        }
    }
    {
        const HiddenProcess hidden(static_cast<pid_t>(ended.processId));
        EXPECT_EQ(ProcessChecker().liveness(ended), qvslid::Liveness::ended);
    }
    EXPECT_EQ(ProcessChecker().liveness({child.pid(), startTime}), qvslid::Liveness::alive);
}

TEST(ProcessChecker, AnErrorStatusMakesEveryProcessAlive) {
    Record status;
    status.s.code = -1;
    EXPECT_TRUE(ProcessChecker().isAlive(0, 0, &status));
}

/// A checker whose own process has no stat file.
class NoSuchProcessChecker : public ProcessChecker {
public:
    std::int64_t getProcessId() const noexcept override { return 0x7FFFFFFF; }
};

TEST(ProcessChecker, AnUnreadableOwnStatFileIsAnInternalFault) {
    Record status;
    const qvslid::ProcessIdentity self = NoSuchProcessChecker().readStatFile(&status);
    EXPECT_EQ(self, qvslid::ProcessIdentity{});
    EXPECT_EQ(raised(status.s),
              (Raised{-52003, "qvapalerr_softwareFaultAPALInternalUseOnly", "mxlator_Tarvex",
                      {"elaboration Can't read STAT file for current process."}}));
}

} // namespace
} // namespace slidtest
