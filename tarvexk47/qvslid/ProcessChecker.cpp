#include "qvslid/ProcessChecker.h"

#include <atomic>
#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "qvslid/ProcessLifetimeMark.h"
#include "qvslid/SessionInformationErrors.h"

namespace qvslid {

namespace {

// Fields of the stat line counted from field 3, the first one after the
// parenthesised name: field 3 is the state, 20 the number of threads, 22
// the start time.
constexpr int kStateFieldAfterName = 1;
constexpr int kThreadsFieldAfterName = 18;
constexpr int kStartTimeFieldAfterName = 20;

// The whole stat file. Its size reads as 0 through stat(), so it is read to
// its end; a stat line is far below the buffer size.
// Returns the number of bytes read, or -1.
long readStatLineOfProc(std::int64_t processId, char* buffer, std::size_t size) {
    char path[50];
    std::snprintf(path, sizeof path, "/proc/%lld/stat", static_cast<long long>(processId));
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return -1;
    std::size_t used = 0;
    bool ok = true;
    while (used + 1 < size) {
        const ssize_t n = ::read(fd, buffer + used, size - 1 - used);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0)
            break;
        used += static_cast<std::size_t>(n);
    }
    ::close(fd);
    buffer[used] = '\0';
    return ok ? static_cast<long>(used) : -1;
}

std::atomic<StatFileReader> g_statFileReader{nullptr};

long readStatLine(std::int64_t processId, char* buffer, std::size_t size) {
    const StatFileReader reader = g_statFileReader.load();
    const long length = (reader != nullptr ? reader : &readStatLineOfProc)(processId, buffer, size);
    if (length < 0 || static_cast<std::size_t>(length) >= size)
        return -1;
    buffer[length] = '\0';
    return length;
}

} // namespace

namespace {

/// The field AFTER_NAME of a stat line (1: the one after the name); empty
/// when the text is too short. The name may hold blanks and parentheses: the
/// last ')' ends it.
std::string_view statField(std::string_view stat, int afterName) noexcept {
    const std::size_t close = stat.rfind(')');
    if (close == std::string_view::npos)
        return {};
    std::size_t p = close + 1;
    for (int field = 1;; ++field) {
        while (p < stat.size() && stat[p] == ' ')
            ++p;
        if (p == stat.size() || stat[p] == '\0' || stat[p] == '\n')
            return {};
        std::size_t end = p;
        while (end < stat.size() && stat[end] != ' ' && stat[end] != '\0' && stat[end] != '\n')
            ++end;
        if (field == afterName)
            return stat.substr(p, end - p);
        p = end;
    }
}

/// The decimal number a field starts with; 0 when it starts with none that fits.
std::uint64_t number(std::string_view field) noexcept {
    std::uint64_t value = 0;
    const auto [end, error] = std::from_chars(field.data(), field.data() + field.size(), value);
    (void)end;
    return error == std::errc() ? value : 0;
}

/// What the stat file tells of RUN (ProcessChecker::liveness without a mark).
Liveness livenessByStatFile(const ProcessIdentity& run) noexcept {
    if (run.processId <= 0 || run.processId > INT32_MAX)
        return Liveness::ended;
    if (::kill(static_cast<pid_t>(run.processId), 0) != 0 && errno != EPERM)
        return Liveness::ended;
    char line[4096];
    const long length = readStatLine(run.processId, line, sizeof line);
    if (length < 0)
        return Liveness::undecided;
    const std::string_view stat(line, static_cast<std::size_t>(length));
    if (parseHasEnded(stat))
        return Liveness::ended;
    return parseStartTime(stat) == run.startTime ? Liveness::alive : Liveness::ended;
}

} // namespace

std::uint64_t parseStartTime(std::string_view stat) noexcept {
    return number(statField(stat, kStartTimeFieldAfterName));
}

bool parseHasEnded(std::string_view stat) noexcept {
    const std::string_view state = statField(stat, kStateFieldAfterName);
    if (state != "Z" && state != "X")
        return false;
    return number(statField(stat, kThreadsFieldAfterName)) <= 1;
}

std::uint64_t readProcessStartTime(std::int64_t processId) noexcept {
    if (processId <= 0)
        return 0;
    char line[4096];
    const long length = readStatLine(processId, line, sizeof line);
    if (length < 0)
        return 0;
    return parseStartTime(std::string_view(line, static_cast<std::size_t>(length)));
}

void setStatFileReader(StatFileReader reader) noexcept { g_statFileReader.store(reader); }

namespace {

// This process's start time, read once: every session's Init and close asks
// for it, and it never changes. A forked child finds its parent's id here and
// reads its own. The time is stored before the id and read after it, so an id
// that matches comes with its own time.
std::atomic<std::int64_t> g_ownId{0};
std::atomic<std::uint64_t> g_ownStartTime{0};

std::uint64_t ownStartTime(std::int64_t processId) noexcept {
    // A reader set in place of the stat file answers every time.
    if (g_statFileReader.load() != nullptr || processId != ::getpid())
        return readProcessStartTime(processId);
    if (g_ownId.load(std::memory_order_acquire) == processId)
        return g_ownStartTime.load(std::memory_order_relaxed);
    const std::uint64_t startTime = readProcessStartTime(processId);
    if (startTime != 0) {
        g_ownStartTime.store(startTime, std::memory_order_relaxed);
        g_ownId.store(processId, std::memory_order_release);
    }
    return startTime;
}

} // namespace

Liveness ProcessCheckerInterface::liveness(const ProcessIdentity& run) const noexcept {
    qverr::ScopedStatus status;
    return isAlive(run, status.get()) ? Liveness::alive : Liveness::ended;
}

Liveness ProcessChecker::liveness(const ProcessIdentity& run) const noexcept {
    if (run.processId <= 0)
        return Liveness::ended;
    if (m_markBaseName != nullptr) {
        const Liveness marked = ProcessLifetimeMark::probe(m_markBaseName, run);
        if (marked != Liveness::undecided)
            return marked;
    }
    return livenessByStatFile(run);
}

bool ProcessChecker::isAlive(std::int64_t processId, std::uint64_t startTime,
                             qverr_Status* status) const noexcept {
    if (failed(status))
        return true;
    return liveness({processId, startTime}) != Liveness::ended;
}

std::int64_t ProcessChecker::getProcessId() const noexcept { return ::getpid(); }

ProcessIdentity ProcessChecker::readStatFile(qverr_Status* status) const noexcept {
    if (failed(status))
        return {};
    const std::int64_t processId = getProcessId();
    const std::uint64_t startTime = ownStartTime(processId);
    if (startTime == 0) {
        raise(status, kErrorInternalUseOnly, QVSLID_SITE(kErrorInternalUseOnly),
              [](const qverr::ErrorPayload& p) { return p.addElaboration(kElaborationNoStatFile); });
        return {};
    }
    return {processId, startTime};
}

} // namespace qvslid
