// Tells a process that waits for ever from one that is only slow: a process
// whose threads all sleep without using any processor time for a whole window
// waits for something that will not come, while a slow one still runs (or
// waits to run) now and then. What a hung thread waits in is read from /proc:
// its kernel wait, and the futex it waits on, named where the test knows it.
#pragma once

#include <dirent.h>
#include <signal.h>
#include <sys/syscall.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qvtest {

/// Names of the locks a test knows, by the address of their futex word.
using KnownLocks = std::map<std::uintptr_t, std::string>;

struct TaskState {
    pid_t tid = 0;
    std::string name;
    char state = 0;
    unsigned long long cpuTicks = 0;
    std::string wchan;
    long syscall = -1;
    std::uintptr_t firstArgument = 0;
};

inline std::string readFirstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

/// The threads of process PID (0: this one).
inline std::vector<TaskState> tasksOf(pid_t pid) {
    const std::string base =
        pid == 0 ? std::string("/proc/self/task/") : "/proc/" + std::to_string(pid) + "/task/";
    std::vector<TaskState> tasks;
    DIR* dir = ::opendir(base.c_str());
    if (dir == nullptr)
        return tasks;
    while (dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] == '.')
            continue;
        const std::string at = base + entry->d_name + "/";
        TaskState task;
        task.tid = static_cast<pid_t>(std::atol(entry->d_name));
        const std::string stat = readFirstLine(at + "stat");
        const std::size_t open = stat.find('(');
        const std::size_t close = stat.rfind(')');
        if (open == std::string::npos || close == std::string::npos)
            continue;
        task.name = stat.substr(open + 1, close - open - 1);
        std::istringstream fields(stat.substr(close + 2));
        std::string field;
        std::vector<std::string> values;
        while (fields >> field)
            values.push_back(field);
        // From field 3 (state) on: utime and stime are fields 14 and 15.
        if (values.size() > 12) {
            task.state = values[0][0];
            task.cpuTicks = std::stoull(values[11]) + std::stoull(values[12]);
        }
        task.wchan = readFirstLine(at + "wchan");
        std::istringstream call(readFirstLine(at + "syscall"));
        std::string argument;
        if (call >> task.syscall >> argument)
            task.firstArgument = static_cast<std::uintptr_t>(std::stoull(argument, nullptr, 16));
        tasks.push_back(task);
    }
    ::closedir(dir);
    return tasks;
}

/// Whether anything moved from BEFORE to AFTER: a thread used processor time,
/// is running or runnable, or threads came or went. With WATCHED, only those
/// threads are judged (others may poll for ever beside a hang).
inline bool progressed(const std::vector<TaskState>& before, const std::vector<TaskState>& after,
                       const std::vector<pid_t>& watched = {}) {
    const auto judged = [&](pid_t tid) {
        return watched.empty() || std::find(watched.begin(), watched.end(), tid) != watched.end();
    };
    std::map<pid_t, unsigned long long> ticks;
    for (const TaskState& task : before)
        if (judged(task.tid))
            ticks[task.tid] = task.cpuTicks;
    std::size_t count = 0;
    for (const TaskState& task : after) {
        if (!judged(task.tid))
            continue;
        ++count;
        const auto found = ticks.find(task.tid);
        if (found == ticks.end() || found->second != task.cpuTicks || task.state == 'R')
            return true;
    }
    return count != ticks.size();
}

/// The file mapped at ADDRESS in process PID (0: this one), "" when none.
inline std::string mappedFileAt(pid_t pid, std::uintptr_t address) {
    std::ifstream maps(pid == 0 ? std::string("/proc/self/maps")
                                : "/proc/" + std::to_string(pid) + "/maps");
    for (std::string line; std::getline(maps, line);) {
        std::istringstream fields(line);
        std::string range, permissions, offset, device, inode, path;
        fields >> range >> permissions >> offset >> device >> inode >> path;
        const std::size_t dash = range.find('-');
        if (dash == std::string::npos)
            continue;
        const auto low = static_cast<std::uintptr_t>(std::stoull(range.substr(0, dash), nullptr, 16));
        const auto high = static_cast<std::uintptr_t>(std::stoull(range.substr(dash + 1), nullptr, 16));
        if (address >= low && address < high)
            return path;
    }
    return "";
}

/// One line a thread of process PID (0: this one): name, state, kernel wait,
/// and the futex it waits on, by name where LOCKS knows it, else by the file
/// whose data holds it.
inline std::string describe(pid_t pid, const std::vector<TaskState>& tasks,
                            const KnownLocks& locks, pid_t skip = 0) {
    std::string text;
    for (const TaskState& task : tasks) {
        if (task.tid == skip)
            continue;
        text += "  thread " + std::to_string(task.tid) + " \"" + task.name + "\" state " +
                task.state + " in " + (task.wchan.empty() ? "?" : task.wchan);
        if (task.syscall == SYS_futex) {
            const auto known = locks.find(task.firstArgument);
            char address[32];
            std::snprintf(address, sizeof address, "%#zx", static_cast<std::size_t>(task.firstArgument));
            const std::string file = known != locks.end() ? known->second
                                                           : mappedFileAt(pid, task.firstArgument);
            text += std::string(", futex ") + address + (file.empty() ? "" : " (" + file + ")");
        }
        text += "\n";
    }
    return text;
}

/// How a waited-for child ended.
struct ChildEnd {
    int code = -1;     ///< exit code; -1 when it hung, died or could not be waited for
    std::string hang;  ///< where its threads waited, when it hung
};

/// Waits for CHILD: a hang when its threads all sleep without processor time
/// for STALL (it is killed and where it waited is told), and killed as well
/// after BOUND whatever it does.
inline ChildEnd waitForChildJudged(pid_t child, const KnownLocks& locks,
                                   std::chrono::seconds stall = std::chrono::seconds(20),
                                   std::chrono::seconds bound = std::chrono::seconds(300)) {
    const auto start = std::chrono::steady_clock::now();
    auto lastMove = start;
    std::vector<TaskState> previous = tasksOf(child);
    ChildEnd end;
    for (;;) {
        int status = 0;
        const pid_t ended = ::waitpid(child, &status, WNOHANG);
        if (ended == child) {
            end.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            return end;
        }
        if (ended < 0)
            return end;
        const auto now = std::chrono::steady_clock::now();
        const std::vector<TaskState> current = tasksOf(child);
        if (progressed(previous, current))
            lastMove = now;
        previous = current;
        if (now - lastMove > stall || now - start > bound) {
            end.hang = (now - lastMove > stall ? "no thread ran for " + std::to_string(stall.count()) + " s:\n"
                                               : std::string("still running at its bound:\n")) +
                       describe(child, current, locks);
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return end;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
}

/// Watches threads of this process from a thread of its own: when none of
/// those WATCHED returns ran for STALL, it prints where every thread waits,
/// with WHERE (what the test says they do), and ends the process with status 97.
class StallWatchdog {
public:
    StallWatchdog(KnownLocks locks, std::function<std::vector<pid_t>()> watched,
                  std::function<std::string()> where,
                  std::chrono::seconds stall = std::chrono::seconds(20))
        : thread_([this, locks = std::move(locks), watched = std::move(watched),
                   where = std::move(where), stall] {
              const pid_t self = static_cast<pid_t>(::syscall(SYS_gettid));
              auto lastMove = std::chrono::steady_clock::now();
              std::vector<TaskState> previous = tasksOf(0);
              while (!stop_.load()) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
                  const std::vector<TaskState> current = tasksOf(0);
                  const auto now = std::chrono::steady_clock::now();
                  if (progressed(previous, current, watched()))
                      lastMove = now;
                  previous = current;
                  if (now - lastMove > stall) {
                      std::fprintf(stderr, "hung: no watched thread ran for %lld s; %s\n%s",
                                   static_cast<long long>(stall.count()), where().c_str(),
                                   describe(0, current, locks, self).c_str());
                      std::fflush(stderr);
                      ::_exit(97);
                  }
              }
          }) {}
    ~StallWatchdog() {
        stop_ = true;
        thread_.join();
    }
    StallWatchdog(const StallWatchdog&) = delete;
    StallWatchdog& operator=(const StallWatchdog&) = delete;

    /// The calling thread's id, for WATCHED.
    static pid_t threadId() { return static_cast<pid_t>(::syscall(SYS_gettid)); }

private:
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

} // namespace qvtest
