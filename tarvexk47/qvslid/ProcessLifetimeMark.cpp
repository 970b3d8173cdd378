#include "qvslid/ProcessLifetimeMark.h"

#include <fcntl.h>
#include <pthread.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <new>
#include <utility>

#include "qvslid/DriverStateFiles.h"
#include "qvslid/SlidErrors.h"

namespace qvslid {

namespace {

constexpr const char* kMarkStem = "Process_";
/// A list longer than this is no list a process wrote (one line per watcher).
constexpr off_t kLongestList = 16 * 1024 * 1024;

// The marks this process holds, for the fork handler: a forked child points
// each at /dev/null (not closed: its number stays taken, so the inherited
// object, which the child never uses, closes nothing of the child's). A mark
// that finds no free place is kept open by a child as any descriptor is, and
// its process then counts as alive while such a child lives.
constexpr int kMarkPlaces = 16;
std::atomic<int> g_heldMarks[kMarkPlaces];

void dropInheritedMarks() {
    const int null = ::open("/dev/null", O_RDWR | O_CLOEXEC);
    if (null < 0)
        return;
    for (std::atomic<int>& place : g_heldMarks) {
        const int fd = place.load();
        if (fd >= 0)
            ::dup3(null, fd, O_CLOEXEC);
    }
    ::close(null);
}

// Registered while the library loads, before anything can fork past it.
const int g_forkHandlerRegistered = [] {
    for (std::atomic<int>& place : g_heldMarks)
        place.store(-1);
    return pthread_atfork(nullptr, nullptr, &dropInheritedMarks);
}();

void addHeldMark(int fd) noexcept {
    static_cast<void>(g_forkHandlerRegistered);
    for (std::atomic<int>& place : g_heldMarks) {
        int free = -1;
        if (place.compare_exchange_strong(free, fd))
            return;
    }
}

void removeHeldMark(int fd) noexcept {
    for (std::atomic<int>& place : g_heldMarks) {
        int held = fd;
        if (place.compare_exchange_strong(held, -1))
            return;
    }
}

/// A lock request over the whole file.
struct flock wholeFile(short type) noexcept {
    struct flock lock {};
    lock.l_type = type;
    lock.l_whence = SEEK_SET;
    return lock;
}

/// The run a mark's file name carries after the base name and the stem.
bool runOf(std::string_view name, std::string_view prefix, ProcessIdentity& run) noexcept {
    if (name.substr(0, prefix.size()) != prefix)
        return false;
    const char* p = name.data() + prefix.size();
    const char* end = name.data() + name.size();
    const auto id = std::from_chars(p, end, run.processId);
    if (id.ec != std::errc() || id.ptr == end || *id.ptr != '_')
        return false;
    const auto start = std::from_chars(id.ptr + 1, end, run.startTime);
    return start.ec == std::errc() && start.ptr == end && start.ptr != id.ptr + 1;
}

/// The whole contents of FD, when it is no longer than kLongestList.
bool readAll(int fd, std::string& text) {
    struct stat info {};
    if (::fstat(fd, &info) != 0 || info.st_size > kLongestList)
        return false;
    text.resize(static_cast<std::size_t>(info.st_size));
    std::size_t used = 0;
    while (used < text.size()) {
        const ssize_t n = ::pread(fd, text.data() + used, text.size() - used, static_cast<off_t>(used));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    text.resize(used);
    return true;
}

bool writeAll(int fd, std::string_view text, off_t at) noexcept {
    while (!text.empty()) {
        const ssize_t n = ::pwrite(fd, text.data(), text.size(), at);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return false;
        text.remove_prefix(static_cast<std::size_t>(n));
        at += n;
    }
    return true;
}

} // namespace

ProcessLifetimeMark::ProcessLifetimeMark(std::string baseName) : m_baseName(std::move(baseName)) {}

ProcessLifetimeMark::~ProcessLifetimeMark() { letGo(m_lines.empty()); }

void ProcessLifetimeMark::letGo(bool remove) noexcept {
    if (!isHeld()) {
        forgetInherited();
        return;
    }
    removeHeldMark(m_descriptor);
    // Removed while it is still held, so that no one takes it for an ended
    // run's meanwhile; by the path it was made at (a process that ends has
    // its installation paths gone by now).
    if (remove)
        ::unlink(m_path.c_str());
    ::close(m_descriptor);
    m_descriptor = -1;
    m_lines.clear();
    m_size = 0;
}

std::string ProcessLifetimeMark::fileName(const std::string& baseName, const ProcessIdentity& run) {
    char suffix[48];
    std::snprintf(suffix, sizeof suffix, "%lld_%llu", static_cast<long long>(run.processId),
                  static_cast<unsigned long long>(run.startTime));
    return baseName + kMarkStem + suffix;
}

void ProcessLifetimeMark::forgetInherited() noexcept {
    if (m_descriptor >= 0) {
        removeHeldMark(m_descriptor);
        ::close(m_descriptor);
    }
    m_descriptor = -1;
    m_lines.clear();
    m_size = 0;
}

void ProcessLifetimeMark::end() noexcept {
    letGo(true);
    m_ended = true;
    m_endedBy.adopt();
}

bool ProcessLifetimeMark::hold(const ProcessIdentity& self) noexcept {
    if (isHeld())
        return true;
    if (hasEnded())
        return false;
    forgetInherited();
    std::string name;
    qverr::ScopedStatus status;
    qvhtl::String directory;
    createDriverStateDirectory("lock", directory, status.get());
    if (failed(status.get()))
        return false;
    try {
        name = fileName(m_baseName, self);
        m_path = std::string(directory.c_str()) + "/" + name;
    } catch (const std::bad_alloc&) {
        return false;
    }
    const StateAccess access = stateAccess();
    // A reclaim may remove the file between its opening and its lock: then
    // once more.
    for (int attempt = 0; attempt < 3; ++attempt) {
        const StateFile file = openStateFile(directory.c_str(), name.c_str(), access);
        if (file.descriptor < 0)
            return false;
        const int fd = file.descriptor;
        // Known to the fork handler before it is locked: a child forked
        // meanwhile must not keep the lock.
        addHeldMark(fd);
        const auto drop = [fd] {
            removeHeldMark(fd);
            ::close(fd);
        };
        struct flock lock = wholeFile(F_WRLCK);
        if (::fcntl(fd, F_OFD_SETLK, &lock) == 0) {
            // No run holds it: made now, or left by an ended run of the same
            // id and start time, whose list is not this one's.
            lock.l_type = F_RDLCK;
            if (::ftruncate(fd, 0) != 0 || ::fcntl(fd, F_OFD_SETLK, &lock) != 0) {
                drop();
                return false;
            }
        } else if (errno == EAGAIN || errno == EACCES) {
            lock.l_type = F_RDLCK;
            int result;
            while ((result = ::fcntl(fd, F_OFD_SETLKW, &lock)) != 0 && errno == EINTR) {
            }
            if (result != 0) {
                drop();
                return false;
            }
        } else {
            drop();
            return false;
        }
        struct stat info {};
        if (::fstat(fd, &info) != 0 || info.st_nlink == 0) {
            drop();
            continue;
        }
        m_descriptor = fd;
        m_size = info.st_size;
        m_ownership.adopt();
        return true;
    }
    return false;
}

void ProcessLifetimeMark::add(const std::string& line) noexcept {
    if (!isHeld() || std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end())
        return;
    try {
        m_lines.push_back(line);
        const std::string written = line + "\n";
        if (writeAll(m_descriptor, written, m_size))
            m_size += static_cast<off_t>(written.size());
    } catch (const std::bad_alloc&) {
        // Not listed: its objects stay should this process be killed.
    }
}

void ProcessLifetimeMark::drop(const std::string& line) noexcept {
    const auto found = std::find(m_lines.begin(), m_lines.end(), line);
    if (found == m_lines.end())
        return;
    m_lines.erase(found);
    if (isHeld())
        rewrite();
}

void ProcessLifetimeMark::rewrite() noexcept {
    try {
        std::string text;
        for (const std::string& line : m_lines)
            text += line + "\n";
        if (writeAll(m_descriptor, text, 0) &&
            ::ftruncate(m_descriptor, static_cast<off_t>(text.size())) == 0)
            m_size = static_cast<off_t>(text.size());
    } catch (const std::bad_alloc&) {
        // The lines dropped stay listed: removing what is gone does nothing.
    }
}

Liveness ProcessLifetimeMark::probe(const std::string& baseName, const ProcessIdentity& run) noexcept {
    try {
        const int fd = StateFolder("lock", stateAccess()).open(fileName(baseName, run).c_str(), O_RDONLY);
        if (fd < 0)
            return Liveness::undecided;
        struct flock lock = wholeFile(F_WRLCK);
        const int result = ::fcntl(fd, F_OFD_GETLK, &lock);
        ::close(fd);
        if (result != 0)
            return Liveness::undecided;
        // An exclusive lock is a reclaim's (or the taking over of an ended
        // run's mark): the run that made the mark has ended.
        return lock.l_type == F_RDLCK ? Liveness::alive : Liveness::ended;
    } catch (const std::bad_alloc&) {
        return Liveness::undecided;
    }
}

void ProcessLifetimeMark::reclaimEnded(const std::string& baseName, const Remover& remove) noexcept {
    reclaim(baseName, nullptr, remove);
}

void ProcessLifetimeMark::reclaimListOf(const std::string& baseName, const ProcessIdentity& run,
                                        const Remover& remove) noexcept {
    reclaim(baseName, &run, remove);
}

void ProcessLifetimeMark::reclaim(const std::string& baseName, const ProcessIdentity* run,
                                  const Remover& remove) noexcept {
    try {
        const StateFolder folder("lock", stateAccess());
        if (!folder.isOpen())
            return;
        const std::string prefix = baseName + kMarkStem;
        const std::vector<std::string> names =
            run != nullptr ? std::vector<std::string>{fileName(baseName, *run)} : folder.names(prefix);
        std::string list;
        for (const std::string& name : names) {
            ProcessIdentity ended;
            if (!runOf(name, prefix, ended))
                continue;
            const int fd = folder.open(name.c_str(), O_RDWR);
            if (fd < 0)
                continue;
            struct flock lock = wholeFile(F_WRLCK);
            struct stat info {};
            // Held, or removed meanwhile: nothing to do.
            if (::fcntl(fd, F_OFD_SETLK, &lock) != 0 || ::fstat(fd, &info) != 0 ||
                info.st_nlink == 0 || !readAll(fd, list)) {
                ::close(fd);
                continue;
            }
            for (std::string_view rest = list; !rest.empty();) {
                const std::size_t end = std::min(rest.find('\n'), rest.size());
                if (end > 0)
                    remove(ended, rest.substr(0, end));
                rest.remove_prefix(std::min(end + 1, rest.size()));
            }
            if (run == nullptr)
                folder.remove(name.c_str());
            else if (!list.empty())
                static_cast<void>(::ftruncate(fd, 0));
            ::close(fd);
        }
    } catch (const std::bad_alloc&) {
        // Left for the next reclaim.
    }
}

} // namespace qvslid
