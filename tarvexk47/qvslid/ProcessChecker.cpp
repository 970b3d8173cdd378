#include "qvslid/ProcessChecker.h"

#include <cerrno>
#include <charconv>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

#include "qvslid/SessionInformationErrors.h"

namespace qvslid {

namespace {

// Field 22 of the stat line is the start time; counting from field 3, the
// first one after the parenthesised name, it is the 20th.
constexpr int kStartTimeFieldAfterName = 20;

// The whole stat file. Its size reads as 0 through stat(), so it is read to
// its end; a stat line is far below the buffer size.
// Returns the number of bytes read, or -1.
ssize_t readStatLine(std::int64_t processId, char* buffer, std::size_t size) {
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
    return ok ? static_cast<ssize_t>(used) : -1;
}

} // namespace

std::uint64_t parseStartTime(std::string_view stat) noexcept {
    // The name may hold blanks and parentheses; the last ')' ends it.
    const std::size_t close = stat.rfind(')');
    if (close == std::string_view::npos)
        return 0;
    std::size_t p = close + 1;
    for (int field = 1; field <= kStartTimeFieldAfterName; ++field) {
        while (p < stat.size() && stat[p] == ' ')
            ++p;
        if (p == stat.size() || stat[p] == '\0' || stat[p] == '\n')
            return 0;
        if (field == kStartTimeFieldAfterName) {
            std::uint64_t value = 0;
            const auto [end, error] = std::from_chars(stat.data() + p, stat.data() + stat.size(), value);
            (void)end;
            return error == std::errc() ? value : 0;
        }
        while (p < stat.size() && stat[p] != ' ' && stat[p] != '\0')
            ++p;
    }
    return 0;
}

std::uint64_t readProcessStartTime(std::int64_t processId) noexcept {
    if (processId <= 0)
        return 0;
    char line[4096];
    const ssize_t length = readStatLine(processId, line, sizeof line);
    if (length < 0)
        return 0;
    return parseStartTime(std::string_view(line, static_cast<std::size_t>(length)));
}

bool ProcessChecker::isAlive(std::int64_t processId, std::uint64_t startTime,
                             qverr_Status* status) const noexcept {
    if (failed(status))
        return true;
    if (processId <= 0 || processId > INT32_MAX)
        return false;
    if (::kill(static_cast<pid_t>(processId), 0) != 0 && errno != EPERM)
        return false;
    return readProcessStartTime(processId) == startTime;
}

std::int64_t ProcessChecker::getProcessId() const noexcept { return ::getpid(); }

ProcessIdentity ProcessChecker::readStatFile(qverr_Status* status) const noexcept {
    if (failed(status))
        return {};
    const std::int64_t processId = getProcessId();
    const std::uint64_t startTime = readProcessStartTime(processId);
    if (startTime == 0) {
        raise(status, kErrorInternalUseOnly, QVSLID_SITE(kErrorInternalUseOnly),
              [](const qverr::ErrorPayload& p) { return p.addElaboration(kElaborationNoStatFile); });
        return {};
    }
    return {processId, startTime};
}

} // namespace qvslid
