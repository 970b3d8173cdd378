// Waits for processes that judge progress, not only the clock: a process
// reports its steps, and the bound counts from its last one, so that a busy
// machine slows a run without failing it. When the bound passes, what each
// thread of the process waits in, and who holds the file lock it waits for,
// are printed before it is killed: the failure reads "hung in ..." or
// "starved behind ...". A process that reports no steps is judged by its
// threads instead (waitForChildJudged, StallWatchdog): threads that all sleep
// without using any processor time for a whole window wait for something that
// will not come, while slow ones still run (or wait to run) now and then.
#pragma once

#include <fcntl.h>
#include <linux/futex.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace qvtest {

/// Names of the locks a test knows, by the address of their futex word.
using KnownLocks = std::map<std::uintptr_t, std::string>;

/// The variable that names the file of a fresh process's steps.
inline constexpr const char* kStepsVariable = "QV_TEST_STEPS_FILE";

/// The variable that turns the watch of a test binary off (0) or sets its
/// stall in seconds (helpers/HangWatch.cpp).
inline constexpr const char* kHangWatchVariable = "QV_TEST_HANG_WATCH";

/// A count of steps shared between a waiting process and those it waits for:
/// a forked child steps through this object (its mapping is inherited), a
/// fresh process started with variable() through qvtest::step().
class Steps {
public:
    Steps() {
        m_path = (std::filesystem::temp_directory_path() / "qvStepsXXXXXX").string();
        const int file = ::mkostemp(m_path.data(), O_CLOEXEC);
        if (file < 0) {
            m_path.clear();
            return;
        }
        if (::ftruncate(file, sizeof(std::uint64_t)) == 0) {
            void* mapped = ::mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE,
                                  MAP_SHARED, file, 0);
            if (mapped != MAP_FAILED)
                m_count = static_cast<std::atomic<std::uint64_t>*>(mapped);
        }
        ::close(file);
    }
    ~Steps() {
        if (m_count != nullptr)
            ::munmap(m_count, sizeof(std::uint64_t));
        if (!m_path.empty())
            ::unlink(m_path.c_str());
    }
    Steps(const Steps&) = delete;
    Steps& operator=(const Steps&) = delete;

    void step() const {
        if (m_count != nullptr)
            m_count->fetch_add(1, std::memory_order_relaxed);
    }
    std::uint64_t count() const { return m_count != nullptr ? m_count->load() : 0; }
    /// "NAME=path" for the environment of a fresh process.
    std::string variable() const { return std::string(kStepsVariable) + "=" + m_path; }

private:
    std::string m_path;
    std::atomic<std::uint64_t>* m_count = nullptr;
};

/// In a fresh process started with a Steps's variable: one step taken.
/// Without it, nothing.
inline void step() {
    static std::atomic<std::uint64_t>* const count = [] () -> std::atomic<std::uint64_t>* {
        const char* path = std::getenv(kStepsVariable);
        if (path == nullptr)
            return nullptr;
        const int file = ::open(path, O_RDWR | O_CLOEXEC | O_NOFOLLOW);
        if (file < 0)
            return nullptr;
        void* mapped =
            ::mmap(nullptr, sizeof(std::uint64_t), PROT_READ | PROT_WRITE, MAP_SHARED, file, 0);
        ::close(file);
        return mapped != MAP_FAILED ? static_cast<std::atomic<std::uint64_t>*>(mapped) : nullptr;
    }();
    if (count != nullptr)
        count->fetch_add(1, std::memory_order_relaxed);
}

namespace waits {

inline std::string firstLine(const std::string& path) {
    std::ifstream in(path);
    std::string line;
    std::getline(in, line);
    return line;
}

/// The fields of a /proc stat line after the parenthesised name (the first is
/// the state; user and system time in ticks are the 12th and 13th).
inline std::vector<std::string> statFields(const std::string& path) {
    const std::string line = firstLine(path);
    std::vector<std::string> fields;
    const std::size_t close = line.rfind(')');
    if (close == std::string::npos)
        return fields;
    std::istringstream rest(line.substr(close + 1));
    for (std::string field; rest >> field;)
        fields.push_back(field);
    return fields;
}

inline std::vector<pid_t> threadsOf(pid_t pid) {
    std::vector<pid_t> ids;
    std::error_code error;
    for (const auto& task :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/task", error))
        ids.push_back(static_cast<pid_t>(std::atol(task.path().filename().c_str())));
    return ids;
}

/// A thread as /proc shows it.
struct Thread {
    pid_t tid = 0;
    std::string name, state, wchan;
    long long ticks = -1;
    // Times it was given a processor (schedstat; -1 unreadable): counts every
    // wake-up, even those too short for a tick of processor time.
    long long switches = -1;
    // The system call it is in (-1 when running or unreadable) and its arguments.
    long call = -1;
    std::vector<unsigned long long> arguments;
};

inline Thread threadOf(pid_t pid, pid_t tid) {
    Thread t;
    t.tid = tid;
    const std::string dir = "/proc/" + std::to_string(pid) + "/task/" + std::to_string(tid);
    t.name = firstLine(dir + "/comm");
    t.wchan = firstLine(dir + "/wchan");
    const std::vector<std::string> f = statFields(dir + "/stat");
    t.state = f.empty() ? "?" : f[0];
    if (f.size() > 12)
        t.ticks = std::atoll(f[11].c_str()) + std::atoll(f[12].c_str());
    std::istringstream schedstat(firstLine(dir + "/schedstat"));
    long long runNs = 0, waitNs = 0, slices = -1;
    if (schedstat >> runNs >> waitNs >> slices)
        t.switches = slices;
    std::istringstream call(firstLine(dir + "/syscall"));
    std::string word;
    if (call >> word && word != "running" && word[0] != '-') {
        t.call = std::atol(word.c_str());
        for (int i = 0; i < 6 && call >> word; ++i)
            t.arguments.push_back(std::strtoull(word.c_str(), nullptr, 16));
    }
    return t;
}

/// The threads of PID as /proc shows them now (those gone meanwhile left out).
inline std::vector<Thread> threadsNow(pid_t pid) {
    std::vector<Thread> threads;
    for (const pid_t tid : threadsOf(pid)) {
        Thread t = threadOf(pid, tid);
        if (t.state != "?")
            threads.push_back(std::move(t));
    }
    return threads;
}

/// Whether anything moved from BEFORE to AFTER: a thread used processor time,
/// is running or runnable, or threads came or went. With WATCHED, only those
/// threads are judged (others may poll for ever beside a hang).
inline bool progressed(const std::vector<Thread>& before, const std::vector<Thread>& after,
                       const std::vector<pid_t>& watched = {}) {
    const auto judged = [&](pid_t tid) {
        return watched.empty() || std::find(watched.begin(), watched.end(), tid) != watched.end();
    };
    std::map<pid_t, std::pair<long long, long long>> ran;
    for (const Thread& t : before)
        if (judged(t.tid))
            ran[t.tid] = {t.ticks, t.switches};
    std::size_t count = 0;
    for (const Thread& t : after) {
        if (!judged(t.tid))
            continue;
        ++count;
        const auto found = ran.find(t.tid);
        if (found == ran.end() || found->second != std::make_pair(t.ticks, t.switches) ||
            t.state == "R")
            return true;
    }
    return count != ran.size();
}

/// The mapping of process PID at ADDRESS: its permissions ("" when none is
/// there, "rw-p" for private memory) and the file mapped, if any.
struct Mapping {
    std::string permissions, path;
};
inline Mapping mappingAt(pid_t pid, std::uintptr_t address) {
    std::ifstream maps("/proc/" + std::to_string(pid) + "/maps");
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
            return {permissions, path};
    }
    return {};
}

/// The file mapped at ADDRESS in process PID, "" when none.
inline std::string mappedFileAt(pid_t pid, std::uintptr_t address) {
    return mappingAt(pid, address).path;
}

inline std::string callName(long call) {
    static const std::map<long, const char*> names = {
#ifdef SYS_flock
        {SYS_flock, "flock"},
#endif
        {SYS_fcntl, "fcntl"},         {SYS_futex, "futex"},
        {SYS_read, "read"},           {SYS_write, "write"},
#ifdef SYS_poll
        {SYS_poll, "poll"},
#endif
        {SYS_ppoll, "ppoll"},         {SYS_wait4, "wait4"},
        {SYS_nanosleep, "nanosleep"}, {SYS_clock_nanosleep, "clock_nanosleep"},
#ifdef SYS_pause
        {SYS_pause, "pause"},
#endif
        {SYS_epoll_pwait, "epoll_pwait"}, {SYS_rt_sigtimedwait, "rt_sigtimedwait"},
        {SYS_openat, "openat"},       {SYS_recvmsg, "recvmsg"},
    };
    const auto found = names.find(call);
    return found != names.end() ? found->second : "system call " + std::to_string(call);
}

/// The file lock a thread waits for: the file's device and inode, its path.
struct LockWait {
    bool waits = false;
    dev_t device = 0;
    ino_t inode = 0;
    std::string path;
};

inline LockWait lockWaitOf(pid_t pid, const Thread& t) {
    LockWait wait;
    const bool flockWait =
#ifdef SYS_flock
        t.call == SYS_flock ||
#endif
        false;
    // fcntl(F_SETLKW) and fcntl(F_OFD_SETLKW).
    const bool fcntlWait = t.call == SYS_fcntl && t.arguments.size() > 1 &&
                           (t.arguments[1] == F_SETLKW || t.arguments[1] == 38);
    if (!(flockWait || fcntlWait) || t.arguments.empty())
        return wait;
    const std::string fd = "/proc/" + std::to_string(pid) + "/fd/" + std::to_string(t.arguments[0]);
    struct stat info {};
    if (::stat(fd.c_str(), &info) != 0)
        return wait;
    char target[4096] = {};
    if (::readlink(fd.c_str(), target, sizeof target - 1) < 0)
        target[0] = '\0';
    wait.waits = true;
    wait.device = info.st_dev;
    wait.inode = info.st_ino;
    wait.path = target;
    return wait;
}

/// A line of /proc/locks: the process holding (or, QUEUED, waiting for) a
/// lock of the file of device HIGH:LOW and INODE. An open file description's
/// lock names no process (PID -1): TEXT, the line after its number, finds it
/// in the fdinfo of the descriptors that hold it.
struct LockLine {
    bool queued = false;
    pid_t pid = 0;
    unsigned high = 0, low = 0;
    unsigned long long inode = 0;
    std::string text;
};

inline std::vector<LockLine> lockLines() {
    std::vector<LockLine> lines;
    std::ifstream locks("/proc/locks");
    for (std::string line; std::getline(locks, line);) {
        // "1: FLOCK  ADVISORY  WRITE 1234 08:01:5678 0 EOF", "1: -> FLOCK ..." queued.
        std::istringstream words(line);
        std::vector<std::string> w;
        for (std::string word; words >> word;)
            w.push_back(word);
        LockLine lock;
        lock.queued = w.size() > 1 && w[1] == "->";
        const std::size_t at = lock.queued ? 2 : 1;
        if (w.size() < at + 5 ||
            std::sscanf(w[at + 4].c_str(), "%x:%x:%llu", &lock.high, &lock.low, &lock.inode) != 3)
            continue;
        lock.pid = static_cast<pid_t>(std::atol(w[at + 3].c_str()));
        const std::size_t colon = line.find(':');
        lock.text = colon == std::string::npos ? line : line.substr(colon + 1);
        lock.text.erase(0, lock.text.find_first_not_of(" \t"));
        lines.push_back(std::move(lock));
    }
    return lines;
}

/// Whether the descriptor FD of process PID (its /proc path) holds one of the
/// open-file-description locks TEXTS, or with no TEXTS any lock: its fdinfo
/// lists it.
inline bool descriptorHolds(const std::filesystem::path& fd, const std::set<std::string>& texts) {
    std::ifstream info(fd.parent_path().parent_path() / "fdinfo" / fd.filename());
    for (std::string text; std::getline(info, text);) {
        if (text.rfind("lock:", 0) != 0 || text.find("->") != std::string::npos)
            continue;
        if (texts.empty())
            return true;
        for (const std::string& lock : texts)
            if (text.find(lock) != std::string::npos)
                return true;
    }
    return false;
}

/// The processes that hold one of the open-file-description locks TEXTS of
/// the file DEVICE:INODE (with no TEXTS, any lock of it): only descriptors of that very file are read, so that
/// the look costs one stat per descriptor of the machine, however many other
/// such locks its processes hold.
inline std::set<pid_t> ofdLockHolders(dev_t device, ino_t inode,
                                      const std::set<std::string>& texts) {
    std::set<pid_t> holders;
    std::error_code error;
    for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
        const std::string name = process.path().filename().string();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
            continue;
        std::error_code fdError;
        for (const auto& fd : std::filesystem::directory_iterator(process.path() / "fd", fdError)) {
            struct stat info {};
            if (::stat(fd.path().c_str(), &info) != 0 || info.st_ino != inode ||
                info.st_dev != device)
                continue;
            if (descriptorHolds(fd.path(), texts)) {
                holders.insert(static_cast<pid_t>(std::atol(name.c_str())));
                break;
            }
        }
    }
    return holders;
}

/// The processes /proc/locks names holding (not waiting for) a lock on the
/// file of WAIT, and those queued for it.
inline void lockHolders(const LockWait& wait, std::set<pid_t>& holders, std::set<pid_t>& queued) {
    std::set<std::string> ofd;
    for (const LockLine& lock : lockLines()) {
        if (lock.inode != wait.inode || lock.high != major(wait.device) ||
            lock.low != minor(wait.device))
            continue;
        if (lock.pid == -1 && !lock.queued)
            ofd.insert(lock.text);
        else
            (lock.queued ? queued : holders).insert(lock.pid);
    }
    if (!ofd.empty())
        for (const pid_t holder : ofdLockHolders(wait.device, wait.inode, ofd))
            holders.insert(holder);
    // The kernel hands /proc/locks out a page per read, walking its list
    // afresh each time: on a busy machine, where other processes take and
    // let go of locks meanwhile, a line can be skipped. A waiter always has a
    // holder; the descriptors of that very file name it then.
    if (holders.empty())
        holders = ofdLockHolders(wait.device, wait.inode, {});
}

/// The file locks PID holds that other processes wait for: "the lock of PATH,
/// which process Q waits for" each. Only PID's own descriptors are read for
/// its open-file-description locks.
inline std::vector<std::string> locksHeldAgainstOthers(pid_t pid) {
    const std::vector<LockLine> lines = lockLines();
    std::map<unsigned long long, std::set<pid_t>> queued;
    std::map<unsigned long long, std::set<std::string>> ofd;
    std::set<unsigned long long> held;
    for (const LockLine& lock : lines) {
        if (lock.queued)
            queued[lock.inode].insert(lock.pid);
        else if (lock.pid == pid)
            held.insert(lock.inode);
        else if (lock.pid == -1)
            ofd[lock.inode].insert(lock.text);
    }
    std::vector<std::string> out;
    std::error_code error;
    for (const auto& fd :
         std::filesystem::directory_iterator("/proc/" + std::to_string(pid) + "/fd", error)) {
        struct stat info {};
        if (::stat(fd.path().c_str(), &info) != 0 || queued.count(info.st_ino) == 0)
            continue;
        const auto locks = ofd.find(info.st_ino);
        if (held.count(info.st_ino) == 0 &&
            (locks == ofd.end() || !descriptorHolds(fd.path(), locks->second)))
            continue;
        held.erase(info.st_ino);
        ofd.erase(info.st_ino);
        char target[4096] = {};
        std::string path = ::readlink(fd.path().c_str(), target, sizeof target - 1) > 0
                               ? std::string(target)
                               : "inode " + std::to_string(info.st_ino);
        std::string waiters;
        for (const pid_t waiter : queued.at(info.st_ino))
            waiters += (waiters.empty() ? "" : ", ") + std::to_string(waiter);
        out.push_back("the lock of " + path + ", which process " + waiters + " waits for");
    }
    return out;
}

inline long long processTicks(pid_t pid) {
    const std::vector<std::string> f = statFields("/proc/" + std::to_string(pid) + "/stat");
    return f.size() > 12 ? std::atoll(f[11].c_str()) + std::atoll(f[12].c_str()) : -1;
}

/// A thread of PID: its state, system call, wchan, processor time, the futex
/// it waits on (by name where LOCKS knows it, else by the file whose data
/// holds it) and its kernel stack when readable.
inline std::string describeThread(pid_t pid, const Thread& t, const KnownLocks& locks = {}) {
    std::ostringstream out;
    out << "  thread " << t.tid << " (" << t.name << ") state " << t.state << ", "
        << (t.call >= 0 ? "in " + callName(t.call) : std::string("running")) << ", wchan "
        << (t.wchan.empty() || t.wchan == "0" ? "-" : t.wchan) << ", " << t.ticks << " ticks";
    if (t.call == SYS_futex && !t.arguments.empty()) {
        const auto word = static_cast<std::uintptr_t>(t.arguments[0]);
        const auto known = locks.find(word);
        const std::string file = known != locks.end() ? known->second : mappedFileAt(pid, word);
        char address[32];
        std::snprintf(address, sizeof address, "%#zx", static_cast<std::size_t>(word));
        out << ", futex " << address << (file.empty() ? "" : " (" + file + ")");
    }
    out << "\n";
    std::ifstream stack("/proc/" + std::to_string(pid) + "/task/" + std::to_string(t.tid) + "/stack");
    for (std::string line; std::getline(stack, line);)
        out << "      " << line << "\n";
    return out.str();
}

/// The threads THREADS of PID (SKIP left out: the one describing them).
inline std::string describeThreads(pid_t pid, const std::vector<Thread>& threads,
                                   const KnownLocks& locks = {}, pid_t skip = 0) {
    std::string out;
    for (const Thread& t : threads)
        if (t.tid != skip)
            out += describeThread(pid, t, locks);
    return out;
}

inline std::string describeProcess(pid_t pid) {
    return " process " + std::to_string(pid) + " (" +
           firstLine("/proc/" + std::to_string(pid) + "/comm") + "):\n" +
           describeThreads(pid, threadsNow(pid));
}

/// The user-space stacks of PID's threads, when gdb is there to read them
/// (bounded: a loaded machine makes it slow).
inline std::string userStacks(pid_t pid) {
    const char* gdb = "/usr/bin/gdb";
    if (::access(gdb, X_OK) != 0 || ::access("/usr/bin/timeout", X_OK) != 0)
        return " (no gdb to read the stacks)\n";
    const std::string command = std::string("/usr/bin/timeout 60 ") + gdb + " -nx -batch -p " +
                                std::to_string(pid) + " -ex 'thread apply all bt' 2>&1";
    std::string text;
    if (std::FILE* stacks = ::popen(command.c_str(), "r")) {
        char buffer[4096];
        for (std::size_t n; (n = std::fread(buffer, 1, sizeof buffer, stacks)) > 0;)
            text.append(buffer, n);
        ::pclose(stacks);
    }
    return text;
}

} // namespace waits

/// Where PID waits, as a verdict of one line ("hung in ...", "starved behind
/// ..."), and in DETAILS each of its threads (state, system call, wchan,
/// processor time, kernel stack when readable), the holders of a file lock it
/// waits for with their threads, and, with STACKS, the user-space stacks. It
/// looks twice, a second apart: a lock that changed hands or a holder that
/// ran meanwhile starves the waiter; a holder that did neither hangs it.
inline std::string whereItWaits(pid_t pid, std::string& details, bool stacks = true) {
    using namespace waits;
    std::ostringstream out;
    std::string verdict;
    struct Seen {
        std::set<pid_t> holders;
        std::map<pid_t, long long> ticks;
    };
    std::map<std::pair<dev_t, ino_t>, Seen> first;
    const long long ticksBefore = processTicks(pid);
    for (int look = 0; look < 2; ++look) {
        if (look > 0)
            std::this_thread::sleep_for(std::chrono::seconds(1));
        out << "look " << look << ":" << describeProcess(pid);
        for (const pid_t tid : threadsOf(pid)) {
            const Thread t = threadOf(pid, tid);
            const LockWait wait = lockWaitOf(pid, t);
            if (!wait.waits)
                continue;
            std::set<pid_t> holders, queued;
            lockHolders(wait, holders, queued);
            out << " thread " << tid << " waits for the lock of " << wait.path << " (inode "
                << wait.inode << "), held by";
            for (const pid_t holder : holders)
                out << " " << holder;
            out << "; queued:";
            for (const pid_t waiter : queued)
                out << " " << waiter;
            out << "\n";
            Seen now;
            now.holders = holders;
            for (const pid_t holder : holders) {
                now.ticks[holder] = processTicks(holder);
                if (holder != pid)
                    out << describeProcess(holder);
            }
            const auto key = std::make_pair(wait.device, wait.inode);
            if (look == 0) {
                first[key] = now;
                continue;
            }
            if (!verdict.empty())
                continue;
            const auto before = first.find(key);
            bool moved = before == first.end() || before->second.holders != holders;
            std::string named;
            for (const pid_t holder : holders) {
                named += (named.empty() ? "" : ", ") + std::string("process ") +
                         std::to_string(holder) + " (" +
                         firstLine("/proc/" + std::to_string(holder) + "/comm") + ")";
                if (before != first.end() && before->second.ticks.count(holder) != 0 &&
                    before->second.ticks.at(holder) != now.ticks[holder])
                    moved = true;
            }
            verdict = std::string(moved ? "starved behind " : "hung behind ") +
                      (named.empty() ? "a holder /proc/locks does not name" : named) +
                      ": thread " + std::to_string(tid) + " (" + t.name + ") waits in " +
                      callName(t.call) + " for the lock of " + wait.path;
        }
    }
    if (verdict.empty()) {
        // No file lock: a thread asleep in a call names it, one outside a
        // futex first (those mostly wait for threads of their own process).
        for (const bool futexToo : {false, true}) {
            for (const pid_t tid : threadsOf(pid)) {
                const Thread t = threadOf(pid, tid);
                if ((t.state != "S" && t.state != "D") || t.call < 0 ||
                    (!futexToo && t.call == SYS_futex))
                    continue;
                verdict = "hung in " + callName(t.call) + " (" + t.wchan + "): thread " +
                          std::to_string(tid) + " (" + t.name + ")";
                break;
            }
            if (!verdict.empty())
                break;
        }
        const long long ticksAfter = processTicks(pid);
        // A thread that runs, or processor time beyond a tick's rounding: it
        // runs (slowly on a loaded machine, or in a loop), it does not wait.
        bool runs = false;
        for (const pid_t tid : threadsOf(pid))
            runs = runs || threadOf(pid, tid).state == "R";
        if (runs || ticksAfter - ticksBefore >= 2)
            verdict = "running without a step (" + std::to_string(ticksAfter - ticksBefore) +
                      " ticks in a second), starved or in a loop" +
                      (verdict.empty() ? "" : "; " + verdict);
        else if (verdict.empty())
            verdict = "hung, no thread in a system call /proc shows";
    }
    for (const std::string& lock : locksHeldAgainstOthers(pid))
        verdict += "; it holds " + lock;
    if (stacks)
        out << "user-space stacks:\n" << userStacks(pid);
    details = out.str();
    return verdict;
}

/// How a waited-for process ended.
struct Ended {
    int code = -1;         // its exit code; -1 when it ended by a signal or was killed
    bool killed = false;   // hung, or no step within the bound
    std::string reason;    // then: why it was judged so
    std::string verdict;   // and where it waited (whereItWaits)
    std::string details;   // and its threads, as printed
};

/// How long the processes a wait is for may all sleep, with none of their
/// threads (nor those of their children) given a processor, before they are
/// judged hung: a loaded machine delays a runnable thread, it does not put it
/// to sleep, so this is short beside the bound of a slow run.
inline constexpr std::chrono::seconds kStall{20};

/// Whether the running test has failed already; set by every GoogleTest
/// binary (helpers/HangWatch.cpp). After a failure the waits of the same test
/// judge by kStallAfterAFailure and read no user-space stacks: a loop whose
/// every case meets one fault then fails in seconds a case, not in half a
/// minute each, and only a test that failed already can be misjudged so.
inline std::atomic<bool (*)()> gRunningTestFailed{nullptr};
inline constexpr std::chrono::seconds kStallAfterAFailure{3};

/// How long threads that all sleep where only one another could wake them
/// (waits::asleepForEachOther) may stay so, none running, before they are
/// judged hung: long enough for two looks, the load cannot matter.
inline constexpr std::chrono::seconds kAsleepForEachOther{3};
/// What a verdict so judged adds.
inline constexpr const char* kAsleepForEachOtherText =
    ", each asleep where only a thread of its own process could wake it";

namespace waits {

/// Whether the running test has failed already (gRunningTestFailed).
inline bool afterAFailure() {
    const auto failed = gRunningTestFailed.load(std::memory_order_relaxed);
    return failed != nullptr && failed();
}

/// What a verdict adds when it was judged after a failure of the test.
inline std::string judgedAfterAFailure(bool after) {
    return after ? " (the test had failed already)" : "";
}

} // namespace waits

namespace waits {

/// The threads of each process of a wait, as /proc shows them.
using Tree = std::map<pid_t, std::vector<Thread>>;

/// PIDS and, with DESCENDANTS, their children, theirs, and so on.
inline Tree treeNow(const std::vector<pid_t>& pids, bool descendants) {
    std::set<pid_t> all(pids.begin(), pids.end());
    if (descendants) {
        std::multimap<pid_t, pid_t> children;
        std::error_code error;
        for (const auto& process : std::filesystem::directory_iterator("/proc", error)) {
            const std::string name = process.path().filename().string();
            if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos)
                continue;
            const std::vector<std::string> f = statFields(process.path().string() + "/stat");
            if (f.size() > 1)
                children.emplace(static_cast<pid_t>(std::atol(f[1].c_str())),
                                 static_cast<pid_t>(std::atol(name.c_str())));
        }
        std::vector<pid_t> next(pids.begin(), pids.end());
        while (!next.empty()) {
            const pid_t parent = next.back();
            next.pop_back();
            const auto [from, to] = children.equal_range(parent);
            for (auto child = from; child != to; ++child)
                if (all.insert(child->second).second)
                    next.push_back(child->second);
        }
    }
    Tree tree;
    for (const pid_t pid : all)
        tree[pid] = threadsNow(pid);
    return tree;
}

/// Whether anything of BEFORE ran by AFTER (progressed, process by process;
/// a thread in an uninterruptible wait, as for a disk, counts as running),
/// or processes came or went.
inline bool treeProgressed(const Tree& before, const Tree& after) {
    if (before.size() != after.size())
        return true;
    for (const auto& [pid, threads] : after) {
        const auto earlier = before.find(pid);
        if (earlier == before.end() || progressed(earlier->second, threads))
            return true;
        for (const Thread& t : threads)
            if (t.state == "D")
                return true;
    }
    return false;
}

/// Whether thread T of PID sleeps where only a thread of its own process can
/// wake it: in a futex wait without a time-out, on a word of private memory
/// (another process cannot reach that word). A signal would end the wait too:
/// none comes to the processes judged here unless one of their threads runs.
inline bool asleepForItsProcess(pid_t pid, const Thread& t) {
    if (t.state != "S" || t.call != SYS_futex || t.arguments.size() < 4 || t.arguments[3] != 0)
        return false;
    const unsigned long long operation = t.arguments[1];
    const unsigned long long command = operation & FUTEX_CMD_MASK;
    if (command != FUTEX_WAIT && command != FUTEX_WAIT_BITSET)
        return false;
    if ((operation & FUTEX_PRIVATE_FLAG) != 0)
        return true;
    const std::string permissions =
        mappingAt(pid, static_cast<std::uintptr_t>(t.arguments[0])).permissions;
    return permissions.size() == 4 && permissions[3] == 'p';
}

/// Whether every thread of TREE (SKIP left out) sleeps so: none of them can
/// wake another, and nothing else can. Judged once none of them ran for
/// kAsleepForEachOther, a hang then whatever the load: a thread woken but not
/// yet given a processor is runnable, not asleep.
inline bool asleepForEachOther(const Tree& tree, pid_t skip = 0) {
    bool any = false;
    for (const auto& [pid, threads] : tree)
        for (const Thread& t : threads) {
            if (t.tid == skip)
                continue;
            if (!asleepForItsProcess(pid, t))
                return false;
            any = true;
        }
    return any;
}

} // namespace waits

/// Waits for the processes PIDS (children of this one) while any of them
/// takes steps: BOUND counts from the last step counted in STEPS (when given)
/// or the last process that ended, or from the start. Progress is judged too:
/// when no thread of those left, nor of their children, was given a
/// processor for STALL, and none waits for a file lock whose holder runs
/// (whereItWaits: "starved"), they are hung, whatever the bound. With a
/// PROCESSOR bound, one that used that much processor time since the last
/// step spins (a loaded machine gives it less time, not more). Once one
/// passes, each process still running is described (whereItWaits, printed)
/// and killed.
inline std::vector<Ended> waitForProcesses(const std::vector<pid_t>& pids,
                                           std::chrono::milliseconds bound,
                                           const Steps* steps = nullptr, bool stacks = true,
                                           std::chrono::milliseconds stall = kStall,
                                           std::chrono::milliseconds processor = {}) {
    using namespace waits;
    const bool after = afterAFailure();
    if (after) {
        stall = std::min<std::chrono::milliseconds>(stall, kStallAfterAFailure);
        stacks = false;
    }
    std::vector<Ended> ends(pids.size());
    std::vector<bool> done(pids.size(), false);
    std::uint64_t seen = steps != nullptr ? steps->count() : 0;
    auto lastStep = std::chrono::steady_clock::now();
    auto lastMove = lastStep;
    auto lastLook = lastStep;
    Tree direct, full;
    const long long hertz = ::sysconf(_SC_CLK_TCK);
    const auto usedTicks = [&] {
        long long ticks = 0;
        for (std::size_t i = 0; i < pids.size(); ++i)
            if (!done[i])
                ticks += std::max(processTicks(pids[i]), 0LL);
        return ticks;
    };
    long long ticksAtStep = processor.count() > 0 ? usedTicks() : 0;
    const auto left = [&] {
        std::vector<pid_t> running;
        for (std::size_t i = 0; i < pids.size(); ++i)
            if (!done[i])
                running.push_back(pids[i]);
        return running;
    };
    for (std::size_t count = pids.size(); count > 0;) {
        for (std::size_t i = 0; i < pids.size(); ++i) {
            if (done[i])
                continue;
            int status = 0;
            const pid_t ended = ::waitpid(pids[i], &status, WNOHANG);
            if (ended == 0)
                continue;
            done[i] = true;
            --count;
            ends[i].code = ended == pids[i] && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            lastStep = lastMove = std::chrono::steady_clock::now();
            ticksAtStep = -1;
        }
        if (steps != nullptr && steps->count() != seen) {
            seen = steps->count();
            lastStep = lastMove = std::chrono::steady_clock::now();
            ticksAtStep = -1;
        }
        if (count == 0)
            break;
        auto now = std::chrono::steady_clock::now();
        std::string reason;
        if (now - lastStep > bound) {
            reason = "took no step for " +
                     std::to_string(std::chrono::duration_cast<std::chrono::seconds>(bound).count()) +
                     " s";
        } else if (now - lastLook >= std::chrono::milliseconds(250)) {
            lastLook = now;
            if (processor.count() > 0) {
                const long long used = usedTicks();
                if (ticksAtStep < 0)
                    ticksAtStep = used;
                if ((used - ticksAtStep) * 1000 > processor.count() * hertz)
                    reason = "used " +
                             std::to_string(
                                 std::chrono::duration_cast<std::chrono::seconds>(processor).count()) +
                             " s of processor time without a step";
            }
            // Their children are looked at only while they themselves sleep.
            // One that ended meanwhile is reaped at the next turn.
            const auto endedIn = [](const Tree& tree) {
                for (const auto& [pid, threads] : tree)
                    if (threads.empty() || threads.front().state == "Z")
                        return true;
                return false;
            };
            Tree nowDirect = treeNow(left(), false);
            if (endedIn(nowDirect) || treeProgressed(direct, nowDirect)) {
                lastMove = now;
            } else {
                Tree nowFull = treeNow(left(), true);
                if (treeProgressed(full, nowFull))
                    lastMove = now;
                full = std::move(nowFull);
            }
            direct = std::move(nowDirect);
            // FULL is this turn's look: had they moved, LASTMOVE would be now.
            const bool asleep = now - lastMove > kAsleepForEachOther &&
                                now - lastMove <= stall && asleepForEachOther(full);
            if (reason.empty() && (now - lastMove > stall || asleep)) {
                // Asleep: behind a lock whose holder runs is slow, not stuck.
                bool starved = false;
                for (const pid_t pid : left()) {
                    std::string unused;
                    const std::string verdict = whereItWaits(pid, unused, false);
                    starved = starved || verdict.rfind("starved behind ", 0) == 0 ||
                              verdict.rfind("running without a step", 0) == 0;
                }
                now = std::chrono::steady_clock::now();
                // Looking takes a while: what moved meanwhile was not hung.
                const Tree afterDirect = treeNow(left(), false);
                if (starved || endedIn(afterDirect) || treeProgressed(direct, afterDirect))
                    lastMove = now;
                else
                    reason = "was hung: no thread of it or its children ran for " +
                             std::to_string(asleep ? kAsleepForEachOther.count()
                                                   : std::chrono::duration_cast<std::chrono::seconds>(
                                                         stall)
                                                         .count()) +
                             " s" + (asleep ? kAsleepForEachOtherText : "") +
                             judgedAfterAFailure(after);
            }
        }
        if (!reason.empty()) {
            // All described before any is killed: one may wait for another.
            for (std::size_t i = 0; i < pids.size(); ++i) {
                if (done[i])
                    continue;
                ends[i].reason = reason;
                ends[i].verdict = whereItWaits(pids[i], ends[i].details, stacks);
                for (const auto& [pid, threads] : treeNow({pids[i]}, true))
                    if (pid != pids[i])
                        ends[i].details += "its descendant" + describeProcess(pid);
                std::printf("process %d %s: %s\n%s", pids[i], reason.c_str(),
                            ends[i].verdict.c_str(), ends[i].details.c_str());
                std::fflush(stdout);
            }
            // Their children too: one left asleep would keep the test's output open.
            for (const auto& [pid, threads] : treeNow(left(), true))
                if (std::find(pids.begin(), pids.end(), pid) == pids.end())
                    ::kill(pid, SIGKILL);
            for (std::size_t i = 0; i < pids.size(); ++i) {
                if (done[i])
                    continue;
                ::kill(pids[i], SIGKILL);
                ::waitpid(pids[i], nullptr, 0);
                ends[i].killed = true;
            }
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return ends;
}

inline Ended waitForProcess(pid_t pid, std::chrono::milliseconds bound,
                            const Steps* steps = nullptr, bool stacks = true,
                            std::chrono::milliseconds stall = kStall,
                            std::chrono::milliseconds processor = {}) {
    return waitForProcesses({pid}, bound, steps, stacks, stall, processor).front();
}

/// "exited N", "ended by a signal", or "took no step for S s and was killed:
/// VERDICT" ("was hung: ..." when judged so before its bound).
inline std::string howItEnded(const Ended& ended, std::chrono::milliseconds) {
    if (ended.killed)
        return ended.reason + " and was killed: " + ended.verdict;
    return ended.code >= 0 ? "exited " + std::to_string(ended.code) : "ended by a signal";
}

/// How a child waited for by its threads ended.
struct ChildEnd {
    int code = -1;     ///< exit code; -1 when it hung, died or could not be waited for
    std::string hang;  ///< where its threads waited, when it hung
};

/// How long waitForChildJudged lets a child run at the most by default.
inline constexpr std::chrono::seconds kChildJudgedBound{300};

/// Waits for CHILD, which takes no steps: a hang when its threads all sleep
/// without processor time for STALL (it is killed and where it waited is
/// told, with STACKS the user-space stacks too), and killed as well after
/// BOUND whatever it does. Each time the child moved, the waiting process
/// takes a step (qvtest::step): a child that runs is progress.
inline ChildEnd waitForChildJudged(pid_t child, const KnownLocks& locks,
                                   std::chrono::seconds stall = std::chrono::seconds(20),
                                   std::chrono::seconds bound = kChildJudgedBound,
                                   bool stacks = false) {
    using namespace waits;
    const bool after = afterAFailure();
    if (after) {
        stall = std::min<std::chrono::seconds>(stall, kStallAfterAFailure);
        stacks = false;
    }
    const auto start = std::chrono::steady_clock::now();
    auto lastMove = start;
    std::vector<Thread> previous = threadsNow(child);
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
        const std::vector<Thread> current = threadsNow(child);
        if (progressed(previous, current)) {
            lastMove = now;
            step();
        }
        previous = current;
        const bool asleep = now - lastMove > kAsleepForEachOther && now - lastMove <= stall &&
                            asleepForEachOther({{child, current}});
        if (now - lastMove > stall || asleep || now - start > bound) {
            end.hang = (asleep ? "no thread ran for " + std::to_string(kAsleepForEachOther.count()) +
                                     " s" + kAsleepForEachOtherText + judgedAfterAFailure(after) +
                                     ":\n"
                        : now - lastMove > stall
                            ? "no thread ran for " + std::to_string(stall.count()) + " s" +
                                  judgedAfterAFailure(after) + ":\n"
                            : std::string("still running at its bound:\n")) +
                       describeThreads(child, current, locks) +
                       (stacks ? "user-space stacks:\n" + userStacks(child) : std::string());
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return end;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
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
              using namespace waits;
              const pid_t self = threadId();
              const pid_t process = ::getpid();
              auto lastMove = std::chrono::steady_clock::now();
              std::vector<Thread> previous = threadsNow(process);
              while (!stop_.load()) {
                  std::this_thread::sleep_for(std::chrono::milliseconds(100));
                  const std::vector<Thread> current = threadsNow(process);
                  const auto now = std::chrono::steady_clock::now();
                  if (progressed(previous, current, watched()))
                      lastMove = now;
                  previous = current;
                  // Every thread, watched or not: one that polls may wake the others.
                  const bool asleep = now - lastMove > kAsleepForEachOther &&
                                      now - lastMove <= stall &&
                                      asleepForEachOther({{process, current}}, self);
                  if (now - lastMove > stall || asleep) {
                      std::fprintf(stderr, "hung: no watched thread ran for %lld s%s; %s\n%s",
                                   static_cast<long long>(
                                       asleep ? kAsleepForEachOther.count() : stall.count()),
                                   asleep ? kAsleepForEachOtherText : "", where().c_str(),
                                   describeThreads(process, current, locks, self).c_str());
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

/// The process that watches this test binary (helpers/HangWatch.cpp): it
/// polls for ever, so a wait that judges this process's children leaves it out.
inline std::atomic<pid_t> gHangWatcher{0};

/// The running test's name where a GoogleTest binary tells it (helpers/HangWatch.cpp).
inline std::atomic<const char* (*)()> gRunningTestName{nullptr};

/// Polls until DONE, a state other threads of this process (or its children)
/// bring about, and returns then. The waiting thread runs now and then, which
/// the binary's watch takes for progress; so the wait judges the others: when
/// none of them was given a processor for kStall (kStallAfterAFailure once the
/// running test failed), and none waits for a file lock whose holder runs,
/// they never will. Then where each waits is printed with WHAT (what they
/// should have done), their children are killed and the process ends with
/// status 97, as StallWatchdog does. A loaded machine delays them; it does not
/// put them all to sleep.
template <class Done> void waitForThreads(const char* what, Done&& done) {
    using namespace waits;
    // Most waits end within a few turns: nothing is looked at before.
    const auto start = std::chrono::steady_clock::now();
    while (!done()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::milliseconds(20))
            break;
        std::this_thread::yield();
    }
    if (done())
        return;
    const pid_t self = StallWatchdog::threadId();
    const pid_t process = ::getpid();
    const auto others = [&] {
        Tree tree = treeNow({process}, true);
        tree.erase(gHangWatcher.load(std::memory_order_relaxed));
        std::vector<Thread>& own = tree[process];
        own.erase(std::remove_if(own.begin(), own.end(),
                                 [self](const Thread& t) { return t.tid == self; }),
                  own.end());
        return tree;
    };
    Tree previous = others();
    auto lastMove = std::chrono::steady_clock::now();
    auto lastLook = lastMove;
    while (!done()) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        auto now = std::chrono::steady_clock::now();
        if (now - lastLook < std::chrono::milliseconds(100))
            continue;
        lastLook = now;
        const bool after = afterAFailure();
        const std::chrono::seconds stall = after ? kStallAfterAFailure : kStall;
        Tree current = others();
        if (treeProgressed(previous, current))
            lastMove = now;
        previous = std::move(current);
        // This thread only polls: it wakes none of them.
        const bool asleep = now - lastMove > kAsleepForEachOther && now - lastMove <= stall &&
                            asleepForEachOther(previous);
        if ((now - lastMove <= stall && !asleep) || done())
            continue;
        std::string details;
        if (whereItWaits(process, details, false).rfind("starved behind ", 0) == 0) {
            lastMove = std::chrono::steady_clock::now();
            continue;
        }
        const auto name = gRunningTestName.load(std::memory_order_relaxed);
        const std::string test = name != nullptr ? name() : "";
        std::string text = "hung: " + (test.empty() ? test : test + ": ") + "waited for " + what +
                           ", but no other thread of the process, nor of its children, ran for " +
                           std::to_string(asleep ? kAsleepForEachOther.count() : stall.count()) +
                           " s" + (asleep ? kAsleepForEachOtherText : "") +
                           judgedAfterAFailure(after) +
                           ":\n" + describeThreads(process, threadsNow(process), {}, self);
        for (const auto& [pid, threads] : previous)
            if (pid != process) {
                text += "its descendant" + describeProcess(pid);
                ::kill(pid, SIGKILL);
            }
        std::fputs(text.c_str(), stdout);
        std::fflush(nullptr);
        ::_exit(97);
    }
}

} // namespace qvtest
