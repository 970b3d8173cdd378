// Every export called with each parameter in turn at each hostile value of its
// kind, in a child process per export, so that a crash or a sanitizer report
// is a finding naming the export and the value, and the check goes on. The
// models rotate over the exports (K47, K48, K49), and the device API's exports
// alternate between simulated sessions and the simulated module opened as a
// device. HOSTILE_EXPORTS (a regular expression) limits the exports,
// HOSTILE_MAX_CALLS the hostile calls of one export.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <string>
#include <vector>

#include "HostileEngine.h"

namespace {

void writeAll(int fd, const std::string& text) {
    std::size_t at = 0;
    while (at < text.size()) {
        const ssize_t n = ::write(fd, text.data() + at, text.size() - at);
        if (n <= 0)
            return;
        at += static_cast<std::size_t>(n);
    }
}

struct Outcome {
    std::vector<std::string> findings; ///< "K " known, "F " open
    std::string lastCall;
    bool finished = false;
};

/// Runs the check of one export in a child; what the child reports comes
/// through a pipe, line by line: "C call", "F finding", "K known finding", "E".
Outcome runChild(const hostile::Export& row, const hostile::Options& options) {
    Outcome out;
    int fds[2];
    if (::pipe(fds) != 0) {
        out.findings.push_back("F " + std::string(row.name) + ": no pipe for its child");
        return out;
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        ::alarm(300); // a hang is a finding too
        const int fd = fds[1];
        const auto findings = hostile::checkExport(
            row, options, [fd](const std::string& e, const std::string& p, const std::string& v) {
                writeAll(fd, "C " + e + "(" + p + " = " + v + ")\n");
            });
        for (const hostile::Finding& f : findings)
            writeAll(fd, (f.known ? "K " : "F ") + f.line() + "\n");
        writeAll(fd, "E\n");
        std::fflush(nullptr);
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string pending;
    char buffer[4096];
    for (;;) {
        const ssize_t n = ::read(fds[0], buffer, sizeof buffer);
        if (n <= 0)
            break;
        pending.append(buffer, static_cast<std::size_t>(n));
        std::size_t end;
        while ((end = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, end);
            pending.erase(0, end + 1);
            if (line.rfind("C ", 0) == 0)
                out.lastCall = line.substr(2);
            else if (line == "E")
                out.finished = true;
            else
                out.findings.push_back(line);
        }
    }
    ::close(fds[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!out.finished) {
        const std::string how = WIFSIGNALED(status)
                                    ? "killed by signal " + std::to_string(WTERMSIG(status))
                                    : "ended with exit code " + std::to_string(WEXITSTATUS(status));
        const bool known = false;
        out.findings.push_back(std::string(known ? "K " : "F ") + out.lastCall +
                               ": the process was " + how +
                               " (a crash, a sanitizer report or a hang)");
    }
    return out;
}

TEST(HostileCalls, EveryExportWithEveryHostileValueOfItsParameters) {
    const char* filter = std::getenv("HOSTILE_EXPORTS");
    const std::regex only(filter != nullptr && *filter != '\0' ? filter : ".*");
    const char* max = std::getenv("HOSTILE_MAX_CALLS");
    int checked = 0, calls = 0, open = 0, known = 0;
    const auto& rows = hostile::exports();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const hostile::Export& row = rows[i];
        if (!std::regex_search(row.name, only))
            continue;
        hostile::Options options;
        options.model = static_cast<int>(i % 3);
        options.realModule = (i / 3) % 2 == 1;
        if (max != nullptr && *max != '\0')
            options.maxCalls = std::atoi(max);
        const Outcome outcome = runChild(row, options);
        ++checked;
        calls += hostile::hostileCallCount(row);
        for (const std::string& line : outcome.findings) {
            if (line.rfind("K ", 0) == 0) {
                ++known;
                std::printf("known: %s\n", line.c_str() + 2);
            } else {
                ++open;
                ADD_FAILURE() << line.substr(2);
            }
        }
    }
    std::printf("%d exports, %d hostile calls at most, %d findings, %d known\n", checked, calls,
                open, known);
    EXPECT_GT(checked, 0);
}

} // namespace
