// Every export called with each parameter in turn at each hostile value of its
// kind, in a child process per export, so that a crash or a sanitizer report
// is a finding naming the export and the value, and the check goes on. Each
// export runs on every model (K47, K48, K49), or under the sanitizers on one
// model, rotated over the exports (HOSTILE_MODELS "all" or "rotate" chooses);
// device and calibration sessions alternate between simulated ones and the
// simulated module opened as a device. HOSTILE_EXPORTS (a regular expression)
// limits the exports, HOSTILE_MAX_CALLS the hostile calls of one export,
// HOSTILE_JOBS the child processes at once; HOSTILE_TIMES prints each one's time.
#include <gtest/gtest.h>
#include <dirent.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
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

/// One export's check in a child process. The child reports through a pipe,
/// line by line: "C index call" before each call, "F finding", "K known
/// finding", and "E" at the end; a child that ends without "E" crashed (or
/// hung) in the call it announced last, and the check goes on in a new child
/// from the call after it.
struct Job {
    std::size_t row = 0;
    hostile::Options options;
    pid_t pid = -1;
    int fd = -1;
    std::string pending;
    std::string lastCall, lastExport, lastParam, lastValue;
    int lastIndex = -1;
    bool finished = false;
    int restarts = 0;
    std::chrono::steady_clock::time_point started;
};

/// The children's working folder: exports that take a file name write where
/// a relative one points.
std::string gWorkDir;

void makeWorkDir() {
    const char* tmp = std::getenv("TMPDIR");
    std::string pattern =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qvhostile-cwd-XXXXXX";
    if (::mkdtemp(pattern.data()) != nullptr)
        gWorkDir = pattern;
}

void removeWorkDir() {
    if (gWorkDir.empty())
        return;
    if (DIR* d = ::opendir(gWorkDir.c_str())) {
        while (const dirent* e = ::readdir(d))
            if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0)
                ::unlink((gWorkDir + "/" + e->d_name).c_str());
        ::closedir(d);
    }
    ::rmdir(gWorkDir.c_str());
    gWorkDir.clear();
}

void start(Job& job) {
    const hostile::Export& row = hostile::exports()[job.row];
    int fds[2];
    if (::pipe(fds) != 0) {
        job.pid = -1;
        return;
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        if (!gWorkDir.empty() && ::chdir(gWorkDir.c_str()) != 0)
            ::_exit(2);
        ::alarm(300); // a hang is a finding too
        const int fd = fds[1];
        const auto findings = hostile::checkExport(
            row, job.options,
            [fd](int index, const std::string& e, const std::string& p, const std::string& v) {
                writeAll(fd, "C " + std::to_string(index) + " " + e + " " + p + " " + v + "\n");
            });
        for (const hostile::Finding& f : findings)
            writeAll(fd, (f.known ? "K " : "F ") + f.line() + "\n");
        writeAll(fd, "E\n");
        ::_exit(0);
    }
    ::close(fds[1]);
    job.started = std::chrono::steady_clock::now();
    job.pid = pid;
    job.fd = fds[0];
    job.pending.clear();
    job.finished = false;
}

struct Totals {
    int exports = 0, open = 0, known = 0, crashes = 0;
};

const char* const kModelNames[] = {"K47", "K48", "K49"};

/// Where a job's calls ran: the model, and the module opened as a device or not.
std::string where(const Job& job) {
    return std::string(" [") + kModelNames[job.options.model] +
           (job.options.realModule ? ", module" : ", simulated") + "]";
}

void take(Job& job, const std::string& line, Totals& totals) {
    if (line.rfind("C ", 0) == 0) {
        // "C index export parameter value"
        std::vector<std::string> w;
        std::size_t at = 2;
        for (int k = 0; k < 3; ++k) {
            const std::size_t space = line.find(' ', at);
            w.push_back(line.substr(at, space - at));
            at = space + 1;
        }
        w.push_back(line.substr(at));
        job.lastIndex = std::atoi(w[0].c_str());
        job.lastExport = w[1];
        job.lastParam = w[2];
        job.lastValue = w[3];
        job.lastCall = w[1] + "(" + w[2] + " = " + w[3] + ")";
    } else if (line == "E") {
        job.finished = true;
    } else if (line.rfind("K ", 0) == 0) {
        ++totals.known;
        std::printf("known: %s%s\n", line.c_str() + 2, where(job).c_str());
    } else {
        ++totals.open;
        ADD_FAILURE() << line.substr(2) << where(job);
    }
}

/// Whether every export runs on all three models: HOSTILE_MODELS "all" or
/// "rotate"; by default all of them, but rotated under the sanitizers, which
/// make the whole check three times as long.
bool allModels() {
    const char* models = std::getenv("HOSTILE_MODELS");
    if (models != nullptr && *models != '\0')
        return std::strcmp(models, "all") == 0;
#if defined(__SANITIZE_ADDRESS__)
    return false;
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
    return false;
#endif
#endif
    return true;
}

TEST(HostileCalls, EveryExportWithEveryHostileValueOfItsParameters) {
    const char* filter = std::getenv("HOSTILE_EXPORTS");
    const std::regex only(filter != nullptr && *filter != '\0' ? filter : ".*");
    const char* max = std::getenv("HOSTILE_MAX_CALLS");
    const char* jobsText = std::getenv("HOSTILE_JOBS");
    const std::size_t parallel =
        jobsText != nullptr && std::atoi(jobsText) > 0 ? static_cast<std::size_t>(std::atoi(jobsText)) : 6;
    const auto& rows = hostile::exports();
    std::vector<Job> waiting;
    const bool everyModel = allModels();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!std::regex_search(rows[i].name, only))
            continue;
        for (int model = 0; model < 3; ++model) {
            if (!everyModel && static_cast<std::size_t>(model) != i % 3)
                continue;
            Job job;
            job.row = i;
            job.options.model = model;
            // Every export meets both kinds of device session where it runs on
            // every model; rotated, they alternate over the exports.
            job.options.realModule = everyModel ? (i + static_cast<std::size_t>(model)) % 2 == 1
                                                : (i / 3) % 2 == 1;
            if (max != nullptr && *max != '\0')
                job.options.maxCalls = std::atoi(max);
            waiting.push_back(job);
        }
    }
    Totals totals;
    totals.exports = static_cast<int>(waiting.size());
    makeWorkDir();
    std::reverse(waiting.begin(), waiting.end());
    std::vector<Job> running;
    while (!waiting.empty() || !running.empty()) {
        while (running.size() < parallel && !waiting.empty()) {
            running.push_back(waiting.back());
            waiting.pop_back();
            start(running.back());
            if (running.back().pid < 0) {
                ADD_FAILURE() << rows[running.back().row].name << ": no child process";
                running.pop_back();
            }
        }
        std::vector<pollfd> fds;
        for (const Job& job : running)
            fds.push_back({job.fd, POLLIN, 0});
        if (::poll(fds.data(), fds.size(), -1) < 0)
            continue;
        for (std::size_t k = running.size(); k-- > 0;) {
            if (fds[k].revents == 0)
                continue;
            Job& job = running[k];
            char buffer[4096];
            const ssize_t n = ::read(job.fd, buffer, sizeof buffer);
            if (n > 0) {
                job.pending.append(buffer, static_cast<std::size_t>(n));
                std::size_t end;
                while ((end = job.pending.find('\n')) != std::string::npos) {
                    const std::string line = job.pending.substr(0, end);
                    job.pending.erase(0, end + 1);
                    take(job, line, totals);
                }
                // A process the child started may hold the pipe open longer.
                if (!job.finished)
                    continue;
            }
            ::close(job.fd);
            int status = 0;
            ::waitpid(job.pid, &status, 0);
            Job done = job;
            if (std::getenv("HOSTILE_TIMES") != nullptr)
                std::printf("time: %s%s %.1f s\n", rows[done.row].name, where(done).c_str(),
                            std::chrono::duration<double>(std::chrono::steady_clock::now() -
                                                          done.started)
                                .count());
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(k));
            if (!done.finished) {
                const std::string how =
                    WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                        : "ended with exit code " + std::to_string(WEXITSTATUS(status));
                const std::string line =
                    (done.lastCall.empty() ? std::string(rows[done.row].name) : done.lastCall) +
                    ": the process was " + how + " (a crash, a sanitizer report or a hang)" +
                    where(done);
                if (hostile::isKnownFinding(done.lastExport, done.lastParam, done.lastValue,
                                            "crash")) {
                    ++totals.known;
                    std::printf("known: %s\n", line.c_str());
                } else {
                    ++totals.crashes;
                    ADD_FAILURE() << line;
                }
                // Go on after the call that ended the process.
                if (done.lastIndex >= 0 && done.restarts < 40) {
                    done.options.firstCall = done.lastIndex + 1;
                    ++done.restarts;
                    done.lastCall.clear();
                    waiting.push_back(done);
                }
            }
        }
    }
    removeWorkDir();
    std::printf("%d export runs, %d open findings, %d known, %d of them crashes\n", totals.exports,
                totals.open + totals.crashes, totals.known, totals.crashes);
    EXPECT_GT(totals.exports, 0);
}

} // namespace
