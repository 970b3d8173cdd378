// Every process of a test binary, forked ones included, adds the line
// "<process id> <program>" to the file that QV_TEST_PROCESS_LOG names, when
// it is set (scripts/run-tests sets it): what a test leaves in /dev/shm is
// named after the process that made it, and the run names what its own
// processes left there.
#include <errno.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>

namespace {

char gLogPath[4096];

// Runs in forked children too: system calls and plain copies only.
void logThisProcess() noexcept {
    const int saved = errno;
    const int fd = ::open(gLogPath, O_WRONLY | O_APPEND | O_CLOEXEC);
    if (fd >= 0) {
        char digits[24];
        int n = 0;
        for (pid_t pid = ::getpid(); pid > 0 && n < static_cast<int>(sizeof digits); pid /= 10)
            digits[n++] = static_cast<char>('0' + pid % 10);
        char line[sizeof digits + 1 + 256 + 1];
        std::size_t length = 0;
        while (n > 0)
            line[length++] = digits[--n];
        line[length++] = ' ';
        for (const char* c = program_invocation_short_name; *c != '\0' && length < sizeof line - 1; ++c)
            line[length++] = *c;
        line[length++] = '\n';
        // One write to a file opened for appending: the line stays whole.
        (void)!::write(fd, line, length);
        ::close(fd);
    }
    errno = saved;
}

const bool gLogged = [] {
    const char* path = std::getenv("QV_TEST_PROCESS_LOG");
    if (path == nullptr || *path == '\0' || std::strlen(path) >= sizeof gLogPath)
        return false;
    std::strcpy(gLogPath, path);
    logThisProcess();
    return ::pthread_atfork(nullptr, nullptr, logThisProcess) == 0;
}();

} // namespace
