// Every export called with each parameter in turn at each hostile value of its
// kind, in child processes, so that a crash or a sanitizer report is a finding
// naming the export and the value, and the check goes on: a child checks one
// export that opens or closes sessions or sets what holds for the process, or
// a run of exports one after another (hostile::Bench), plug-in exports sharing
// the sessions around the one under test, since opening those took most of
// the time, the others each on sessions of its own. Each
// export runs on every model (K47, K48, K49), or under the sanitizers on one
// model, rotated over the exports (HOSTILE_MODELS "all" or "rotate" chooses);
// device and calibration sessions alternate between simulated ones and the
// simulated module opened as a device, and the plug-in session under test
// between one as the check opens it and one as a user left it (options set,
// settings changed, a measurement made). Under the sanitizers each child looks
// for leaks after each export. HOSTILE_EXPORTS (a regular expression)
// limits the exports, HOSTILE_MAX_CALLS the hostile calls of one export,
// HOSTILE_JOBS the child processes at once; HOSTILE_TIMES prints each export's time and processor time.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/inotify.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "HostileEngine.h"
#include "qvK47Cal.h"
#include "TarvexK47.h"
#include "ivi_standin.h"

#if defined(__SANITIZE_ADDRESS__)
#define HOSTILE_LEAK_CHECK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define HOSTILE_LEAK_CHECK 1
#endif
#endif
#if defined(HOSTILE_LEAK_CHECK)
#include <sanitizer/lsan_interface.h>
#endif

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

/// The check of one export, or of a run of them, in a child process. The child
/// reports through a pipe, line by line: "X k" before the k-th export of its
/// run, "C index call" before each call, "F finding", "K known finding", "T k
/// seconds" after an export, and "E" at the end; a child that ends without "E"
/// crashed (or hung) in the call it announced last, and the check goes on in a
/// new child from the call after it.
struct Job {
    std::vector<std::size_t> rows;
    std::size_t current = 0; ///< the export of `rows` the child announced last
    hostile::Options options;
    pid_t pid = -1;
    int fd = -1;
    std::string pending;
    std::string lastCall, lastExport, lastParam, lastValue;
    int lastIndex = -1;
    bool finished = false;
    int restarts = 0;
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
    // With the folders of the worlds of children that a call ended.
    std::error_code ignored;
    std::filesystem::remove_all(gWorkDir, ignored);
    gWorkDir.clear();
}

/// Whether memory became unreachable since the last look (LeakSanitizer
/// prints where it was allocated). The children end with _exit, which skips
/// the sanitizer's own look at the end; and a look after each export names
/// the export whose calls leaked.
bool leaked() {
#if defined(HOSTILE_LEAK_CHECK)
    return __lsan_do_recoverable_leak_check() != 0;
#else
    return false;
#endif
}

/// The normal file of the exports that read a calibration section from an XML
/// file: the counted text names it, relative to the child's folder. It holds
/// the factory section as a simulated calibration session writes it: the
/// factory read takes it, the other two refuse another section's document.
void writeNormalCalFile(const Job& job) {
    const bool reads = std::any_of(job.rows.begin(), job.rows.end(), [](std::size_t row) {
        return std::strstr(hostile::exports()[row].name, "CalDataFromXmlFile") != nullptr;
    });
    std::uint64_t cal = 0;
    if (!reads || qvK47Cal_OpenSimulatedSession(&cal, nullptr) != 0)
        return;
    qvK47Cal_WriteFactoryCalDataToXmlFile(cal, hostile::kCountedText,
                                          sizeof hostile::kCountedText - 1, nullptr);
    qvK47Cal_CloseSession(cal, nullptr);
}

/// The child's work: the job's exports in turn, reported through `fd` (its
/// sessions are closed at the end, before the child exits).
void runChecks(const Job& job, int fd) {
    const auto announce = [fd](int index, const std::string& e, const std::string& p,
                               const std::string& v) {
        writeAll(fd, "C " + std::to_string(index) + " " + e + " " + p + " " + v + "\n");
    };
    // The check reads no call log of the engine stand-in: kept, it would be
    // formatted for every engine call the check makes.
    ivi_standin_setLogging(0);
    writeNormalCalFile(job);
    hostile::Bench bench(job.options);
    for (std::size_t k = 0; k < job.rows.size(); ++k) {
        ::alarm(300); // a hang is a finding too
        writeAll(fd, "X " + std::to_string(k) + "\n");
        const auto began = std::chrono::steady_clock::now();
        const std::clock_t cpu = std::clock();
        const auto findings = bench.check(hostile::exports()[job.rows[k]],
                                          k == 0 ? job.options.firstCall : 0, announce);
        for (const hostile::Finding& f : findings)
            writeAll(fd, (f.known ? "K " : "F ") + f.line() + "\n");
        if (leaked()) {
            const hostile::Finding f{
                hostile::exports()[job.rows[k]].name, "-", "-",
                "leaked memory during its calls (LeakSanitizer's report above says where it was "
                "allocated)",
                hostile::isKnownFinding(hostile::exports()[job.rows[k]].name, "-", "-", "leak")};
            writeAll(fd, (f.known ? "K " : "F ") + f.line() + "\n");
        }
        char took[96];
        std::snprintf(took, sizeof took, "T %zu %.1f s, processor %.1f s\n", k,
                      std::chrono::duration<double>(std::chrono::steady_clock::now() - began)
                          .count(),
                      static_cast<double>(std::clock() - cpu) / CLOCKS_PER_SEC);
        writeAll(fd, took);
    }
}

void start(Job& job) {
    int fds[2];
    if (::pipe(fds) != 0) {
        job.pid = -1;
        return;
    }
    std::fflush(nullptr);
    const pid_t pid = ::fork();
    if (pid == 0) {
        ::close(fds[0]);
        // A folder of the child's own below the run's: the files one job's
        // calls write and read never hang on which job ran first. A call
        // that ends the child (a crash the notes know) leaves its worlds'
        // folders behind there, removed at the run's end.
        if (!gWorkDir.empty()) {
            std::string own = gWorkDir + "/job-XXXXXX";
            if (::mkdtemp(own.data()) == nullptr || ::chdir(own.c_str()) != 0)
                ::_exit(2);
            ::setenv("TMPDIR", own.c_str(), 1);
        }
        const int fd = fds[1];
        runChecks(job, fd);
        writeAll(fd, "E\n");
        ::_exit(0);
    }
    ::close(fds[1]);
    job.pid = pid;
    job.fd = fds[0];
    job.pending.clear();
    job.finished = false;
}

struct Totals {
    int exports = 0, open = 0, known = 0, crashes = 0;
};

const char* const kModelNames[] = {"K47", "K48", "K49"};

/// Where a job's calls ran: the model, the module opened as a device or not,
/// the session under test as a user left it, and the setting it holds pending.
std::string where(const Job& job) {
    static const char* const kPending[] = {"",
                                           ", 0 records pending",
                                           ", -1 records pending",
                                           ", probe attenuation 0 pending",
                                           ", reference levels out of order",
                                           ", fetch record number 5 of 1"};
    return std::string(" [") + kModelNames[job.options.model] +
           (job.options.realModule ? ", module" : ", simulated") +
           (job.options.userSession ? ", user's session" : "") +
           kPending[static_cast<int>(job.options.pending)] +
           (job.options.records > 1 ? ", " + std::to_string(job.options.records) + " records" : "") +
           "]";
}

void take(Job& job, const std::string& line, Totals& totals) {
    if (line.rfind("X ", 0) == 0) {
        job.current = std::strtoul(line.c_str() + 2, nullptr, 10);
        job.lastIndex = -1;
        job.lastCall.clear();
        job.lastExport.clear();
        job.lastParam.clear();
        job.lastValue.clear();
    } else if (line.rfind("T ", 0) == 0) {
        if (std::getenv("HOSTILE_TIMES") != nullptr) {
            char* end = nullptr;
            const std::size_t k = std::strtoul(line.c_str() + 2, &end, 10);
            if (k < job.rows.size())
                std::printf("time: %s%s %s\n", hostile::exports()[job.rows[k]].name,
                            where(job).c_str(), end + 1);
        }
    } else if (line.rfind("C ", 0) == 0) {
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

/// Records of the sessions that judge the arrays held per waveform fetched.
constexpr int kSeveralRecords = 4;

/// Whether an export has a caller array per waveform it fetches.
bool perWaveform(const hostile::Export& row) {
    for (int i = 0; i < row.count; ++i)
        if (std::strstr(row.params[i].bound, "waveforms") != nullptr)
            return true;
    return false;
}

/// The job on a session as the check opens it, with several records.
Job severalRecords(Job job) {
    job.options.userSession = false;
    job.options.pending = hostile::Pending::None;
    job.options.records = kSeveralRecords;
    return job;
}

TEST(HostileCalls, EveryExportWithEveryHostileValueOfItsParameters) {
    const char* filter = std::getenv("HOSTILE_EXPORTS");
    const std::regex only(filter != nullptr && *filter != '\0' ? filter : ".*");
    const char* max = std::getenv("HOSTILE_MAX_CALLS");
    const char* jobsText = std::getenv("HOSTILE_JOBS");
    const std::size_t parallel =
        jobsText != nullptr && std::atoi(jobsText) > 0 ? static_cast<std::size_t>(std::atoi(jobsText)) : 6;
    const auto& rows = hostile::exports();
    // Runs of exports by model and kind of device session, of about kRun
    // exports each, dealt out so that neighbours in the table (the slow
    // configuration exports come together) go to different runs: those that
    // share sessions, and apart from them those that take sessions of their
    // own (a child's start and its libraries' first calls cost more than
    // many an export's check); an export that opens or closes sessions or
    // sets what holds for the process alone. The runs go first: they are
    // the longer jobs.
    constexpr std::size_t kRun = 10;
    std::vector<Job> runs, alone;
    // The session under test: as the check opens it, as a user left it, as
    // a user left it with a setting pending (which one goes with the model
    // and the kind of device session), or, for exports with an array per
    // waveform fetched, as the check opens it with several records.
    std::vector<std::size_t> shared[3][2][4], ownSessions[3][2][4];
    const auto pendingOf = [](int model, int module) {
        return static_cast<hostile::Pending>(1 + (model + 3 * module) % 5);
    };
    Totals totals;
    const bool everyModel = allModels();
    for (std::size_t i = 0; i < rows.size(); ++i) {
        if (!std::regex_search(rows[i].name, only))
            continue;
        for (int model = 0; model < 3; ++model) {
            if (!everyModel && static_cast<std::size_t>(model) != i % 3)
                continue;
            ++totals.exports;
            Job job;
            job.rows = {i};
            job.options.model = model;
            // Every export meets both kinds of device session where it runs on
            // every model; rotated, they alternate over the exports.
            job.options.realModule = everyModel ? (i + static_cast<std::size_t>(model)) % 2 == 1
                                                : (i / 3) % 2 == 1;
            // Each export meets a user's session as well, and one with a
            // setting pending, each on one of the three models
            // (independently of the device sessions), or rotated.
            const int user = static_cast<int>(
                everyModel ? (i / 2 + static_cast<std::size_t>(model)) % 3 : (i / 6) % 3);
            job.options.userSession = user >= 1;
            const int module = job.options.realModule ? 1 : 0;
            job.options.pending = user == 2 ? pendingOf(model, module) : hostile::Pending::None;
            if (max != nullptr && *max != '\0')
                job.options.maxCalls = std::atoi(max);
            if (hostile::Bench::shares(rows[i]))
                shared[model][module][user].push_back(i);
            else if (!hostile::Bench::needsOwnProcess(rows[i]))
                ownSessions[model][module][user].push_back(i);
            else
                alone.push_back(job);
            if (perWaveform(rows[i])) {
                ++totals.exports;
                if (hostile::Bench::shares(rows[i]))
                    shared[model][module][3].push_back(i);
                else if (!hostile::Bench::needsOwnProcess(rows[i]))
                    ownSessions[model][module][3].push_back(i);
                else
                    alone.push_back(severalRecords(job));
            }
        }
    }
    for (auto* groups : {&shared, &ownSessions}) {
        for (int model = 0; model < 3; ++model) {
            for (int module = 0; module < 2; ++module) {
                for (int user = 0; user < 4; ++user) {
                    const std::vector<std::size_t>& group = (*groups)[model][module][user];
                    const std::size_t count = (group.size() + kRun - 1) / kRun;
                    std::vector<Job> dealt(count);
                    for (std::size_t j = 0; j < group.size(); ++j)
                        dealt[j % count].rows.push_back(group[j]);
                    for (Job& job : dealt) {
                        job.options.model = model;
                        job.options.realModule = module == 1;
                        job.options.userSession = user == 1 || user == 2;
                        job.options.pending =
                            user == 2 ? pendingOf(model, module) : hostile::Pending::None;
                        if (max != nullptr && *max != '\0')
                            job.options.maxCalls = std::atoi(max);
                        runs.push_back(user == 3 ? severalRecords(job) : job);
                    }
                }
            }
        }
    }
    std::vector<Job> waiting = runs;
    waiting.insert(waiting.end(), alone.begin(), alone.end());
    makeWorkDir();
    std::reverse(waiting.begin(), waiting.end());
    std::vector<Job> running;
    while (!waiting.empty() || !running.empty()) {
        while (running.size() < parallel && !waiting.empty()) {
            running.push_back(waiting.back());
            waiting.pop_back();
            start(running.back());
            if (running.back().pid < 0) {
                ADD_FAILURE() << rows[running.back().rows.front()].name << ": no child process";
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
            running.erase(running.begin() + static_cast<std::ptrdiff_t>(k));
            if (!done.finished) {
                const std::string how =
                    WIFSIGNALED(status) ? "killed by signal " + std::to_string(WTERMSIG(status))
                                        : "ended with exit code " + std::to_string(WEXITSTATUS(status));
                const std::string line =
                    (done.lastCall.empty() ? std::string(rows[done.rows[done.current]].name)
                                           : done.lastCall) +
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
                // Go on after the call that ended the process, or with the next
                // export where it ended before a call.
                done.rows.erase(done.rows.begin(),
                                done.rows.begin() + static_cast<std::ptrdiff_t>(done.current) +
                                    (done.lastIndex >= 0 ? 0 : 1));
                done.options.firstCall = done.lastIndex >= 0 ? done.lastIndex + 1 : 0;
                done.current = 0;
                done.lastIndex = -1;
                done.lastCall.clear();
                if (!done.rows.empty() && done.restarts < 40) {
                    ++done.restarts;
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

/// The names created in the folder an inotify descriptor watches, so far.
std::vector<std::string> createdNames(int watch) {
    std::vector<std::string> names;
    alignas(inotify_event) char buffer[8192];
    ssize_t n;
    while ((n = ::read(watch, buffer, sizeof buffer)) > 0) {
        for (const char* at = buffer; at < buffer + n;) {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            if (event->len > 0)
                names.emplace_back(event->name);
            at += sizeof(inotify_event) + event->len;
        }
    }
    return names;
}

// The check's own files (here a calibration session's sections, written to be
// compared after every call) go to a folder of its own below TMPDIR, removed
// at the end, and never to the machine's shared memory.
TEST(HostileCalls, KeepsItsFilesInAFolderOfItsOwnBelowTmpdir) {
    const char* tmp = std::getenv("TMPDIR");
    std::string folder =
        std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/qvhostile-tmpdir-XXXXXX";
    ASSERT_NE(::mkdtemp(folder.data()), nullptr);
    const int own = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ASSERT_GE(own, 0);
    ASSERT_GE(::inotify_add_watch(own, folder.c_str(), IN_CREATE), 0);
    const int shared = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    const bool watchShared =
        shared >= 0 && ::inotify_add_watch(shared, "/dev/shm", IN_CREATE | IN_MOVED_TO) >= 0;

    const auto& rows = hostile::exports();
    const auto row = std::find_if(rows.begin(), rows.end(), [](const hostile::Export& r) {
        return std::strcmp(r.name, "qvK47Cal_GetNumberOfChannels") == 0;
    });
    ASSERT_NE(row, rows.end());
    // In a child, as the check's exports run.
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::setenv("TMPDIR", folder.c_str(), 1);
        hostile::Options options;
        options.maxCalls = 2;
        hostile::checkExport(*row, options, [](int, const std::string&, const std::string&,
                                               const std::string&) {});
        ::_exit(0);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

    const std::vector<std::string> inFolder = createdNames(own);
    ASSERT_EQ(inFolder.size(), 1u) << "the check's own folder, made below TMPDIR";
    EXPECT_EQ(inFolder.front().rfind("qvhostile-", 0), 0u) << inFolder.front();
    EXPECT_TRUE(std::filesystem::is_empty(folder)) << "the check's folder stays behind";
    if (watchShared) {
        const std::string mark = "qvhostile-" + std::to_string(child);
        for (const std::string& name : createdNames(shared))
            EXPECT_EQ(name.find(mark), std::string::npos) << "/dev/shm/" << name;
    }
    ::close(own);
    if (shared >= 0)
        ::close(shared);
    std::filesystem::remove_all(folder);
}

// ---- faults planted into exports of the check's own ------------------------------

// Each wraps a real export and adds one fault of a kind the check must find.
namespace planted {

using MeasurementCall = ViStatus (*)(ViSession, ViConstString, ViReal64, ViInt32, ViReal64[]);

/// Writes one result past the waveforms CALL (a fetch, or a read, which
/// acquires first) wrote for the channel list.
template <MeasurementCall call = &TarvexK47_FetchMeasurement>
ViStatus overrunsResults(ViSession vi, ViConstString channelList, ViReal64 timeout,
                         ViInt32 measFunction, ViReal64 results[]) {
    const ViStatus status = call(vi, channelList, timeout, measFunction, results);
    ViInt32 waveforms = 0;
    if (status >= 0 && results != nullptr &&
        TarvexK47_ActualNumWfms(vi, channelList, &waveforms) >= 0)
        results[waveforms] = results[0];
    return status;
}

/// A refused reset leaves error information of another code.
ViStatus recordsAnotherCode(ViSession vi, ViConstString channelName, ViAttr attributeId) {
    const ViStatus status = TarvexK47_ResetAttribute(vi, channelName, attributeId);
    if (status < 0)
        Ivi_SetErrorInfo(vi, VI_TRUE, status == IVI_ERROR_INVALID_VALUE ? IVI_ERROR_INVALID_ATTRIBUTE
                                                                        : IVI_ERROR_INVALID_VALUE,
                         0, VI_NULL);
    return status;
}

/// A refused configuration puts range check back to its default (on), leaving
/// its mark alone: only a session whose user turned it off shows it.
ViStatus resetsAnOption(ViSession vi, ViConstString source, ViReal64 level) {
    const ViStatus status = TarvexK47_ConfigureTriggerEdge(vi, source, level, TARVEXK47_VAL_POSITIVE,
                                                           TARVEXK47_VAL_DC, 0.0, 0.0);
    if (status < 0)
        Ivi_SetAttributeViBoolean(vi, VI_NULL, IVI_ATTR_RANGE_CHECK,
                                  IVI_VAL_DONT_MARK_AS_SET_BY_USER, VI_TRUE);
    return status;
}

/// Where the leak below drops its memory (volatile: the allocation stays).
char* volatile gDropped = nullptr;

/// A refused measurement keeps 100 bytes it never frees.
ViStatus leaksWhenRefused(ViSession vi, ViConstString channel, ViInt32 measFunction,
                          ViReal64* result) {
    const ViStatus status = TarvexK47_FetchWaveformMeasurement(vi, channel, measFunction, result);
    if (status < 0) {
        gDropped = static_cast<char*>(std::malloc(100));
        gDropped = nullptr;
    }
    return status;
}

/// Hands back the text of another code: 0xBFFA2001's, or for that code 0xBFFA2003's.
ViStatus givesAnotherCodesText(ViSession vi, ViStatus statusCode, ViChar message[]) {
    constexpr auto kOther = static_cast<ViStatus>(0xBFFA2001);
    return TarvexK47_error_message(
        vi, statusCode == kOther ? static_cast<ViStatus>(0xBFFA2003) : kOther, message);
}

/// A refused write leaves another attribute written, as a callback that
/// spreads a value over others would.
ViStatus writesAnotherWhenRefused(ViSession vi, ViConstString channelName, ViAttr attributeId,
                                  ViReal64 value) {
    const ViStatus status = TarvexK47_SetAttributeViReal64(vi, channelName, attributeId, value);
    if (status < 0)
        Ivi_SetAttributeViReal64(vi, VI_NULL, TARVEXK47_ATTR_TRIGGER_DELAY_TIME, 0, 1.0e-6);
    return status;
}

/// A Boolean read that succeeds and records an error all the same.
ViStatus readsAndRecords(ViSession vi, ViConstString channelName, ViAttr attributeId,
                         ViBoolean* value) {
    const ViStatus status = TarvexK47_GetAttributeViBoolean(vi, channelName, attributeId, value);
    if (status == VI_SUCCESS)
        Ivi_SetErrorInfo(vi, VI_FALSE, IVI_ERROR_INVALID_VALUE, 0, VI_NULL);
    return status;
}

/// Answers in English whatever the session speaks.
ViStatus answersInEnglish(ViSession vi, ViStatus statusCode, ViChar message[]) {
    (void)vi;
    return TarvexK47_GetErrorMessageWithLanguage(VI_NULL, statusCode, 256, message, 0);
}

/// A refused record and start time put the trigger delay to 0.
ViStatus zeroesTheDelay(ViSession vi, ViReal64 timePerRecord, ViReal64 acquisitionStartTime) {
    const ViStatus status =
        TarvexK47_ConfigureAcquisitionRecord(vi, timePerRecord, 1500, acquisitionStartTime);
    if (status < 0)
        Ivi_SetAttributeViReal64(vi, VI_NULL, TARVEXK47_ATTR_TRIGGER_DELAY_TIME, 0, 0.0);
    return status;
}

/// Takes a processing step no array function has in place of one that exists.
ViStatus takesAnyStep(ViSession vi, ViConstString channelList, ViInt32 arrayMeasFunction) {
    return TarvexK47_AddWaveformProcessing(
        vi, channelList,
        arrayMeasFunction > 4027 && arrayMeasFunction < 5000 ? 4000 : arrayMeasFunction);
}

/// Refuses whatever it is given, with error information of its code.
ViStatus refusesEverything(ViSession vi) {
    Ivi_SetErrorInfo(vi, VI_FALSE, IVI_ERROR_INVALID_ATTRIBUTE, 0, VI_NULL);
    return IVI_ERROR_INVALID_ATTRIBUTE;
}

/// Whether a handle names a session of the driver (the engine knows them by
/// the prefix "Tarvex").
bool ofTheDriver(ViSession h) {
    char prefix[64] = "";
    return Ivi_SessionIsAvailable(h) &&
           Ivi_GetAttributeViString(h, VI_NULL, IVI_ATTR_SPECIFIC_DRIVER_PREFIX, 0, sizeof prefix,
                                    prefix) >= 0 &&
           std::strcmp(prefix, "Tarvex") == 0;
}

/// A trigger delay refused for a handle that names no session of the driver
/// is written to the session the driver opened last, as a driver that keeps
/// a current session for handles it does not know would. (The engine numbers
/// handles from 1 in the order it makes sessions; a check's child makes far
/// fewer than 4096.)
ViStatus writesLastSessionWhenRefused(ViSession vi, ViReal64 delay) {
    const ViStatus status =
        TarvexK47_SetAttributeViReal64(vi, VI_NULL, TARVEXK47_ATTR_TRIGGER_DELAY_TIME, delay);
    if (status < 0 && !ofTheDriver(vi))
        for (ViSession last = 4096; last-- > 1;)
            if (ofTheDriver(last)) {
                Ivi_SetAttributeViReal64(last, VI_NULL, TARVEXK47_ATTR_TRIGGER_DELAY_TIME, 0,
                                         1.0e-6);
                break;
            }
    return status;
}

/// A refused record configuration leaves the minimum sample rate at 1 MS/s,
/// unmarked: the exported configuration does not show it, the next
/// acquisition's rate does.
ViStatus leavesAnotherRate(ViSession vi, ViReal64 timePerRecord, ViReal64 acquisitionStartTime) {
    const ViStatus status =
        TarvexK47_ConfigureAcquisitionRecord(vi, timePerRecord, 1500, acquisitionStartTime);
    if (status < 0)
        Ivi_SetAttributeViReal64(vi, VI_NULL, TARVEXK47_ATTR_MIN_SAMPLE_RATE,
                                 IVI_VAL_DONT_MARK_AS_SET_BY_USER, 1.0e6);
    return status;
}

/// Disposes of an IVI session the driver refuses to close, another driver's
/// among them.
ViStatus closesAnyDriversSession(ViSession vi) {
    const ViStatus status = TarvexK47_close(vi);
    if (status < 0 && Ivi_SessionIsAvailable(vi))
        Ivi_Dispose(vi);
    return status;
}

const hostile::Param kOverrunParams[] = {
    {"ViSession", "vi", hostile::Kind::IviSession, "", 0},
    {"ViConstString", "channelList", hostile::Kind::Text, "", 0},
    {"ViReal64", "timeout", hostile::Kind::Real, "", 0},
    {"ViInt32", "measFunction", hostile::Kind::Integer, "", 0},
    {"ViReal64*", "results", hostile::Kind::Array, "waveforms", sizeof(ViReal64)}};
const hostile::Param kCodeParams[] = {
    {"ViSession", "vi", hostile::Kind::IviSession, "", 0},
    {"ViConstString", "channelName", hostile::Kind::Text, "", 0},
    {"ViAttr", "attributeId", hostile::Kind::Integer, "", 0}};
const hostile::Param kOptionParams[] = {
    {"ViSession", "vi", hostile::Kind::IviSession, "", 0},
    {"ViConstString", "source", hostile::Kind::Text, "", 0},
    {"ViReal64", "level", hostile::Kind::Real, "", 0}};
const hostile::Param kTextParams[] = {
    {"ViSession", "vi", hostile::Kind::IviSession, "", 0},
    {"ViStatus", "statusCode", hostile::Kind::Integer, "", 0},
    {"ViChar*", "message", hostile::Kind::Array, "256", sizeof(ViChar)}};
const hostile::Param kWriteParams[] = {{"ViSession", "vi", hostile::Kind::IviSession, "", 0},
                                       {"ViConstString", "channelName", hostile::Kind::Text, "", 0},
                                       {"ViAttr", "attributeId", hostile::Kind::Integer, "", 0},
                                       {"ViReal64", "value", hostile::Kind::Real, "", 0}};
const hostile::Param kLeakParams[] = {
    {"ViSession", "vi", hostile::Kind::IviSession, "", 0},
    {"ViConstString", "channel", hostile::Kind::Text, "", 0},
    {"ViInt32", "measFunction", hostile::Kind::Integer, "", 0},
    {"ViReal64*", "result", hostile::Kind::Out, "", sizeof(ViReal64)}};

const hostile::Param kReadParams[] = {
    {"ViSession", "vi", hostile::Kind::IviSession, "", 0},
    {"ViConstString", "channelName", hostile::Kind::Text, "", 0},
    {"ViAttr", "attributeId", hostile::Kind::Integer, "", 0},
    {"ViBoolean*", "value", hostile::Kind::Out, "", sizeof(ViBoolean)}};
const hostile::Param kStartParams[] = {
    {"ViSession", "vi", hostile::Kind::IviSession, "", 0},
    {"ViReal64", "timePerRecord", hostile::Kind::Real, "", 0},
    {"ViReal64", "acquisitionStartTime", hostile::Kind::Real, "", 0}};
const hostile::Param kStepParams[] = {
    {"ViSession", "vi", hostile::Kind::IviSession, "", 0},
    {"ViConstString", "channelList", hostile::Kind::Text, "", 0},
    {"ViInt32", "arrayMeasFunction", hostile::Kind::Integer, "", 0}};
const hostile::Param kSessionParams[] = {{"ViSession", "vi", hostile::Kind::IviSession, "", 0}};
const hostile::Param kDelayParams[] = {{"ViSession", "vi", hostile::Kind::IviSession, "", 0},
                                       {"ViReal64", "delay", hostile::Kind::Real, "", 0}};

template <class T>
T arg(const hostile::Slot* a, int i) {
    return hostile::get<T>(a[i]);
}

struct Case {
    hostile::Export row;
    bool userSession;
    const char* finding; ///< a part of the finding the check must report
    hostile::Pending pending = hostile::Pending::None;
};

const Case kCases[] = {
    {{"tarvexk47", "Planted_OverrunsResults", "ViStatus", kOverrunParams, 5,
      [](const hostile::Slot* a) -> std::int64_t {
          return overrunsResults(arg<ViSession>(a, 0), arg<ViConstString>(a, 1),
                                 arg<ViReal64>(a, 2), arg<ViInt32>(a, 3), arg<ViReal64*>(a, 4));
      }},
     false,
     "wrote past the caller's array results"},
    {{"tarvexk47", "Planted_RecordsAnotherCode", "ViStatus", kCodeParams, 3,
      [](const hostile::Slot* a) -> std::int64_t {
          return recordsAnotherCode(arg<ViSession>(a, 0), arg<ViConstString>(a, 1),
                                    arg<ViAttr>(a, 2));
      }},
     false,
     "its error information is that of another code"},
    {{"tarvexk47", "Planted_ResetsAnOption", "ViStatus", kOptionParams, 3,
      [](const hostile::Slot* a) -> std::int64_t {
          return resetsAnOption(arg<ViSession>(a, 0), arg<ViConstString>(a, 1),
                                arg<ViReal64>(a, 2));
      }},
     true,
     "changed the session options or their set-by-user marks"},
    // Named as the driver's text exports are, so that the notes' normal code
    // (one the installed texts explain) holds for them.
    {{"tarvexk47", "TarvexK47_PlantedErrorMessageOfAnotherCode", "ViStatus", kTextParams, 3,
      [](const hostile::Slot* a) -> std::int64_t {
          return givesAnotherCodesText(arg<ViSession>(a, 0), arg<ViStatus>(a, 1),
                                       arg<ViChar*>(a, 2));
      }},
     false,
     "handed back a text that is not the code's"},
    {{"tarvexk47", "Planted_SetAttributeViReal64WritesAnother", "ViStatus", kWriteParams, 4,
      [](const hostile::Slot* a) -> std::int64_t {
          return writesAnotherWhenRefused(arg<ViSession>(a, 0), arg<ViConstString>(a, 1),
                                          arg<ViAttr>(a, 2), arg<ViReal64>(a, 3));
      }},
     true,
     "changed the session's exportable attributes",
     hostile::Pending::NoRecords},
    {{"tarvexk47", "Planted_GetAttributeViBooleanRecordsAnError", "ViStatus", kReadParams, 4,
      [](const hostile::Slot* a) -> std::int64_t {
          return readsAndRecords(arg<ViSession>(a, 0), arg<ViConstString>(a, 1),
                                 arg<ViAttr>(a, 2), arg<ViBoolean*>(a, 3));
      }},
     false,
     "succeeded (0) and left error information"},
    {{"tarvexk47", "TarvexK47_PlantedErrorMessageInEnglish", "ViStatus", kTextParams, 3,
      [](const hostile::Slot* a) -> std::int64_t {
          return answersInEnglish(arg<ViSession>(a, 0), arg<ViStatus>(a, 1), arg<ViChar*>(a, 2));
      }},
     true,
     "handed back a text that is not the code's"},
    {{"tarvexk47", "Planted_ZeroesTheDelay", "ViStatus", kStartParams, 3,
      [](const hostile::Slot* a) -> std::int64_t {
          return zeroesTheDelay(arg<ViSession>(a, 0), arg<ViReal64>(a, 1), arg<ViReal64>(a, 2));
      }},
     true,
     "changed the session's exportable attributes"},
    // Named as the driver's exports are, so that the notes' valid ranges of
    // the step hold for it.
    {{"tarvexk47", "TarvexK47_PlantedTakesAnyStep", "ViStatus", kStepParams, 3,
      [](const hostile::Slot* a) -> std::int64_t {
          return takesAnyStep(arg<ViSession>(a, 0), arg<ViConstString>(a, 1),
                              arg<ViInt32>(a, 2));
      }},
     false,
     "(arrayMeasFunction = 4028): succeeded (0) and no note says why"},
    {{"tarvexk47", "Planted_RefusesEverything", "ViStatus", kSessionParams, 1,
      [](const hostile::Slot* a) -> std::int64_t { return refusesEverything(arg<ViSession>(a, 0)); }},
     false,
     "(- = normal): the normal call was refused (0xBFFA000C"},
    // The bystander is opened after the session under test: the first
    // refusal writes to it alone.
    {{"tarvexk47", "Planted_WritesLastSessionWhenRefused", "ViStatus", kDelayParams, 2,
      [](const hostile::Slot* a) -> std::int64_t {
          return writesLastSessionWhenRefused(arg<ViSession>(a, 0), arg<ViReal64>(a, 1));
      }},
     false,
     "(vi = 0): refused (0xBFFA1190) and changed another session of the driver"},
    // Named as the driver's configuration exports are, so that the notes
    // count it among the exports that write settings; on a session whose
    // acquisition refuses a probe attenuation of 0 there is no acquisition
    // for a write to drop, so the next acquisition alone shows the fault.
    {{"tarvexk47", "TarvexK47_ConfigurePlantedRecordLeavesAnotherRate", "ViStatus", kStartParams, 3,
      [](const hostile::Slot* a) -> std::int64_t {
          return leavesAnotherRate(arg<ViSession>(a, 0), arg<ViReal64>(a, 1),
                                   arg<ViReal64>(a, 2));
      }},
     false,
     "the next acquisition after the user mended the setting differs from a fresh session's "
     "with the same configuration and options: sample rate 1000000",
     hostile::Pending::NoAttenuation},
    // Named as the driver's close, which the check knows to dispose of sessions.
    {{"tarvexk47", "TarvexK47_close", "ViStatus", kSessionParams, 1,
      [](const hostile::Slot* a) -> std::int64_t {
          return closesAnyDriversSession(arg<ViSession>(a, 0));
      }},
     false,
     "(vi = other-driver): disposed another driver's IVI session"},
    {{"tarvexk47", "Planted_LeaksWhenRefused", "ViStatus", kLeakParams, 4,
      [](const hostile::Slot* a) -> std::int64_t {
          return leaksWhenRefused(arg<ViSession>(a, 0), arg<ViConstString>(a, 1),
                                  arg<ViInt32>(a, 2), arg<ViReal64*>(a, 3));
      }},
     false,
     "leaked memory"},
};

} // namespace planted

/// The lines of the findings of one export's check, made in a child process
/// as the check makes it (a leak found after it is one more line).
std::vector<std::string> findingsInChild(const hostile::Export& row, const hostile::Options& options) {
    int fds[2];
    if (::pipe(fds) != 0)
        return {"no pipe"};
    std::fflush(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::close(fds[0]);
        ivi_standin_setLogging(0);
        for (const hostile::Finding& f :
             hostile::checkExport(row, options, [](int, const std::string&, const std::string&,
                                                   const std::string&) {}))
            writeAll(fds[1], f.line() + "\n");
        if (leaked())
            writeAll(fds[1], std::string(row.name) + ": leaked memory\n");
        ::_exit(0);
    }
    ::close(fds[1]);
    std::string text;
    char buffer[4096];
    ssize_t n;
    while ((n = ::read(fds[0], buffer, sizeof buffer)) > 0)
        text.append(buffer, static_cast<std::size_t>(n));
    ::close(fds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    std::vector<std::string> lines;
    for (std::size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
        lines.push_back(text.substr(at, end - at));
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        lines.push_back("the child ended with status " + std::to_string(status));
    return lines;
}

// Exports of the check's own that wrap real ones and add one fault each: a
// write one element past the results the channel list claims, a refusal whose
// error information is another code's, a refusal that puts a session option
// (which only a user's session has set) back to its default, the message of
// another code, a refused write on a session holding a pending mistake that
// leaves another attribute written, a read that succeeds and records an
// error, a message in English on a session of another language, a refused
// start time that puts the user's trigger delay to 0, a processing step no
// function has taken with success, a normal call refused, a write refused for
// a handle of no session of the driver that lands on the session it opened
// last, a refused record configuration that leaves the next acquisition at
// another rate, a close that disposes of another driver's session, a leak per
// refused call (found where LeakSanitizer runs).
TEST(HostileCalls, ReportsTheFaultPlantedInAnExport) {
    // Without the installed texts every code reads "not found", and another
    // code's text cannot be told from the right one (entry hostile_texts has them).
    char first[512] = "", second[512] = "";
    TarvexK47_GetErrorMessage(0, static_cast<ViStatus>(0xBFFA2001), sizeof first, first);
    TarvexK47_GetErrorMessage(0, static_cast<ViStatus>(0xBFFA2003), sizeof second, second);
    const bool texts = std::strcmp(first, second) != 0;
    for (const planted::Case& c : planted::kCases) {
        SCOPED_TRACE(c.row.name);
#if !defined(HOSTILE_LEAK_CHECK)
        if (std::strstr(c.finding, "leaked") != nullptr)
            continue;
#endif
        if (!texts && std::strstr(c.finding, "not the code's") != nullptr) {
            std::printf("%s: left out, the error texts are not installed\n", c.row.name);
            continue;
        }
        hostile::Options options;
        options.userSession = c.userSession;
        options.pending = c.pending;
        const std::vector<std::string> lines = findingsInChild(c.row, options);
        const bool found = std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(c.finding) != std::string::npos;
        });
        std::string all;
        for (const std::string& l : lines)
            all += l + "\n";
        EXPECT_TRUE(found) << all;
    }
}

// On sessions of several records, fetched as each model's settings choose
// (every record, from record 1 on, two from record 1): a measurement that
// writes a result for each waveform it fetches stays within the room a caller
// sizes from ActualNumWfms, and one that writes one result more is found;
// for a fetch, and for a read, whose waveforms are those of the configuration
// it commits (its own branch of the sizing).
TEST(HostileCalls, SizesArraysPerWaveformByTheWaveformsFetched) {
    // The notes know a read by its export's name: it acquires.
    const struct {
        const char* kind;
        hostile::Export within, past;
    } kinds[] = {
        {"a fetch",
         {"tarvexk47", "Planted_FetchesResults", "ViStatus", planted::kOverrunParams, 5,
          [](const hostile::Slot* a) -> std::int64_t {
              return TarvexK47_FetchMeasurement(
                  planted::arg<ViSession>(a, 0), planted::arg<ViConstString>(a, 1),
                  planted::arg<ViReal64>(a, 2), planted::arg<ViInt32>(a, 3),
                  planted::arg<ViReal64*>(a, 4));
          }},
         {"tarvexk47", "Planted_OverrunsResults", "ViStatus", planted::kOverrunParams, 5,
          [](const hostile::Slot* a) -> std::int64_t {
              return planted::overrunsResults(
                  planted::arg<ViSession>(a, 0), planted::arg<ViConstString>(a, 1),
                  planted::arg<ViReal64>(a, 2), planted::arg<ViInt32>(a, 3),
                  planted::arg<ViReal64*>(a, 4));
          }}},
        {"a read",
         {"tarvexk47", "TarvexK47_ReadMeasurement", "ViStatus", planted::kOverrunParams, 5,
          [](const hostile::Slot* a) -> std::int64_t {
              return TarvexK47_ReadMeasurement(
                  planted::arg<ViSession>(a, 0), planted::arg<ViConstString>(a, 1),
                  planted::arg<ViReal64>(a, 2), planted::arg<ViInt32>(a, 3),
                  planted::arg<ViReal64*>(a, 4));
          }},
         {"tarvexk47", "TarvexK47_ReadMeasurement", "ViStatus", planted::kOverrunParams, 5,
          [](const hostile::Slot* a) -> std::int64_t {
              return planted::overrunsResults<&TarvexK47_ReadMeasurement>(
                  planted::arg<ViSession>(a, 0), planted::arg<ViConstString>(a, 1),
                  planted::arg<ViReal64>(a, 2), planted::arg<ViInt32>(a, 3),
                  planted::arg<ViReal64*>(a, 4));
          }}},
    };
    const auto joined = [](const std::vector<std::string>& lines) {
        std::string all;
        for (const std::string& l : lines)
            all += l + "\n";
        return all;
    };
    const auto has = [](const std::vector<std::string>& lines, const char* finding) {
        return std::any_of(lines.begin(), lines.end(), [&](const std::string& l) {
            return l.find(finding) != std::string::npos;
        });
    };
    const auto wrotePast = [&](const std::vector<std::string>& lines) {
        return has(lines, "wrote past the caller's array results");
    };
    for (const auto& kind : kinds) {
        SCOPED_TRACE(kind.kind);
        for (int model = 0; model < 3; ++model) {
            SCOPED_TRACE(kModelNames[model]);
            hostile::Options options;
            options.model = model;
            options.records = kSeveralRecords;
            const std::vector<std::string> within = findingsInChild(kind.within, options);
            // A write far enough past a short array ends the checked child.
            EXPECT_FALSE(wrotePast(within) || has(within, "the child ended with status"))
                << "the results of " << kind.kind
                << " are sized by fewer waveforms than it fetches:\n"
                << joined(within);
            const std::vector<std::string> past = findingsInChild(kind.past, options);
            EXPECT_TRUE(wrotePast(past)) << "the results of " << kind.kind
                                         << " are sized by more waveforms than it fetches:\n"
                                         << joined(past);
        }
    }
}

} // namespace
